#pragma once

#include <QString>

namespace cli {

struct Invocation;

// The rolls taken and missing from the command line. Each returns the exit code: 0 done,
// 1 after an Arabic message on standard error, having changed nothing.

// --missing-rolls [--date DD/MM/YYYY] [--grade N] [--school CODE]: the classes of the
// school (or of the grade) with students and no roll taken on the date (today by
// default), one a line.
QString missingRollsCheck(const Invocation &i);
int missingRollsCommand(const Invocation &i);
// --no-absence --grade N --class N [--date DD/MM/YYYY] [--school CODE]: the class's roll
// of the date taken with nobody absent, from "cli".
QString noAbsenceCheck(const Invocation &i);
int noAbsenceCommand(const Invocation &i);

} // namespace cli
