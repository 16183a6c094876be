#pragma once

#include "core/stores/schoolstore.h"
#include "core/stores/storecheck.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>

namespace core {

class Store;

// The health check of a school database when it is opened, and the daily check and
// backup before its first write of the day.
namespace safekeeping {

// Why st_gheyab's layout cannot be written safely: a missing table or column,
// numberh without text type, date1_d, date1_m, date1_y or term without a numeric
// type, or a column of the table named rowid, oid or _rowid_ (which would stand in
// for the row's own key). Empty when it can.
QString layoutProblem(const QVector<stores::DeclaredColumn> &columns);

// The most characters the reason (remark) keeps: the length declared with its type
// ("TEXT(50)", "VARCHAR(100)"), else 255, the most an Access text field held.
int remarkLimit(const QVector<stores::DeclaredColumn> &columns);

// What the opening check found (the school store's own type).
using Health = StoreHealth;

// The cheap checks of an opened school database, which read no more than its schema:
// the layout of st_gheyab, and whether the file and its folder can be written.
Health checkLayout(Store &store);
// The check that reads the whole file, on a read-only connection of its own (so it can
// run in another thread while the register works): PRAGMA quick_check, or
// integrity_check when full. The problems found; empty when the file is sound, or when
// the check was stopped through the interrupter before its end.
QStringList checkWholeFile(const QString &path, bool full,
                           stores::Interrupter *interrupter = nullptr);
// What a failed whole-file check of store means for the user: the file opens for reading
// only, the newest good backup and the command that puts it back.
QString damagedReason(const StoreAddress &store, const QString &dataDir,
                      const QStringList &problems);

// Checks an opened school database: PRAGMA quick_check, or integrity_check when full;
// the layout of st_gheyab; whether the file and its folder can be written. A failed
// check makes it not writable, with the reason.
Health checkOpened(Store &store, const QString &dataDir, bool full);

// Why the file or its folder cannot be written now, as a whole message; empty when they
// can. Cheap enough to ask before every write.
QString readOnlyReason(Store &store);

// Why the backups folder of the data folder (backupFolder) cannot be written by this
// account, naming it and asking for the right to write there; empty when it can (or can
// be made). A file is made there and removed to find out.
QString backupFolderProblem(const QString &dataDir);
// The health given, made not writable with the reason when the backups folder cannot be
// written: the day's first change would fail at its copy.
Health checkBackupFolder(Health health, const QString &dataDir);

// Whether the full check is due at this opening: no backup of the file was taken today
// and this program has not checked it in full today.
bool fullCheckDue(const QString &dataDir, const QString &schoolPath, const QDate &today);
// Notes that the file passed the full check today.
void noteFullCheck(const QString &schoolPath, const QDate &today);

// Before a write: on the first write of the day (no backup of today yet), checks the
// whole file (integrity_check, unless it passed today already), copies it into the
// backup folder and rotates the copies. False with a message when the file is damaged
// (then damaged is set) or the copy fails; nothing may be written then.
// The day's first backup is taken by one desk at a time, under a lock file beside the
// copies: a desk that finds the lock taken waits for it (up to half a minute) and goes on
// without a copy of its own when the other desk's copy is there.
bool prepareWrite(Store &store, const QString &dataDir, const QDateTime &now, bool *damaged,
                  QString *error);

// The day's backup made ahead of the day's first change, on a connection of its own in
// another thread, of a file whose whole check has just passed (the full one when it was
// due): so that the first change of the day does not wait for the copy. Nothing when
// today's copy is there. False when no copy was made (the file cannot be written, the
// lock is held, the copy failed, or the interrupter stopped it): then the first change
// makes it, and tells why it cannot.
bool makeDayBackup(const QString &path, const QString &dataDir, const QDateTime &now,
                   stores::Interrupter *interrupter = nullptr);

// Called on the waiting thread when another desk is taking the day's first backup and
// this one waits for it; the window already shows the busy cursor, a helper program
// says so on its output. An empty function calls nothing.
void setBackupWaitNotice(const std::function<void()> &notice);

} // namespace safekeeping

} // namespace core
