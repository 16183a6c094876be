#pragma once

#include <QString>

namespace cli {

struct Invocation;

// Following up absences from the command line: the list of the students who need
// attention, and the guardians' letters, on the school the table opened. Each returns
// the exit code: 0 done, 1 after an Arabic message on standard error, having written
// nothing. The options are checked before the school is opened: [--term 0|1|2]
// [--grade N [--class N]] [--date DD/MM/YYYY] --out FILE.

// --follow-up: the list as .pdf, .csv or .xlsx.
QString followUpCheck(const Invocation &i);
int followUpCommand(const Invocation &i);

// --letters [--step NAME] [--again]: one PDF of the letters due, each recorded as sent.
QString lettersCheck(const Invocation &i);
int lettersCommand(const Invocation &i);

} // namespace cli
