#pragma once

#include <QString>

namespace core {
class Installation;
}
class QTextStream;

namespace cli {

// The safe-keeping actions of the command line. Each returns the program's exit code:
// 0 when done, 1 after an Arabic message on err, having changed nothing.

// --restore BACKUP_FILE: checks the copy, copies the school file it belongs to into the
// backup folder (so that the restore can be undone by restoring that copy), then puts
// the copy in its place. The school file is named by the copy's name. A copy whose
// school identity differs from the school file's is refused unless force is given; a copy
// or a file without an identity is taken with a note.
// Refused on a server installation, whose backups are the server's.
int restoreCommand(core::Installation &installation, const QString &backupFile, bool force,
                   QTextStream &out, QTextStream &err);

// --history NUMBER [--school CODE]: the student's log, oldest first, one change a line.
int historyCommand(core::Installation &installation, const QString &number, const QString &school,
                   QTextStream &out, QTextStream &err);

// --undo-withdrawal LOG_ID [--school CODE]: puts back the row that withdrawal removed.
int undoWithdrawalCommand(core::Installation &installation, const QString &logId,
                          const QString &school, QTextStream &out, QTextStream &err);

} // namespace cli
