#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>

namespace core {

class Store;

// The daily copies of a school database, in the folder backups/ of the data folder,
// named after the school file and the time of the copy: maTIBR-2026-12-16-073512.mdb.
namespace safekeeping {

// <dataDir>backups/
QString backupFolder(const QString &dataDir);

// "maTIBR-2026-12-16-073512.mdb" for the school file maTIBR.mdb at that time.
QString backupFileName(const QString &schoolPath, const QDateTime &taken);

// "maTIBR-damaged-2026-12-16-073512.mdb": the name a damaged school file is moved to
// when a backup is put in its place. It is no backup's name, so rotation and the
// search for a good copy never take it.
QString damagedFileName(const QString &schoolPath, const QDateTime &taken);

// The school file a backup's name belongs to ("maTIBR.mdb", "m7TIBR.mdb"), the time in
// its name and its number within that second (1 for none, 2 for "-2"). False when the
// name is not that of a backup of a school file.
bool parseBackupName(const QString &fileName, QString *schoolFile, QDateTime *taken,
                     int *sequence = nullptr);

struct Backup
{
    QString path;
    QDateTime taken;
    int sequence = 1; // copies taken within one second: 1, 2, 3...
};

// The backups of one school file in the backup folder, newest first.
QVector<Backup> backupsOf(const QString &dataDir, const QString &schoolPath);

// Which copies rotation removes: every copy but the newest of each of the 30 latest
// days that have one, and the newest of each of the 12 latest months that have one.
QVector<Backup> copiesToRemove(const QVector<Backup> &copies);

// Checks a database file on its own: it opens as SQLite, passes integrity_check and has
// an st_gheyab table. False with the reason in problem otherwise.
bool checkCopy(const QString &path, QString *problem);

// The newest backup of the school file that passes checkCopy; empty when none does.
QString newestGoodBackup(const QString &dataDir, const QString &schoolPath);

// The message of a disk with no room for the day's copy of the school file (its size
// against what the disk of dataDir's backup folder has free); empty when it has room.
QString noRoomForBackupText(const QString &schoolPath, const QString &dataDir);

// Copies the open database into the backup folder (VACUUM INTO under a temporary
// name), checks the copy, and only then gives it its name. A copy that fails is
// removed and never takes the place of a good one. The new file's path goes into made.
// Unfinished copies left by a desk that died are removed first. A disk without room for
// the copy is told in Arabic with the room the copy needs and the room there is.
bool makeBackup(Store &store, const QString &dataDir, const QDateTime &taken, QString *made,
                QString *error);

// The unfinished copies (".part") of the school file in the backup folder: a desk killed
// while copying leaves one behind, as large as the school file.
QStringList staleParts(const QString &dataDir, const QString &schoolPath);
// Removes them; makeBackup does so first, under the day's backup lock.
void removeStaleParts(const QString &dataDir, const QString &schoolPath);

// The bytes free on the disk of a folder, -1 when unknown. Tests give a smaller disk.
using FreeSpaceProbe = std::function<qint64(const QString &folder)>;
// An empty probe asks the disk itself.
void setFreeSpaceProbe(const FreeSpaceProbe &probe);

// Removes the copies of the school file that rotation does not keep.
void rotateBackups(const QString &dataDir, const QString &schoolPath);

// True when the school file has a backup taken on that day.
bool hasBackupOn(const QString &dataDir, const QString &schoolPath, const QDate &day);

} // namespace safekeeping

} // namespace core
