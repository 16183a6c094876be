/*
 * Asks for the school's name and education office in a modal form and hands back the trimmed text.
 * An empty name cannot be accepted, because the OK button is disabled while there is none. The
 * menu action ties the form to the register: each trigger reads the stored heading, asks, and
 * writes only what was accepted.
 */
#include "gui/widgets/schoolheadingdialog.h"

#include "gui/widgets/controls.h"
#include "gui/widgets/errorbox.h"
#include "core/session/register.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

SchoolHeadingDialog::SchoolHeadingDialog(const core::stores::SchoolHeading &current,
                                         QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SchoolHeadingDialog"));
    setWindowTitle(QStringLiteral("اسم المدرسة"));
    setWindowIcon(widgets::appIcon());
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    auto *hint = new QLabel(
        QStringLiteral("يُطبع اسم المدرسة ومكتب التعليم أعلى كل صفحة من الكشوف والتقارير."), this);
    hint->setWordWrap(true);
    SchoolName = new QLineEdit(current.name, this);
    SchoolName->setObjectName(QStringLiteral("SchoolName"));
    SchoolName->setMaxLength(200);
    Office = new QLineEdit(current.office, this);
    Office->setObjectName(QStringLiteral("Office"));
    Office->setMaxLength(200);
    Office->setPlaceholderText(QStringLiteral("اختياري"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("حفظ"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("إلغاء"));
    widgets::textOnlyButtons(buttons);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    // The name is required and the office is not. Trimming here matches heading(), so a name of
    // nothing but spaces cannot be accepted and then come back empty.
    const auto allowOk = [this, ok] { ok->setEnabled(!SchoolName->text().trimmed().isEmpty()); };
    // Run once by hand, since the name was put in before textChanged was connected; otherwise an
    // empty heading would open with OK enabled.
    allowOk();
    connect(SchoolName, &QLineEdit::textChanged, this, allowOk);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("اسم المدرسة"), SchoolName);
    form->addRow(QStringLiteral("مكتب التعليم"), Office);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(widgets::tw(6000));
}

core::stores::SchoolHeading SchoolHeadingDialog::heading() const
{
    return {SchoolName->text().trimmed(), Office->text().trimmed()};
}

std::optional<core::stores::SchoolHeading>
SchoolHeadingDialog::ask(QWidget *parent, const core::stores::SchoolHeading &current)
{
    // The dialog lives on the stack, so the heading is taken as a value before it goes, together
    // with its fields.
    SchoolHeadingDialog dialog(current, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.heading();
}

QAction *SchoolHeadingDialog::addAction(QMenu *menu, QWidget *parent, core::Register &reg)
{
    menu->addSeparator();
    QAction *action = menu->addAction(QStringLiteral("اسم المدرسة ومكتب التعليم…"));
    action->setObjectName(QStringLiteral("schoolHeadingAction"));
    // parent is the connection's context, so the handler goes when parent does. reg is held by
    // reference and must outlive the action's last trigger.
    QObject::connect(action, &QAction::triggered, parent, [parent, &reg] {
        // Read anew at each trigger, so the form starts from what is stored then, not from what
        // was there when the menu was built.
        core::stores::SchoolHeading current;
        QString error;
        if (!reg.readSchoolHeading(&current, &error)) {
            widgets::showError(parent, error);
            return;
        }
        const std::optional<core::stores::SchoolHeading> typed = ask(parent, current);
        // A cancelled dialog gives no value, and nothing is written.
        if (typed && !reg.setSchoolHeading(*typed, &error))
            widgets::showError(parent, error);
    });
    return action;
}

} // namespace gui
