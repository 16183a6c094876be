#pragma once

#include <QString>

namespace cli {

struct Invocation;

// Closing and reopening spans of days from the command line. Each returns the exit code:
// 0 done, 1 after an Arabic message on standard error, having changed nothing.

// The span of --close-period or --reopen-period: "DD/MM/YYYY-DD/MM/YYYY", Hijri.
QString periodCheck(const Invocation &i);
// --close-period SPAN [--school CODE]
int closePeriodCommand(const Invocation &i);
// --reopen-period SPAN [--school CODE]
int reopenPeriodCommand(const Invocation &i);

} // namespace cli
