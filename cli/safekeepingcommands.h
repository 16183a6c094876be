#pragma once

#include <QString>

namespace cli {

struct Invocation;

// Keeping data safe from the command line. Each returns the exit code: 0 done, 1 after
// an Arabic message on standard error, having changed nothing.

// --restore BACKUP [--force]: puts a backup in place of its school's file in the data
// folder, the file it replaces kept first; prints the command that undoes it.
int restoreCommand(const Invocation &i);

// --history NUMBER [--school CODE]: the changes logged for one student, oldest first.
QString historyCheck(const Invocation &i);
int historyCommand(const Invocation &i);

// --undo-withdrawal LOG-ID [--school CODE]: puts back the absence that a logged
// withdrawal removed, as a new change of the log.
QString undoWithdrawalCheck(const Invocation &i);
int undoWithdrawalCommand(const Invocation &i);

} // namespace cli
