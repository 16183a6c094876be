// A second floor of start-up: the main window with its controls, captions and fonts, and
// no school (nothing is read), shown at its size and quit as soon as it is shown. Against
// it, the program's start-up shows what reading the school and building the first roll
// add to the window itself.
#include "core/installation/installation.h"
#include "gui/mainwindow/frmmain.h"
#include "gui/widgets/translations.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("daily-absence"));
    QApplication::setDesktopFileName(QStringLiteral("daily-absence"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    gui::widgets::installQtArabic();
    gui::FrmMain window(core::Installation(QStringLiteral("/nonexistent")));
    window.show();
    QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
    return QApplication::exec();
}
