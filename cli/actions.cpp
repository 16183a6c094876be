/*
 * Turns a command line into one running action, driven by a static table of rows. run() counts the
 * rows whose option was given, refuses anything but exactly one, and gathers the values that row
 * accepts into an Invocation. runOpened() then runs the row's check, opens the school's store or
 * the register if the row asks for one, and returns the exit code of the row's command.
 * asksForAction() and addOptions() read the same table, so a name put in a row is at once
 * recognised, parsed and accepted.
 */
#include "cli/actions.h"

#include "cli/chartcommands.h"
#include "cli/closedperiodcommands.h"
#include "cli/commandline.h"
#include "cli/conversioncommands.h"
#include "cli/enrolmentcommands.h"
#include "cli/followupcommands.h"
#include "cli/newschoolcommands.h"
#include "cli/noticecommands.h"
#include "cli/outputcommands.h"
#include "cli/rollcommands.h"
#include "cli/safekeepingcommands.h"
#include "core/installation/installation.h"
#include "core/session/register.h"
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
    return runRefresh(i.value, i.installation, i.out, i.err);
}

int moveToServer(const Invocation &i)
{
    return runMove(i.installation.dataDir(), i.value, i.out, i.err);
}

// The desks' roles and rights script of an installation already on a server.
int printGrants(const Invocation &i)
{
    QString error;
    // Read before onServer() is asked, so that a choice that cannot be read ends with its own
    // message and not with the one for an installation that is on no server.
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

// Options marked as numbers in commandline's table go through westernDigits() here, so that checks
// and commands need not do it; others, such as the file of --out, stay as typed. Of an option
// given twice this is the last value.
QString valueOf(const QCommandLineParser &parser, const QString &name)
{
    const QString value = parser.value(name);
    return takesNumber(name) ? core::stores::westernDigits(value) : value;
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
        // Names such as school stand in many rows but may enter the list once: addOptions() gives
        // each entry to the parser, which refuses a name it already has.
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

// An option left out and one given with an empty value both read as empty here; has() tells them
// apart, since run() inserts a key for each option given.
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

// The table is built on the first call and never changes, so chosen in run() and
// Invocation::action can refer to its rows until the program ends. A row must keep three rules:
// each of its names has a row in commandline's table, or option() ends the program; a row that
// opens a school or register lists school, because runOpened() reads it; and a switch in
// onlyReadsWith is also among its options, because has() looks for it there.
const std::vector<Action> &actions()
{
    const auto names = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *n : list)
            out << QString::fromLatin1(n);
        return out;
    };
    using O = Opens;
    static const std::vector<Action> table = {
        {QStringLiteral("import-access"), {}, O::Nothing, importAccess},
        {QStringLiteral("refresh-from-access"), {}, O::Nothing, refreshFromAccess},
        {QStringLiteral("report"), names({"term", "school", "out"}), O::RegisterToRead,
         reportCommand, reportCheck},
        {QStringLiteral("absences"), names({"grade", "class", "school", "out"}), O::RegisterToRead,
         absencesCommand, absencesCheck},
        {QStringLiteral("move-to-server"), {}, O::Nothing, moveToServer},
        {QStringLiteral("print-grants"), {}, O::Nothing, printGrants},
        {QStringLiteral("restore"), names({"force"}), O::Nothing, restoreCommand},
        {QStringLiteral("history"), names({"school"}), O::SchoolToRead, historyCommand,
         historyCheck},
        {QStringLiteral("undo-withdrawal"), names({"school"}), O::SchoolToWrite,
         undoWithdrawalCommand, undoWithdrawalCheck},
        {QStringLiteral("close-period"), names({"school"}), O::SchoolToWrite, closePeriodCommand,
         periodCheck},
        {QStringLiteral("reopen-period"), names({"school"}), O::SchoolToWrite, reopenPeriodCommand,
         periodCheck},
        {QStringLiteral("notice"), names({"excused", "reason", "school"}), O::SchoolToWrite,
         noticeCommand, noticeCheck},
        {QStringLiteral("withdraw-notice"), names({"school"}), O::SchoolToWrite,
         withdrawNoticeCommand, withdrawNoticeCheck},
        {QStringLiteral("joined"), names({"school"}), O::SchoolToWrite, joinedCommand,
         enrolmentCheck},
        {QStringLiteral("left"), names({"school"}), O::SchoolToWrite, leftCommand, enrolmentCheck},
        {QStringLiteral("new-installation"), names({"school"}), O::Nothing, newInstallationCommand},
        {QStringLiteral("new-calendar"), names({"term", "holiday", "school", "replace"}),
         O::SchoolToWrite, newCalendarCommand, newCalendarCheck},
        {QStringLiteral("import-students"), names({"sheet", "school", "dry-run", "remove-missing"}),
         O::SchoolToWrite, importStudentsCommand, importStudentsCheck, "dry-run"},
        {QStringLiteral("remove-empty-classes"), names({"school"}), O::SchoolToWrite,
         removeEmptyClassesCommand},
        {QStringLiteral("set-school-name"), names({"office", "school"}), O::RegisterToWrite,
         setSchoolNameCommand},
        {QStringLiteral("chart"), names({"term", "school", "out"}), O::RegisterToRead, chartCommand,
         chartCheck},
        {QStringLiteral("missing-rolls"), names({"date", "grade", "school"}), O::SchoolToRead,
         missingRollsCommand, missingRollsCheck},
        {QStringLiteral("no-absence"), names({"grade", "class", "date", "school"}),
         O::SchoolToWrite, noAbsenceCommand, noAbsenceCheck},
        {QStringLiteral("follow-up"), names({"term", "grade", "class", "date", "school", "out"}),
         O::SchoolToRead, followUpCommand, followUpCheck},
        {QStringLiteral("letters"),
         names({"step", "again", "term", "grade", "class", "date", "school", "out"}),
         O::SchoolToWrite, lettersCommand, lettersCheck},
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
        // Drops the two dashes and whatever follows the first equals sign, so --term=1 and --term
        // 1 both give term. The search has already stopped at a bare --, after which words are
        // positional.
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

namespace {

// Runs the action on what its row opens: the school of --school, once, for every action
// that names one; the arguments are checked before anything is opened.
int runOpened(Invocation &invocation)
{
    const Action &action = invocation.action;
    if (action.check) {
        const QString problem = action.check(invocation);
        if (!problem.isEmpty()) {
            invocation.err << problem << Qt::endl;
            return 1;
        }
    }
    Opens opens = action.opens;
    // With --dry-run, import-students goes from SchoolToWrite to SchoolToRead, so its store is
    // opened with Purpose::Read.
    if (action.onlyReadsWith && invocation.has(action.onlyReadsWith))
        opens = opens == Opens::RegisterToWrite ? Opens::RegisterToRead : Opens::SchoolToRead;
    // Not read for Opens::Nothing: a row such as restore does not declare school, and option()
    // would end the program.
    const QString school = opens == Opens::Nothing ? QString() : invocation.option("school");
    QString error;
    switch (opens) {
    case Opens::Nothing:
        return action.run(invocation);
    case Opens::SchoolToRead:
    case Opens::SchoolToWrite: {
        // The store is owned here and lent to the command as a bare pointer, valid only until the
        // command returns; the register below is lent in the same way. A command must not keep
        // either.
        const std::unique_ptr<core::SchoolStore> store = invocation.installation.openSchoolByCode(
            school,
            opens == Opens::SchoolToRead ? core::Installation::Purpose::Read
                                         : core::Installation::Purpose::Write,
            &error);
        if (!store)
            break;
        invocation.school = store.get();
        return action.run(invocation);
    }
    case Opens::RegisterToRead:
    case Opens::RegisterToWrite: {
        core::Register reg(invocation.installation);
        // A write waits for the whole-file check, as a recording from the window does;
        // reading needs none.
        reg.setWholeCheck(opens == Opens::RegisterToWrite ? core::SchoolStore::WholeCheck::Now
                                                          : core::SchoolStore::WholeCheck::Skip);
        if (!reg.openSchoolByCode(school, core::stores::DayKey(), &error))
            break;
        invocation.reg = &reg;
        return action.run(invocation);
    }
    }
    // Reached only through the two breaks above, when opening failed; the other paths return the
    // command's own exit code.
    invocation.err << error << Qt::endl;
    return 1;
}

} // namespace

int run(const QCommandLineParser &parser, core::Installation &installation, QTextStream &out,
        QTextStream &err)
{
    const Action *chosen = nullptr;
    int count = 0;
    QStringList listed;
    for (const Action &a : actions()) {
        listed << dashed(a.name);
        // isSet() counts an action once however often it is repeated: --report 1 --report 2 is one
        // action, while --report 1 --chart weeks makes count 2 and is refused.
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
    invocation.positional = parser.positionalArguments();
    // Options of another action are refused rather than ignored.
    for (const QString &name : actionOptions()) {
        if (name == chosen->name || !parser.isSet(name))
            continue;
        if (!chosen->options.contains(name)) {
            err << QStringLiteral("الخيار %1 لا يصلح مع هذا الأمر").arg(dashed(name)) << Qt::endl;
            return 1;
        }
        // options keeps the last value and lists keeps them all: --school 1:A --school 2:B leaves
        // 2:B here and both in lists. A switch gets a key with an empty value, and that key is
        // what has() tests.
        invocation.options.insert(name, valueOf(parser, name));
        QStringList values = parser.values(name);
        if (takesNumber(name)) {
            for (QString &v : values)
                v = core::stores::westernDigits(v);
        }
        invocation.lists.insert(name, values);
    }
    return runOpened(invocation);
}

} // namespace cli

namespace cli {

int run(const QStringList &arguments, core::Installation &installation, QTextStream &out,
        QTextStream &err)
{
    QCommandLineParser parser;
    addOptions(&parser);
    // parse() skips the first word as the program's name, so one is put in front; otherwise the
    // first argument would be lost. It returns false on an error, where process() would quit. This
    // parser knows the actions' options only, so --data-dir here is an unknown option and the
    // result is 1.
    if (!parser.parse(QStringList{QStringLiteral("daily-absence")} + arguments)) {
        err << parser.errorText() << Qt::endl;
        return 1;
    }
    return run(parser, installation, out, err);
}

} // namespace cli
