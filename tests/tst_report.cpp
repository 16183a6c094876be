// The student report: its cell texts, totals, the window and its grid.
#include "fixture.h"
#include "guitest.h"

#include "gui/report/form1.h"
#include "gui/report/reportgrid.h"
#include "core/report/reportrows.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using fixture::absence;
using report::Cells;
Q_DECLARE_METATYPE(Cells)

namespace {

const QVariant kNull;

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

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void cells_data();
    void cells();
    void totals();

    void cleanup() { m_inst.reset(); }
    void loadState();
    void termFilter();
    void typedOverFilterChangesNothing();
    void twinsAreToldApart();
    void emptyRoster();
    void longReportScrollsToTheEnd();
    void scrollPositionKept();
    void openedFromMainWindow();
    void unreadableReportIsEmpty();

private:
    std::unique_ptr<Form1> open(const QVector<sample::Row> &absences, const QStringList &names,
                                const QStringList &numbers);
    std::unique_ptr<fixture::Installation> m_inst;
};

void TestReport::cells_data()
{
    QTest::addColumn<QVariantList>("fields"); // y, m, d, DayName, week, term, othr, remark, reason
    QTest::addColumn<Cells>("expected");
    QTest::newRow("excuse accepted shows the remark")
        << QVariantList{1446, 2, 10, 3, 12, 1.0, 1, QStringLiteral("موعد"), 4}
        << Cells{"1446/2/10", "الأثنين", "12", "1", "نعم", "موعد"};
    QTest::newRow("no excuse shows the reason")
        << QVariantList{1446, 2, 10, 1, 7, 2.0, 2, QStringLiteral("x"), 5}
        << Cells{"1446/2/10", "السبت", "7", "2", "لا", "تغيب عن حصة"};
    QTest::newRow("no excuse, reason 0") << QVariantList{1446, 2, 10, 5, 7, 2.0, 2, kNull, 0}
                                         << Cells{"1446/2/10", "الأربعاء", "7", "2", "لا", ""};
    QTest::newRow("no excuse, Null reason")
        << QVariantList{1446, 2, 10, 2, 7, 2.0, QStringLiteral("2"), kNull, kNull}
        << Cells{"1446/2/10", "الأحد", "7", "2", "لا", ""};
    QTest::newRow("excuse neither 1 nor 2")
        << QVariantList{1446, 2, 10, 4, 7, 1.0, QStringLiteral(""), QStringLiteral("x"), 1}
        << Cells{"1446/2/10", "الثلاثاء", "7", "1", "", ""};
    QTest::newRow("excuse 3, Thursday")
        << QVariantList{1446, 2, 10, 6, 7, 1.0, 3, QStringLiteral("x"), 1}
        << Cells{"1446/2/10", "الخميس", "7", "1", "", ""};
    QTest::newRow("day code 7 is no day") << QVariantList{1446, 2, 10, 7, 7, 1.0, 1, kNull, kNull}
                                          << Cells{"1446/2/10", "", "7", "1", "نعم", ""};
    QTest::newRow("Null parts keep their slashes")
        << QVariantList{kNull, 2, kNull, kNull, kNull, kNull, 1, kNull, kNull}
        << Cells{"/2/", "", "", "", "نعم", ""};
}

void TestReport::cells()
{
    QFETCH(QVariantList, fields);
    QFETCH(Cells, expected);
    schooldb::ReportRecord r{fields[0], fields[1], fields[2], fields[3], fields[4],
                             fields[5], fields[6], fields[7], fields[8]};
    QCOMPARE(report::cellsOf(r), expected);
}

void TestReport::totals()
{
    const QVector<Cells> rows = {{"", "", "", "", "نعم", ""},
                                 {"", "", "", "", "لا", ""},
                                 {"", "", "", "", "", ""},
                                 {"", "", "", "", "لا", ""}};
    const report::Totals t = report::totalsOf(rows);
    QCOMPARE(t.all, 4);
    QCOMPARE(t.withExcuse, 1);
    QCOMPARE(t.withoutExcuse, 2);
}

std::unique_ptr<Form1> TestReport::open(const QVector<sample::Row> &absences,
                                        const QStringList &names, const QStringList &numbers)
{
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = fixture::basicSchool();
    d.absences = absences;
    if (!m_inst->writeSingle(d))
        return nullptr;
    auto form = std::make_unique<Form1>(names, numbers, m_inst->singleSchoolPath());
    if (!form->load())
        return nullptr;
    form->show();
    return form;
}

void TestReport::loadState()
{
    auto f = open({absence("1", 1.0, 3, 2, 1446)},
                  {QStringLiteral("يوسف"), QStringLiteral("أحمد"), QStringLiteral("بدر")},
                  {"3", "1", "2"});
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), QStringLiteral("عرض غياب طالب"));
    QVERIFY(f->isModal());
    QCOMPARE(texts(f->List1), (QStringList{"أحمد", "بدر", "يوسف"}));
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
    QCOMPARE(f->Picture1->cells(0)[report::Date], QStringLiteral("1446/2/3"));
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("1"));
    QCOMPARE(f->VScroll1->maximum(), 0);

    // Another name by the keyboard: a student without records.
    f->List1->setFocus();
    QTest::keyClick(f->List1, Qt::Key_Down);
    QVERIFY(!f->Picture1->rowZeroVisible());
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("0"));
    QTest::mouseClick(f->Command2, Qt::LeftButton);
    QVERIFY(!f->isVisible());
}

void TestReport::termFilter()
{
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
    for (const Case &c : {Case{0, 4, 1, 2}, Case{1, 2, 1, 1}, Case{2, 1, 0, 1}}) {
        f->Combo1->setCurrentIndex(c.term);
        // Choosing a term alone changes nothing until "عرض".
        f->Command1->click();
        QCOMPARE(f->Picture1->rowCount(), c.rows);
        QCOMPARE(f->Label8[0]->text(), QString::number(c.rows));
        QCOMPARE(f->Label8[1]->text(), QString::number(c.yes));
        QCOMPARE(f->Label8[2]->text(), QString::number(c.no));
    }
    QCOMPARE(f->Picture1->cells(0)[report::Reason],
             QStringLiteral("الغياب في الأسبوع الذي يسبق الإجازة"));
    QCOMPARE(f->Picture1->cells(0)[report::Day], QStringLiteral("الأثنين"));
    QCOMPARE(f->Picture1->cells(0)[report::Week], QStringLiteral("12"));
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
    typeText(f->Combo1->lineEdit(), QStringLiteral("كلاهما"));
    f->Command1->click();
    f->List1->setCurrentRow(1);
    QCOMPARE(f->Picture1->rowCount(), 2);
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("2"));
}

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
    QCOMPARE(counts, (QSet<int>{1, 2}));
}

void TestReport::emptyRoster()
{
    auto f = open({}, {}, {});
    QVERIFY(f);
    QCOMPARE(f->List1->count(), 0);
    QVERIFY(f->Picture1->rowZeroVisible());
    f->Command1->click();
    QVERIFY(!f->Picture1->rowZeroVisible());
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("0"));
    QCOMPARE(f->Label8[2]->text(), QStringLiteral("0"));
}

void TestReport::longReportScrollsToTheEnd()
{
    QVector<sample::Row> absences;
    for (int i = 0; i < 300; ++i)
        absences.append(absence("1", double(i + 1), i % 29 + 1, i / 29 + 1, 1440,
                                detailFields(1, 1, 1.0, 2, 1, kNull)));
    auto f = open(absences, {QStringLiteral("أحمد")}, {"1"});
    QVERIFY(f);
    f->Command1->click();
    QCOMPARE(f->Picture1->rowCount(), 300);
    QCOMPARE(f->Label8[2]->text(), QStringLiteral("300"));
    QCOMPARE(f->VScroll1->maximum(), 255 * 299);
    QCOMPARE(f->VScroll1->singleStep(), 255);
    QCOMPARE(f->VScroll1->pageStep(), 255);
    // One step moves one row; the end puts the last row at the top of the grid.
    f->VScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(f->Picture1->rowTop(1), 0);
    QCOMPARE(f->Picture1->rowTop(0), -17);
    f->VScroll1->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(f->Picture1->rowTop(299), 0);
    QCOMPARE(f->Picture1->cells(299)[report::Date], QStringLiteral("1440/11/10"));
    QCOMPARE(f->Picture1->rowTop(298) + 17, f->Picture1->rowTop(299));
}

void TestReport::scrollPositionKept()
{
    QVector<sample::Row> absences;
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
    f->VScroll1->setValue(765);
    QCOMPARE(f->Picture1->rowTop(0), -51);
    f->List1->setCurrentRow(1); // ten rows: opens scrolled by three rows
    QCOMPARE(f->Picture1->rowCount(), 10);
    QCOMPARE(f->VScroll1->value(), 765);
    QCOMPARE(f->Picture1->rowTop(3), 0);
    f->List1->setCurrentRow(2); // one row: the position comes back into the range
    QCOMPARE(f->VScroll1->value(), 0);
    QCOMPARE(f->Picture1->rowTop(0), 0);
}

void TestReport::openedFromMainWindow()
{
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::student(1, 1, "بدر", "علي", "فهد", "الحربي", "2"),
                  fixture::student(1, 1, "أحمد", "علي", "فهد", "الحربي", "1")};
    d.absences = {absence("1", 1.0, 1, 2, 1446)};
    QVERIFY(m_inst->writeSingle(d));
    FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    w.show();
    QStringList seen;
    bool wasModal = false;
    QTimer::singleShot(0, &w, [&] {
        auto *f = qobject_cast<Form1 *>(QApplication::activeModalWidget());
        if (!f)
            return;
        wasModal = true;
        seen = texts(f->List1);
        f->Command1->click();
        seen.append(f->Label8[0]->text());
        f->close();
    });
    w.Command5->click();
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
    fixture::query(m_inst->singleSchoolPath(), QStringLiteral("DROP TABLE st_gheyab"));
    f->Command1->click();
    QVERIFY(errors.messages.isEmpty());
    QVERIFY(!f->Picture1->rowZeroVisible());
    QCOMPARE(f->Label8[0]->text(), QStringLiteral("0"));
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
