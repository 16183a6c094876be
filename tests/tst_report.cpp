// The student report: its cell texts, totals, the window and its grid.
#include "fixture.h"
#include "guitest.h"

#include "gui/report/form1.h"
#include "gui/report/reportgrid.h"
#include "gui/report/withdrawndialog.h"
#include "gui/widgets/schoolheadingdialog.h"
#include "core/report/reportrows.h"
#include "core/report/withdrawn.h"
#include "core/session/register.h"
#include "core/stores/registerlog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

using core::report::Cells;
using fixture::absence;
// QtTest passes data columns through QVariant, so the type must be known to the meta-type system
// before addColumn and QFETCH can carry a Cells value.
Q_DECLARE_METATYPE(Cells)

namespace {

// An invalid QVariant stands for a database Null in the rows built below.
const QVariant kNull;

// Builds the part of an absence row that the report prints. The reason comes before the remark
// here, while the records in cells_data() list the remark first, so swapped arguments compile and
// only show up as wrong cells.
sample::Row detailFields(const QVariant &dayName, const QVariant &week, const QVariant &term,
                         const QVariant &othr, const QVariant &reason, const QVariant &remark)
{
    return {{QStringLiteral("DayName"), dayName},
            {QStringLiteral("week_no"), week},
            {QStringLiteral("term"), term},
            {QStringLiteral("othr"), othr},
            {QStringLiteral("absent_dissent"), reason},
            {QStringLiteral("remark"), remark}};
}

} // namespace

// Tests the report from the inside out. First the pure functions that turn records into cells and
// totals, then the window on a temporary class, then whole installations with a log of withdrawn
// rows. Window tests go through open(), which keeps the register in m_class and hands the form to
// the test. They drive the form by its own widgets and read back the grid, the three totals and
// the scroll bar. Modal windows are handled by a timer set before the click that opens them.
class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void cells_data();
    void cells();
    void totals();

    // QtTest calls this after each test function and each data row. The form is a local of the
    // test and is already destroyed, so it never outlives the register it was built on.
    void cleanup() { m_class.reset(); }
    void loadState();
    void termFilter();
    void typedOverFilterChangesNothing();
    void twinsAreToldApart();
    void emptyRoster();
    void longReportScrollsToTheEnd();
    void scrollPositionKept();
    void openedFromMainWindow();
    void unreadableReportIsEmpty();
    void withdrawnFromTheLog_data();
    void withdrawnFromTheLog();
    // The rows fill the "backend" column, so the same test body runs once for each back end.
    void putBackFromTheReport_data() { fixture::addBackendRows(); }
    void putBackFromTheReport();
    void putBackRefusedWhenTheDayIsRecordedAgain();
    void schoolHeadingFromTheMenu();
    void searchStudents_data();
    void searchStudents();
    void listHeadingShowsItsCaption();
    void cutTextsShowWhole_data();
    void cutTextsShowWhole();

private:
    std::unique_ptr<gui::Form1> open(const QVector<sample::Row> &absences, const QStringList &names,
                                     const QStringList &numbers);
    // Owned here and not by the test, because the form returned by open() works on its register
    // for as long as the test runs.
    std::unique_ptr<ClassRegister> m_class;
};

// Each row pairs a raw record with the six cells expected: date, day, week, term, excuse, reason.
// The excuse code decides the last two: 1 gives yes and the remark, 2 gives no and the text of the
// reason code, and other values leave both empty.
void TestReport::cells_data()
{
    QTest::addColumn<QVariantList>("fields"); // y, m, d, DayName, week, term, othr, remark, reason
    QTest::addColumn<Cells>("expected");
    // With excuse 1 the reason code 4 is ignored and the remark is shown. The term is stored as
    // 1.0 but must print as "1".
    QTest::newRow("excuse accepted shows the remark")
        << QVariantList{1446, 2, 10, 3, 12, 1.0, 1, QStringLiteral("موعد"), 4}
        << Cells{"1446/2/10", "الأثنين", "12", "1", "نعم", "موعد"};
    // The mirror case: with excuse 2 the remark "x" is ignored and reason 5 is turned into its
    // text.
    QTest::newRow("no excuse shows the reason")
        << QVariantList{1446, 2, 10, 1, 7, 2.0, 2, QStringLiteral("x"), 5}
        << Cells{"1446/2/10", "السبت", "7", "2", "لا", "تغيب عن حصة"};
    QTest::newRow("no excuse, reason 0") << QVariantList{1446, 2, 10, 5, 7, 2.0, 2, kNull, 0}
                                         << Cells{"1446/2/10", "الأربعاء", "7", "2", "لا", ""};
    // The excuse may arrive as the text "2" and must count the same as the number. A Null reason
    // reads like reason 0, as an empty cell.
    QTest::newRow("no excuse, Null reason")
        << QVariantList{1446, 2, 10, 2, 7, 2.0, QStringLiteral("2"), kNull, kNull}
        << Cells{"1446/2/10", "الأحد", "7", "2", "لا", ""};
    // An empty excuse hides both the remark "x" and reason 1, although the record holds them.
    QTest::newRow("excuse neither 1 nor 2")
        << QVariantList{1446, 2, 10, 4, 7, 1.0, QStringLiteral(""), QStringLiteral("x"), 1}
        << Cells{"1446/2/10", "الثلاثاء", "7", "1", "", ""};
    QTest::newRow("excuse 3, Thursday")
        << QVariantList{1446, 2, 10, 6, 7, 1.0, 3, QStringLiteral("x"), 1}
        << Cells{"1446/2/10", "الخميس", "7", "1", "", ""};
    // Day codes 1 to 6 run from Saturday to Thursday; a code outside them gives an empty day and
    // leaves the other cells alone.
    QTest::newRow("day code 7 is no day") << QVariantList{1446, 2, 10, 7, 7, 1.0, 1, kNull, kNull}
                                          << Cells{"1446/2/10", "", "7", "1", "نعم", ""};
    // The date is year/month/day joined by slashes even where a part is missing: Null, 2, Null
    // becomes "/2/".
    QTest::newRow("Null parts keep their slashes")
        << QVariantList{kNull, 2, kNull, kNull, kNull, kNull, 1, kNull, kNull}
        << Cells{"/2/", "", "", "", "نعم", ""};
}

void TestReport::cells()
{
    QFETCH(QVariantList, fields);
    QFETCH(Cells, expected);
    // The fields are matched by position, so the order of the list in each data row has to be that
    // of the record's members, and each row needs all nine values.
    core::stores::ReportRecord r{fields[0], fields[1], fields[2], fields[3], fields[4],
                                 fields[5], fields[6], fields[7], fields[8]};
    QCOMPARE(core::report::cellsOf(r), expected);
}

// The totals are counted from the text of the excuse cell. The third row has an empty excuse and
// counts only in the sum: 4 rows, 1 with, 2 without, 1 in neither.
void TestReport::totals()
{
    const QVector<Cells> rows = {{"", "", "", "", "نعم", ""},
                                 {"", "", "", "", "لا", ""},
                                 {"", "", "", "", "", ""},
                                 {"", "", "", "", "لا", ""}};
    const core::report::Totals t = core::report::totalsOf(rows);
    QCOMPARE(t.all, 4);
    QCOMPARE(t.withExcuse, 1);
    QCOMPARE(t.withoutExcuse, 2);
}

// Makes a new class with the given absences and roll, where names and numbers are paired by
// position, and shows the report window on it. Returns null if the class does not open or the form
// does not load, so callers check the pointer before using it.
std::unique_ptr<gui::Form1> TestReport::open(const QVector<sample::Row> &absences,
                                             const QStringList &names, const QStringList &numbers)
{
    m_class = std::make_unique<ClassRegister>();
    QString error;
    if (!m_class->open(absences, names, numbers, &error)) {
        // The caller sees only a null pointer, so the cause is written to the test log.
        qWarning() << error;
        return nullptr;
    }
    auto form = std::make_unique<gui::Form1>(m_class->reg);
    if (!form->load())
        return nullptr;
    form->show();
    return form;
}

void TestReport::loadState()
{
    const QString yusuf = QStringLiteral("يوسف علي فهد الحربي");
    const QString ahmad = QStringLiteral("أحمد سعد علي القحطاني");
    const QString badr = QStringLiteral("بدر عمر فهد الشهري");
    // The roll is given out of name order, so the sorted list below cannot come from the order of
    // input. The one absence belongs to number "1", أحمد, who sorts first.
    auto f = open({absence("1", 1.0, 3, 2, 1446)}, {yusuf, ahmad, badr}, {"3", "1", "2"});
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), QStringLiteral("عرض غياب طالب"));
    QVERIFY(f->isModal());
    QCOMPARE(texts(f->List1), (QStringList{ahmad, badr, yusuf}));
    QCOMPARE(f->List1->currentRow(), 0);
    QCOMPARE(f->Combo1->currentIndex(), 0);
    QCOMPARE(f->Combo1->currentText(), QStringLiteral("الفصلين"));
    // The Click at load ran before a term was chosen: row 0 shown empty, totals 0.
    QCOMPARE(f->Picture1->rowCount(), 1);
    QVERIFY(f->Picture1->rowZeroVisible());
    QCOMPARE(f->Picture1->cells(0), Cells{});
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("0"));

    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(f->Picture1->rowCount(), 1);
    // The fixture takes day, month, year; the cell shows them reversed, so 3, 2, 1446 reads
    // 1446/2/3.
    QCOMPARE(f->Picture1->cells(0)[core::report::Date], QStringLiteral("1446/2/3"));
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("1"));
    // The range is 255 for each row after the first, so a single row leaves nothing to scroll.
    QCOMPARE(f->VScroll1->maximum(), 0);

    // Opened on a student by his number: his rows, both terms; a number of no student
    // of the roll changes nothing.
    f->Combo1->setCurrentIndex(2);
    // The term is first set to 2 so that the two outcomes differ: an unknown number must leave it
    // at 2, a known one must bring it back to 0.
    QVERIFY(!f->showStudent(QStringLiteral("9")));
    QCOMPARE(f->Combo1->currentIndex(), 2);
    QVERIFY(f->showStudent(QStringLiteral("1")));
    QCOMPARE(f->List1->currentItem()->text(), ahmad);
    QCOMPARE(f->Combo1->currentIndex(), 0);
    // The total is filled without a click on Command1, so showStudent() itself brings up the rows.
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("1"));

    // Another name by the keyboard: a student without records.
    f->List1->setFocus();
    // Moves from أحمد to بدر, number "2". Changing the name refreshes the report by itself once a
    // term is chosen. With no records, row 0 is hidden, unlike the empty row 0 shown right after
    // loading.
    QTest::keyClick(f->List1, Qt::Key_Down);
    QVERIFY(!f->Picture1->rowZeroVisible());
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("0"));
    QTest::mouseClick(f->Command2, Qt::LeftButton);
    QVERIFY(!f->isVisible());
}

void TestReport::termFilter()
{
    // Student "1" has two rows in term 1, one in term 2 and one without a term or an excuse. The
    // row of student "2" must never be counted, although it falls in term 2.
    const QVector<sample::Row> absences = {
        absence("1", 1.0, 1, 2, 1446, detailFields(1, 1, 1.0, 1, 0, QStringLiteral("م"))),
        absence("1", 2.0, 2, 2, 1446, detailFields(2, 1, 1.0, 2, 1, kNull)),
        absence("1", 3.0, 3, 7, 1446, detailFields(3, 12, 2.0, 2, 2, kNull)),
        absence("1", 4.0, 4, 7, 1446, detailFields(4, 12, kNull, QStringLiteral(""), 0, kNull)),
        absence("2", 1.0, 4, 7, 1446, detailFields(4, 12, 2.0, 1, 0, kNull))};
    auto f = open(absences, {QStringLiteral("أحمد"), QStringLiteral("بدر")}, {"1", "2"});
    QVERIFY(f);
    struct Case
    {
        int term;
        int rows, yes, no;
    };
    // Term 0 takes both terms and also the row with no term: 4 rows, of which 1 is excused, 2 are
    // not, and the fourth counts in neither. Under term 1 or 2 the row without a term drops out.
    for (const Case &c : {Case{0, 4, 1, 2}, Case{1, 2, 1, 1}, Case{2, 1, 0, 1}}) {
        f->Combo1->setCurrentIndex(c.term);
        // Choosing a term alone changes nothing until "عرض".
        f->Command1->click();
        QCOMPARE(f->Picture1->rowCount(), c.rows);
        QCOMPARE(f->Label8[0]->text(), QString::number(c.rows));
        QCOMPARE(f->Label8[1]->text(), QString::number(c.yes));
        QCOMPARE(f->Label8[2]->text(), QString::number(c.no));
    }
    // The grid still holds the last case, the single row of term 2: day 3, week 12 and reason 2 in
    // words.
    QCOMPARE(f->Picture1->cells(0)[core::report::Reason],
             QStringLiteral("الغياب في الأسبوع الذي يسبق الإجازة"));
    QCOMPARE(f->Picture1->cells(0)[core::report::Day], QStringLiteral("الأثنين"));
    QCOMPARE(f->Picture1->cells(0)[core::report::Week], QStringLiteral("12"));
}

void TestReport::typedOverFilterChangesNothing()
{
    auto f = open({absence("1", 1.0, 1, 2, 1446), absence("1", 2.0, 2, 2, 1446)},
                  {QStringLiteral("أحمد"), QStringLiteral("بدر")}, {"1", "2"});
    QVERIFY(f);
    f->Command1->click();
    QCOMPARE(f->Picture1->rowCount(), 2);
    f->Combo1->setFocus();
    f->Combo1->lineEdit()->selectAll();
    // The combo box is editable, so its text can be something that is none of its items.
    typeText(f->Combo1->lineEdit(), QStringLiteral("كلاهما"));
    f->Command1->click();
    // The second student has no absences, so a report read again would show 0 rows. The count
    // staying at 2 proves that neither the button nor the new name changed the grid.
    f->List1->setCurrentRow(1);
    QCOMPARE(f->Picture1->rowCount(), 2);
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("2"));
}

// Two students share one full name and differ only in number, so a report looked up by name would
// mix or repeat their rows.
void TestReport::twinsAreToldApart()
{
    const QString twin = QStringLiteral("سعد علي فهد الحربي");
    auto f = open({absence("101", 1.0, 1, 2, 1446), absence("201", 1.0, 5, 2, 1446),
                   absence("201", 2.0, 6, 2, 1446)},
                  {twin, twin}, {"101", "201"});
    QVERIFY(f);
    QSet<int> counts;
    for (int row = 0; row < 2; ++row) {
        f->List1->setCurrentRow(row);
        f->Command1->click();
        counts.insert(f->Picture1->rowCount());
        QCOMPARE(f->Label8[0]->text(), QString::number(f->Picture1->rowCount()));
    }
    // Which twin comes first in the list is not assumed. The set only asks that one row gave 1
    // absence and the other 2; if both led to the same student it would hold a single value.
    QCOMPARE(counts, (QSet<int>{1, 2}));
}

void TestReport::emptyRoster()
{
    auto f = open({}, {}, {});
    QVERIFY(f);
    QCOMPARE(f->List1->count(), 0);
    // With no student to select, the window still starts with the blank row 0. The click replaces
    // it with a true empty report, where row 0 is hidden and the totals are 0.
    QVERIFY(f->Picture1->rowZeroVisible());
    f->Command1->click();
    QVERIFY(!f->Picture1->rowZeroVisible());
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("0"));
    QCOMPARE(f->Label8[2]->text(), QStringLiteral("0"));
}

void TestReport::longReportScrollsToTheEnd()
{
    QVector<sample::Row> absences;
    // Spreads 300 absences over different dates, 29 to a month. The last, i = 299, gets day 299 %
    // 29 + 1 = 10 and month 299 / 29 + 1 = 11, which is the date expected in the last row.
    for (int i = 0; i < 300; ++i)
        absences.append(absence("1", double(i + 1), i % 29 + 1, i / 29 + 1, 1440,
                                detailFields(1, 1, 1.0, 2, 1, kNull)));
    auto f = open(absences, {QStringLiteral("أحمد")}, {"1"});
    QVERIFY(f);
    f->Command1->click();
    QCOMPARE(f->Picture1->rowCount(), 300);
    QCOMPARE(f->Label8[2]->text(), QStringLiteral("300"));
    // The bar counts 255 units to a row and stops when the last row is at the top, so the maximum
    // is 299 steps, 76245.
    QCOMPARE(f->VScroll1->maximum(), 255 * 299);
    QCOMPARE(f->VScroll1->singleStep(), 255);
    QCOMPARE(f->VScroll1->pageStep(), 255);
    // One step moves one row; the end puts the last row at the top of the grid.
    f->VScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(f->Picture1->rowTop(1), 0);
    // One step of 255 units moves the grid by one row height, 17 pixels, so row 0 ends up just
    // above the visible area.
    QCOMPARE(f->Picture1->rowTop(0), -17);
    f->VScroll1->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(f->Picture1->rowTop(299), 0);
    QCOMPARE(f->Picture1->cells(299)[core::report::Date], QStringLiteral("1440/11/10"));
    // Rows stay exactly 17 pixels apart at the far end as well, so no rounding builds up over 299
    // steps.
    QCOMPARE(f->Picture1->rowTop(298) + 17, f->Picture1->rowTop(299));
}

void TestReport::scrollPositionKept()
{
    QVector<sample::Row> absences;
    // The three students have 20, 10 and 1 rows, so each change of name below shortens the range
    // of the scroll bar.
    for (int i = 0; i < 20; ++i)
        absences.append(absence("1", double(i + 1), i + 1, 1, 1446));
    for (int i = 0; i < 10; ++i)
        absences.append(absence("2", double(i + 1), i + 1, 2, 1446));
    absences.append(absence("3", 1.0, 1, 3, 1446));
    auto f = open(absences, {QStringLiteral("أ"), QStringLiteral("ب"), QStringLiteral("ت")},
                  {"1", "2", "3"});
    QVERIFY(f);
    f->Command1->click();
    QCOMPARE(f->VScroll1->maximum(), 19 * 255);
    // 765 is three rows of 255 units, which moves the grid up by 3 * 17 = 51 pixels.
    f->VScroll1->setValue(765);
    QCOMPARE(f->Picture1->rowTop(0), -51);
    f->List1->setCurrentRow(1); // ten rows: opens scrolled by three rows
    QCOMPARE(f->Picture1->rowCount(), 10);
    // Ten rows give a maximum of 9 * 255 = 2295, so 765 is still in range and is kept. The new
    // report therefore opens with row 3 at the top.
    QCOMPARE(f->VScroll1->value(), 765);
    QCOMPARE(f->Picture1->rowTop(3), 0);
    f->List1->setCurrentRow(2); // one row: the position comes back into the range
    // One row gives a maximum of 0, and the value is pulled back with it; the grid must follow, or
    // the only row would stay out of sight.
    QCOMPARE(f->VScroll1->value(), 0);
    QCOMPARE(f->Picture1->rowTop(0), 0);
}

void TestReport::openedFromMainWindow()
{
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    // Written with بدر first, so the list seen in the window proves the sorting also when the
    // students come from the installation.
    d.students = {fixture::student(1, 1, "بدر", "علي", "فهد", "الحربي", "2"),
                  fixture::student(1, 1, "أحمد", "علي", "فهد", "الحربي", "1")};
    d.absences = {absence("1", 1.0, 1, 2, 1446)};
    QVERIFY(inst.writeSingle(d));
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    w.show();
    QStringList seen;
    bool wasModal = false;
    // The click on Command5 does not return while the modal window is open, so the checks are
    // queued first and run inside that window's event loop. Closing the form at the end is what
    // lets the click return.
    QTimer::singleShot(0, &w, [&] {
        auto *f = qobject_cast<gui::Form1 *>(QApplication::activeModalWidget());
        if (!f)
            return;
        wasModal = true;
        seen = texts(f->List1);
        f->Command1->click();
        seen.append(f->Label8[0]->text());
        f->close();
    });
    w.Command5->click();
    // Stays false when the timer finds no active modal report form, which also covers a form that
    // was opened without being modal.
    QVERIFY(wasModal);
    QCOMPARE(seen, (QStringList{"أحمد علي فهد الحربي", "بدر علي فهد الحربي", "1"}));
    w.close();
}

void TestReport::unreadableReportIsEmpty()
{
    auto f = open({absence("1", 1.0, 1, 2, 1446)}, {QStringLiteral("أحمد")}, {"1"});
    QVERIFY(f);
    f->Command1->click();
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("1"));
    ErrorRecorder errors;
    // The table is dropped after a good first read, so the second click meets a failing query. The
    // report must then fall from 1 to an empty one without any message.
    fixture::query(m_class->inst.singleSchoolPath(), QStringLiteral("DROP TABLE st_gheyab"));
    f->Command1->click();
    QVERIFY(errors.messages.isEmpty());
    QVERIFY(!f->Picture1->rowZeroVisible());
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("0"));
}

namespace {

// Makes one log entry of a fixed desk and student number. An "undo-withdrawal" entry names in
// undoes the id of the withdrawal it cancels; 0 means it cancels none.
core::stores::Entry logRow(qint64 id, const char *action, const QString &content, qint64 undoes = 0)
{
    core::stores::Entry e;
    e.id = id;
    // The id becomes the last digit of the seconds, so the times follow the ids. This works for
    // one-digit ids only: 7 gives 08:00:07.
    e.at = QStringLiteral("2026-12-16 08:00:0%1").arg(id);
    e.desk = QStringLiteral("desk/user");
    e.action = QString::fromLatin1(action);
    e.number = QStringLiteral("12");
    e.content = content;
    e.undoes = undoes;
    return e;
}

// The content of an entry is the whole absence row as JSON. This one has excuse 2 and reason 2, so
// its reason cell must show the reason in words.
const QString kRowOf12 = QStringLiteral(
    R"({"numberh":"12","mosalsal":1.0,"date1_d":12,"date1_m":3,"date1_y":1446,"DayName":3,)"
    R"("week_no":4,"term":1,"othr":2,"absent_dissent":2,"remark":null})");
// The excused counterpart: excuse 1 with a remark and a Null reason, so the reason cell must show
// the remark.
const QString kRowOf13 = QStringLiteral(
    R"({"numberh":"12","mosalsal":2,"date1_d":13,"date1_m":3,"date1_y":1446,"DayName":4,)"
    R"("week_no":4,"term":1,"othr":1,"absent_dissent":null,"remark":"مريض"})");

} // namespace

// The macro specialises a Qt template and has to stand outside any namespace, which is why the
// unnamed one is closed first and opened again later.
Q_DECLARE_METATYPE(QVector<core::stores::Entry>)

void TestReport::withdrawnFromTheLog_data()
{
    QTest::addColumn<QVector<core::stores::Entry>>("log");
    QTest::addColumn<QList<qint64>>("ids");
    // The cells of the first row left: date, day, excuse and reason, joined by "|".
    QTest::addColumn<QString>("first");

    const auto w = [](qint64 id, const QString &content) {
        return logRow(id, "withdraw", content);
    };
    const QString row12 =
        QStringLiteral("1446/3/12|الأثنين|لا|الغياب في الأسبوع الذي يسبق الإجازة");
    // An empty id list means no open withdrawal; the text of the first row is then not looked at.
    QTest::newRow("no log") << QVector<core::stores::Entry>{} << QList<qint64>{} << QString();
    QTest::newRow("recordings only") << QVector<core::stores::Entry>{logRow(1, "record", kRowOf12)}
                                     << QList<qint64>{} << QString();
    QTest::newRow("one withdrawn")
        << QVector<core::stores::Entry>{logRow(1, "record", kRowOf12), w(2, kRowOf12)}
        << QList<qint64>{2} << row12;
    // Entry 4 cancels withdrawal 2 by its id, so only withdrawal 3 remains, although all three
    // entries are about the same student.
    QTest::newRow("put back is no longer withdrawn")
        << QVector<core::stores::Entry>{w(2, kRowOf12), w(3, kRowOf13),
                                        logRow(4, "undo-withdrawal", kRowOf12, 2)}
        << QList<qint64>{3} << QStringLiteral("1446/3/13|الثلاثاء|نعم|مريض");
    // Withdrawn, put back and withdrawn again: only the second withdrawal is open.
    QTest::newRow("withdrawn again after an undo")
        << QVector<core::stores::Entry>{w(2, kRowOf12), logRow(3, "undo-withdrawal", kRowOf12, 2),
                                        w(5, kRowOf12)}
        << QList<qint64>{5} << row12;
    // Both withdrawals are open and come out in log order, so the first row is that of id 2.
    QTest::newRow("oldest first") << QVector<core::stores::Entry>{w(2, kRowOf12), w(3, kRowOf13)}
                                  << QList<qint64>{2, 3} << row12;
    // A server keeps the column names in lower case.
    QTest::newRow("lower-case columns")
        << QVector<core::stores::Entry>{w(7, kRowOf12.toLower())} << QList<qint64>{7} << row12;
    // An entry whose content cannot be parsed is still listed under its id. Its date has three
    // empty parts, giving "//", and the other three cells are empty, so the joined text is
    // "//|||".
    QTest::newRow("unreadable content kept")
        << QVector<core::stores::Entry>{w(8, QStringLiteral("not json"))} << QList<qint64>{8}
        << QStringLiteral("//|||");
}

void TestReport::withdrawnFromTheLog()
{
    QFETCH(QVector<core::stores::Entry>, log);
    QFETCH(QList<qint64>, ids);
    QFETCH(QString, first);
    const QVector<core::report::Withdrawn> rows = core::report::withdrawnOf(log);
    QList<qint64> gotIds;
    for (const core::report::Withdrawn &r : rows)
        gotIds.append(r.logId);
    // Comparing the whole list of ids checks which withdrawals are open, how many there are and
    // their order in one step.
    QCOMPARE(gotIds, ids);
    // Needed before first(), which must not be called on an empty vector.
    if (rows.isEmpty())
        return;
    const core::report::Cells &c = rows.first().cells;
    QCOMPARE(QStringList({c[core::report::Date], c[core::report::Day], c[core::report::Excuse],
                          c[core::report::Reason]})
                 .join(QLatin1Char('|')),
             first);
    QCOMPARE(rows.first().desk, QStringLiteral("desk/user"));
}

namespace {

// Given as day, month, year. It has to match the date of the first absence in withdrawalSchool(),
// since that is the row withdrawn.
const core::stores::DayKey kRollDate{12, 3, 1446};

// Student "12" is absent on two days in a row and student "11" never. After the row of the roll's
// date is withdrawn, one row is left in the report to compare with.
sample::SchoolData withdrawalSchool()
{
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, QStringLiteral("سعد علي محمد سالم"), "11"),
                  fixture::studentNamed(1, 1, QStringLiteral("أحمد علي محمد سالم"), "12")};
    d.absences = {absence(QStringLiteral("12"), 1.0, 12, 3, 1446),
                  absence(QStringLiteral("12"), 2.0, 13, 3, 1446)};
    return d;
}

// A register on the installation's single school, on the back end, with the roll of
// kRollDate for the first class; the student "12" has withdrawn his row of that date.
bool openWithdrawn(const fixture::Installation &inst, const QString &backend, core::Register *reg,
                   QString *error)
{
    // The move to the server and the switch of the register come before opening, so everything
    // after works on the chosen back end.
    if (backend == QLatin1String("server")) {
        if (!inst.moveToServer(error))
            return false;
        reg->useServer(fixture::serverConnInfo());
    }
    // The steps depend on each other: the grades are read from the opened installation, and the
    // roll exists only once a grade is chosen. The first failure stops the chain and leaves its
    // message in error.
    if (!reg->openInstallation(error) || !reg->readGrades(error) ||
        !reg->chooseGrade(0, kRollDate, error))
        return false;
    // Positions refer to the roll just read. A negative one means the name is not on it, and
    // nothing is withdrawn.
    const int p = reg->positionByName(QStringLiteral("أحمد علي محمد سالم"));
    return p >= 0 && reg->withdraw({p}, error);
}

// Runs body on the withdrawn-rows dialog once the click opens it, then closes it.
bool onWithdrawnDialog(QToolButton *button, const std::function<void(gui::WithdrawnDialog *)> &body)
{
    bool seen = false;
    // Queued before the click, because the click blocks in the dialog's own event loop until Close
    // is pressed. If no such dialog is active, body is not run and the result is false.
    QTimer::singleShot(0, button, [&] {
        auto *d = qobject_cast<gui::WithdrawnDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        seen = true;
        body(d);
        d->Close->click();
    });
    button->click();
    return seen;
}

} // namespace

// The report window lists the student's withdrawn row and puts it back: the row returns
// to the report, the roll shows him absent again, and the list of withdrawn rows empties.
void TestReport::putBackFromTheReport()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(withdrawalSchool()));
    core::Register reg(inst.dir());
    QString error;
    QVERIFY2(openWithdrawn(inst, backend, &reg, &error), qPrintable(error));
    // Checks the starting point: the withdrawal has taken the student off the list of absent ones.
    QVERIFY(reg.roll().absent.isEmpty());

    ErrorRecorder errors;
    gui::Form1 f(reg);
    QVERIFY(f.load());
    f.show();
    f.List1->setCurrentRow(0); // أحمد, first in sorted order
    QCOMPARE(f.List1->currentItem()->text(), QStringLiteral("أحمد علي محمد سالم"));
    f.Command1->click();
    // Of his two absences only the one on the 13th is left, and the button counts the other as
    // withdrawn.
    QCOMPARE(f.Label8[0]->text(), QStringLiteral("1"));
    QVERIFY(f.Withdrawn->isVisible());
    QVERIFY(f.Withdrawn->isEnabled());
    QCOMPARE(f.Withdrawn->text(), QStringLiteral("المحذوف (1)"));
    QCOMPARE(f.Withdrawn->focusPolicy(), Qt::NoFocus);

    QStringList shown;
    int left = -1;
    QVERIFY(onWithdrawnDialog(f.Withdrawn, [&](gui::WithdrawnDialog *d) {
        for (int c = 0; c < 6; ++c)
            shown.append(d->Rows->item(0, c)->text());
        // A failing QVERIFY here leaves only this function object; the helper still presses Close,
        // so the test does not hang in the dialog.
        QVERIFY(!d->PutBack->isEnabled()); // nothing chosen yet
        d->Rows->setCurrentCell(0, 0);
        // The answer has to be set before the click, since the click itself asks for confirmation.
        gui::widgets::setNextAnswer(true);
        d->PutBack->click();
        left = d->Rows->rowCount();
    }));
    // The recorder catches questions as well as errors, so exactly one message means that the
    // question was asked and nothing failed.
    QVERIFY2(errors.messages.size() == 1, qPrintable(errors.messages.join('\n'))); // the question
    QVERIFY(errors.messages.first().contains(QStringLiteral("1446/3/12")));
    QCOMPARE(shown.first(), QStringLiteral("1446/3/12"));
    QCOMPARE(left, 0);
    // Back in the report and in the roll; its serial follows the rows left.
    QCOMPARE(f.Label8[0]->text(), QStringLiteral("2"));
    QCOMPARE(f.Withdrawn->text(), QStringLiteral("المحذوف"));
    QVERIFY(!f.Withdrawn->isEnabled());
    QCOMPARE(reg.roll().absent.size(), 1);
    // The absent set holds positions in the roster, not numbers, so the entry is looked up there
    // to find whose it is.
    QCOMPARE(reg.roll().roster.at(*reg.roll().absent.begin()).number, QStringLiteral("12"));
    // The check reads the database file directly, which only works for this back end.
    if (backend == QLatin1String("sqlite")) {
        const auto rows =
            fixture::query(inst.singleSchoolPath(),
                           "SELECT mosalsal FROM st_gheyab WHERE numberh = '12' AND date1_d = 12");
        QCOMPARE(rows.size(), 1);
        // The row had serial 1 before it was withdrawn. With one row left for the student it comes
        // back as 2.
        QCOMPARE(rows.at(0).value("mosalsal").toDouble(), 2.0);
    }
}

// Another desk recorded the student on that day again: putting back is refused, the
// message says why, and nothing changes.
void TestReport::putBackRefusedWhenTheDayIsRecordedAgain()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(withdrawalSchool()));
    core::Register reg(inst.dir());
    QString error;
    QVERIFY2(openWithdrawn(inst, QStringLiteral("sqlite"), &reg, &error), qPrintable(error));
    gui::Form1 f(reg);
    QVERIFY(f.load());
    f.show();
    f.List1->setCurrentRow(0);
    f.Command1->click();
    QVERIFY(f.Withdrawn->isEnabled());
    // Written straight into the file after the report was read, so the window still offers the
    // withdrawn row and the conflict is met only when it is put back.
    fixture::query(inst.singleSchoolPath(),
                   "INSERT INTO st_gheyab (numberh, mosalsal, date1_d, date1_m, date1_y)"
                   " VALUES ('12', 2, 12, 3, 1446)");
    ErrorRecorder errors;
    int left = -1;
    QVERIFY(onWithdrawnDialog(f.Withdrawn, [&](gui::WithdrawnDialog *d) {
        d->Rows->setCurrentCell(0, 0);
        gui::widgets::setNextAnswer(true);
        d->PutBack->click();
        left = d->Rows->rowCount();
    }));
    QCOMPARE(errors.messages.size(), 2); // the question, then the refusal
    QVERIFY2(errors.messages.at(1).contains(QStringLiteral("12/03/1446")),
             qPrintable(errors.messages.at(1)));
    QCOMPARE(left, 1); // still withdrawn, still offered
    const auto rows = fixture::query(inst.singleSchoolPath(),
                                     "SELECT count(*) AS n FROM st_gheyab WHERE numberh = '12'");
    // The row of the 13th and the one just inserted. A third would mean that the withdrawn row was
    // added despite the refusal.
    QCOMPARE(rows.at(0).value("n").toInt(), 2);
}

// The printer button's menu asks for the school's name and office, filled with those
// kept, and keeps what is typed; a cancelled dialog keeps nothing.
void TestReport::schoolHeadingFromTheMenu()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(withdrawalSchool()));
    core::Register reg(inst.dir());
    QString error;
    QVERIFY2(reg.openInstallation(&error) && reg.readGrades(&error) &&
                 reg.chooseGrade(0, kRollDate, &error),
             qPrintable(error));
    ErrorRecorder errors;
    gui::Form1 f(reg);
    QVERIFY(f.load());
    f.show();
    auto *action =
        f.PrintReport->menu()->findChild<QAction *>(QStringLiteral("schoolHeadingAction"));
    QVERIFY(action);

    // Triggers the menu action and answers the dialog it opens. The texts found in the dialog are
    // noted before being overwritten, so shown tells what it was filled with. By the time the call
    // returns, the dialog has been accepted or rejected.
    const auto answer = [&](const QString &name, const QString &office, bool accept,
                            QStringList *shown) {
        QTimer::singleShot(0, &f, [=] {
            auto *d = qobject_cast<gui::SchoolHeadingDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            shown->append(d->SchoolName->text());
            shown->append(d->Office->text());
            d->SchoolName->setText(name);
            d->Office->setText(office);
            accept ? d->accept() : d->reject();
        });
        action->trigger();
    };
    QStringList shown;
    answer(QStringLiteral("متوسطة الرواد"), QStringLiteral("مكتب الوسط"), true, &shown);
    QCOMPARE(shown, (QStringList{QString(), QString()})); // nothing kept yet
    core::stores::SchoolHeading kept;
    // Read back through the register and not from the dialog, so this checks what was really
    // stored.
    QVERIFY(reg.readSchoolHeading(&kept, &error));
    QCOMPARE(kept.name, QStringLiteral("متوسطة الرواد"));
    QCOMPARE(kept.office, QStringLiteral("مكتب الوسط"));

    // The helper appends, so the texts of the first dialog are removed before the second.
    shown.clear();
    answer(QStringLiteral("اسم آخر"), QString(), false, &shown);
    QCOMPARE(shown, (QStringList{"متوسطة الرواد", "مكتب الوسط"}));
    QVERIFY(reg.readSchoolHeading(&kept, &error));
    QCOMPARE(kept.name, QStringLiteral("متوسطة الرواد"));
    QVERIFY(errors.messages.isEmpty());
}

void TestReport::searchStudents_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    const QString ahmad = QStringLiteral("أحمد علي سعد الحربي");
    const QString badr = QStringLiteral("بدر سالم فهد الشهري");
    const QString yusuf = QStringLiteral("يوسف علي عمر القحطاني");
    // The expected names follow the sorted order of the list, not the order in which
    // searchStudents() passes them.
    QTest::newRow("nothing typed") << QString() << QStringList{ahmad, badr, yusuf};
    QTest::newRow("part of a name") << QStringLiteral("علي") << QStringList{ahmad, yusuf};
    // The digits are matched anywhere in the number: 77 lies inside 2771.
    QTest::newRow("part of a number") << QStringLiteral("77") << QStringList{badr};
    QTest::newRow("Arabic digits") << QStringLiteral("٧٧") << QStringList{badr};
    QTest::newRow("spaces around") << QStringLiteral("  بدر ") << QStringList{badr};
    QTest::newRow("no one") << QStringLiteral("خالد") << QStringList{};
    // The forms of alef count as one letter, so a name typed without its hamza still finds the
    // student.
    QTest::newRow("alef without its hamza") << QStringLiteral("احمد") << QStringList{ahmad};
    // Numbers as schools write them, typed or kept (يوسف's as an older import kept it).
    QTest::newRow("a whole number's float text") << QStringLiteral("2771.0") << QStringList{badr};
    // The apostrophe and the inner space are dropped before matching, so '27 71 is compared as
    // 2771.
    QTest::newRow("an apostrophe and a space") << QStringLiteral("'27 71") << QStringList{badr};
    QTest::newRow("kept in Arabic digits, typed in Western ones")
        << QStringLiteral("3101") << QStringList{yusuf};
    // Kept and typed digits come from two different scripts; both have to be brought to one form
    // before 310 is found at the start of 3101.
    QTest::newRow("kept in Arabic digits, typed in Persian ones")
        << QStringLiteral("۳۱۰") << QStringList{yusuf};
    // Only a zero fraction may be dropped. Cutting 2771.5 down to 2771 would wrongly show بدر.
    QTest::newRow("a fraction is no number of theirs") << QStringLiteral("2771.5") << QStringList{};
}

// The heading of the student list holds the search box and the notices button, and its
// caption "اسم الطالب" stays whole between them: the button stood over its first word.
// The caption's ink is found by drawing the heading alone, without the two.
void TestReport::listHeadingShowsItsCaption()
{
    auto f = open({}, {QStringLiteral("يوسف علي عمر القحطاني")}, {"3101"});
    QVERIFY(f);
    QLabel *heading = f->Label1[0];
    QCOMPARE(f->Notices->parentWidget(), heading);
    QCOMPARE(f->SearchStudents->parentWidget(), heading);
    QImage drawn(heading->size(), QImage::Format_RGB32);
    // The flags leave out DrawChildren, so the search box and the button, both children of the
    // heading, are not painted and every mark found belongs to the caption.
    heading->render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // The corner pixel serves as the background colour, which holds as long as the caption does
    // not reach the corner.
    const QRgb background = drawn.pixel(0, 0);
    // The bounds start reversed, so the first inked pixel sets both. If nothing is drawn inkRight
    // stays at -1, which the check after the loop catches.
    int inkLeft = drawn.width(), inkRight = -1;
    for (int x = 0; x < drawn.width(); ++x) {
        for (int y = 0; y < drawn.height(); ++y) {
            if (drawn.pixel(x, y) != background) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
        }
    }
    QVERIFY2(inkRight >= 0, "no caption drawn");
    const QString where = QStringLiteral("caption %1..%2, box %3, button %4")
                              .arg(inkLeft)
                              .arg(inkRight)
                              .arg(f->SearchStudents->geometry().right())
                              .arg(f->Notices->geometry().left());
    // Both widgets are children of the heading, so their geometry uses the same coordinates as the
    // drawn image. From left to right the order is box, caption, button.
    QVERIFY2(f->Notices->geometry().left() > inkRight, qPrintable(where));
    QVERIFY2(f->SearchStudents->geometry().right() < inkLeft, qPrintable(where));
    // The button stays inside the heading whatever its text, in the window's type (the
    // heading's larger bold one left no room for the box).
    QVERIFY(heading->rect().contains(f->Notices->geometry()));
    QCOMPARE(f->Notices->font(), f->font());
}

// The search box hides the students who do not match, by name or number, and shows
// them all again when emptied; it is reached by Ctrl+F, never by the tab key.
void TestReport::searchStudents()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    // The numbers go with the names by position: يوسف has ٣١٠١ in Arabic digits, أحمد 1102 and بدر
    // 2771.
    auto f = open({},
                  {QStringLiteral("يوسف علي عمر القحطاني"), QStringLiteral("أحمد علي سعد الحربي"),
                   QStringLiteral("بدر سالم فهد الشهري")},
                  {"٣١٠١", "1102", "2771"});
    QVERIFY(f);
    // Click focus keeps the box out of the tab order while still letting the mouse and setFocus()
    // reach it.
    QCOMPARE(f->SearchStudents->focusPolicy(), Qt::ClickFocus);
    f->activateWindow();
    // Shortcuts and keyboard focus work only in an active window, so the key is not sent before
    // the window has become active.
    QVERIFY(QTest::qWaitForWindowActive(f.get()));
    f->List1->setFocus();
    QTest::keyClick(f->List1, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(f->SearchStudents->hasFocus());
    f->SearchStudents->insert(typed); // as typed: Arabic letters have no key codes in QTest
    QStringList visible;
    for (int i = 0; i < f->List1->count(); ++i) {
        if (!f->List1->item(i)->isHidden())
            visible.append(f->List1->item(i)->text());
    }
    QCOMPARE(visible, shown);
    // Rows are only hidden, so the position of each student in the list stays the same while
    // searching.
    QCOMPARE(f->List1->count(), 3); // filtered, not removed
    f->SearchStudents->clear();
    for (int i = 0; i < f->List1->count(); ++i)
        QVERIFY(!f->List1->item(i)->isHidden());
}

void TestReport::cutTextsShowWhole_data()
{
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("wider");   // the window enlarged first
    QTest::addColumn<bool>("cutCell"); // the reason cell does not hold its text
    QTest::addColumn<bool>("cutName");
    // Longer than the reason column at the normal window width, but short enough to fit once the
    // window is enlarged.
    const QString longRemark =
        QStringLiteral("مراجعة طبية في مستشفى الملك فهد التخصصي مع ولي الأمر");
    const QString longName = QStringLiteral("عبدالرحمن عبدالمحسن عبدالعزيز آل عبداللطيف");
    QTest::newRow("short texts") << QStringLiteral("موعد") << QStringLiteral("أحمد علي سعد فهد")
                                 << false << false << false;
    QTest::newRow("long texts") << longRemark << longName << false << true << true;
    // Enlarged, the reason column and the list hold what they cut before.
    QTest::newRow("long texts, window enlarged")
        << longRemark << longName << true << false << false;
}

// A reason cell or a student's name that does not fit shows whole in its tooltip (the
// cell ends in "…" on screen); a text that fits has none.
void TestReport::cutTextsShowWhole()
{
    QFETCH(QString, remark);
    QFETCH(QString, name);
    QFETCH(bool, wider);
    QFETCH(bool, cutCell);
    QFETCH(bool, cutName);
    // The excuse is 1, so the reason cell shows the remark under test.
    auto f =
        open({absence("1", 1.0, 3, 2, 1446, detailFields(1, 1, 1.0, 1, 0, remark))}, {name}, {"1"});
    QVERIFY(f);
    QVERIFY(QTest::qWaitForWindowExposed(f.get()));
    if (wider)
        f->resize(f->width() + 450, f->height());
    f->Command1->click();
    // The grid keeps the full text even when it cannot draw it all; only the painting cuts it.
    QCOMPARE(f->Picture1->cells(0)[core::report::Reason], remark);

    // Asks a widget for its tooltip at a point by sending the help event directly, without moving
    // the mouse or waiting for the hover delay. Gives an empty string when no tip appears.
    const auto tipAt = [](QWidget *target, const QPoint &point) {
        QToolTip::hideText();
        // hideText() does not take the tip away at once, so this waits for it, at most 100 * 20
        // ms. Otherwise the old tip could be taken for the new one.
        for (int i = 0; i < 100 && QToolTip::isVisible(); ++i)
            QTest::qWait(20); // the tip of the case before goes first
        QHelpEvent help(QEvent::ToolTip, point, target->mapToGlobal(point));
        QApplication::sendEvent(target, &help);
        QTest::qWait(20);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QRect cell = f->Picture1->cellRect(0, core::report::Reason);
    QCOMPARE(tipAt(f->Picture1, cell.center()), cutCell ? remark : QString());
    // The date cell fits: no tooltip there.
    QCOMPARE(tipAt(f->Picture1, f->Picture1->cellRect(0, core::report::Date).center()), QString());
    const QRect item = f->List1->visualItemRect(f->List1->item(0));
    // The event goes to the viewport, because that is where a list widget receives its tooltip
    // events and what visualItemRect() is measured in.
    QCOMPARE(tipAt(f->List1->viewport(), item.center()), cutName ? name : QString());
    QToolTip::hideText();
}

// Supplies main() with an application object and runs the private slots as tests. The moc file is
// included below because a class with Q_OBJECT is declared in this source file itself.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
