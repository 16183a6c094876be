/*
 * Carries out the conversion and server commands by handing the work to core and turning its
 * outcome into text and an exit code. Core fills a report, change list, result or plan through a
 * pointer, and puts its reason in error when it returns false. Nothing goes to out before that
 * call has succeeded, so a failed command writes on err alone.
 */
#include "cli/conversioncommands.h"

#include "core/access/conversion.h"
#include "core/installation/installation.h"
#include "core/installation/servermove.h"

#include <QTextStream>

namespace cli {

int runImport(const QString &sourceDir, const QString &dataDir, QTextStream &out, QTextStream &err)
{
    core::access::ImportReport report;
    QString error;
    if (!core::access::importInstallation(sourceDir, dataDir, &report, &error)) {
        err << QStringLiteral("لم يُحوَّل شيء: ") << error << Qt::endl;
        return 1;
    }
    out << core::access::importSummary(report, dataDir);
    return 0;
}

int runRefresh(const QString &sourceDir, const QString &dataDir, QTextStream &out, QTextStream &err)
{
    // Lives only for this call; passing an Installation picks the overload below, which does the
    // work and prints.
    core::Installation installation(dataDir);
    return runRefresh(sourceDir, installation, out, err);
}

int runRefresh(const QString &sourceDir, core::Installation &installation, QTextStream &out,
               QTextStream &err)
{
    QVector<core::access::TableChange> changes;
    QString error;
    if (!core::access::refreshInstallation(sourceDir, installation, &changes, &error)) {
        err << QStringLiteral("لم يُحدَّث شيء: ") << error << Qt::endl;
        return 1;
    }
    out << core::access::refreshSummary(changes, sourceDir);
    return 0;
}

int runMove(const QString &dataDir, const QString &conninfo, QTextStream &out, QTextStream &err)
{
    core::installation::MoveResult result;
    QString error;
    if (!core::installation::moveToServer(dataDir, conninfo, &result, &error)) {
        err << QStringLiteral("تعذر نقل السجل إلى الخادم، ولم يتغير شيء:") << Qt::endl
            << error << Qt::endl;
        return 1;
    }
    // The summary as comments, so that the whole output is the script psql runs.
    out << QStringLiteral("-- ") << QStringLiteral("نُقلت الجداول إلى الخادم:") << Qt::endl;
    // as_const picks the const iterators, so a Qt container is not made to detach. A table
    // students of schema s1 with 240 rows prints as "--   s1.students: 240".
    for (const core::installation::MovedTable &t : std::as_const(result.tables))
        out << QStringLiteral("-- ")
            << QStringLiteral("  %1.%2: %3").arg(t.schema, t.table).arg(t.rows) << Qt::endl;
    out << QStringLiteral("--") << Qt::endl << core::installation::grantsScript(result.plan);
    return 0;
}

int runPrintGrants(const QString &conninfo, QTextStream &out, QTextStream &err)
{
    core::installation::GrantPlan plan;
    QString error;
    if (!core::installation::readGrantPlan(conninfo, &plan, &error)) {
        err << QStringLiteral("تعذرت قراءة مدارس الخادم:") << Qt::endl << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("-- ")
        << QStringLiteral("صلاحيات أجهزة المكاتب في قاعدة البيانات %1، لكل مدرسة دورها:")
               .arg(plan.database)
        << Qt::endl;
    // One arg() call fills the three places in a single pass, so a "%3" inside a school's name
    // stays as it is. The space goes with the name: schema s1 with role r1 prints "s1: r1", and
    // with the name X "s1 X: r1".
    for (const core::installation::DeskSchool &school : std::as_const(plan.schools))
        out << QStringLiteral("-- ")
            << QStringLiteral("  %1%2: %3")
                   .arg(school.schema,
                        school.name.isEmpty() ? QString() : QLatin1Char(' ') + school.name,
                        school.role)
            << Qt::endl;
    out << QStringLiteral("--") << Qt::endl << core::installation::grantsScript(plan);
    return 0;
}

} // namespace cli
