/*
 * Lists the closed periods, closes a typed one and reopens a chosen one, all through the register.
 * load() keeps the periods read in m_periods and adds one list item for each in that order, so the
 * current row picks the period to reopen. Closing and reopening both end in load(), whether the
 * register accepted or refused, so the list is read afresh after the attempt. addAction() hangs
 * the dialog on a menu and calls load() before showing it.
 */
#include "gui/widgets/closedperiodsdialog.h"

#include "gui/widgets/controls.h"
#include "gui/widgets/errorbox.h"
#include "core/schoolcalendar/weekcalendar.h"
#include "core/session/register.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

ClosedPeriodsDialog::ClosedPeriodsDialog(core::Register &reg, QWidget *parent)
    : QDialog(parent), m_register(reg)
{
    setObjectName(QStringLiteral("ClosedPeriodsDialog"));
    setWindowTitle(QStringLiteral("الفترات المغلقة"));
    setWindowIcon(widgets::appIcon());
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    auto *hint = new QLabel(QStringLiteral("لا يُسجَّل غياب يوم من فترة مغلقة ولا يُحذف ولا "
                                           "يُعاد حتى تُفتح، ويُقرأ كشفه ويُطبع."),
                            this);
    hint->setWordWrap(true);
    ClosedList = new QListWidget(this);
    ClosedList->setObjectName(QStringLiteral("ClosedList"));
    ReopenPeriod = new QPushButton(QStringLiteral("فتح الفترة المحددة"), this);
    ReopenPeriod->setObjectName(QStringLiteral("ReopenPeriod"));
    ReopenPeriod->setEnabled(false);
    PeriodSpan = new QLineEdit(this);
    PeriodSpan->setObjectName(QStringLiteral("PeriodSpan"));
    PeriodSpan->setPlaceholderText(QStringLiteral("01/03/1447-29/03/1447"));
    PeriodSpan->setLayoutDirection(Qt::LeftToRight);
    ClosePeriod = new QPushButton(QStringLiteral("إغلاق المدة"), this);
    ClosePeriod->setObjectName(QStringLiteral("ClosePeriod"));
    ClosePeriod->setEnabled(false);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("إغلاق النافذة"));

    connect(ClosedList, &QListWidget::currentRowChanged, this,
            [this](int row) { ReopenPeriod->setEnabled(row >= 0); });
    // A text of blanks alone leaves the button disabled; whether it is a valid span is checked on
    // the click, in closeTyped().
    connect(PeriodSpan, &QLineEdit::textChanged, this,
            [this](const QString &text) { ClosePeriod->setEnabled(!text.trimmed().isEmpty()); });
    connect(ClosePeriod, &QPushButton::clicked, this, &ClosedPeriodsDialog::closeTyped);
    connect(ReopenPeriod, &QPushButton::clicked, this, &ClosedPeriodsDialog::reopenChosen);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *typed = new QHBoxLayout;
    typed->addWidget(new QLabel(QStringLiteral("من-إلى"), this));
    typed->addWidget(PeriodSpan, 1);
    typed->addWidget(ClosePeriod);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(ClosedList, 1);
    layout->addWidget(ReopenPeriod, 0, Qt::AlignLeading);
    layout->addLayout(typed);
    layout->addWidget(buttons);
    setMinimumSize(widgets::tw(7000), widgets::tw(5000));
}

// A failed read returns before m_periods or the list is touched, so the two still match row for
// row.
bool ClosedPeriodsDialog::load()
{
    QString error;
    QVector<core::stores::ClosedPeriod> periods;
    if (!m_register.readClosedPeriods(&periods, &error)) {
        widgets::showError(this, error);
        return false;
    }
    m_periods = periods;
    ClosedList->clear();
    // The three texts go in with one arg call, so a percent sign followed by a digit in closedBy
    // is not taken for a marker, as it could be with chained calls.
    for (const core::stores::ClosedPeriod &p : std::as_const(m_periods))
        ClosedList->addItem(
            QStringLiteral("%1 — أغلقها %2 في %3").arg(p.spanText(), p.closedBy, p.closedAt));
    ReopenPeriod->setEnabled(false);
    return true;
}

void ClosedPeriodsDialog::closeTyped()
{
    core::schoolcalendar::DayRange range;
    QString error;
    // The test stops at the first failure: closePeriod() runs after the text was parsed, and error
    // holds the message of whichever step failed.
    if (!core::schoolcalendar::parseRange(PeriodSpan->text(), &range, &error) ||
        !m_register.closePeriod(core::schoolcalendar::periodOf(range), &error)) {
        widgets::showError(this, error);
        load();
        return;
    }
    // Reached on success alone, so a refused span stays to be corrected. Clearing also disables
    // the button through textChanged.
    PeriodSpan->clear();
    load();
}

void ClosedPeriodsDialog::reopenChosen()
{
    const int row = ClosedList->currentRow();
    if (row < 0 || row >= m_periods.size())
        return;
    QString error;
    if (!m_register.reopenPeriod(m_periods.at(row), &error))
        widgets::showError(this, error);
    load();
}

// The menu owns the action. parent is the connection's context, so it must not be null, and the
// handler is dropped when parent is destroyed. reg is captured by reference and has to live as
// long as the action can be triggered. When load() fails the dialog is not opened and the user
// sees the error box alone.
QAction *ClosedPeriodsDialog::addAction(QMenu *menu, QWidget *parent, core::Register &reg)
{
    QAction *action = menu->addAction(QStringLiteral("الفترات المغلقة…"));
    action->setObjectName(QStringLiteral("closedPeriodsAction"));
    QObject::connect(action, &QAction::triggered, parent, [parent, &reg] {
        ClosedPeriodsDialog dialog(reg, parent);
        if (dialog.load())
            dialog.exec();
    });
    return action;
}

} // namespace gui
