// Records one absence for a student, many times, as a second copy of the program
// would; used to check that concurrent recordings never share a serial.
#include "stores/schoolstore.h"
#include "stores/store.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: record_helper DB NUMBER TIMES\n");
        return 2;
    }
    Store store;
    QString error;
    if (!store.open(args.at(1), Store::Mode::ReadWrite, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    schooldb::AbsenceRow row;
    row.day = QStringLiteral("1");
    row.month = QStringLiteral("1");
    row.year = QStringLiteral("1446");
    row.othr = QString();
    for (int i = 0; i < args.at(3).toInt(); ++i) {
        if (!schooldb::recordAbsences(store, {args.at(2)}, row, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
