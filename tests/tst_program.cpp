// The installed program's own texts and pictures: --help and --version in the locale's
// language, the manual page against the options, and the icon against the button's mark.
#include "fixture.h"

#include "cli/actions.h"
#include "cli/commandline.h"
#include "core/safekeeping/backups.h"
#include "core/stores/schoolstore.h"
#include "gui/widgets/checkmark.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

using cli::Request;

// Needed for QTest's tables: request_data() stores a Request in a column and request() fetches it
// back by type, which Qt can do only for types its meta-type system knows. It has to stand before
// the first addColumn of that type.
Q_DECLARE_METATYPE(cli::Request)

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs the private slots in the order they are declared. A slot ending in _data is not a
    // test itself: it fills the rows for the slot of the same name without the ending, which then
    // runs once per row. Renaming one of a pair without the other leaves the test without its
    // columns, and QFETCH fails.
    void arabicTexts_data();
    void arabicTexts();
    void request_data();
    void request();
    void helpTextInOneLanguage_data();
    void helpTextInOneLanguage();
    void optionFollowsTheLocale_data();
    void optionFollowsTheLocale();
    void printsWithoutADisplay_data();
    void printsWithoutADisplay();
    void refusesWithoutADisplay_data();
    void refusesWithoutADisplay();
    void safeKeepingActions_data();
    void safeKeepingActions();
    void everyActionOnBothBackEnds_data();
    void everyActionOnBothBackEnds();
    void printedRestoreLineRuns();
    void restoreKnowsItsSchool_data();
    void restoreKnowsItsSchool();
    void systemSettingsNameTheInstallation_data();
    void systemSettingsNameTheInstallation();
    void arabicDigitsOnTheCommandLine_data();
    void arabicDigitsOnTheCommandLine();
    void newCalendarTakesArabicDigits();
    void manualPageListsEveryOption();
    void svgIconMatchesTheDrawnIcon();
};

// The rows pin the order in which the three variables count: LC_ALL, then LC_MESSAGES, then LANG.
// The first one that is not empty decides alone, and an empty one counts as not set.
void TestProgram::arabicTexts_data()
{
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("arabic");
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << "" << false;
    QTest::newRow("LANG Arabic") << ""
                                 << ""
                                 << "ar_SA.UTF-8" << true;
    QTest::newRow("LANG bare ar") << ""
                                  << ""
                                  << "ar" << true;
    QTest::newRow("LANG with modifier") << ""
                                        << ""
                                        << "ar_EG@latin" << true;
    QTest::newRow("LANG English") << ""
                                  << ""
                                  << "en_US.UTF-8" << false;
    // "arn" begins with the same two letters as "ar", so a check of the first letters would
    // wrongly answer yes. The language code has to end after "ar", at the end of the text or at a
    // mark such as "_".
    QTest::newRow("Mapudungun is not Arabic") << ""
                                              << ""
                                              << "arn_CL.UTF-8" << false;
    // A set LC_ALL ends the search even when it is not Arabic. Falling through to LANG here would
    // find ar_SA and give true.
    QTest::newRow("LC_ALL over LANG") << "C.UTF-8"
                                      << ""
                                      << "ar_SA.UTF-8" << false;
    QTest::newRow("LC_ALL Arabic over English") << "ar_SA.UTF-8"
                                                << ""
                                                << "en_GB" << true;
    QTest::newRow("LC_MESSAGES over LANG") << ""
                                           << "ar_JO.UTF-8"
                                           << "en_US.UTF-8" << true;
    QTest::newRow("LC_ALL over LC_MESSAGES") << "en_US"
                                             << "ar_JO.UTF-8"
                                             << "" << false;
    QTest::newRow("C locale") << ""
                              << ""
                              << "C" << false;
}

// The three values are passed in as strings, so this test neither reads nor changes the
// environment of its own process.
void TestProgram::arabicTexts()
{
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(bool, arabic);
    QCOMPARE(cli::arabicTexts(lcAll, lcMessages, lang), arabic);
}

// These rows fix how the arguments are scanned before any window exists: what counts as a request
// for help or version, and what looks like one but is the value of another option or comes after
// the end of the options.
void TestProgram::request_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Request>("expected");
    QTest::newRow("no options") << QStringList{} << Request::Run;
    QTest::newRow("--help") << QStringList{"--help"} << Request::Help;
    QTest::newRow("-h") << QStringList{"-h"} << Request::Help;
    QTest::newRow("--version") << QStringList{"--version"} << Request::Version;
    QTest::newRow("-v") << QStringList{"-v"} << Request::Version;
    QTest::newRow("help wins over version") << QStringList{"--version", "-h"} << Request::Help;
    QTest::newRow("after other options")
        << QStringList{"--data-dir", "/tmp/x", "--version"} << Request::Version;
    // --data-dir takes the next argument as its value, so "--help" is a folder's name here and the
    // program runs as usual.
    QTest::newRow("value of --data-dir") << QStringList{"--data-dir", "--help"} << Request::Run;
    // A word after a single dash is one option, not a row of short ones. Read letter by letter,
    // "-reverse" would hold a "v" and print the version.
    QTest::newRow("-reverse holds no v") << QStringList{"-reverse"} << Request::Run;
    // "offscreen" belongs to -platform and must be stepped over for the -v behind it to be seen.
    QTest::newRow("after a Qt option with a value")
        << QStringList{"-platform", "offscreen", "-v"} << Request::Version;
    // "--" ends the options by the usual convention, so whatever follows is plain text even if it
    // begins with dashes.
    QTest::newRow("after --") << QStringList{"--", "--help"} << Request::Run;
    QTest::newRow("unknown option beside") << QStringList{"--nonsense", "--help"} << Request::Help;
}

void TestProgram::request()
{
    QFETCH(QStringList, arguments);
    QFETCH(Request, expected);
    // The rows leave out the program's name, but an argument list carries it at index 0. Without
    // it the first option of a row would stand in the name's place.
    arguments.prepend(QStringLiteral("daily-absence"));
    QCOMPARE(cli::request(arguments), expected);
}

void TestProgram::helpTextInOneLanguage_data()
{
    QTest::addColumn<bool>("arabic");
    QTest::newRow("English") << false;
    QTest::newRow("Arabic") << true;
}

// Checks the help against the table in cli::options() in both directions: each option's names and
// text in the chosen language must be there, and its text in the other language must not.
void TestProgram::helpTextInOneLanguage()
{
    QFETCH(bool, arabic);
    const QString help = cli::helpText(arabic);
    QVERIFY(help.endsWith(QLatin1Char('\n')));
    QCOMPARE(help.contains(QStringLiteral("Options:")), !arabic);
    QCOMPARE(help.contains(QStringLiteral("الخيارات:")), arabic);
    // With an empty table the loop below would check nothing and the test would pass.
    QVERIFY(!cli::options().empty());
    for (const cli::OptionText &o : cli::options()) {
        QVERIFY2(!o.english.isEmpty() && !o.arabic.isEmpty(), qPrintable(o.names.first()));
        // Each option is on a line of its own, with its names and its text.
        const QRegularExpression line(
            QStringLiteral("^  .*--%1\\b.*%2$")
                .arg(QRegularExpression::escape(o.names.first()),
                     QRegularExpression::escape(arabic ? o.arabic : o.english)),
            QRegularExpression::MultilineOption);
        QVERIFY2(line.match(help).hasMatch(), qPrintable(o.names.first()));
        // The first name of an option is its long one; the others are short and stand before it,
        // as in "-h, --help". Putting a short name first in the table would break this check and
        // the pattern above.
        for (const QString &name : o.names.mid(1))
            QVERIFY2(help.contains(QStringLiteral("-") + name + QStringLiteral(", --")),
                     qPrintable(name));
        // The name of a value follows the long option after one space, as in "--data-dir DIR". An
        // option without a value has an empty valueName.
        if (!o.valueName.isEmpty())
            QVERIFY(help.contains(QStringLiteral("--%1 %2").arg(o.names.first(), o.valueName)));
        QVERIFY2(!help.contains(arabic ? o.english : o.arabic), qPrintable(o.names.first()));
    }
    // PROJECT_VERSION comes from the build, so the number is checked against the project's own and
    // needs no change here at a new version.
    const QString version = cli::versionText(arabic);
    QVERIFY(version.contains(QStringLiteral(PROJECT_VERSION)));
    QCOMPARE(version.contains(QStringLiteral("الإصدار")), arabic);
}

void TestProgram::optionFollowsTheLocale_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<bool>("arabic");
    QTest::newRow("English") << QByteArray("en_US.UTF-8") << false;
    QTest::newRow("Arabic") << QByteArray("ar_SA.UTF-8") << true;
}

// Unlike arabicTexts(), this test goes through the process environment, because cli::option()
// takes no language and finds it there itself.
void TestProgram::optionFollowsTheLocale()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(bool, arabic);
    // LC_ALL is the variable to set because it outranks the other two; whatever LANG the machine
    // running the tests has then makes no difference.
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", lcAll);
    const QCommandLineOption option =
        cli::option(QStringLiteral("data-dir"), QStringLiteral("/srv/school"));
    // Put back before the first check: a failing QCOMPARE returns from the function at once, and
    // the changed locale would otherwise stay for the tests that follow.
    qputenv("LC_ALL", saved);
    QCOMPARE(option.names(), QStringList{QStringLiteral("data-dir")});
    QCOMPARE(option.valueName(), QStringLiteral("DIR"));
    QCOMPARE(option.defaultValues(), QStringList{QStringLiteral("/srv/school")});
    // The file name REP3.mdb stands in the description in both languages; the Arabic word checked
    // below tells them apart.
    QCOMPARE(option.description().contains(QStringLiteral("REP3.mdb")), true);
    QCOMPARE(option.description().contains(QStringLiteral("مجلد")), arabic);
}

// The expected texts come from the same functions, called here with the language given outright. A
// row therefore tests that the program chooses the right language from its environment and prints
// that text, while the wording is checked in helpTextInOneLanguage().
void TestProgram::printsWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("expected");
    const QString helpAr = cli::helpText(true);
    const QString helpEn = cli::helpText(false);
    const QString versionAr = cli::versionText(true);
    const QString versionEn = cli::versionText(false);
    QTest::newRow("--help, Arabic LANG")
        << QStringList{"--help"} << QStringList{"LANG=ar_SA.UTF-8"} << helpAr;
    QTest::newRow("-h, Arabic LC_ALL over English LANG")
        << QStringList{"-h"} << QStringList{"LC_ALL=ar_EG.UTF-8", "LANG=en_US.UTF-8"} << helpAr;
    QTest::newRow("--help, English LANG")
        << QStringList{"--help"} << QStringList{"LANG=en_US.UTF-8"} << helpEn;
    QTest::newRow("--help, C LC_ALL over Arabic LANG")
        << QStringList{"--help"} << QStringList{"LC_ALL=C", "LANG=ar_SA.UTF-8"} << helpEn;
    QTest::newRow("--version, Arabic LANG")
        << QStringList{"--version"} << QStringList{"LANG=ar_SA.UTF-8"} << versionAr;
    QTest::newRow("-v, no locale") << QStringList{"-v"} << QStringList{} << versionEn;
    // The command line itself asks for a window system that cannot start here, and the version
    // must still be printed.
    QTest::newRow("--version after a Qt option")
        << QStringList{"-platform", "xcb", "--version"} << QStringList{} << versionEn;
}

// The program answers --help and --version before it opens a window, so they work on a
// machine without a display (the package's install check runs them so).
void TestProgram::printsWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, expected);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The locale variables of the machine are taken out so that a row's own are the only ones the
    // program sees; a row with an empty list thus means no locale at all. Without the two display
    // variables there is no screen to reach.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    // With the platform fixed to xcb and no display, starting the window system would end the
    // program with a failure. Exit code 0 is therefore proof that the answer came before that.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A pair is cut at its first "=": "LANG=ar_SA.UTF-8" gives the name "LANG" and the value
    // "ar_SA.UTF-8", and a further "=" would stay in the value. This has to come after the
    // removals above, which would delete the row's settings again.
    for (const QString &pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PROGRAM_PATH), arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The whole of standard output is compared, so one extra line, such as a debug message, fails
    // the test.
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), expected);
}

void TestProgram::refusesWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << QStringLiteral("--bogus");
    // --grade narrows an action but is none itself, so the message asks for exactly one command.
    QTest::newRow("grade without an action")
        << QStringList{"--data-dir", "/nonexistent", "--grade", "1", "--out", "/tmp/x.pdf"}
        << QStringLiteral("اختر أمراً واحداً");
    // Here there is one valid action, but --term does not go with it. The message has to name the
    // option that does not fit.
    QTest::newRow("term with the day's list")
        << QStringList{"--data-dir", "/nonexistent", "--absences", "1/1/1446", "--term",
                       "1",          "--out",        "/tmp/x.pdf"}
        << QStringLiteral("--term");
    // The arguments are checked before the school is opened: the missing installation is
    // not what these are told.
    QTest::newRow("letters into a spreadsheet")
        << QStringList{"--data-dir", "/nonexistent", "--letters", "--out", "/tmp/x.csv"}
        << QStringLiteral("الخطابات تُحفظ في ملف PDF");
    QTest::newRow("a chart of no kind")
        << QStringList{"--data-dir", "/nonexistent", "--chart", "students", "--out", "/tmp/x.png"}
        << QStringLiteral("الرسم يكون classes");
    QTest::newRow("a log number that is no number")
        << QStringList{"--data-dir", "/nonexistent", "--undo-withdrawal", "x1"}
        << QStringLiteral("رقم التغيير «x1» غير صالح");
    QTest::newRow("a follow-up with a class and no grade")
        << QStringList{"--data-dir", "/nonexistent", "--follow-up", "--class",
                       "1",          "--out",        "/tmp/x.pdf"}
        << QStringLiteral("الفصل (--class) يُختار مع صفه (--grade)");
    // The term would begin in the fifth month of 1447 and end in the first month of the same year.
    // The expected words say that nothing was written.
    QTest::newRow("a calendar with a term backwards")
        << QStringList{"--data-dir", "/nonexistent", "--new-calendar", "--term",
                       "01/05/1447-01/01/1447"}
        << QStringLiteral("فلم يُكتب شيء");
}

// A wrong command line on a server without a screen ends with an Arabic message and
// status 1, not with a failed start of the window system.
void TestProgram::refusesWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM is removed as well: a test run often sets it to "offscreen", and with that
    // the program could start its windows and never meet the case tested here.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PROGRAM_PATH), arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(errors.contains(message), qPrintable(errors));
    // Qt prints warnings of its own under this name, for instance when XDG_RUNTIME_DIR is not set.
    // The user is to read the Arabic message without them.
    QVERIFY2(!errors.contains(QStringLiteral("QStandardPaths")), qPrintable(errors));
}

// Each row is one command on a school with a single student, number 11, and an empty log. An empty
// history is an answer and ends with 0; what cannot be done ends with 1 and a reason.
void TestProgram::safeKeepingActions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("a student's history")
        << QStringList{"--history", "11"} << 0 << QStringLiteral("لا توجد تغييرات");
    QTest::newRow("undo a log number that is none")
        << QStringList{"--undo-withdrawal", "x1"} << 1 << QStringLiteral("غير صالح");
    QTest::newRow("undo a withdrawal never logged")
        << QStringList{"--undo-withdrawal", "3"} << 1 << QStringLiteral("لا يوجد في السجل");
    // REP3.mdb exists in the installation, so the refusal is about what the file is and not about
    // a missing file.
    QTest::newRow("restore a file that is no backup")
        << QStringList{"--restore", "REP3.mdb"} << 1 << QStringLiteral("ليس نسخة احتياطية");
    QTest::newRow("the desks' grants of an installation in files")
        << QStringList{"--print-grants"} << 1 << QStringLiteral("السجل ليس على خادم");
    QTest::newRow("two actions") << QStringList{"--history", "11", "--restore", "x.mdb"} << 1
                                 << QStringLiteral("اختر أمراً واحداً");
}

// The safe-keeping actions run without a window and say what they did, in Arabic.
void TestProgram::safeKeepingActions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    // The folder's path ends in a separator: file names are joined to inst.dir() directly, here
    // and in the tests below.
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, QStringLiteral("سعد علي محمد سالم"), "11")};
    QVERIFY(inst.writeSingle(d));
    QProcess program;
    // Lets a row name a file without its folder: "REP3.mdb" is looked up from the working
    // directory, which is the installation.
    program.setWorkingDirectory(inst.dir());
    program.start(QStringLiteral(PROGRAM_PATH),
                  QStringList{QStringLiteral("--data-dir"), inst.dir()} + arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // Both streams are joined so that a row need not say whether its words are a result or an
    // error.
    const QString output = QString::fromUtf8(program.readAllStandardOutput()) +
                           QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2(output.contains(said), qPrintable(output));
    // None of these writes anything, not even a backup.
    QVERIFY(!QFileInfo::exists(inst.dir() + QStringLiteral("backups")));
}

namespace {

// What one run of the program left behind. The exit code starts at -1, which no test expects, so a
// run that hung or crashed cannot pass for one that ended with 0 or 1.
struct Run
{
    int exitCode = -1;
    QString output; // standard output, then standard error
};

// Runs the program with the environment of the test itself and waits up to a minute. After a
// timeout or a crash the untouched Run goes back, with -1 and no output; a program still running
// is killed when the QProcess goes out of scope. Tests that need their own environment or working
// directory start a QProcess themselves.
Run runProgram(const QStringList &arguments)
{
    QProcess program;
    program.start(QStringLiteral(PROGRAM_PATH), arguments);
    Run run;
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = program.exitCode();
    run.output = QString::fromUtf8(program.readAllStandardOutput()) +
                 QString::fromUtf8(program.readAllStandardError());
    return run;
}

} // namespace

void TestProgram::everyActionOnBothBackEnds_data()
{
    fixture::addBackendRows();
}

// Each action that reads or writes a school finds it through the installation, so on a
// server it works on the server's rows, not on the folder's files left behind.
void TestProgram::everyActionOnBothBackEnds()
{
    // The steps build on each other: a withdrawal is made through the store, then the program
    // lists it, undoes it, reports on the rows, clears the empty classes and tries a restore.
    // Moving a step changes what the later ones find. The school stays open here throughout, so
    // what the program wrote can be read through a second connection.
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, QStringLiteral("سعد علي محمد سالم"), "11")};
    // Two absences on following days, with the serials 1 and 2. Withdrawing the first leaves one
    // row to be renumbered, which is what the log is checked for below.
    d.absences = {fixture::absence(QStringLiteral("11"), 1.0, 10, 2, 1446, {}),
                  fixture::absence(QStringLiteral("11"), 2.0, 11, 2, 1446, {})};
    QVERIFY(inst.writeSingle(d));
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    // The withdrawal is made where the school now lives; the folder's file keeps its rows.
    QVERIFY2(school->withdrawStudents({QStringLiteral("11")}, {10, 2, 1446}, &error),
             qPrintable(error));
    QVector<core::stores::Entry> log;
    QVERIFY2(school->history(QStringLiteral("11"), &log, &error), qPrintable(error));
    // On a server the renumbering of the row left (its serial 2 becomes 1) is logged too.
    const bool server = backend == QLatin1String("server");
    QCOMPARE(log.size(), server ? 2 : 1);
    QCOMPARE(log.first().action, core::stores::withdrawAction());
    if (server)
        QCOMPARE(log.last().action, core::stores::updateAction());
    // The undo names its change by the number in the log, so the number is taken from the log and
    // not assumed.
    const QString logId = QString::number(log.first().id);

    // The start of every command line below. The folder is given for the server too; --server is
    // added to it, not put in its place.
    QStringList where{QStringLiteral("--data-dir"), inst.dir()};
    if (backend == QLatin1String("server"))
        where << QStringLiteral("--server") << fixture::serverConnInfo();
    QTemporaryDir out;
    Run run = runProgram(where + QStringList{"--history", "11"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.contains(QStringLiteral("حذف غياب")), qPrintable(run.output));
    // "تعديل" is the entry of the renumbering, which exists on the server alone. In files its
    // absence from the history is checked.
    QCOMPARE(run.output.contains(QStringLiteral("تعديل غياب")), server);

    run = runProgram(where + QStringList{"--undo-withdrawal", logId});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.contains(QStringLiteral("أُعيد الغياب")), qPrintable(run.output));
    // Asks the store itself, so that the undo is proved by the row and not by the program's
    // message.
    bool back = false;
    QVERIFY(core::stores::hasRowOnDate(school->connection(), QStringLiteral("11"), {10, 2, 1446},
                                       &back, &error));
    QVERIFY(back);
    // An undo works once. Repeating it must be refused, or the same absence would be entered
    // twice.
    run = runProgram(where + QStringList{"--undo-withdrawal", logId});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(QStringLiteral("أُعيد هذا الغياب من قبل")), qPrintable(run.output));

    const QString report = out.filePath(QStringLiteral("report.csv"));
    run = runProgram(where + QStringList{"--report", "11", "--out", report});
    QCOMPARE(run.exitCode, 0);
    QFile reportFile(report);
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    // The text searched for is the common beginning of both dates: "1446/2/10" and "1446/2/11"
    // each hold "1446/2/1" once, which makes 2. Had the undo not brought the first row back, the
    // count would be 1.
    QCOMPARE(QString::fromUtf8(reportFile.readAll()).count(QStringLiteral("1446/2/1")), 2);

    const QString list = out.filePath(QStringLiteral("list.csv"));
    // On the command line the day comes first, 11/2/1446, while the files written put the year
    // first.
    run = runProgram(where + QStringList{"--absences", "11/2/1446", "--out", list});
    QCOMPARE(run.exitCode, 0);
    QFile listFile(list);
    QVERIFY(listFile.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(listFile.readAll()).contains(QStringLiteral("سعد")));

    // The grades and classes without students are removed where the school lives: the
    // second grade with its class, the third grade, the first grade's second class.
    run = runProgram(where + QStringList{"--remove-empty-classes"});
    QCOMPARE(run.exitCode, 0);
    for (const char *line : {"الصف 2: الثاني", "الصف 3: الثالث", "الفصل 2: "})
        QVERIFY2(run.output.contains(QString::fromUtf8(line)), qPrintable(run.output));
    QVector<core::stores::CodedName> grades;
    QVERIFY2(school->readGrades(&grades, &error), qPrintable(error));
    QCOMPARE(grades.size(), 1);
    // Reads the grades straight from the folder's file. In files the removal leaves 1 of the 3
    // grades there. On a server the file must still hold all 3: the removal belongs to the
    // server's rows, and a 1 here would mean the program had written to the wrong place.
    QCOMPARE(
        fixture::query(inst.singleSchoolPath(), QStringLiteral("SELECT * FROM st_sofoof")).size(),
        server ? 3 : 1);

    // A file's backup cannot be put in the place of a schema on a server.
    const QString copy = inst.dir() + QStringLiteral("maTIBR-2026-12-16-073512.mdb");
    QVERIFY(QFile::copy(inst.singleSchoolPath(), copy));
    run = runProgram(where + QStringList{"--restore", copy});
    if (backend == QLatin1String("server")) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.output.contains(QStringLiteral("خادم")), qPrintable(run.output));
        // The desks' script of the school on the server.
        run = runProgram(where + QStringList{"--print-grants"});
        QCOMPARE(run.exitCode, 0);
        // The schema bears the school file's name without its ending. The quotes are part of what
        // is checked: SQL folds the case of a name without them, and "maTIBR" would no longer be
        // found. The right is given for the one column mosalsal and not for the whole table.
        QVERIFY2(
            run.output.contains(QStringLiteral("GRANT UPDATE (mosalsal) ON \"maTIBR\".st_gheyab")),
            qPrintable(run.output));
    } else {
        QCOMPARE(run.exitCode, 0);
    }
}

void TestProgram::arabicDigitsOnTheCommandLine_data()
{
    // The arguments after --data-dir, with the output file last; what the file holds.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("holds");
    // Eastern Arabic and Persian digits look much alike but are different characters, with code
    // points of their own, so both kinds have a row. "١١" and "۱۱" both have to find student 11.
    QTest::newRow("report, Eastern Arabic number")
        << QStringList{"--report", "١١", "--out"} << "1446/2/10";
    QTest::newRow("report, Persian number and term")
        << QStringList{"--report", "۱۱", "--term", "۰", "--out"} << "1446/2/10";
    QTest::newRow("absences, Arabic date, grade and class")
        << QStringList{"--absences", "١٠/٢/١٤٤٦", "--grade", "١", "--class", "١", "--out"} << "سعد";
    // Three kinds of digits in one date: a Western 1 and an Eastern Arabic zero make the day 10, a
    // Persian 2 is the month. Digits are thus converted one by one, not by a guess about the whole
    // number.
    QTest::newRow("absences, digits mixed")
        << QStringList{"--absences", "1٠/۲/1446", "--out"} << "سعد";
}

// Numbers typed on an Arabic keyboard on the command line count as the digits they are.
void TestProgram::arabicDigitsOnTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, holds);
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, QStringLiteral("سعد علي محمد سالم"), "11")};
    d.absences = {fixture::absence(QStringLiteral("11"), 1.0, 10, 2, 1446, {})};
    QVERIFY(inst.writeSingle(d));
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("out.csv"));
    // The rows end in "--out", so the path appended last becomes its value. It cannot stand in the
    // row, as the temporary folder is made anew in each run.
    const Run run = runProgram(QStringList{QStringLiteral("--data-dir"), inst.dir()} + arguments +
                               QStringList{file});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(written.readAll()).contains(holds));
}

// The terms and holidays of --new-calendar typed on an Arabic keyboard make the same
// weeks as the same dates in Western digits.
void TestProgram::newCalendarTakesArabicDigits()
{
    // A span is two dates joined by a hyphen, the day first. The two lists hold the same dates and
    // differ in their digits alone; a change to one has to be made in the other.
    const QStringList western{"--term", "1/3/1446-25/5/1446", "--holiday", "8/4/1446-12/4/1446"};
    const QStringList arabic{"--term", "١/٣/١٤٤٦-٢٥/٥/١٤٤٦", "--holiday", "٨/٤/١٤٤٦-١٢/٤/١٤٤٦"};
    QList<QVector<QVariantMap>> weeks;
    for (const QStringList &arguments : {western, arabic}) {
        // A fresh installation in each pass: in a shared one the second calendar would meet the
        // weeks of the first.
        fixture::Installation inst;
        QVERIFY(inst.writeSingle(fixture::basicSchool()));
        const Run run =
            runProgram(QStringList{"--data-dir", inst.dir(), "--new-calendar"} + arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        // Sorted by the first column because the lists are compared in order, and SQL promises no
        // order without ORDER BY.
        weeks.append(fixture::query(inst.singleSchoolPath(),
                                    QStringLiteral("SELECT * FROM week_code ORDER BY 1")));
    }
    // Two empty calendars would be equal as well, so the first has to hold weeks for the
    // comparison to mean something.
    QVERIFY(!weeks.at(0).isEmpty());
    QCOMPARE(weeks.at(1), weeks.at(0));
}

// The line --restore prints to undo itself runs as printed, in a data folder that is
// not the default one and whose name the shell must have quoted.
void TestProgram::printedRestoreLineRuns()
{
    QTemporaryDir parent;
    // The name holds both a space and an apostrophe. Unquoted, the space would split it into two
    // arguments and the apostrophe would open a quotation that never ends.
    const QString dir = parent.filePath(QStringLiteral("school's data"));
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(fixture::basicSchool()));
    QVERIFY(QDir().mkpath(dir));
    // The school is made in the fixture's own folder and its two files are copied to the folder
    // with the awkward name.
    for (const QString &name : {QStringLiteral("REP3.mdb"), QStringLiteral("maTIBR.mdb")})
        QVERIFY(QFile::copy(inst.dir() + name, dir + QLatin1Char('/') + name));
    const QString backup = dir + QStringLiteral("/maTIBR-2026-12-16-073512.mdb");
    QVERIFY(QFile::copy(dir + QStringLiteral("/maTIBR.mdb"), backup));

    Run run = runProgram({QStringLiteral("--data-dir"), dir, QStringLiteral("--restore"), backup});
    QCOMPARE(run.exitCode, 0);
    // Of the output the line beginning with the program's name is kept; if there are several, the
    // last. Finding none leaves the text empty, and the check for --data-dir below then fails and
    // shows the whole output.
    QString printed;
    for (const QString &line : run.output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("daily-absence ")))
            printed = line;
    }
    QVERIFY2(printed.contains(QStringLiteral("--data-dir")), qPrintable(run.output));
    // The printed command with the program's path for its name, through the shell.
    QProcess shell;
    // With sh -c the argument after the script becomes $0, here the path of the program under
    // test. The printed "daily-absence --data-dir ..." is run as exec "$0" --data-dir ..., so the
    // shell reads the quoting exactly as printed, while the program need not be installed under
    // its name. Passing the words as separate arguments would bypass the quoting this test is
    // about.
    shell.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("exec \"$0\" ") + printed.mid(QStringLiteral("daily-absence ").size()),
         QStringLiteral(PROGRAM_PATH)});
    QVERIFY(shell.waitForFinished(60000));
    const QString said = QString::fromUtf8(shell.readAll() + shell.readAllStandardError());
    QCOMPARE(shell.exitCode(), 0);
    // The second run names the folder it worked on, which shows that the folder's name came
    // through the shell whole.
    QVERIFY2(said.contains(QDir::toNativeSeparators(dir)), qPrintable(said));
}

void TestProgram::restoreKnowsItsSchool_data()
{
    // Whether the register has written to the school file (keeping the school's name, so
    // that it has an identity), whose file the copy is (this school's as it is now, as it
    // was before the register wrote to it, or another school's of the same file name),
    // --force, and what the restore must do. A file that no longer opens is read from a
    // copy for its identity; unreadable, the copy is taken with a note.
    QTest::addColumn<bool>("fileWritten");
    QTest::addColumn<bool>("headerDamaged"); // the school file no longer opens
    QTest::addColumn<QString>("copyOf");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QStringList>("said");
    // The empty list of texts is meaningful: for this row the test also demands that the output
    // does not mention identities.
    QTest::newRow("the same school")
        << true << false << QStringLiteral("this") << false << true << QStringList();
    // The refusal has to name both schools, so that the user sees which one would be lost, and the
    // option that goes ahead all the same.
    QTest::newRow("another school")
        << true << false << QStringLiteral("other") << false << false
        << QStringList{QStringLiteral("مدرسة أخرى"), QStringLiteral("ابتدائية الفاروق"),
                       QStringLiteral("متوسطة النور"), QStringLiteral("--force")};
    QTest::newRow("another school, --force")
        << true << false << QStringLiteral("other") << true << true
        << QStringList{QStringLiteral("ابتدائية الفاروق"), QStringLiteral("متوسطة النور")};
    QTest::newRow("a copy without an identity")
        << true << false << QStringLiteral("before") << false << true
        << QStringList{QStringLiteral("لا تحمل معرّف مدرسة")};
    QTest::newRow("a file without an identity yet")
        << false << false << QStringLiteral("other") << false << true
        << QStringList{QStringLiteral("لم يكن يحمل معرّف مدرسة")};
    // The copy belongs to another school, yet it is restored without --force: a damaged file has
    // no readable identity to compare with, and refusing would keep the user from repairing it.
    // The notes say so.
    QTest::newRow("another school over a file that no longer opens")
        << true << true << QStringLiteral("other") << false << true
        << QStringList{QStringLiteral("تعذرت قراءة تعريف المدرسة"), QStringLiteral("تالف")};
}

// A copy of another school whose file has the same name is not put back without asking.
void TestProgram::restoreKnowsItsSchool()
{
    QFETCH(bool, fileWritten);
    QFETCH(bool, headerDamaged);
    QFETCH(QString, copyOf);
    QFETCH(bool, force);
    QFETCH(bool, restored);
    QFETCH(QStringList, said);
    // Two schools in two folders whose files have the same name. The order of the steps below
    // matters: the copy "before" is taken ahead of the first writing, the other copies after it,
    // and the damage is done last.
    fixture::Installation here, other;
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, QStringLiteral("سعد علي محمد سالم"), "11")};
    QVERIFY(here.writeSingle(d));
    // The absence goes into the other school alone, so the two files differ in their rows as well
    // as in their names.
    d.absences = {fixture::absence(QStringLiteral("11"), 1.0, 10, 2, 1446, {})};
    QVERIFY(other.writeSingle(d));
    const QString file = here.singleSchoolPath();
    const QString backups = core::safekeeping::backupFolder(here.dir());
    QVERIFY(QDir().mkpath(backups));
    const QString copy = backups + QStringLiteral("maTIBR-2026-01-02-070000.mdb");
    // Taken before the program has written to the file, so this copy carries no identity.
    if (copyOf == QLatin1String("before"))
        QVERIFY(QFile::copy(file, copy));
    // Setting the name through the program is the writing that gives a school file its identity;
    // the fixture's files have none. Returns the exit code for the caller to check, because a
    // failing QCOMPARE inside a lambda would leave just the lambda.
    const auto name = [](const fixture::Installation &inst, const QString &school) {
        return runProgram({QStringLiteral("--data-dir"), inst.dir(),
                           QStringLiteral("--set-school-name"), school})
            .exitCode;
    };
    if (fileWritten)
        QCOMPARE(name(here, QStringLiteral("ابتدائية الفاروق")), 0);
    QCOMPARE(name(other, QStringLiteral("متوسطة النور")), 0);
    if (copyOf == QLatin1String("this"))
        QVERIFY(QFile::copy(file, copy));
    else if (copyOf == QLatin1String("other"))
        QVERIFY(QFile::copy(other.singleSchoolPath(), copy));
    // An unreadable file gives an empty array, the same as an empty file. The check that both
    // contents are not empty, further down, keeps two failed readings from comparing as equal.
    const auto contents = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Zeros over the first 100 bytes destroy the header and leave the rest. ReadWrite is needed
    // for that: WriteOnly would cut the file to nothing when opening it. The file is closed at the
    // end of the block, so the damage is on the disk before it is read below.
    if (headerDamaged) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.write(QByteArray(100, '\0')) == 100);
    }
    // Read after the damage, because a refused restore has to leave the file exactly as it found
    // it.
    const QByteArray before = contents(file);
    const QByteArray copied = contents(copy);
    QVERIFY(!before.isEmpty() && !copied.isEmpty());

    QStringList arguments{QStringLiteral("--data-dir"), here.dir(), QStringLiteral("--restore"),
                          copy};
    if (force)
        arguments << QStringLiteral("--force");
    const Run run = runProgram(arguments);
    QCOMPARE(run.exitCode, restored ? 0 : 1);
    // Compared byte for byte: a restore puts the copy itself in place, and a refusal changes
    // nothing.
    QCOMPARE(contents(file), restored ? copied : before);
    for (const QString &text : said)
        QVERIFY2(run.output.contains(text), qPrintable(run.output));
    // A restore that checked the copy against its school says nothing about identities.
    if (said.isEmpty())
        QVERIFY2(!run.output.contains(QStringLiteral("معرّف")), qPrintable(run.output));
}

void TestProgram::systemSettingsNameTheInstallation_data()
{
    QTest::addColumn<bool>("dataDirOption");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("the settings' folder") << false << 0 << QStringLiteral("لا توجد تغييرات");
    // The option points to a folder that holds the settings file and no school. The expected
    // failure shows that the option was followed; had the settings won, the history would have
    // been printed with code 0.
    QTest::newRow("--data-dir wins") << true << 1 << QStringLiteral("غير موجود");
}

// Every account of the computer gets the folder /etc/daily-absence.conf names (here the
// file DAILY_ABSENCE_CONF names); --data-dir still wins over it.
void TestProgram::systemSettingsNameTheInstallation()
{
    QFETCH(bool, dataDirOption);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(fixture::basicSchool()));
    QTemporaryDir other;
    const QString conf = other.filePath(QStringLiteral("daily-absence.conf"));
    QFile file(conf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file has a comment line and a key with its value, so the test also covers stepping over
    // lines that begin with "#".
    file.write("# shared by every account\ndata-dir=" + inst.dir().toUtf8() + "\n");
    // Closing writes out what is still buffered. Without it the program could find an empty
    // settings file.
    file.close();
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DAILY_ABSENCE_CONF"), conf);
    program.setProcessEnvironment(env);
    QStringList arguments{QStringLiteral("--history"), QStringLiteral("11")};
    if (dataDirOption)
        arguments << QStringLiteral("--data-dir") << other.path();
    program.start(QStringLiteral(PROGRAM_PATH), arguments);
    QVERIFY(program.waitForFinished(60000));
    const QString output = QString::fromUtf8(program.readAllStandardOutput()) +
                           QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2(output.contains(said), qPrintable(output));
}

// Compares three lists that are kept by hand: the options of the actions, the table behind --help,
// and the manual page. An option added to one of them and forgotten in the next is named in the
// failure.
void TestProgram::manualPageListsEveryOption()
{
    QFile page(QStringLiteral(SOURCE_DIR "/packaging/daily-absence.1.in"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // The first cut takes what follows the OPTIONS heading, the second ends it at the next heading
    // of the same level. An option mentioned elsewhere on the page therefore does not count as
    // described.
    const QString options =
        text.section(QStringLiteral(".SH OPTIONS"), 1, 1).section(QStringLiteral(".SH "), 0, 0);
    // Empty when the heading is missing or has been renamed, which is easier to understand as a
    // failure of its own.
    QVERIFY(!options.isEmpty());
    // Every action's options are options of the table, so --help and the page name them.
    QStringList names;
    for (const cli::OptionText &o : cli::options())
        names << o.names;
    // An action's own name is an option too, such as --history, so it is checked together with the
    // options that go with it.
    for (const cli::Action &a : cli::actions()) {
        for (const QString &name : QStringList{a.name} + a.options)
            QVERIFY2(names.contains(name), qPrintable(name));
    }
    for (const cli::OptionText &o : cli::options()) {
        // roff writes a hyphen as \-.
        QString name = QStringLiteral("--") + o.names.first();
        // The two leading dashes are escaped like the inner ones: "--data-dir" is looked for as
        // "\-\-data\-dir".
        name.replace(QLatin1Char('-'), QStringLiteral("\\-"));
        QVERIFY2(options.contains(name), qPrintable(o.names.first()));
    }
    const QString files = text.section(QStringLiteral(".SH FILES"), 1, 1);
    for (const char *file : {"~/wardix/", "REP3.mdb", "maTIBR.mdb", "TIBR.mdb"})
        QVERIFY2(files.contains(QString::fromLatin1(file)), file);
}

// The SVG icon and the drawn PNGs come from the same figures. The SVG's shapes are read
// back from its text and painted here; the picture must be the drawn icon's, up to the
// edges' smoothing.
void TestProgram::svgIconMatchesTheDrawnIcon()
{
    // The same as the side of the SVG's viewBox, so one SVG unit is one pixel and the figures can
    // be painted without scaling.
    constexpr int size = 256;
    QImage fromSvg(size, size, QImage::Format_ARGB32_Premultiplied);
    fromSvg.fill(Qt::transparent);
    QPainter svgPainter(&fromSvg);
    svgPainter.setRenderHint(QPainter::Antialiasing);

    // A missing or malformed attribute gives 0 and a warning that names it. The test goes on, and
    // the comparison of the pictures shows the effect.
    const auto number = [](const QXmlStreamAttributes &a, const char *name) {
        bool ok = false;
        const double value = a.value(QLatin1String(name)).toDouble(&ok);
        if (!ok)
            qWarning("attribute %s is no number", name);
        return value;
    };
    const auto colour = [](const QXmlStreamAttributes &a, const char *name) {
        return QColor(a.value(QLatin1String(name)).toString());
    };
    // Counts what was painted, so that a shape the reader below does not know or find is noticed.
    int shapes = 0;
    QXmlStreamReader xml(gui::widgets::iconSvg());
    while (!xml.atEnd()) {
        // Text, comments and closing tags hold no figures. The loop also ends at a syntax error,
        // as atEnd() is then true, which is why hasError() is asked after it.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("svg")) {
            QCOMPARE(a.value(QLatin1String("viewBox")), QLatin1String("0 0 256 256"));
        } else if (xml.name() == QLatin1String("rect")) {
            svgPainter.setPen(QPen(colour(a, "stroke"), number(a, "stroke-width")));
            svgPainter.setBrush(colour(a, "fill"));
            svgPainter.drawRoundedRect(
                QRectF(number(a, "x"), number(a, "y"), number(a, "width"), number(a, "height")),
                number(a, "rx"), number(a, "ry"));
            ++shapes;
        } else if (xml.name() == QLatin1String("g")) {
            const QString transform = a.value(QLatin1String("transform")).toString();
            // The steps are applied from left to right, as SVG does: with "translate(10 20)
            // scale(2)" the point (1, 1) is first doubled and then moved, to (12, 22). The second
            // number is optional because scale has one here, used for both axes. The painter keeps
            // the transform afterwards, so a shape that follows the group in the file would be
            // moved too.
            const QRegularExpression step(
                QStringLiteral("(translate|scale)\\(([-\\d.]+)(?: ([-\\d.]+))?\\)"));
            for (const auto &m : step.globalMatch(transform)) {
                if (m.captured(1) == QLatin1String("scale"))
                    svgPainter.scale(m.captured(2).toDouble(), m.captured(2).toDouble());
                else
                    svgPainter.translate(m.captured(2).toDouble(), m.captured(3).toDouble());
            }
        } else if (xml.name() == QLatin1String("path")) {
            QCOMPARE(a.value(QLatin1String("stroke-linecap")), QLatin1String("round"));
            QCOMPARE(a.value(QLatin1String("stroke-linejoin")), QLatin1String("round"));
            // The width is given in the units of the group: the painter's scale applies to the pen
            // as well as to the points, as in SVG.
            svgPainter.setPen(QPen(colour(a, "stroke"), number(a, "stroke-width"), Qt::SolidLine,
                                   Qt::RoundCap, Qt::RoundJoin));
            svgPainter.setBrush(Qt::NoBrush);
            QPainterPath path;
            // Reads absolute moves and lines with spaces between the numbers, and passes over
            // anything else in the path.
            const QRegularExpression step(QStringLiteral("([ML]) ([-\\d.]+) ([-\\d.]+)"));
            for (const auto &m : step.globalMatch(a.value(QLatin1String("d")).toString())) {
                const QPointF p(m.captured(2).toDouble(), m.captured(3).toDouble());
                if (m.captured(1) == QLatin1String("M"))
                    path.moveTo(p);
                else
                    path.lineTo(p);
            }
            // One move and two lines, the three corners of the mark. A path written in another
            // form would lose points in the pattern above and be caught here.
            QCOMPARE(path.elementCount(), 3);
            svgPainter.drawPath(path);
            ++shapes;
        }
    }
    // The painter must let go of the image before its pixels are read.
    svgPainter.end();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // The tile and the mark, one each from the rect and path branches.
    QCOMPARE(shapes, 2);

    QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    gui::widgets::drawIcon(&painter, size);
    painter.end();

    // A pixel differs when one of its channels is more than 64 of 255 apart: 200 against 150
    // passes, 200 against 130 counts. That leaves room for the smoothing of the edges, while a
    // moved or missing shape gives pixels far beyond it, and not one of those is allowed.
    int differing = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QColor a = fromSvg.pixelColor(x, y);
            const QColor b = drawn.pixelColor(x, y);
            if (qAbs(a.red() - b.red()) > 64 || qAbs(a.green() - b.green()) > 64 ||
                qAbs(a.blue() - b.blue()) > 64 || qAbs(a.alpha() - b.alpha()) > 64)
                ++differing;
        }
    }
    QCOMPARE(differing, 0);
    // The icon is the red mark on a white tile: both colours are there.
    QCOMPARE(drawn.pixelColor(size / 2, size / 2 + 20).red(), 200);
    // A point above the mark. The comparison includes the alpha value, so the tile has to be
    // opaque there; two equally empty pictures would have passed the loop above.
    QCOMPARE(drawn.pixelColor(size / 2, 40), QColor(Qt::white));
}

// Starts a QCoreApplication without a window system, so these tests themselves run on a machine
// without a display; painting shapes on a QImage needs none. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
