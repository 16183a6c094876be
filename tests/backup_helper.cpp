// Makes the day's first change of a school file as a second desk would: the daily backup
// first, then one absence of a student. It prints "waiting" when it finds another desk
// taking the backup, so that a test knows it waits.
#include "core/installation/installation.h"
#include "core/writing/schoolwrite.h"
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
    const std::unique_ptr<core::SchoolStore> store =
        core::Installation(args.at(1))
            .openSchool(core::StoreAddress::file(args.at(2)), core::Installation::Purpose::Write,
                        &error);
    core::stores::AbsenceRow row;
    row.day = QStringLiteral("1");
    row.month = QStringLiteral("1");
    row.year = QStringLiteral("1446");
    row.othr = QString();
    core::writing::Result result;
    if (store)
        result = core::writing::write(
            *store, QStringLiteral("%1"), [&](core::SchoolStore &school, QString *words) {
                return school.recordAbsences({args.at(3)}, row, nullptr, words);
            });
    if (!store || !result.saved()) {
        std::fprintf(stderr, "%s\n", qPrintable(store ? result.message : error));
        return 1;
    }
    return 0;
}
