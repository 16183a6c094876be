#include "access/conversion.h"
#include "mainwindow/frmmain.h"
#include "report/form1.h"
#include "startup/datadir.h"
#include "widgets/translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

#include <cstring>

namespace {

const char *const kImportName = "import-access";
const char *const kRefreshName = "refresh-from-access";

// The converting actions run without a window (and without a display).
bool isConsoleAction(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char *name : {kImportName, kRefreshName}) {
            const std::string option = std::string("--") + name;
            if (std::strcmp(argv[i], option.c_str()) == 0 ||
                std::strncmp(argv[i], (option + "=").c_str(), option.size() + 1) == 0)
                return true;
        }
    }
    return false;
}

QCommandLineOption dataDirOption()
{
    return QCommandLineOption(QStringLiteral("data-dir"),
                              QStringLiteral("The folder of REP3.mdb and the school databases."),
                              QStringLiteral("DIR"), datadir::defaultDataDir());
}

QCommandLineOption importOption()
{
    return QCommandLineOption(
        QString::fromLatin1(kImportName),
        QStringLiteral("Convert the Access files of SRC_DIR into the data folder, then quit."),
        QStringLiteral("SRC_DIR"));
}

QCommandLineOption refreshOption()
{
    return QCommandLineOption(
        QString::fromLatin1(kRefreshName),
        QStringLiteral("Replace schools, grades, classes, students and weeks with those of the "
                       "Access files of SRC_DIR (absences are kept), then quit."),
        QStringLiteral("SRC_DIR"));
}

int runConsoleAction(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("daily-absence"));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(dataDirOption());
    parser.addOption(importOption());
    parser.addOption(refreshOption());
    parser.process(app);
    QTextStream out(stdout), err(stderr);
    const QString dataDir = parser.value(dataDirOption());
    if (parser.isSet(importOption()) == parser.isSet(refreshOption())) {
        err << QStringLiteral("اختر أحد الأمرين: --import-access أو --refresh-from-access")
            << Qt::endl;
        return 1;
    }
    if (parser.isSet(importOption()))
        return accessdb::runImport(parser.value(importOption()), dataDir, out, err);
    return accessdb::runRefresh(parser.value(refreshOption()), dataDir, out, err);
}

} // namespace

int main(int argc, char *argv[])
{
    if (isConsoleAction(argc, argv))
        return runConsoleAction(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("daily-absence"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    translations::installQtArabic();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Daily absence register"));
    parser.addHelpOption();
    const QCommandLineOption dataDir = dataDirOption();
    parser.addOption(dataDir);
    parser.addOption(importOption());
    parser.addOption(refreshOption());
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

    FrmMain window(parser.value(dataDir));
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
