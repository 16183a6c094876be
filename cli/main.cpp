/*
 * Starts the program and decides between its two ways of running: one action on the console, or
 * the window. Help, version and unknown options are settled from the raw arguments before a
 * QApplication exists, so they need no display. After that both ways go through the same parser
 * and share the one installation resolved from it. What run() returns is the exit code of the
 * process.
 */
#include "cli/actions.h"
#include "cli/commandline.h"
#include "core/installation/installation.h"
#include "core/stores/datadir.h"
#include "gui/mainwindow/frmmain.h"
#include "gui/report/form1.h"
#include "gui/widgets/translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace cli {

// A "--name" the program does not know, checked before any window system starts (a
// server without a screen must get the message, not a failed start). Qt's own options
// (-platform, -style...) take one dash and are left to Qt.
QString unknownOption(int argc, char *argv[])
{
    QStringList names;
    for (const OptionText &o : options())
        names += o.names;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // A bare "--" ends the options, so later arguments are not checked even if they begin with
        // dashes.
        if (arg == "--")
            break;
        if (!arg.startsWith("--"))
            continue;
        // Takes the name up to the first '=': "--server=X" is looked up as "server".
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
    // Debug, info and warning messages are dropped; critical and fatal ones still reach standard
    // error, because this handler replaces Qt's own printing.
    if (type == QtFatalMsg || type == QtCriticalMsg)
        std::fputs((message + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

// The program: an action of the command line when one is asked for, else the window.
int run(int argc, char *argv[])
{
    if (printHelpOrVersion(argc, argv))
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
    // The arguments are decoded by hand because the choice between console and window must be made
    // before the QApplication is constructed.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool console = cli::asksForAction(arguments);
    if (console) {
        // Qt picks its platform plugin while QApplication is constructed, so this must come first.
        // A platform already set in the environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietQtNotes);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("daily-absence"));
    QApplication::setDesktopFileName(QStringLiteral("daily-absence"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    gui::widgets::installQtArabic();

    QCommandLineParser parser;
    const QCommandLineOption dataDirOption =
        option(QStringLiteral("data-dir"), core::stores::defaultDataDir());
    parser.addOption(dataDirOption);
    const QCommandLineOption serverOption = option(QStringLiteral("server"));
    parser.addOption(serverOption);
    const QCommandLineOption screenshotOption = option(QStringLiteral("screenshot"));
    parser.addOption(screenshotOption);
    const QCommandLineOption exitWhenShownOption = option(QStringLiteral("exit-when-shown"));
    parser.addOption(exitWhenShownOption);
    cli::addOptions(&parser);
    // process() ends the program by itself when the arguments do not parse, for instance when an
    // option lacks its value.
    parser.process(app);

    // The one installation every action and the window work on.
    const QString dataDir = parser.value(dataDirOption), server = parser.value(serverOption);
    core::Installation installation(dataDir);
    QString error;
    // A null pointer means the option was not typed. Without it, the default data folder filled in
    // by the parser could not be told from the same folder given by the user.
    if (!core::Installation::fromCommandLine(parser.isSet(dataDirOption) ? &dataDir : nullptr,
                                             parser.isSet(serverOption) ? &server : nullptr,
                                             &installation, &error)) {
        std::fputs((error + QLatin1Char('\n')).toUtf8().constData(), stderr);
        return 1;
    }
    // An action finishes without entering the event loop, and its result becomes the exit code.
    if (console) {
        QTextStream out(stdout), err(stderr);
        return cli::run(parser, installation, out, err);
    }

    gui::FrmMain window(installation);
    if (!window.load())
        return 1;
    QObject::connect(
        &window, &gui::FrmMain::programEnded, &app, [] { QApplication::exit(0); },
        Qt::DirectConnection);
    window.show();
    // QApplication::exit() has no effect before exec() runs, so the call is queued for the loop's
    // first pass.
    if (parser.isSet(exitWhenShownOption))
        QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        // The captures are chained by timers: after half a second the window is refreshed and
        // saved, then the report is opened and saved half a second later.
        QTimer::singleShot(500, &window, [&window, file] {
            window.Command3_Click(); // show the roll as after a refresh
            window.grab().save(file);
            QString reportFile = file;
            // "roll.png" gives "roll-report.png"; a name without that ending just gets the suffix
            // added.
            if (reportFile.endsWith(QStringLiteral(".png")))
                reportFile.chop(4);
            reportFile += QStringLiteral("-report.png");
            // Set before the click below, so that it still fires if the click does not return
            // until the report is closed.
            QTimer::singleShot(500, &window, [reportFile] {
                // The report window is not held here, so it is found by its type among the open
                // top-level windows.
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (auto *report = qobject_cast<gui::Form1 *>(w)) {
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

} // namespace cli

int main(int argc, char *argv[])
{
    return cli::run(argc, argv);
}
