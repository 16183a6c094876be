#pragma once

#include <QString>
#include <QStringList>

namespace core::safekeeping {

// What putting a backup back did.
struct Restored
{
    QString target;          // the school file the backup now stands as
    QString saved;           // where the file it replaced was kept; empty when there was none
    bool movedAside = false; // the replaced file was damaged and moved aside as it was
    QStringList notes;       // what the user should know of the copy's school
};

// Puts the backup file in place of its school's file in the data folder (a file of the
// folder's own, never a server's school). The copy is checked first; a sound school file
// is copied into backups/ under its write lock first, so the restore can be undone; a
// damaged one (or one with a journal left beside it) is moved aside as it is, with its
// journal. A copy of another school is refused unless force. The file put back keeps
// the mode and group of the one it replaces. False with an Arabic message that ends in
// "nothing changed" when it is refused or fails; then the school file is as it was.
bool restoreBackup(const QString &dataDir, const QString &backupFile, bool force,
                   Restored *restored, QString *error);

} // namespace core::safekeeping
