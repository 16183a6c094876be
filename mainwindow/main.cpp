#include "mainwindow/frmmain.h"
#include "output/commands.h"
#include "report/form1.h"
#include "startup/datadir.h"
#include "widgets/translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

namespace {

// The command-line outputs run without a window, also on a server without a screen.
bool writesFileOnly(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--report" || arg.startsWith("--report=") || arg == "--absences" ||
            arg.startsWith("--absences="))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (writesFileOnly(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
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
    const QCommandLineOption reportOption(
        QStringLiteral("report"),
        QStringLiteral("Write the absence report of the student with this number to --out."),
        QStringLiteral("NUMBER"));
    const QCommandLineOption termOption(
        QStringLiteral("term"), QStringLiteral("The report's term: 0 both (default), 1 or 2."),
        QStringLiteral("0|1|2"));
    const QCommandLineOption absencesOption(
        QStringLiteral("absences"),
        QStringLiteral("Write the absence list of this Hijri date to --out (the whole school, "
                       "or --grade, or --grade and --class)."),
        QStringLiteral("DD/MM/YYYY"));
    const QCommandLineOption gradeOption(QStringLiteral("grade"),
                                         QStringLiteral("The grade number (alsaf) of --absences."),
                                         QStringLiteral("N"));
    const QCommandLineOption classOption(
        QStringLiteral("class"), QStringLiteral("The class number (mosalsalf) of --absences."),
        QStringLiteral("N"));
    const QCommandLineOption schoolOption(
        QStringLiteral("school"),
        QStringLiteral("The school code of MAR1 for --report and --absences (default: the first)."),
        QStringLiteral("CODE"));
    const QCommandLineOption outOption(QStringLiteral("out"),
                                       QStringLiteral("The file to write: .pdf, .csv or .xlsx."),
                                       QStringLiteral("FILE"));
    parser.addOptions({reportOption, termOption, absencesOption, gradeOption, classOption,
                       schoolOption, outOption});
    parser.process(app);

    if (parser.isSet(reportOption) || parser.isSet(absencesOption)) {
        output::Request request;
        request.dataDir = parser.value(dataDirOption);
        request.school = parser.value(schoolOption);
        request.out = parser.value(outOption);
        if (parser.isSet(reportOption))
            return output::reportCommand(request, parser.value(reportOption),
                                         parser.value(termOption));
        return output::absencesCommand(request, parser.value(absencesOption),
                                       parser.value(gradeOption), parser.value(classOption));
    }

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
