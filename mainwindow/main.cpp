#include "mainwindow/frmmain.h"
#include "report/form1.h"
#include "startup/datadir.h"
#include "widgets/translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("daily-absence"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    translations::installQtArabic();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Daily absence register"));
    parser.addHelpOption();
    const QCommandLineOption dataDirOption(
        QStringLiteral("data-dir"),
        QStringLiteral("The folder of REP3.mdb and the school databases."), QStringLiteral("DIR"),
        datadir::defaultDataDir());
    parser.addOption(dataDirOption);
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Write PNG pictures of the main window (FILE) and of the report window "
                       "(FILE with -report before .png), then quit."),
        QStringLiteral("FILE"));
    parser.addOption(screenshotOption);
    const QCommandLineOption exitWhenShownOption(
        QStringLiteral("exit-when-shown"),
        QStringLiteral("Quit as soon as the main window has been shown (for timing start-up)."));
    parser.addOption(exitWhenShownOption);
    parser.process(app);

    FrmMain window(parser.value(dataDirOption));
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
