/*
 * Starts the program: answers help and version, sets up the application, reads the options, loads
 * the main window and runs the event loop. A failed load ends with code 1 before anything is
 * shown. The two options for automatic runs work through timers, which fire once the loop is
 * running.
 */
#include "mainwindow/commandline.h"
#include "mainwindow/frmmain.h"
#include "report/form1.h"
#include "startup/datadir.h"
#include "widgets/translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char *argv[])
{
    // Comes before QApplication, which needs a display platform to start, so these answers do not
    // depend on one.
    if (commandline::printHelpOrVersion(argc, argv))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("daily-absence"));
    QApplication::setDesktopFileName(QStringLiteral("daily-absence"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    translations::installQtArabic();

    QCommandLineParser parser;
    const QCommandLineOption dataDirOption =
        commandline::option(QStringLiteral("data-dir"), datadir::defaultDataDir());
    parser.addOption(dataDirOption);
    const QCommandLineOption screenshotOption = commandline::option(QStringLiteral("screenshot"));
    parser.addOption(screenshotOption);
    const QCommandLineOption exitWhenShownOption =
        commandline::option(QStringLiteral("exit-when-shown"));
    parser.addOption(exitWhenShownOption);
    parser.process(app);

    FrmMain window(parser.value(dataDirOption));
    if (!window.load())
        return 1;
    QObject::connect(
        &window, &FrmMain::programEnded, &app, [] { QApplication::exit(0); }, Qt::DirectConnection);
    window.show();
    // Goes through a zero timer because an exit asked for before exec() has no effect.
    if (parser.isSet(exitWhenShownOption))
        QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        // The delay gives the window time to be laid out and painted before it is grabbed.
        QTimer::singleShot(500, &window, [&window, file] {
            window.Command3_Click(); // show the roll as after a refresh
            window.grab().save(file);
            QString reportFile = file;
            // "roll.png" gives "roll-report.png"; a name without that ending just gets the suffix
            // added.
            if (reportFile.endsWith(QStringLiteral(".png")))
                reportFile.chop(4);
            reportFile += QStringLiteral("-report.png");
            // Set before the click below, so it can fire even if that call does not return until
            // the report is closed.
            QTimer::singleShot(500, &window, [reportFile] {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (auto *report = qobject_cast<Form1 *>(w)) {
                        report->CALL_GYAB();
                        // Lets pending events run, so the picture shows the report after
                        // CALL_GYAB.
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
