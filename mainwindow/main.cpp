#include "mainwindow/frmmain.h"
#include "startup/datadir.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("daily-absence"));
    QApplication::setLayoutDirection(Qt::RightToLeft);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Daily absence register"));
    parser.addHelpOption();
    const QCommandLineOption dataDirOption(
        QStringLiteral("data-dir"),
        QStringLiteral("The folder of REP3.mdb and the school databases."),
        QStringLiteral("DIR"), datadir::defaultDataDir());
    parser.addOption(dataDirOption);
    parser.process(app);

    FrmMain window(parser.value(dataDirOption));
    if (!window.load())
        return 1;
    QObject::connect(&window, &FrmMain::programEnded, &app, [] { QApplication::exit(0); },
                     Qt::DirectConnection);
    window.show();
    return app.exec();
}
