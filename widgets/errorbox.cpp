/*
 * Both public calls funnel into one helper, which hands the message to an installed presenter or
 * otherwise builds and runs a modal box.
 */
#include "widgets/errorbox.h"

#include <QMessageBox>
#include <QPushButton>

namespace errorbox {

namespace {
// Returned by reference so that setPresenter() can assign to it; it starts empty, which selects
// the real box.
Presenter &presenter()
{
    static Presenter p;
    return p;
}

void present(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    if (presenter()) {
        // Title and icon are dropped here, so a presenter cannot tell errors from notices.
        presenter()(parent, text);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("errorbox"));
    // Qt's Arabic for OK is "حسنًا"; the register's boxes have always said "موافق".
    box.button(QMessageBox::Ok)->setText(QStringLiteral("موافق"));
    box.setLayoutDirection(Qt::RightToLeft);
    // Blocks in a nested event loop until the box closes.
    box.exec();
}

} // namespace

void show(QWidget *parent, const QString &text)
{
    present(parent, QMessageBox::Critical, QStringLiteral("خطأ"), text);
}

void notice(QWidget *parent, const QString &text)
{
    present(parent, QMessageBox::Information, QStringLiteral("تنبيه"), text);
}

void setPresenter(Presenter p)
{
    presenter() = std::move(p);
}

} // namespace errorbox
