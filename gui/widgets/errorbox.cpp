#include "gui/widgets/errorbox.h"

#include <QMessageBox>
#include <QPushButton>

namespace errorbox {

namespace {
Presenter &presenter()
{
    static Presenter p;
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

namespace {
bool &nextAnswer()
{
    static bool yes = false;
    return yes;
}
} // namespace

bool ask(QWidget *parent, const QString &text)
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
    return box.exec() == QMessageBox::Yes;
}

void setNextAnswer(bool yes)
{
    nextAnswer() = yes;
}

void setPresenter(Presenter p)
{
    presenter() = std::move(p);
}

} // namespace errorbox
