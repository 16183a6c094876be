// Records one absence for a student, many times, as a second copy of the program
// would; used to check that concurrent recordings never share a serial.
#include "core/stores/schoolstore.h"
#include "core/stores/store.h"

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
    // Recording i goes to the i-th day of 1446 (29 days a month), so two helpers
    // running together record the same student on the same days.
    schooldb::AbsenceRow row;
    row.year = QStringLiteral("1446");
    row.othr = QString();
    for (int i = 0; i < args.at(3).toInt(); ++i) {
        row.day = QString::number(i % 29 + 1);
        row.month = QString::number(i / 29 + 1);
        if (!schooldb::recordAbsences(store, {args.at(2)}, row, nullptr, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
