#pragma once

#include <QString>

namespace cli {

struct Invocation;

// Absences known ahead from the command line. Each returns the exit code: 0 done, 1
// after an Arabic message on standard error, having changed nothing.

// --notice NUMBER DD/MM/YYYY-DD/MM/YYYY [--excused] [--reason TEXT] [--school CODE]
QString noticeCheck(const Invocation &i);
int noticeCommand(const Invocation &i);
// --withdraw-notice ID [--school CODE]
QString withdrawNoticeCheck(const Invocation &i);
int withdrawNoticeCommand(const Invocation &i);

} // namespace cli
