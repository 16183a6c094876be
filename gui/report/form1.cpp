#include "gui/report/form1.h"

#include "gui/widgets/controls.h"
#include "gui/widgets/cuttext.h"
#include "gui/widgets/enlargement.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/outputmenu.h"
#include "gui/widgets/schoolheadingdialog.h"
#include "output/documents.h"
#include "gui/report/reportgrid.h"
#include "gui/report/enrolmentdialog.h"
#include "gui/report/noticesdialog.h"
#include "gui/report/withdrawndialog.h"
#include "core/roll/roll.h"
#include "core/session/register.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace gui {

using widgets::twRect;

Form1::Form1(core::Register &reg, QWidget *parent) : QDialog(parent), m_register(reg)
{
    for (const core::stores::Student &s : reg.roll().roster) {
        m_names.append(s.fullName);
        m_numbers.append(s.number);
    }
    createControls();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("عرض غياب طالب"));
    setWindowIcon(widgets::appIcon());
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The default size, which is also the smallest (see the enlargement below).
    resize(widgets::tw(12270), widgets::tw(5775));

    struct HeadingPlace
    {
        int index;
        const char *caption;
        int left, top, width, height;
        bool bordered;
    };
    static const HeadingPlace headings[] = {
        {0, "اسم الطالب", 9360, 120, 2790, 315, false},
        {1, "الفصل الدراسي", 7440, 120, 1590, 315, true},
        {2, "التاريخ", 7920, 600, 1110, 315, true},
        {3, "اليوم", 6360, 600, 1590, 315, true},
        {4, "الأسبوع", 4800, 600, 1590, 315, true},
        {5, "الفصل الدراسي", 3240, 600, 1590, 315, true},
        {6, "العذر مقبول", 1680, 600, 1590, 315, true},
        {7, "السبب", 120, 600, 1590, 315, true},
        {8, "مجموع أيام الغياب", 9000, 5280, 2190, 315, false},
        {9, "عدد أيام الغياب بعذر", 5400, 5280, 2190, 315, false},
        {10, "عدد أيام الغياب بدون عذر", 1680, 5280, 2190, 315, false},
    };
    for (const HeadingPlace &h : headings) {
        Label1[h.index] = widgets::heading(
            this, QStringLiteral("Label1(%1)").arg(h.index), QString::fromUtf8(h.caption),
            twRect(h.left, h.top, h.width, h.height), h.bordered, widgets::arialBold12());
    }
    const int totalLeft[3] = {7920, 4320, 600};
    for (int i = 0; i < 3; ++i) {
        Label8[i] = widgets::valueLabel(this, QStringLiteral("Label8(%1)").arg(i),
                                        QStringLiteral("0"), twRect(totalLeft[i], 5280, 975, 315));
    }

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(twRect(9360, 480, 2775, 4545));
    List1->setUniformItemSizes(true);

    SearchStudents = widgets::searchBox(this, List1, QStringLiteral("SearchStudents"),
                                        twRect(9380, 150, 690, 285));

    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(twRect(5400, 120, 1935, 315));
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->addItems(
        {QStringLiteral("الفصلين"), QStringLiteral("الأول"), QStringLiteral("الثاني")});
    Combo1->setCurrentIndex(-1);

    Command1 = new QPushButton(QStringLiteral("عرض"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twRect(3240, 120, 1815, 375));
    Command1->setAutoDefault(false);
    Command2 = new QPushButton(QStringLiteral("رجوع"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twRect(1080, 120, 1815, 375));
    Command2->setAutoDefault(false);

    Picture1 = new ReportGrid(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twRect(120, 960, 9015, 4095));
    Picture1->setLayoutDirection(Qt::LeftToRight); // cell positions are absolute

    VScroll1 = new QScrollBar(Qt::Vertical, this);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    VScroll1->setGeometry(twRect(9120, 960, 255, 4095));
    VScroll1->setRange(0, 0);
    VScroll1->setTracking(false); // rows move when the thumb is released

    // Printing and saving sit in the free corner left of the buttons, and on the grid's
    // context menu.
    QMenu *outputMenu = widgets::makeOutputMenu(
        this,
        [this](output::Document *document, QString *error) {
            // What the grid shows: the student and term filter of the last "عرض".
            if (m_shownTerm < 0) {
                *error = QStringLiteral("اختر الطالب والفصل الدراسي واضغط «عرض» أولاً");
                return false;
            }
            QVector<core::report::Cells> rows;
            if (!m_register.readReport(m_shownNumber, m_shownTerm, &rows, error))
                return false;
            core::stores::SchoolHeading school{m_register.schoolName(), QString()};
            QString place;
            core::stores::Enrolment enrolment;
            QStringList times;
            if (!m_register.readSchoolHeading(&school, error) ||
                !m_register.readPlaceOf(m_shownNumber, &place, error) ||
                !m_register.readStudentTimes(m_shownNumber, &enrolment, &times, error))
                return false;
            *document = output::studentReport(school, m_shownName, m_shownNumber, m_shownTerm, rows,
                                              place, times);
            return true;
        },
        QStringLiteral("غياب طالب"));
    SchoolHeadingDialog::addAction(outputMenu, this, m_register);
    PrintReport =
        widgets::makeOutputButton(this, QStringLiteral("PrintReport"),
                                  QStringLiteral("طباعة غياب الطالب أو حفظه"), outputMenu);
    PrintReport->setGeometry(twRect(90, 120, 900, 375));
    PrintReport->setFocusPolicy(Qt::NoFocus);
    Picture1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Picture1->addActions(outputMenu->actions());

    // Withdrawn rows are read from the register's log.
    Withdrawn = new QToolButton(this);
    Withdrawn->setObjectName(QStringLiteral("Withdrawn"));
    // Right of the totals, to the window's edge.
    Withdrawn->setGeometry(twRect(11220, 5280, 1035, 315));
    Withdrawn->setFocusPolicy(Qt::NoFocus);
    setWithdrawnText(QStringLiteral("المحذوف"));
    Withdrawn->setEnabled(false);
    connect(Withdrawn, &QToolButton::clicked, this, [this] { showWithdrawn(); });
    Notices = new QToolButton(this);
    Notices->setObjectName(QStringLiteral("Notices"));
    Notices->setGeometry(twRect(11175, 150, 960, 285));
    Notices->setFocusPolicy(Qt::NoFocus);
    // Inside the heading of the list, right of its caption, as wide as its text: over the
    // caption, it hid "اسم الطالب".
    setNoticesText(QStringLiteral("إشعارات"));
    Notices->setEnabled(false);
    widgets::fitInHeading(SearchStudents, Label1[0], Notices);
    connect(Notices, &QToolButton::clicked, this, &Form1::showNotices);
    NoticesAction = new QAction(QStringLiteral("إشعارات غياب الطالب…"), this);
    EnrolmentDates = new QAction(QStringLiteral("تاريخ التحاق الطالب وانتقاله…"), this);
    connect(NoticesAction, &QAction::triggered, this, &Form1::showNotices);
    connect(EnrolmentDates, &QAction::triggered, this, &Form1::showEnrolment);
    List1->addActions({NoticesAction, EnrolmentDates});
    List1->setContextMenuPolicy(Qt::ActionsContextMenu);

    widgets::fitDropDown(Combo1);
    widgets::showCutItems(List1);
    // The window may be made larger than drawn: two thirds of the extra width go to the
    // grid's reason column (its heading above it grows with it, the other headings move
    // with their columns), one third to the student list; the extra height to the list
    // and the grid, above the totals, which move down.
    auto *enlargement = new Enlargement(this, QStringLiteral("Form1/size"),
                                        {{1000, 2.0 / 3}, {10500, 1.0 / 3}}, {{3000, 1.0}});
    enlargement->keepSize(Label8[2]); // beside its heading, as the other two totals

    connect(List1, &QListWidget::currentRowChanged, this, [this] { CALL_GYAB(); });
    connect(Command1, &QPushButton::clicked, this, [this] { CALL_GYAB(); });
    connect(Command2, &QPushButton::clicked, this, [this] { close(); });
    connect(VScroll1, &QScrollBar::valueChanged, Picture1, &ReportGrid::setScrollTwips);
}

bool Form1::load()
{
    // The names sorted as the roll lists sort them, each with its own student's
    // number, so that two students of the same name are told apart.
    QVector<core::stores::Student> roster;
    QVector<int> order;
    for (int i = 0; i < m_names.size(); ++i) {
        roster.append({m_names.at(i), m_numbers.value(i), {}, {}});
        order.append(i);
    }
    core::roll::sortByName(roster, &order);
    const bool blocked = List1->blockSignals(true);
    for (int i : order) {
        auto *item = new QListWidgetItem(roster.at(i).fullName);
        item->setData(widgets::kNumberRole, roster.at(i).number);
        List1->addItem(item);
    }
    List1->blockSignals(blocked);
    if (List1->count() > 0)
        List1->setCurrentRow(0); // runs the report, which waits for a term choice
    Combo1->setCurrentIndex(0);
    return true;
}

bool Form1::showStudent(const QString &number)
{
    for (int i = 0; i < List1->count(); ++i) {
        QString itemNumber;
        if (widgets::itemNumber(List1->item(i), &itemNumber) && itemNumber == number) {
            Combo1->setCurrentIndex(0); // both terms
            if (List1->currentRow() == i)
                CALL_GYAB();
            else
                List1->setCurrentRow(i); // shows the report
            return true;
        }
    }
    return false;
}

void Form1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *owner = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
}

void Form1::setTotals(int all, int withExcuse, int withoutExcuse)
{
    Label8[0]->setText(QString::number(all));
    Label8[1]->setText(QString::number(withExcuse));
    Label8[2]->setText(QString::number(withoutExcuse));
}

bool Form1::readChosen(QString *number, int *term, QVector<core::report::Cells> *rows,
                       QString *error)
{
    error->clear();
    *term = widgets::comboPosition(Combo1);
    const QListWidgetItem *item = List1->currentItem();
    if (*term < 0 || !item)
        return false;
    // Each student by his own number, the empty text included; the name only for an
    // item that carries no number.
    if (!widgets::itemNumber(item, number)) {
        const int j = m_names.indexOf(item->text());
        if (j < 0)
            return false;
        *number = m_numbers.value(j);
    }
    return m_register.readReport(*number, *term, rows, error);
}

void Form1::CALL_GYAB()
{
    if (widgets::comboPosition(Combo1) < 0)
        return; // no term chosen: the screen stays as it is
    setTotals(0, 0, 0);
    Picture1->clearGrid();
    Withdrawn->setEnabled(false);
    setWithdrawnText(QStringLiteral("المحذوف"));
    Withdrawn->setToolTip(QString());
    Notices->setEnabled(false);
    setNoticesText(QStringLiteral("إشعارات"));
    Notices->setToolTip(QString());

    QString number, error;
    int term = 0;
    QVector<core::report::Cells> rows;
    m_shownTerm = -1;
    // A report that cannot be read shows as an empty one.
    if (!readChosen(&number, &term, &rows, &error))
        return;
    m_shownNumber = number;
    m_shownName = List1->currentItem()->text();
    m_shownTerm = term;
    updateWithdrawn();
    updateNotices();
    if (rows.isEmpty())
        return;
    Picture1->makeRoom(rows.size());
    for (int j = 0; j < rows.size(); ++j)
        Picture1->setCells(j, rows.at(j));
    // One row per step; the position is kept, or brought inside the new range.
    VScroll1->setRange(0, ReportGrid::kRowTwips * (int(rows.size()) - 1));
    VScroll1->setSingleStep(ReportGrid::kRowTwips);
    VScroll1->setPageStep(ReportGrid::kRowTwips);
    Picture1->setScrollTwips(VScroll1->value());
    const core::report::Totals totals = core::report::totalsOf(rows);
    setTotals(totals.all, totals.withExcuse, totals.withoutExcuse);
}

void Form1::updateWithdrawn()
{
    QVector<core::report::Withdrawn> rows;
    QString error;
    if (!m_register.readWithdrawn(m_shownNumber, &rows, &error))
        return; // the report itself was read; the button stays off
    Withdrawn->setEnabled(!rows.isEmpty());
    setWithdrawnText(rows.isEmpty() ? QStringLiteral("المحذوف")
                                    : QStringLiteral("المحذوف (%1)").arg(rows.size()));
    Withdrawn->setToolTip(
        rows.isEmpty()
            ? QStringLiteral("لم يُحذف غياب لهذا الطالب")
            : QStringLiteral("غياب حُذف من الطالب (%1): اعرضه وأعد ما حُذف خطأً").arg(rows.size()));
}

void Form1::setWithdrawnText(const QString &text)
{
    Withdrawn->setFont(font());
    Withdrawn->setText(text);
    // What the style adds around the text: its size for the text less the text.
    const int margins =
        Withdrawn->sizeHint().width() - Withdrawn->fontMetrics().horizontalAdvance(text);
    widgets::fitText(Withdrawn, text, margins);
}

void Form1::showNotices()
{
    if (m_shownTerm < 0)
        return;
    NoticesDialog dialog(m_register, m_shownNumber, m_shownName, this);
    if (dialog.load())
        dialog.exec();
    updateNotices();
}

void Form1::showEnrolment()
{
    if (m_shownTerm < 0)
        return;
    EnrolmentDialog dialog(m_register, m_shownNumber, m_shownName, this);
    if (dialog.load())
        dialog.exec();
    updateNotices();
}

void Form1::setNoticesText(const QString &text)
{
    Notices->setText(text);
    Notices->resize(Notices->sizeHint().width(), Notices->height());
}

void Form1::updateNotices()
{
    // One read gives the button its notices and the list item its dates and notices.
    QVector<core::stores::Notice> notices;
    core::stores::Enrolment enrolment;
    QStringList times;
    QString error;
    if (!m_register.readStudentTimes(m_shownNumber, &enrolment, &times, &error, &notices))
        return; // the report itself was read; the button stays off
    if (QListWidgetItem *item = List1->currentItem())
        item->setToolTip(times.join(QLatin1Char('\n')));
    Notices->setEnabled(true);
    setNoticesText(notices.isEmpty() ? QStringLiteral("إشعارات")
                                     : QStringLiteral("إشعارات (%1)").arg(notices.size()));
    if (notices.isEmpty()) {
        Notices->setToolTip(QStringLiteral("لا إشعار غياب لهذا الطالب: أضف إشعاراً"));
        return;
    }
    QStringList lines;
    for (const core::stores::Notice &n : std::as_const(notices))
        lines.append(
            QStringLiteral("%1 (رقم %2)، العذر %3: %4")
                .arg(n.spanText(), QString::number(n.id),
                     n.excused == 1 ? QStringLiteral("مقبول") : QStringLiteral("غير مقبول"),
                     n.reason.isEmpty() ? QStringLiteral("بلا سبب") : n.reason));
    Notices->setToolTip(QStringLiteral("إشعارات غياب معروف مسبقاً:\n") +
                        lines.join(QLatin1Char('\n')));
}

void Form1::showWithdrawn()
{
    if (m_shownTerm < 0)
        return;
    const QString number = m_shownNumber;
    core::Register *reg = &m_register;
    WithdrawnDialog dialog(
        m_shownName,
        [reg, number](QVector<core::report::Withdrawn> *rows, QString *error) {
            return reg->readWithdrawn(number, rows, error);
        },
        [reg](qint64 logId, QString *error) { return reg->undoWithdrawal(logId, error); }, this);
    if (!dialog.reload())
        return;
    dialog.exec();
    if (dialog.putBack() > 0)
        CALL_GYAB(); // the rows put back belong in the report now
    else
        updateWithdrawn();
}

} // namespace gui
