#pragma once

#include <QString>

namespace core {
class Installation;
}
class QTextStream;

namespace cli {

// The actions of the command line that change the school's own details. Each returns
// the program's exit code: 0 when done, 1 after an Arabic message on err, having
// changed nothing.

// --set-school-name NAME [--office TEXT] [--school CODE]: keeps the school's name and
// education office in its database, printed at the top of every page. Without
// --office the office is emptied.
int setSchoolNameCommand(const core::Installation &installation, const QString &name,
                         const QString &office, const QString &school, QTextStream &out,
                         QTextStream &err);

} // namespace cli
