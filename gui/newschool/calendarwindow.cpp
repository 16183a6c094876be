/*
 * Turns typed Hijri dates into a table of school weeks and, on request, writes them to the
 * school's store. Texts go from the boxes through rangeText and the class's makeWeeks, which both
 * showWeeks and writeCalendar call, so the weeks written come from the same reading of the boxes
 * as the weeks shown. The Weeks table and the state of WriteButton go together: showWeeks fills
 * the one and enables the other, and datesChanged undoes both as soon as a date changes. The user
 * therefore has to show the weeks after the last change before the button can write them.
 */
#include "gui/newschool/calendarwindow.h"

#include "core/stores/numbers.h"
#include "core/writing/calendarwrite.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/errorbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gui {

namespace {

// The forms a counted week takes in the messages of writeCalendar. Arabic uses the plural from 3
// to 10 and the accusative singular from 11 to 99, so one word cannot serve every number. The
// strings are matched by position, so their order must stay.
core::stores::ArabicNoun weekNoun()
{
    return {QStringLiteral("أسبوع واحد"), QStringLiteral("أسبوعان"), QStringLiteral("أسابيع"),
            QStringLiteral("أسبوعاً"), QStringLiteral("أسبوع")};
}

// Spaces at the ends are dropped before the digits are converted, so a box holding only spaces
// counts as empty in rangeText.
QString boxText(const QLineEdit *box)
{
    return core::stores::westernDigits(box->text().trimmed());
}

// "start-end" of two boxes; empty when both are empty. False with the reason when only
// one of them is filled, but for a holiday whose start alone is a holiday of one day.
bool rangeText(const QLineEdit *start, const QLineEdit *end, const QString &what, QString *text,
               QString *error, bool oneDay = false)
{
    // With 1/2/1446 and 5/2/1446 the result is "1/2/1446-5/2/1446", the form makeWeeks hands to
    // the parser. Two empty boxes are no error: text stays empty and the caller skips it.
    const QString a = boxText(start), b = boxText(end);
    text->clear();
    if (a.isEmpty() && b.isEmpty())
        return true;
    // Both boxes empty was dealt with above, so an empty end here means the start is filled. An
    // end without a start goes on to the refusal below, for a holiday too.
    if (oneDay && b.isEmpty()) {
        *text = a;
        return true;
    }
    if (a.isEmpty() || b.isEmpty()) {
        *error = QStringLiteral("اكتب بداية %1 ونهايته").arg(what);
        return false;
    }
    *text = a + QLatin1Char('-') + b;
    return true;
}

} // namespace

// Builds the widgets, connects them and only then loads what the school keeps. The installation
// and the school's address are held as members because the store is opened afresh for the reading
// and again for the writing, not kept open while the window is up.
CalendarWindow::CalendarWindow(const core::Installation &installation,
                               const core::StoreAddress &school, const QString &schoolName,
                               QWidget *parent)
    : QDialog(parent), m_installation(installation), m_school(school), m_schoolName(schoolName)
{
    setObjectName(QStringLiteral("CalendarWindow"));
    setWindowTitle(QStringLiteral("تقويم الأسابيع: %1").arg(schoolName));
    setLayoutDirection(Qt::RightToLeft);
    resize(620, 640);

    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(
        QStringLiteral("التواريخ هجرية (أم القرى) بالصورة يوم/شهر/سنة. أيام الدراسة من الأحد "
                       "إلى الخميس؛ كل أسبوع فيه يوم دراسة خارج الإجازات أسبوع من التقويم. "
                       "إجازة اليوم الواحد يُكتب يومها في «من» وحده."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *terms = new QGridLayout;
    terms->addWidget(new QLabel(QStringLiteral("من"), this), 0, 1);
    terms->addWidget(new QLabel(QStringLiteral("إلى"), this), 0, 2);
    const QString termNames[2] = {QStringLiteral("الفصل الدراسي الأول:"),
                                  QStringLiteral("الفصل الدراسي الثاني:")};
    for (int i = 0; i < 2; ++i) {
        terms->addWidget(new QLabel(termNames[i], this), i + 1, 0);
        TermStart[i] = dateBox(QStringLiteral("TermStart%1").arg(i + 1));
        TermEnd[i] = dateBox(QStringLiteral("TermEnd%1").arg(i + 1));
        terms->addWidget(TermStart[i], i + 1, 1);
        terms->addWidget(TermEnd[i], i + 1, 2);
    }
    TermStart[1]->setPlaceholderText(QStringLiteral("(إن وجد)"));
    layout->addLayout(terms);

    layout->addWidget(new QLabel(QStringLiteral("الإجازات:"), this));
    Holidays = new QTableWidget(0, 2, this);
    Holidays->setObjectName(QStringLiteral("Holidays"));
    Holidays->setHorizontalHeaderLabels({QStringLiteral("من"), QStringLiteral("إلى")});
    Holidays->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Holidays->setMaximumHeight(150);
    layout->addWidget(Holidays);
    auto *holidayButtons = new QHBoxLayout;
    AddHoliday = new QPushButton(QStringLiteral("إضافة إجازة"), this);
    AddHoliday->setObjectName(QStringLiteral("AddHoliday"));
    RemoveHoliday = new QPushButton(QStringLiteral("حذف الإجازة"), this);
    RemoveHoliday->setObjectName(QStringLiteral("RemoveHoliday"));
    ShowWeeks = new QPushButton(QStringLiteral("عرض الأسابيع"), this);
    ShowWeeks->setObjectName(QStringLiteral("ShowWeeks"));
    holidayButtons->addWidget(AddHoliday);
    holidayButtons->addWidget(RemoveHoliday);
    holidayButtons->addStretch();
    holidayButtons->addWidget(ShowWeeks);
    layout->addLayout(holidayButtons);

    Weeks = new QTableWidget(0, 5, this);
    Weeks->setObjectName(QStringLiteral("Weeks"));
    Weeks->setHorizontalHeaderLabels({QStringLiteral("الفصل"), QStringLiteral("الأسبوع"),
                                      QStringLiteral("من الأحد"), QStringLiteral("إلى الخميس"),
                                      QStringLiteral("بجوار إجازة")});
    Weeks->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Weeks->verticalHeader()->hide();
    Weeks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(Weeks, 1);

    auto *buttons = new QHBoxLayout;
    WriteButton = new QPushButton(QStringLiteral("كتابة التقويم"), this);
    WriteButton->setObjectName(QStringLiteral("WriteButton"));
    // Disabled until showWeeks succeeds, since there are no weeks to agree to yet.
    WriteButton->setEnabled(false);
    CloseButton = new QPushButton(QStringLiteral("إغلاق"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    buttons->addStretch();
    buttons->addWidget(WriteButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);

    // The Enter key in a date box shows the weeks; it never adds, removes or writes.
    for (QPushButton *button : {AddHoliday, RemoveHoliday, WriteButton, CloseButton})
        button->setAutoDefault(false);
    ShowWeeks->setDefault(true);

    // Opening the row and moving to its start box in one step lets the user type the date at once.
    connect(AddHoliday, &QPushButton::clicked, this, [this] { addHoliday()[0]->setFocus(); });
    connect(RemoveHoliday, &QPushButton::clicked, this, [this] {
        // The current row is -1 when no row is chosen, and then there is nothing to remove.
        const int row = Holidays->currentRow();
        if (row < 0)
            return;
        Holidays->removeRow(row);
        // Removing a row changes no box's text, so no textChanged signal comes; without this call
        // the table would go on showing weeks made with the removed holiday.
        datesChanged();
    });
    connect(ShowWeeks, &QPushButton::clicked, this, [this] { showWeeks(); });
    // The window closes only after a successful write. After a refusal or a "no" it stays open
    // with the dates as typed.
    connect(WriteButton, &QPushButton::clicked, this, [this] {
        if (writeCalendar())
            accept();
    });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    // Must come after Weeks and WriteButton are made: filling a box emits textChanged, which runs
    // datesChanged, and that uses both pointers.
    showKeptCalendar();
}

// Fills the boxes only and makes no weeks, so WriteButton stays disabled until the user asks for
// them. The store is opened for reading and is released when the method returns. A failure here
// shows no error box.
void CalendarWindow::showKeptCalendar()
{
    QString error;
    std::unique_ptr<core::SchoolStore> store =
        m_installation.openSchool(m_school, core::Installation::Purpose::Read, &error);
    QVector<core::stores::CalendarSpan> spans;
    // A school that keeps only its weeks (or cannot be read now) starts from empty boxes.
    if (!store || !store->readCalendarSpans(&spans, &error))
        return;
    const auto text = [](int y, int m, int d) { return core::schoolcalendar::dateText({y, m, d}); };
    int term = 0;
    for (const core::stores::CalendarSpan &s : std::as_const(spans)) {
        const QString first = text(s.firstY, s.firstM, s.firstD);
        const QString last = text(s.lastY, s.lastM, s.lastD);
        // A term number of 0 marks a holiday. Term spans take the two pairs of boxes in the order
        // they are read, not by their number, and a third one would be passed over.
        if (s.term != 0) {
            if (term < 2) {
                TermStart[term]->setText(first);
                TermEnd[term]->setText(last);
                ++term;
            }
            continue;
        }
        // A holiday of one day shows its day alone, as it is typed.
        const std::array<QLineEdit *, 2> boxes = addHoliday();
        boxes[0]->setText(first);
        if (last != first)
            boxes[1]->setText(last);
    }
}

// Makes one box for a term or a holiday. The pattern lets each part be short or absent, so that a
// date can be typed step by step: "1", "1/" and "1/2/14" all pass. It limits the count of digits
// and not their value, so 45/13/1446 passes as well; the text is parsed only in makeWeeks.
QLineEdit *CalendarWindow::dateBox(const QString &name)
{
    auto *box = new QLineEdit(this);
    box->setObjectName(name);
    box->setPlaceholderText(QStringLiteral("يوم/شهر/سنة"));
    box->setLayoutDirection(Qt::LeftToRight); // the date reads as the date boxes do
    box->setAlignment(Qt::AlignCenter);
    // Digits and slashes, from every route; Arabic digits are the digits they are.
    box->setValidator(new widgets::DigitsValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,2}(/[0-9]{0,2}(/[0-9]{0,4})?)?")), box));
    // Connected here so that every date box, including those of holidays added later, clears the
    // weeks on a change, whether the user or showKeptCalendar sets the text.
    connect(box, &QLineEdit::textChanged, this, [this] { datesChanged(); });
    return box;
}

// Used by the button and by showKeptCalendar, which fills the boxes it gets back. The weeks shown
// are left alone, because an empty row adds no range in makeWeeks and so changes no week.
std::array<QLineEdit *, 2> CalendarWindow::addHoliday()
{
    const int row = Holidays->rowCount();
    Holidays->insertRow(row);
    std::array<QLineEdit *, 2> boxes{dateBox(QStringLiteral("HolidayStart%1").arg(row + 1)),
                                     dateBox(QStringLiteral("HolidayEnd%1").arg(row + 1))};
    // The table takes ownership of a cell widget, and makeWeeks finds the boxes again through
    // these cells; the class keeps no list of its own.
    Holidays->setCellWidget(row, 0, boxes[0]);
    Holidays->setCellWidget(row, 1, boxes[1]);
    return boxes;
}

// Runs on each change of a date box, on the removal of a holiday and at the start of showWeeks.
// Emptying the table and disabling the button belong together: an enabled WriteButton means the
// table shows the weeks of the present dates.
void CalendarWindow::datesChanged()
{
    // Weeks of other dates are never written: they are made again first.
    Weeks->setRowCount(0);
    WriteButton->setEnabled(false);
}

// Reads the boxes, terms first and then holidays, and stops at the first refusal with its reason
// in error. It shows nothing itself; the callers do that.
bool CalendarWindow::makeWeeks(QVector<core::schoolcalendar::Week> *weeks, QString *error,
                               QVector<core::stores::CalendarSpan> *spans) const
{
    QVector<core::schoolcalendar::DayRange> terms, holidays;
    // An empty text succeeds without adding a range, so an unused second term or an empty holiday
    // row is skipped.
    const auto add = [error](const QString &text, QVector<core::schoolcalendar::DayRange> *ranges) {
        if (text.isEmpty())
            return true;
        core::schoolcalendar::DayRange range;
        // A term's text is always a span (both its boxes are asked for); only a holiday's
        // may be its one day, which parseHoliday reads as well as a span.
        if (!core::schoolcalendar::parseHoliday(text, &range, error))
            return false;
        ranges->append(range);
        return true;
    };
    const QString termWhat[2] = {QStringLiteral("الفصل الدراسي الأول"),
                                 QStringLiteral("الفصل الدراسي الثاني")};
    for (int i = 0; i < 2; ++i) {
        QString text;
        // The order matters: rangeText fills text, and add reads it only when rangeText succeeded.
        if (!rangeText(TermStart[i], TermEnd[i], termWhat[i], &text, error) || !add(text, &terms))
            return false;
    }
    // Rows count from 0 but messages from 1, so a fault in row 2 is reported as holiday 3. Empty
    // rows count too, which keeps the number in step with the table.
    for (int row = 0; row < Holidays->rowCount(); ++row) {
        const auto *start = qobject_cast<QLineEdit *>(Holidays->cellWidget(row, 0));
        const auto *end = qobject_cast<QLineEdit *>(Holidays->cellWidget(row, 1));
        QString text;
        if (!rangeText(start, end, QStringLiteral("الإجازة %1").arg(row + 1), &text, error, true) ||
            !add(text, &holidays))
            return false;
    }
    // The qualified name calls the free function that computes the weeks; plain makeWeeks would
    // mean this method.
    if (!core::schoolcalendar::makeWeeks(terms, holidays, weeks, error))
        return false;
    // Filled only once the weeks are made. showWeeks passes no spans, as it stores nothing.
    if (spans)
        *spans = core::schoolcalendar::spansOf(terms, holidays);
    return true;
}

bool CalendarWindow::showWeeks()
{
    // Clearing first means a failure below leaves an empty table and a disabled button, not the
    // weeks of an earlier success.
    datesChanged();
    QVector<core::schoolcalendar::Week> weeks;
    QString error;
    if (!makeWeeks(&weeks, &error)) {
        widgets::showError(this, error);
        return false;
    }
    // The rows must exist before the cells are filled, because setItem places nothing in a row
    // outside the table.
    Weeks->setRowCount(weeks.size());
    for (int r = 0; r < weeks.size(); ++r) {
        const core::schoolcalendar::Week &w = weeks.at(r);
        const QString cells[5] = {QString::number(w.term), QString::number(w.id),
                                  core::schoolcalendar::dateText(w.start),
                                  core::schoolcalendar::dateText(w.end),
                                  core::schoolcalendar::weekImportText(w.weekImport)};
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignCenter);
            Weeks->setItem(r, c, item);
        }
    }
    // The one place that enables writing, reached only with the table filled from the present
    // dates.
    WriteButton->setEnabled(true);
    return true;
}

bool CalendarWindow::writeCalendar()
{
    QVector<core::schoolcalendar::Week> weeks;
    QVector<core::stores::CalendarSpan> spans;
    QString error;
    // The weeks come from the boxes again, not from the table's cells, and this time the spans are
    // asked for too, so that showKeptCalendar can fill the boxes from them later.
    if (!makeWeeks(&weeks, &error, &spans)) {
        widgets::showError(this, error);
        return false;
    }
    const widgets::BusyCursor busy;
    std::unique_ptr<core::SchoolStore> store =
        m_installation.openSchool(m_school, core::Installation::Purpose::Write, &error);
    if (!store) {
        widgets::showError(this, error);
        return false;
    }
    // The function passed in receives the number of weeks already there and returns the user's
    // answer to replacing them.
    const core::writing::Result result =
        core::writing::writeCalendar(*store, weeks, spans, [&](int existing, QString *) {
            return widgets::askYesNo(
                this, QStringLiteral("في %1 تقويم من %2. هل تستبدل به التقويم الجديد (%3)؟ "
                                     "تُحفظ نسخة من ملف المدرسة قبل الكتابة.")
                          .arg(m_schoolName, core::stores::counted(existing, weekNoun()),
                               core::stores::counted(weeks.size(), weekNoun())));
        });
    if (!result.saved()) {
        // A result that is not saved may carry no message; then the method returns false without
        // an error box.
        if (!result.message.isEmpty())
            widgets::showError(this, result.message);
        return false;
    }
    // Set only after a saved result, so written() stays false through refusals and failed
    // attempts.
    m_written = true;
    widgets::showNotice(this,
                        QStringLiteral("كُتب تقويم من %1 في %2")
                            .arg(core::stores::counted(weeks.size(), weekNoun()), m_schoolName));
    return true;
}

} // namespace gui
