#include "cli/actions.h"

#include "cli/chartcommands.h"
#include "cli/commandline.h"
#include "cli/conversioncommands.h"
#include "cli/followupcommands.h"
#include "cli/newschoolcommands.h"
#include "cli/outputcommands.h"
#include "cli/safekeepingcommands.h"
#include "cli/schoolcommands.h"
#include "core/installation/installation.h"
#include "core/stores/numbers.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace cli {

namespace {

int importAccess(const Invocation &i)
{
    return runImport(i.value, i.installation.dataDir(), i.out, i.err);
}

int refreshFromAccess(const Invocation &i)
{
    return runRefresh(i.value, i.installation.dataDir(), i.out, i.err);
}

int moveToServer(const Invocation &i)
{
    return runMove(i.installation.dataDir(), i.value, i.out, i.err);
}

// The desks' roles and rights script of an installation already on a server.
int printGrants(const Invocation &i)
{
    QString error;
    if (!i.installation.readServerChoice(&error)) {
        i.err << error << Qt::endl;
        return 1;
    }
    if (!i.installation.onServer()) {
        i.err << QStringLiteral("السجل ليس على خادم: الأمر --print-grants لسجل نُقل بالأمر "
                                "--move-to-server، فاذكر الخادم بالخيار --server أو في server.conf")
              << Qt::endl;
        return 1;
    }
    return runPrintGrants(i.installation.settingsAddress().conninfo, i.out, i.err);
}

int restore(const Invocation &i)
{
    return restoreCommand(i.installation, i.value, i.has("force"), i.out, i.err);
}

int history(const Invocation &i)
{
    return historyCommand(i.installation, i.value, i.option("school"), i.out, i.err);
}

int undoWithdrawal(const Invocation &i)
{
    return undoWithdrawalCommand(i.installation, i.value, i.option("school"), i.out, i.err);
}

int report(const Invocation &i)
{
    return reportCommand(i.installation, {i.option("school"), i.option("out")}, i.value,
                         i.option("term"));
}

int absences(const Invocation &i)
{
    return absencesCommand(i.installation, {i.option("school"), i.option("out")}, i.value,
                           i.option("grade"), i.option("class"));
}

int chart(const Invocation &i)
{
    return chartCommand(i.installation,
                        {i.value, i.option("term"), i.option("school"), i.option("out")});
}

int setSchoolName(const Invocation &i)
{
    return setSchoolNameCommand(i.installation, i.value, i.option("office"), i.option("school"),
                                i.out, i.err);
}

FollowUpOptions followUpOptions(const Invocation &i)
{
    return {i.option("school"), i.option("term"), i.option("grade"),
            i.option("class"),  i.option("date"), i.option("out")};
}

int followUp(const Invocation &i)
{
    return followUpCommand(i.installation, followUpOptions(i), i.out, i.err);
}

int letters(const Invocation &i)
{
    return lettersCommand(i.installation, followUpOptions(i), i.option("step"), i.has("again"),
                          i.out, i.err);
}

QString valueOf(const QCommandLineParser &parser, const QString &name)
{
    const QString value = parser.value(name);
    return takesNumber(name) ? core::stores::westernDigits(value) : value;
}

int newInstallation(const Invocation &i)
{
    return newInstallationCommand(i.installation, i.values("school"), i.out, i.err);
}

int newCalendar(const Invocation &i)
{
    return newCalendarCommand(
        i.installation,
        {i.values("term"), i.values("holiday"), i.option("school"), i.has("replace")}, i.out,
        i.err);
}

int importStudents(const Invocation &i)
{
    return importStudentsCommand(
        i.installation,
        {i.value, i.option("sheet"), i.option("school"), i.has("dry-run"), i.has("remove-missing")},
        i.out, i.err);
}

QString dashed(const QString &name)
{
    return QStringLiteral("--") + name;
}

// Every option that only actions take: their own and their other options.
QStringList actionOptions()
{
    QStringList names;
    for (const Action &a : actions()) {
        names << a.name;
        for (const QString &o : a.options) {
            if (!names.contains(o))
                names << o;
        }
    }
    return names;
}

} // namespace

QString Invocation::declared(const char *name) const
{
    const QString option = QLatin1String(name);
    if (!action.options.contains(option))
        qFatal("the action --%s reads the option --%s, which its row does not declare",
               qPrintable(action.name), name);
    return option;
}

QString Invocation::option(const char *name) const
{
    return options.value(declared(name));
}

QStringList Invocation::values(const char *name) const
{
    return lists.value(declared(name));
}

bool Invocation::has(const char *name) const
{
    return options.contains(declared(name));
}

const std::vector<Action> &actions()
{
    const auto names = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *n : list)
            out << QString::fromLatin1(n);
        return out;
    };
    static const std::vector<Action> table = {
        {QStringLiteral("import-access"), {}, importAccess},
        {QStringLiteral("refresh-from-access"), {}, refreshFromAccess},
        {QStringLiteral("report"), names({"term", "school", "out"}), report},
        {QStringLiteral("absences"), names({"grade", "class", "school", "out"}), absences},
        {QStringLiteral("move-to-server"), {}, moveToServer},
        {QStringLiteral("print-grants"), {}, printGrants},
        {QStringLiteral("restore"), names({"force"}), restore},
        {QStringLiteral("history"), names({"school"}), history},
        {QStringLiteral("undo-withdrawal"), names({"school"}), undoWithdrawal},
        {QStringLiteral("new-installation"), names({"school"}), newInstallation},
        {QStringLiteral("new-calendar"), names({"term", "holiday", "school", "replace"}),
         newCalendar},
        {QStringLiteral("import-students"), names({"sheet", "school", "dry-run", "remove-missing"}),
         importStudents},
        {QStringLiteral("set-school-name"), names({"office", "school"}), setSchoolName},
        {QStringLiteral("chart"), names({"term", "school", "out"}), chart},
        {QStringLiteral("follow-up"), names({"term", "grade", "class", "date", "school", "out"}),
         followUp},
        {QStringLiteral("letters"),
         names({"step", "again", "term", "grade", "class", "date", "school", "out"}), letters},
    };
    return table;
}

bool asksForAction(const QStringList &arguments)
{
    const QStringList names = actionOptions();
    for (const QString &arg : arguments) {
        if (arg == QLatin1String("--"))
            break;
        if (!arg.startsWith(QLatin1String("--")))
            continue;
        if (names.contains(arg.mid(2).section(QLatin1Char('='), 0, 0)))
            return true;
    }
    return false;
}

void addOptions(QCommandLineParser *parser)
{
    for (const QString &name : actionOptions())
        parser->addOption(option(name));
}

int run(const QCommandLineParser &parser, core::Installation &installation, QTextStream &out,
        QTextStream &err)
{
    const Action *chosen = nullptr;
    int count = 0;
    QStringList listed;
    for (const Action &a : actions()) {
        listed << dashed(a.name);
        if (parser.isSet(a.name)) {
            chosen = &a;
            ++count;
        }
    }
    if (count != 1) {
        err << QStringLiteral("اختر أمراً واحداً: ") + listed.join(QStringLiteral(" أو "))
            << Qt::endl;
        return 1;
    }
    Invocation invocation{*chosen, installation, valueOf(parser, chosen->name), {}, out, err};
    // Options of another action are refused rather than ignored.
    for (const QString &name : actionOptions()) {
        if (name == chosen->name || !parser.isSet(name))
            continue;
        if (!chosen->options.contains(name)) {
            err << QStringLiteral("الخيار %1 لا يصلح مع هذا الأمر").arg(dashed(name)) << Qt::endl;
            return 1;
        }
        invocation.options.insert(name, valueOf(parser, name));
        QStringList values = parser.values(name);
        if (takesNumber(name)) {
            for (QString &v : values)
                v = core::stores::westernDigits(v);
        }
        invocation.lists.insert(name, values);
    }
    return chosen->run(invocation);
}

} // namespace cli
