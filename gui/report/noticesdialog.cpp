/*
 * Lets the user view, add and withdraw one student's absence notices in a modal window. load()
 * reads the notices through the register into m_notices and writes one list item for each in the
 * same order, so a list row is also an index into m_notices. addTyped() builds a notice from the
 * typed span, excuse and reason, and withdrawChosen() passes on the id behind the current row.
 * Both call load() after the register has answered, so the list follows what is stored and not
 * what was typed.
 */
#include "gui/report/noticesdialog.h"

#include "gui/widgets/controls.h"
#include "gui/widgets/errorbox.h"
#include "core/details/detailcodes.h"
#include "core/report/studenttimes.h"
#include "core/schoolcalendar/weekcalendar.h"
#include "core/session/register.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

// Builds and connects the controls but reads nothing: the list stays empty until load() is called.
// The register is held by reference and has to outlive the dialog.
NoticesDialog::NoticesDialog(core::Register &reg, const QString &number, const QString &name,
                             QWidget *parent)
    : QDialog(parent), m_register(reg), m_number(number)
{
    setObjectName(QStringLiteral("NoticesDialog"));
    setWindowTitle(QStringLiteral("إشعارات غياب %1").arg(name));
    setWindowIcon(widgets::appIcon());
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    auto *hint = new QLabel(QStringLiteral("لا يُسجَّل بالإشعار غياب: يُعلَّم الطالب في كشف كل "
                                           "يوم من مدته، ويأخذ تسجيله عذر الإشعار وسببه."),
                            this);
    hint->setWordWrap(true);
    NoticeList = new QListWidget(this);
    NoticeList->setObjectName(QStringLiteral("NoticeList"));
    WithdrawNotice = new QPushButton(QStringLiteral("سحب الإشعار المحدد"), this);
    WithdrawNotice->setObjectName(QStringLiteral("WithdrawNotice"));
    WithdrawNotice->setEnabled(false);
    NoticeSpan = new QLineEdit(this);
    NoticeSpan->setObjectName(QStringLiteral("NoticeSpan"));
    NoticeSpan->setPlaceholderText(QStringLiteral("05/03/1447-07/03/1447"));
    NoticeSpan->setLayoutDirection(Qt::LeftToRight);
    NoticeExcused = new QCheckBox(QStringLiteral("العذر مقبول"), this);
    NoticeExcused->setObjectName(QStringLiteral("NoticeExcused"));
    NoticeReason = new QComboBox(this);
    NoticeReason->setObjectName(QStringLiteral("NoticeReason"));
    NoticeReason->setEditable(true);
    NoticeReason->addItems(core::details::reasonItems());
    AddNotice = new QPushButton(QStringLiteral("حفظ الإشعار"), this);
    AddNotice->setObjectName(QStringLiteral("AddNotice"));
    AddNotice->setEnabled(false);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("إغلاق النافذة"));

    connect(NoticeList, &QListWidget::currentRowChanged, this,
            [this](int row) { WithdrawNotice->setEnabled(row >= 0); });
    connect(NoticeSpan, &QLineEdit::textChanged, this,
            [this](const QString &text) { AddNotice->setEnabled(!text.trimmed().isEmpty()); });
    connect(AddNotice, &QPushButton::clicked, this, &NoticesDialog::addTyped);
    connect(WithdrawNotice, &QPushButton::clicked, this, &NoticesDialog::withdrawChosen);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("من-إلى"), NoticeSpan);
    form->addRow(QStringLiteral("السبب"), NoticeReason);
    form->addRow(QString(), NoticeExcused);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(NoticeList, 1);
    layout->addWidget(WithdrawNotice, 0, Qt::AlignLeading);
    layout->addLayout(form);
    layout->addWidget(AddNotice, 0, Qt::AlignLeading);
    layout->addWidget(buttons);
    setMinimumSize(widgets::tw(7000), widgets::tw(5500));
}

// Reads into a local vector first: when the read fails, m_notices and the list both keep their
// former contents and still match row for row.
bool NoticesDialog::load()
{
    QString error;
    QVector<core::stores::Notice> notices;
    if (!m_register.readNotices(m_number, &notices, &error)) {
        widgets::showError(this, error);
        return false;
    }
    m_notices = notices;
    NoticeList->clear();
    for (const core::stores::Notice &n : std::as_const(m_notices))
        NoticeList->addItem(core::report::noticeText(n));
    WithdrawNotice->setEnabled(false);
    return true;
}

// A span that cannot be parsed stops before the register is called, and the list is left as it is.
// A refusal by the register reloads the list. In both cases the typed text stays for correction.
void NoticesDialog::addTyped()
{
    core::schoolcalendar::DayRange range;
    QString error;
    if (!core::schoolcalendar::parseRange(NoticeSpan->text(), &range, &error)) {
        widgets::showError(this, error);
        return;
    }
    const core::stores::ClosedPeriod span = core::schoolcalendar::periodOf(range);
    core::stores::Notice notice;
    notice.number = m_number;
    notice.firstY = span.firstY;
    notice.firstM = span.firstM;
    notice.firstD = span.firstD;
    notice.lastY = span.lastY;
    notice.lastM = span.lastM;
    notice.lastD = span.lastD;
    notice.excused = NoticeExcused->isChecked() ? 1 : 2;
    notice.reason = NoticeReason->currentText().trimmed();
    // A reason of the list keeps its code, as one chosen for a recording does.
    const int code = int(core::details::reasonItems().indexOf(notice.reason));
    // The code is the reason's index in reasonItems(), so the order of that list matters. The item
    // at index 3 gives 3; a typed reason not in the list gives -1 from indexOf and is kept as text
    // with code 0, and an empty reason gets code 0 too.
    notice.reasonCode = notice.reason.isEmpty() || code < 0 ? 0 : code;
    if (!m_register.addNotice(&notice, &error)) {
        widgets::showError(this, error);
        load();
        return;
    }
    // Clearing the span also disables the save button through textChanged; the excuse and reason
    // stay set for a next notice.
    NoticeSpan->clear();
    load();
}

// The bounds check keeps at() from being called with -1 or with a row past the notices last read.
// The list is reloaded after success and refusal alike.
void NoticesDialog::withdrawChosen()
{
    const int row = NoticeList->currentRow();
    if (row < 0 || row >= m_notices.size())
        return;
    QString error;
    if (!m_register.withdrawNotice(m_notices.at(row).id, &error))
        widgets::showError(this, error);
    load();
}

} // namespace gui
