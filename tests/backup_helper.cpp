// Makes the day's first change of a school file as a second desk would: the daily backup
// first, then one absence of a student. It prints "waiting" when it finds another desk
// taking the backup, so that a test knows it waits.
#include "core/installation/installation.h"
#include "core/safekeeping/health.h"
#include "core/stores/store.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: backup_helper DATA_DIR DB NUMBER\n");
        return 2;
    }
    core::safekeeping::setBackupWaitNotice([] {
        std::printf("waiting\n");
        std::fflush(stdout);
    });
    QString error;
    const std::unique_ptr<core::SchoolStore> store = core::Installation::openSchool(
        core::StoreAddress::file(args.at(2)), core::Store::Mode::ReadWrite, &error);
    bool damaged = false;
    core::schooldb::AbsenceRow row;
    row.day = QStringLiteral("1");
    row.month = QStringLiteral("1");
    row.year = QStringLiteral("1446");
    row.othr = QString();
    if (!store || !store->prepareWrite(args.at(1), &damaged, &error) ||
        !store->recordAbsences({args.at(3)}, row, nullptr, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
