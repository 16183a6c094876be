/*
 * Edits the dates a student joined and left the school, with the register as the only place they
 * are kept. load fills the boxes and remembers both dates as text; saveTyped checks what was
 * typed, compares it with that text, writes both dates in one call and loads again. The window's
 * opener calls load before exec and can ask changed afterwards.
 */
#include "gui/report/enrolmentdialog.h"

#include "gui/widgets/controls.h"
#include "gui/widgets/errorbox.h"
#include "core/details/datecheck.h"
#include "core/report/studenttimes.h"
#include "core/session/register.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

EnrolmentDialog::EnrolmentDialog(core::Register &reg, const QString &number, const QString &name,
                                 QWidget *parent)
    : QDialog(parent), m_register(reg), m_number(number)
{
    setObjectName(QStringLiteral("EnrolmentDialog"));
    setWindowTitle(QStringLiteral("التحاق %1 وانتقاله").arg(name));
    setWindowIcon(widgets::appIcon());
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    auto *hint = new QLabel(QStringLiteral("لا يظهر الطالب في كشف يوم قبل التحاقه ولا في كشف يوم "
                                           "انتقاله وما بعده، ولا يُحسب فيهما في نسب الغياب. "
                                           "اترك التاريخ فارغاً إن لم يكن."),
                            this);
    hint->setWordWrap(true);
    Kept = new QLabel(this);
    Kept->setObjectName(QStringLiteral("Kept"));
    Kept->setWordWrap(true);
    // Makes one date box. It is set left to right inside the right-to-left window so that the
    // parts of a date stay in the order day, month, year while it is typed.
    const auto dateBox = [this](const char *objectName) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QLatin1String(objectName));
        box->setPlaceholderText(QStringLiteral("05/03/1447"));
        box->setLayoutDirection(Qt::LeftToRight);
        return box;
    };
    JoinedDate = dateBox("JoinedDate");
    LeftDate = dateBox("LeftDate");
    SaveDates = new QPushButton(QStringLiteral("حفظ التاريخين"), this);
    SaveDates->setObjectName(QStringLiteral("SaveDates"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("إغلاق النافذة"));
    connect(SaveDates, &QPushButton::clicked, this, &EnrolmentDialog::saveTyped);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("تاريخ الالتحاق"), JoinedDate);
    form->addRow(QStringLiteral("تاريخ الانتقال"), LeftDate);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(Kept);
    layout->addLayout(form);
    layout->addWidget(SaveDates, 0, Qt::AlignLeading);
    layout->addWidget(buttons);
    setMinimumWidth(widgets::tw(6000));
}

bool EnrolmentDialog::load()
{
    core::stores::Enrolment enrolment;
    QStringList lines;
    QString error;
    // A failed read leaves the boxes and the remembered texts untouched.
    if (!m_register.readStudentTimes(m_number, &enrolment, &lines, &error)) {
        widgets::showError(this, error);
        return false;
    }
    // These texts are what saveTyped compares with, so they must be set together with the boxes.
    m_joined = enrolment.joinedText();
    m_left = enrolment.leftText();
    JoinedDate->setText(m_joined);
    LeftDate->setText(m_left);
    const QString line = core::report::enrolmentLine(enrolment);
    Kept->setText(line.isEmpty() ? QStringLiteral("لا تاريخ التحاق ولا انتقال لهذا الطالب.")
                                 : line + QLatin1Char('.'));
    return true;
}

void EnrolmentDialog::saveTyped()
{
    struct Typed
    {
        QLineEdit *box;
        core::details::Date date;
    };
    // The order matters: the code below takes index 0 as the joined date and index 1 as the left
    // date.
    Typed typed[] = {{JoinedDate, {}}, {LeftDate, {}}};
    // Both dates are read, then kept together: a wrong one changes nothing.
    for (Typed &t : typed) {
        switch (core::details::readStudentDate(t.box->text(), &t.date)) {
        case core::details::StudentDate::None:
        case core::details::StudentDate::Valid:
            // Goes on to the next box, since continue acts on the loop. The break of the two error
            // cases leaves only the switch, and so reaches the setFocus and return below it: the
            // first wrong date ends the save with the cursor in its box.
            continue;
        case core::details::StudentDate::NotADate:
            widgets::showError(this, QStringLiteral("«%1» ليس تاريخاً هجرياً صحيحاً: اكتبه مثل "
                                                    "05/03/1447، أو اتركه فارغاً")
                                         .arg(t.box->text().trimmed()));
            break;
        case core::details::StudentDate::FarYear:
            widgets::showError(this, QStringLiteral("«%1» ليس تاريخاً هجرياً لطالب اليوم: السنة "
                                                    "الهجرية بين %2 و%3")
                                         .arg(t.box->text().trimmed())
                                         .arg(core::details::kFirstStudentYear)
                                         .arg(core::details::kLastStudentYear));
            break;
        }
        t.box->setFocus();
        return;
    }
    core::stores::Enrolment dates;
    dates.number = m_number;
    dates.joinedY = typed[0].date.year;
    dates.joinedM = typed[0].date.month;
    dates.joinedD = typed[0].date.day;
    dates.leftY = typed[1].date.year;
    dates.leftM = typed[1].date.month;
    dates.leftD = typed[1].date.day;
    // Compares the dates as formatted text, not as typed, so a date written another way counts as
    // unchanged: 5/3/1447, once read as that day, gives the same 05/03/1447 that load remembered.
    // Nothing is written then and m_changed keeps its value.
    if (dates.joinedText() == m_joined && dates.leftText() == m_left)
        return;
    QString error;
    if (!m_register.setEnrolmentDates(dates, &error)) {
        widgets::showError(this, error);
        // After a refusal the boxes go back to the dates the register holds, so what was typed is
        // lost and the window does not show dates that were not kept.
        load();
        return;
    }
    // Set before the reload, so the change is reported even if reading the dates back fails. It is
    // never cleared, so a later refused save does not hide an earlier change.
    m_changed = true;
    // Shows the dates as the register now holds them and makes them the base for the next
    // comparison, so pressing the button again writes nothing.
    load();
}

} // namespace gui
