#pragma once

#include <QString>

namespace core {
class Installation;
}
class QTextStream;

namespace cli {

// Following up absences from the command line: the list of the students who need
// attention, and the guardians' letters. Each returns the exit code: 0 done, 1 after an
// Arabic message on standard error, having written nothing.

struct FollowUpOptions
{
    QString school; // a code of MAR1; empty: the first school
    QString term;   // "0", "1", "2"; empty: both terms
    QString grade;  // alsaf; empty: the whole school
    QString klass;  // mosalsalf, with grade; empty: the whole grade
    QString date;   // DD/MM/YYYY (Hijri); empty: today
    QString out;    // the file to write
};

// --follow-up: the list as .pdf, .csv or .xlsx.
int followUpCommand(core::Installation &installation, const FollowUpOptions &options,
                    QTextStream &out, QTextStream &err);

// --letters [--step NAME] [--again]: one PDF of the letters due, each recorded as sent.
int lettersCommand(core::Installation &installation, const FollowUpOptions &options,
                   const QString &step, bool again, QTextStream &out, QTextStream &err);

} // namespace cli
