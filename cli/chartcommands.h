#pragma once

#include <QString>

namespace core {
class Installation;
}

namespace cli {

// The absence charts from the command line, without a window (the program runs on
// Qt's offscreen platform for actions).

struct ChartRequest
{
    QString kind;   // "classes" or "weeks"
    QString term;   // "0", "1", "2" or empty (both terms)
    QString school; // a code of MAR1; empty: the first school
    QString out;    // FILE.png or FILE.pdf
};

// --chart classes|weeks [--term 0|1|2] [--school CODE] --out FILE: the rates up to today
// drawn into the file. 0 when written (a line on standard output tells the absent days
// counted in no rate, when there are any); 1 after an Arabic message on standard error.
int chartCommand(const core::Installation &installation, const ChartRequest &request);

} // namespace cli
