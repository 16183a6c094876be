#include "gui/widgets/errorbox.h"

#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

namespace gui::widgets {

namespace {

// Right to left, the style draws a button's icon over the end of its Arabic text ("لا"
// is half hidden): the boxes' buttons show their texts alone.
void textOnly(QMessageBox *box)
{
    for (QAbstractButton *button : box->buttons())
        button->setIcon(QIcon());
}

ErrorPresenter &presenter()
{
    static ErrorPresenter p;
    return p;
}

void present(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    if (presenter()) {
        presenter()(parent, text);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("errorbox"));
    // Qt's Arabic for OK is "حسنًا"; the register's boxes have always said "موافق".
    box.button(QMessageBox::Ok)->setText(QStringLiteral("موافق"));
    box.setLayoutDirection(Qt::RightToLeft);
    textOnly(&box);
    box.exec();
}

} // namespace

void showError(QWidget *parent, const QString &text)
{
    present(parent, QMessageBox::Critical, QStringLiteral("خطأ"), text);
}

void showNotice(QWidget *parent, const QString &text)
{
    present(parent, QMessageBox::Information, QStringLiteral("تنبيه"), text);
}

namespace {
bool &nextAnswer()
{
    static bool yes = false;
    return yes;
}
} // namespace

bool askYesNo(QWidget *parent, const QString &text)
{
    if (presenter()) {
        presenter()(parent, text);
        const bool yes = nextAnswer();
        nextAnswer() = false;
        return yes;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("سؤال"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("نعم"));
    box.button(QMessageBox::No)->setText(QStringLiteral("لا"));
    box.setDefaultButton(QMessageBox::Yes);
    textOnly(&box);
    return box.exec() == QMessageBox::Yes;
}

void setNextAnswer(bool yes)
{
    nextAnswer() = yes;
}

void setErrorPresenter(ErrorPresenter p)
{
    presenter() = std::move(p);
}

} // namespace gui::widgets
