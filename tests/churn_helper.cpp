// Records and withdraws absences in a loop, as a desk would, until it has done ROUNDS
// steps or is killed; used by the kill -9 test. Each step is one click: three students
// recorded on one day in one transaction, or the three withdrawn from an earlier day.
// DB is a school file, or "server:SCHEMA:CONNINFO" for a school on a PostgreSQL server.
#include "core/installation/installation.h"
#include "core/stores/store.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: churn_helper DB YEAR ROUNDS\n");
        return 2;
    }
    const QString db = args.at(1);
    const core::StoreAddress address =
        db.startsWith(QLatin1String("server:"))
            ? core::StoreAddress::server(db.section(QLatin1Char(':'), 2),
                                         db.section(QLatin1Char(':'), 1, 1))
            : core::StoreAddress::file(db);
    QString error;
    const std::unique_ptr<core::SchoolStore> store =
        core::Installation::openSchool(address, core::Store::Mode::ReadWrite, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QStringList students = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    core::stores::AbsenceRow row;
    row.year = args.at(2);
    row.othr = QString();
    row.remark = QStringLiteral("مرض");
    const int rounds = args.at(3).toInt();
    for (int i = 0; i < rounds; ++i) {
        row.day = QString::number(i % 28 + 1);
        row.month = QString::number(i / 28 % 12 + 1);
        bool ok = store->recordAbsences(students, row, nullptr, &error);
        // Every third step withdraws the day before, so that serials are renumbered.
        if (ok && i % 3 == 2) {
            const int day = i - 1;
            ok = store->withdrawStudents(
                students,
                core::stores::dayKeyFromTexts(QString::number(day % 28 + 1),
                                              QString::number(day / 28 % 12 + 1), row.year),
                &error);
        }
        if (!ok) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
