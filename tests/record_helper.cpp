// Records one absence for a student, many times, as a second copy of the program
// would; used to check that concurrent recordings never share a serial.
#include "core/installation/installation.h"
#include "core/stores/store.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr, "usage: record_helper DB|SCHEMA NUMBER TIMES [CONNINFO]\n");
        return 2;
    }
    // A file, or with a connection string the school's schema on that server.
    const core::StoreAddress address = args.size() == 5
                                           ? core::StoreAddress::server(args.at(4), args.at(1))
                                           : core::StoreAddress::file(args.at(1));
    QString error;
    const std::unique_ptr<core::SchoolStore> store =
        core::Installation::openSchool(address, core::Store::Mode::ReadWrite, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Recording i goes to the i-th day of 1446 (29 days a month), so two helpers
    // running together record the same student on the same days.
    core::stores::AbsenceRow row;
    row.year = QStringLiteral("1446");
    row.othr = QString();
    for (int i = 0; i < args.at(3).toInt(); ++i) {
        row.day = QString::number(i % 29 + 1);
        row.month = QString::number(i / 29 + 1);
        if (!store->recordAbsences({args.at(2)}, row, nullptr, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
