#include "access/conversion.h"
#include "mainwindow/frmmain.h"
#include "output/commands.h"
#include "report/form1.h"
#include "startup/datadir.h"
#include "widgets/translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

namespace {

// The actions that write files and quit. They run without a window, also on a server
// without a screen.
const char *const kConsoleActions[] = {"import-access", "refresh-from-access", "report",
                                       "absences"};

bool isConsoleAction(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        for (const char *name : kConsoleActions) {
            const QByteArray option = QByteArray("--") + name;
            if (arg == option || arg.startsWith(option + '='))
                return true;
        }
    }
    return false;
}

// Runs the console action asked for; its exit code.
int runConsoleAction(const QCommandLineParser &parser, const QCommandLineOption &dataDir,
                     const QList<QCommandLineOption> &options)
{
    const QCommandLineOption &importAccess = options.at(0), &refreshFromAccess = options.at(1),
                             &report = options.at(2), &term = options.at(3),
                             &absences = options.at(4), &grade = options.at(5),
                             &klass = options.at(6), &school = options.at(7), &out = options.at(8);
    QTextStream stdOut(stdout), stdErr(stderr);
    int actions = 0;
    for (const QCommandLineOption *o : {&importAccess, &refreshFromAccess, &report, &absences})
        actions += parser.isSet(*o) ? 1 : 0;
    if (actions != 1) {
        stdErr << QStringLiteral("اختر أمراً واحداً: --import-access أو --refresh-from-access أو "
                                 "--report أو --absences")
               << Qt::endl;
        return 1;
    }
    if (parser.isSet(importAccess))
        return accessdb::runImport(parser.value(importAccess), parser.value(dataDir), stdOut,
                                   stdErr);
    if (parser.isSet(refreshFromAccess))
        return accessdb::runRefresh(parser.value(refreshFromAccess), parser.value(dataDir), stdOut,
                                    stdErr);
    output::Request request;
    request.dataDir = parser.value(dataDir);
    request.school = parser.value(school);
    request.out = parser.value(out);
    if (parser.isSet(report))
        return output::reportCommand(request, parser.value(report), parser.value(term));
    return output::absencesCommand(request, parser.value(absences), parser.value(grade),
                                   parser.value(klass));
}

} // namespace

int main(int argc, char *argv[])
{
    const bool console = isConsoleAction(argc, argv);
    if (console && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
    const QList<QCommandLineOption> consoleOptions = {
        {QStringLiteral("import-access"),
         QStringLiteral("Convert the Access files of SRC_DIR into the data folder, then quit."),
         QStringLiteral("SRC_DIR")},
        {QStringLiteral("refresh-from-access"),
         QStringLiteral("Replace schools, grades, classes, students and weeks with those of the "
                        "Access files of SRC_DIR (absences are kept), then quit."),
         QStringLiteral("SRC_DIR")},
        {QStringLiteral("report"),
         QStringLiteral("Write the absence report of the student with this number to --out."),
         QStringLiteral("NUMBER")},
        {QStringLiteral("term"), QStringLiteral("The report's term: 0 both (default), 1 or 2."),
         QStringLiteral("0|1|2")},
        {QStringLiteral("absences"),
         QStringLiteral("Write the absence list of this Hijri date to --out (the whole school, "
                        "or --grade, or --grade and --class)."),
         QStringLiteral("DD/MM/YYYY")},
        {QStringLiteral("grade"), QStringLiteral("The grade number (alsaf) of --absences."),
         QStringLiteral("N")},
        {QStringLiteral("class"), QStringLiteral("The class number (mosalsalf) of --absences."),
         QStringLiteral("N")},
        {QStringLiteral("school"),
         QStringLiteral("The school code of MAR1 for --report and --absences (default: the "
                        "first school)."),
         QStringLiteral("CODE")},
        {QStringLiteral("out"), QStringLiteral("The file to write: .pdf, .csv or .xlsx."),
         QStringLiteral("FILE")},
    };
    parser.addOptions(consoleOptions);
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
    if (console)
        return runConsoleAction(parser, dataDirOption, consoleOptions);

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
