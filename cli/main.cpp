#include "core/access/conversion.h"
#include "cli/commandline.h"
#include "gui/mainwindow/frmmain.h"
#include "cli/outputcommands.h"
#include "gui/report/form1.h"
#include "cli/safekeepingcommands.h"
#include "core/installation/datadir.h"
#include "core/installation/servermove.h"
#include "gui/widgets/translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

#include <map>

namespace {

// The actions that write files and quit. They run without a window, also on a server
// without a screen.
const char *const kConsoleActions[] = {"import-access", "refresh-from-access", "report",
                                       "absences",      "move-to-server",      "restore",
                                       "history",       "undo-withdrawal"};
// Their options.
const char *const kConsoleOptions[] = {"import-access",
                                       "refresh-from-access",
                                       "report",
                                       "term",
                                       "absences",
                                       "grade",
                                       "class",
                                       "school",
                                       "out",
                                       "move-to-server",
                                       "restore",
                                       "history",
                                       "undo-withdrawal"};

bool isConsoleAction(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // Any option of those actions: on its own it gets the actions' message, not a window.
        for (const char *name : kConsoleOptions) {
            const QByteArray option = QByteArray("--") + name;
            if (arg == option || arg.startsWith(option + '='))
                return true;
        }
    }
    return false;
}

// Runs the console action asked for; its exit code.
int runConsoleAction(const QCommandLineParser &parser, const QString &dataDir,
                     const QString &server, const std::map<QString, QCommandLineOption> &options)
{
    const auto set = [&](const char *name) {
        return parser.isSet(options.at(QString::fromLatin1(name)));
    };
    const auto value = [&](const char *name) {
        return parser.value(options.at(QString::fromLatin1(name)));
    };
    QTextStream stdOut(stdout), stdErr(stderr);
    int actions = 0;
    for (const char *name : kConsoleActions)
        actions += set(name) ? 1 : 0;
    if (actions != 1) {
        stdErr << QStringLiteral("اختر أمراً واحداً: --import-access أو --refresh-from-access أو "
                                 "--report أو --absences أو --move-to-server أو --restore أو "
                                 "--history أو --undo-withdrawal")
               << Qt::endl;
        return 1;
    }
    if (set("import-access"))
        return accessdb::runImport(value("import-access"), dataDir, stdOut, stdErr);
    if (set("refresh-from-access"))
        return accessdb::runRefresh(value("refresh-from-access"), dataDir, stdOut, stdErr);
    if (set("restore"))
        return safekeeping::restoreCommand(value("restore"), dataDir, stdOut, stdErr);
    if (set("history"))
        return safekeeping::historyCommand(value("history"), value("school"), dataDir, stdOut,
                                           stdErr);
    if (set("undo-withdrawal"))
        return safekeeping::undoWithdrawalCommand(value("undo-withdrawal"), value("school"),
                                                  dataDir, stdOut, stdErr);
    if (set("move-to-server"))
        return servermove::runMove(dataDir, value("move-to-server"), stdOut, stdErr);
    // Options of another action are refused rather than ignored.
    const auto stray = [&](std::initializer_list<const char *> names) {
        for (const char *name : names) {
            if (set(name))
                return QStringLiteral("--") + QLatin1String(name);
        }
        return QString();
    };
    const QString misplaced = set("report")     ? stray({"grade", "class", "absences"})
                              : set("absences") ? stray({"term"})
                                                : QString();
    if (!misplaced.isEmpty()) {
        stdErr << QStringLiteral("الخيار %1 لا يصلح مع هذا الأمر").arg(misplaced) << Qt::endl;
        return 1;
    }
    output::Request request;
    request.dataDir = dataDir;
    request.server = server;
    request.school = value("school");
    request.out = value("out");
    if (set("report"))
        return output::reportCommand(request, value("report"), value("term"));
    return output::absencesCommand(request, value("absences"), value("grade"), value("class"));
}

} // namespace

// A "--name" the program does not know, checked before any window system starts (a
// server without a screen must get the message, not a failed start). Qt's own options
// (-platform, -style...) take one dash and are left to Qt.
QString unknownOption(int argc, char *argv[])
{
    QStringList names;
    for (const commandline::OptionText &o : commandline::options())
        names += o.names;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--")
            break;
        if (!arg.startsWith("--"))
            continue;
        const QString name = QString::fromLocal8Bit(arg.mid(2)).section(QLatin1Char('='), 0, 0);
        if (!names.contains(name))
            return QStringLiteral("--") + name;
    }
    return QString();
}

// Qt's notes for developers (a missing XDG_RUNTIME_DIR under cron) are no business of
// a school's script reading the actions' messages.
void quietQtNotes(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg || type == QtCriticalMsg)
        std::fputs((message + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

int main(int argc, char *argv[])
{
    if (commandline::printHelpOrVersion(argc, argv))
        return 0;
    const QString unknown = unknownOption(argc, argv);
    if (!unknown.isEmpty()) {
        std::fputs(QStringLiteral("الخيار %1 غير معروف. اكتب daily-absence --help لترى الخيارات.\n")
                       .arg(unknown)
                       .toUtf8()
                       .constData(),
                   stderr);
        return 1;
    }
    const bool console = isConsoleAction(argc, argv);
    if (console) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietQtNotes);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("daily-absence"));
    QApplication::setDesktopFileName(QStringLiteral("daily-absence"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    translations::installQtArabic();

    QCommandLineParser parser;
    const QCommandLineOption dataDirOption =
        commandline::option(QStringLiteral("data-dir"), datadir::defaultDataDir());
    parser.addOption(dataDirOption);
    const QCommandLineOption serverOption = commandline::option(QStringLiteral("server"));
    parser.addOption(serverOption);
    const QCommandLineOption screenshotOption = commandline::option(QStringLiteral("screenshot"));
    parser.addOption(screenshotOption);
    const QCommandLineOption exitWhenShownOption =
        commandline::option(QStringLiteral("exit-when-shown"));
    parser.addOption(exitWhenShownOption);
    std::map<QString, QCommandLineOption> consoleOptions;
    for (const char *name : kConsoleOptions) {
        const QCommandLineOption o = commandline::option(QString::fromLatin1(name));
        consoleOptions.emplace(QString::fromLatin1(name), o);
        parser.addOption(o);
    }
    parser.process(app);
    if (console)
        return runConsoleAction(parser, parser.value(dataDirOption), parser.value(serverOption),
                                consoleOptions);

    FrmMain window(parser.value(dataDirOption));
    if (parser.isSet(serverOption))
        window.useServer(parser.value(serverOption));
    if (!window.load())
        return 1;
    QObject::connect(
        &window, &FrmMain::programEnded, &app, [] { QApplication::exit(0); }, Qt::DirectConnection);
    window.show();
    if (parser.isSet(exitWhenShownOption))
        QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        QTimer::singleShot(500, &window, [&window, file] {
            window.Command3_Click(); // show the roll as after a refresh
            window.grab().save(file);
            QString reportFile = file;
            if (reportFile.endsWith(QStringLiteral(".png")))
                reportFile.chop(4);
            reportFile += QStringLiteral("-report.png");
            QTimer::singleShot(500, &window, [reportFile] {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (auto *report = qobject_cast<Form1 *>(w)) {
                        report->CALL_GYAB();
                        QApplication::processEvents();
                        report->grab().save(reportFile);
                        report->close();
                    }
                }
                QApplication::exit(0);
            });
            window.Command5_Click();
        });
    }
    return app.exec();
}
