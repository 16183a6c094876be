#pragma once

#include <QString>

namespace cli {

struct Invocation;

// The absence charts from the command line, without a window (the program runs on
// Qt's offscreen platform for actions).

// --chart classes|weeks [--term 0|1|2] [--school CODE] --out FILE: the rates up to today
// drawn into the file, from the register the table opened. 0 when written (a line on
// standard output tells the absent days counted in no rate, when there are any); 1 after
// an Arabic message on standard error. The kind, term and file are checked first.
QString chartCheck(const Invocation &i);
int chartCommand(const Invocation &i);

} // namespace cli
