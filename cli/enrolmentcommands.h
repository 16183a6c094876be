#pragma once

#include <QString>

namespace cli {

struct Invocation;

// A student's joined and left dates from the command line. Each returns the exit code:
// 0 done, 1 after an Arabic message on standard error, having changed nothing.

// --joined NUMBER DD/MM/YYYY [--school CODE], and --left; an empty date or "-" clears it.
QString enrolmentCheck(const Invocation &i);
int joinedCommand(const Invocation &i);
int leftCommand(const Invocation &i);

} // namespace cli
