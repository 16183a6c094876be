/*
 * Makes, checks, lists and thins out dated copies of a school's database in the backups folder
 * under the data folder. A copy's school, time and number live only in its file name, so
 * backupFileName() and parseBackupName() must agree. makeBackup() writes under a ".part" name,
 * checks the result and only then gives it its final name, so the listing does not show a copy
 * still being written. Removing older copies is a separate call, rotateBackups().
 */
#include "core/safekeeping/backups.h"

#include "core/safekeeping/messages.h"

#include "core/stores/datadir.h"
#include "core/stores/numbers.h"
#include "core/stores/storecheck.h"
#include "core/stores/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStorageInfo>

#include <algorithm>

namespace core::safekeeping {

namespace {

// Used both to write and to read the time in a name; the digit groups in parseBackupName()'s
// pattern must follow any change here.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd-HHmmss");

bool newerFirst(const Backup &a, const Backup &b)
{
    // Copies of the same second are told apart by their number, the higher one being the later.
    return a.taken != b.taken ? a.taken > b.taken : a.sequence > b.sequence;
}

// A name ending so does not match the "*.mdb" filter of backupsOf(). makeBackup() spells the same
// ending out, and the two must stay equal.
const QLatin1String kPartSuffix(".part");

// "1.4 ميغابايت" or "350 كيلوبايت", rounded up so that freeing it is enough.
QString sizeText(qint64 bytes)
{
    const qint64 kib = (bytes + 1023) / 1024;
    if (kib < 1024)
        return QStringLiteral("%1 كيلوبايت").arg(kib);
    // Tenths are rounded up as well: 1500 KiB gives (15000 + 1023) / 1024 = 15, shown as 1.5,
    // while the exact value is about 1.46.
    const qint64 tenths = (kib * 10 + 1023) / 1024;
    return QStringLiteral("%1.%2 ميغابايت").arg(tenths / 10).arg(tenths % 10);
}

// The bytes a VACUUM INTO copy of the store writes: its pages that hold data. -1 when
// the store cannot tell.
qint64 copySize(Store &store)
{
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    qint64 values[3] = {0, 0, 0};
    const char *const pragmas[3] = {"page_count", "freelist_count", "page_size"};
    for (int i = 0; i < 3; ++i) {
        if (!q.exec(QStringLiteral("PRAGMA ") + QLatin1String(pragmas[i])) || !q.next())
            return -1;
        values[i] = q.value(0).toLongLong();
        q.finish();
    }
    // Free pages are left out of the copy: 100 pages with 20 free and 4096 bytes each need 80 *
    // 4096 = 327680 bytes.
    return (values[0] - values[1]) * values[2];
}

FreeSpaceProbe &freeSpaceProbe()
{
    // One probe for the whole program, returned by reference so that setFreeSpaceProbe() can
    // replace it. While it is unset, freeSpace() asks the disk.
    static FreeSpaceProbe probe;
    return probe;
}

qint64 freeSpace(const QString &folder)
{
    if (freeSpaceProbe())
        return freeSpaceProbe()(folder);
    QStorageInfo disk(folder);
    // -1 means the space is unknown. Callers test for it, so an unknown disk does not stop a
    // backup.
    return disk.isValid() && disk.isReady() ? disk.bytesAvailable() : -1;
}

QString diskFullText(const QString &schoolPath, const QString &folder, qint64 needed,
                     qint64 available)
{
    QString text = QStringLiteral("القرص الذي عليه مجلد النسخ الاحتياطية %1 ممتلئ: نسخة الملف %2 "
                                  "تحتاج إلى %3")
                       .arg(QDir::toNativeSeparators(folder), QFileInfo(schoolPath).fileName(),
                            sizeText(needed));
    if (available >= 0)
        text += QStringLiteral("، والمتاح على القرص %1").arg(sizeText(available));
    // The amount to free is named only when the space is known and too small: 5 MiB needed with 3
    // MiB available asks for 2.0. A disk that filled up although its space was unknown or looked
    // enough gets the general advice.
    if (available >= 0 && available < needed)
        text += QStringLiteral(". أفرغ على القرص %1 على الأقل ثم أعد المحاولة.")
                    .arg(sizeText(needed - available));
    else
        text += QStringLiteral(". أفرغ مساحة على القرص ثم أعد المحاولة.");
    return text;
}

} // namespace

QString noRoomForBackupText(const QString &schoolPath, const QString &dataDir)
{
    const QString folder = backupFolder(dataDir);
    // Only a path is at hand here, so the whole file size stands for the need; makeBackup() counts
    // the used pages of the open store instead. An empty result means enough room or an unknown
    // amount.
    const qint64 needed = QFileInfo(schoolPath).size();
    const qint64 available = freeSpace(folder);
    if (available < 0 || available >= needed)
        return QString();
    return diskFullText(schoolPath, folder, needed, available);
}

QString backupFolder(const QString &dataDir)
{
    // The closing slash is needed, since makeBackup() appends the file name directly.
    return stores::withSeparator(dataDir) + QStringLiteral("backups/");
}

QString backupFileName(const QString &schoolPath, const QDateTime &taken)
{
    return QFileInfo(schoolPath).completeBaseName() + QLatin1Char('-') +
           taken.toString(kTimeFormat) + QStringLiteral(".mdb");
}

QString damagedFileName(const QString &schoolPath, const QDateTime &taken)
{
    // The word between name and time keeps these files out of parseBackupName()'s pattern, so they
    // are neither offered as backups nor removed by rotateBackups().
    return QFileInfo(schoolPath).completeBaseName() + QStringLiteral("-damaged-") +
           taken.toString(kTimeFormat) + QStringLiteral(".mdb");
}

// Splits a backup's name into school file, time and number. The outputs are set only when the
// whole name is accepted, and sequence may be null.
bool parseBackupName(const QString &fileName, QString *schoolFile, QDateTime *taken, int *sequence)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(m.*TIBR)-(\\d{4}-\\d{2}-\\d{2}-\\d{6})(?:-(\\d+))?\\.mdb$"));
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch())
        return false;
    const QString base = m.captured(1);
    // maTIBR, or m<code>TIBR with a code that stays inside the data folder.
    const QString code = base.mid(1, base.size() - 5);
    // "m7TIBR" has 6 characters, so the code is the 6 - 5 = 1 character after the "m": "7".
    // "mTIBR" leaves an empty code and is refused.
    if (base != QLatin1String("maTIBR") && (code.isEmpty() || !stores::isSafeSchoolCode(code)))
        return false;
    // The pattern checks only digits, so a month 13 or an hour 25 is turned away here.
    const QDateTime when = QDateTime::fromString(m.captured(2), kTimeFormat);
    if (!when.isValid())
        return false;
    *schoolFile = base + QStringLiteral(".mdb");
    *taken = when;
    // A name without a number is the first copy of its second; makeBackup() starts numbering at 2.
    if (sequence)
        *sequence = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
    return true;
}

QVector<Backup> backupsOf(const QString &dataDir, const QString &schoolPath)
{
    const QString schoolFile = QFileInfo(schoolPath).fileName();
    QVector<Backup> copies;
    const QDir folder(backupFolder(dataDir));
    // A missing folder gives an empty list, which is the same as having no copies.
    const QStringList names = folder.entryList({QStringLiteral("*.mdb")}, QDir::Files);
    for (const QString &name : names) {
        QString file;
        QDateTime taken;
        int sequence = 1;
        // Every school's copies share the folder, so the school's file name is compared as well.
        if (parseBackupName(name, &file, &taken, &sequence) && file == schoolFile)
            copies.append({folder.filePath(name), taken, sequence});
    }
    std::sort(copies.begin(), copies.end(), newerFirst);
    return copies;
}

// Picks the copies to delete. Kept are the newest copy of each of the 30 latest days that have
// one, and the newest of each of the 12 latest months that have one. Days without copies use up no
// place, so a long pause in backups does not age the old ones out.
QVector<Backup> copiesToRemove(const QVector<Backup> &copies)
{
    QVector<Backup> sorted = copies;
    // The loop relies on this order: the first copy met for a day or month is its newest.
    std::sort(sorted.begin(), sorted.end(), newerFirst);
    QVector<QDate> days;
    QVector<int> months; // year * 12 + month
    QVector<Backup> removed;
    for (const Backup &b : sorted) {
        const QDate day = b.taken.date();
        // Counting months across years keeps the same month of two years apart.
        const int month = day.year() * 12 + day.month();
        bool keep = false;
        if (!days.contains(day) && days.size() < 30) {
            days.append(day);
            keep = true;
        }
        // Not an else: a copy kept for its day also takes its month's place. Of three copies made
        // on one day, the newest takes both and the other two are removed.
        if (!months.contains(month) && months.size() < 12) {
            months.append(month);
            keep = true;
        }
        if (!keep)
            removed.append(b);
    }
    return removed;
}

bool checkCopy(const QString &path, QString *problem)
{
    Store store;
    QString words;
    if (!store.open(path, Store::Mode::ReadOnly, &words)) {
        *problem = words;
        return false;
    }
    QStringList problems;
    if (!stores::runCheck(store, true, &problems, &words)) {
        *problem = words;
        return false;
    }
    // runCheck() returning true means only that the check ran; what it found is in problems.
    if (!problems.isEmpty()) {
        *problem = problems.join(QLatin1Char('\n'));
        return false;
    }
    // An empty database can pass an integrity check, so the absence table must be present too. No
    // columns means no such table.
    QVector<stores::DeclaredColumn> columns;
    if (!stores::columnsOf(store, QStringLiteral("st_gheyab"), &columns, &words)) {
        *problem = words;
        return false;
    }
    if (columns.isEmpty()) {
        *problem = QStringLiteral("no such table: st_gheyab");
        return false;
    }
    return true;
}

// Goes from the newest copy back and stops at the first that passes checkCopy(), so damaged ones
// are passed over. The result is empty when none passes.
QString newestGoodBackup(const QString &dataDir, const QString &schoolPath)
{
    for (const Backup &b : backupsOf(dataDir, schoolPath)) {
        QString problem;
        if (checkCopy(b.path, &problem))
            return b.path;
    }
    return QString();
}

// Each failure after the copy has begun removes the part file and leaves the earlier backups
// alone. *made is set only once the copy has its final name.
bool makeBackup(Store &store, const QString &dataDir, const QDateTime &taken, QString *made,
                QString *error)
{
    const QString folder = backupFolder(dataDir);
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("تعذر إنشاء مجلد النسخ الاحتياطية %1")
                     .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    stores::shareWithFolder(folder);
    removeStaleParts(dataDir, store.path());
    QString name = backupFileName(store.path(), taken);
    // A second copy within the same second gets a number of its own.
    for (int n = 2; QFileInfo::exists(folder + name); ++n) {
        // The name is built anew each time, so the third copy of a second ends in "-3" and not
        // "-2-3". The number goes in before the 4 characters of ".mdb".
        name = backupFileName(store.path(), taken);
        name.insert(name.size() - 4, QStringLiteral("-%1").arg(n));
    }
    const QString finalPath = folder + name;
    const QString partPath = finalPath + QStringLiteral(".part");
    // VACUUM INTO refuses a target that already holds data, so the name must be free.
    QFile::remove(partPath);
    // A full disk is told before the copy is tried, with the room it needs.
    const qint64 needed = copySize(store);
    const qint64 available = freeSpace(folder);
    // When the need or the space is unknown the copy is simply tried, and a full disk is then
    // recognised from the error below.
    if (needed > 0 && available >= 0 && available < needed) {
        *error = diskFullText(store.path(), folder, needed, available);
        return false;
    }
    QString words;
    if (!stores::copyInto(store, partPath, &words)) {
        QFile::remove(partPath);
        if (troubleOf(words) == Trouble::DiskFull) {
            *error = diskFullText(store.path(), folder, needed, freeSpace(folder)) +
                     QLatin1Char('\n') + words;
            return false;
        }
        *error = QStringLiteral("تعذر حفظ نسخة احتياطية من ملف %1 في المجلد %2\n%3")
                     .arg(store.address().shownName(),
                          stores::isolated(QDir::toNativeSeparators(folder)), words);
        return false;
    }
    // The check comes before the rename, so a copy that fails it does not get a name backupsOf()
    // would list.
    if (!checkCopy(partPath, &words)) {
        QFile::remove(partPath);
        *error = QStringLiteral("النسخة الاحتياطية الجديدة من ملف %1 لم تنجح في الفحص فحُذفت، "
                                "وبقيت النسخ السابقة كما هي\n%2")
                     .arg(store.address().shownName(), words);
        return false;
    }
    // QFile::rename() does not overwrite, so a file that took the name meanwhile is kept and this
    // copy is given up.
    if (!QFile::rename(partPath, finalPath)) {
        QFile::remove(partPath);
        *error = QStringLiteral("تعذر تسمية النسخة الاحتياطية %1")
                     .arg(QDir::toNativeSeparators(finalPath));
        return false;
    }
    stores::shareWithFolder(finalPath);
    *made = finalPath;
    return true;
}

// Lists the part files left for this school by copies that did not finish. Cutting the suffix off
// leaves a normal backup name to parse, so other files in the folder are not touched.
QStringList staleParts(const QString &dataDir, const QString &schoolPath)
{
    const QString schoolFile = QFileInfo(schoolPath).fileName();
    const QDir folder(backupFolder(dataDir));
    QStringList parts;
    const QStringList names =
        folder.entryList({QStringLiteral("*.mdb") + kPartSuffix}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        QString file;
        QDateTime taken;
        if (parseBackupName(name.chopped(kPartSuffix.size()), &file, &taken) && file == schoolFile)
            parts.append(folder.filePath(name));
    }
    return parts;
}

void removeStaleParts(const QString &dataDir, const QString &schoolPath)
{
    for (const QString &part : staleParts(dataDir, schoolPath)) {
        QFile::remove(part);
        // SQLite may leave its rollback journal beside an unfinished file, and it goes with it.
        QFile::remove(part + QStringLiteral("-journal"));
    }
}

void setFreeSpaceProbe(const FreeSpaceProbe &probe)
{
    freeSpaceProbe() = probe;
}

void rotateBackups(const QString &dataDir, const QString &schoolPath)
{
    // A copy that cannot be deleted raises no error; it is listed from the folder again at the
    // next call.
    for (const Backup &b : copiesToRemove(backupsOf(dataDir, schoolPath)))
        QFile::remove(b.path);
}

bool hasBackupOn(const QString &dataDir, const QString &schoolPath, const QDate &day)
{
    for (const Backup &b : backupsOf(dataDir, schoolPath)) {
        // The day comes from the file name, so copying or touching the file does not change the
        // answer.
        if (b.taken.date() == day)
            return true;
    }
    return false;
}

} // namespace core::safekeeping
