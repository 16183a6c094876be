#pragma once

#include <QString>

namespace core {
class Installation;
}

namespace cli {

// The outputs from the command line, for scripts and a school server that prints each
// morning. Each returns the program's exit code: 0 when the file was written, 1 after
// an Arabic message on standard error (a bad date, an unknown student or school, a
// store that cannot be read, a file that cannot be written).

struct OutputRequest
{
    QString school; // a code of MAR1; empty: the first school
    QString out;    // FILE.pdf, FILE.csv or FILE.xlsx
};

// One student's report: --report NUMBER --term 0|1|2.
int reportCommand(const core::Installation &installation, const OutputRequest &request,
                  const QString &number, const QString &term);

// The day's absence list: --absences DD/MM/YYYY [--grade N [--class N]]; without a
// grade the whole school, without a class the whole grade. N are the grade and class
// numbers of the school's files (alsaf, mosalsalf).
int absencesCommand(const core::Installation &installation, const OutputRequest &request,
                    const QString &date, const QString &grade, const QString &klass);

} // namespace cli
