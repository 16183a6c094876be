/*
 * Shows an error in a modal box or hands it to the presenter, which is kept in a function-local
 * static and so exists before its first use.
 */
#include "mainwindow/errorbox.h"

#include <QMessageBox>

namespace errorbox {

namespace {
Presenter &presenter()
{
    static Presenter p;
    return p;
}
} // namespace

void show(QWidget *parent, const QString &text)
{
    if (presenter()) {
        presenter()(parent, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("خطأ"), text, QMessageBox::Ok, parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.exec();
}

void setPresenter(Presenter p)
{
    presenter() = std::move(p);
}

} // namespace errorbox
