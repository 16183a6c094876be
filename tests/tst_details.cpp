// The date boxes, the detail lists and the presets from the date.
#include "fixture.h"
#include "guitest.h"

#include "core/details/datecheck.h"
#include "core/details/detailcodes.h"
#include "core/details/schooldays.h"
#include "core/details/weekpresets.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>

using core::details::PresetStep;
using Steps = QVector<PresetStep>;
Q_DECLARE_METATYPE(Steps)

namespace core::details {
bool operator==(const PresetStep &a, const PresetStep &b)
{
    return a.combo == b.combo && a.position == b.position;
}
} // namespace core::details

namespace QTest {
template <> char *toString(const Steps &steps)
{
    QString s;
    for (const PresetStep &p : steps)
        s += QStringLiteral("(%1,%2)").arg(p.combo).arg(p.position);
    return qstrdup(qPrintable(s));
}
} // namespace QTest

namespace {

core::stores::WeekRow weekRow(const QVariantList &start, const QVariantList &end,
                              const QVariant &id, const QVariant &term, const QVariant &import,
                              bool hasImport = true)
{
    core::stores::WeekRow r;
    r.startY = start.value(0);
    r.startM = start.value(1);
    r.startD = start.value(2);
    r.endY = end.value(0);
    r.endM = end.value(1);
    r.endD = end.value(2);
    r.id = id;
    r.termId = term;
    r.weekImport = import;
    r.hasWeekImport = hasImport;
    return r;
}

// The steps of one matching week: week, term, excuse "لا", reason 1, then the reason
// of the holiday mark.
Steps matched(int week, int term, int import)
{
    Steps s;
    if (week >= 0)
        s.append({1, week});
    if (term >= -1)
        s.append({2, term});
    s.append({3, 2});
    s.append({4, 1});
    if (import == 1 || import == 3)
        s.append({4, 3});
    if (import == 2 || import == 3)
        s.append({4, 2});
    return s;
}

const QVariant kNull;

// Two school weeks of Safar 1446 (30 days) with a gap, and a week in Muharram 1445
// (29 days).
QVector<core::stores::WeekRow> calendar()
{
    return {weekRow({1446, 2, 1}, {1446, 2, 5}, 1, QStringLiteral("1"), 0),
            weekRow({1446, 2, 8}, {1446, 2, 12}, 2, QStringLiteral("1"), 1),
            weekRow({1446, 2, 22}, {1446, 2, 26}, 3, QStringLiteral("2"), 2),
            weekRow({1445, 2, 1}, {1445, 2, 4}, 4, QStringLiteral("2"), 0)};
}

} // namespace

class TestDetails : public QObject
{
    Q_OBJECT

private slots:
    void rangeChecks_data();
    void rangeChecks();
    void weekdayTable_data();
    void weekdayTable();
    void weekPresets_data();
    void weekPresets();
    void absenceRowCodes();
    void placeOfDate_data();
    void placeOfDate();
    void schoolDayAnswers_data();
    void schoolDayAnswers();
    void weeksChangedSinceAnswer();
    void questionNamesTheHoliday_data();
    void questionNamesTheHoliday();

    void cleanup();
    void validateOnFocusChange_data();
    void validateOnFocusChange();
    void twoMessagesFocusStays();
    void cancelledButtonClick();
    void digitFilter();
    void focusSelectsAll();
    void detailLists();
    void reasonListFollowsExcuse();
    void reasonBoxRefusesTextBeyondItsLimit_data();
    void reasonBoxRefusesTextBeyondItsLimit();
    void refreshPresetsAndGating();
    void listChecksSetMoveButtons();
    void recordingOnAnUnusualDayAsksOnce();

private:
    std::unique_ptr<fixture::Installation> m_inst;
    std::unique_ptr<gui::FrmMain> openWindow(const QVector<sample::Row> &weeks = {});
};

void TestDetails::rangeChecks_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QList<int>>("failing");
    QTest::newRow("all good") << "1"
                              << "1"
                              << "1400" << QList<int>{};
    QTest::newRow("upper bounds") << "30"
                                  << "12"
                                  << "1500" << QList<int>{};
    QTest::newRow("day 0") << "0"
                           << "5"
                           << "1446" << QList<int>{0};
    QTest::newRow("day 00") << "00"
                            << "5"
                            << "1446" << QList<int>{0};
    QTest::newRow("day 31") << "31"
                            << "5"
                            << "1446" << QList<int>{0};
    QTest::newRow("month 0") << "5"
                             << "0"
                             << "1446" << QList<int>{1};
    QTest::newRow("month 00") << "5"
                              << "00"
                              << "1446" << QList<int>{1};
    QTest::newRow("month 13") << "5"
                              << "13"
                              << "1446" << QList<int>{1};
    QTest::newRow("year 1399") << "5"
                               << "5"
                               << "1399" << QList<int>{2};
    QTest::newRow("year 1501") << "5"
                               << "5"
                               << "1501" << QList<int>{2};
    QTest::newRow("partly typed year") << "5"
                                       << "5"
                                       << "14" << QList<int>{2};
    QTest::newRow("all empty") << ""
                               << ""
                               << "" << QList<int>{};
    QTest::newRow("all wrong") << "45"
                               << "13"
                               << "1" << QList<int>{0, 1, 2};
    QTest::newRow("pasted text") << "5a"
                                 << "1"
                                 << "1446" << QList<int>{};
}

void TestDetails::rangeChecks()
{
    QFETCH(QString, day);
    QFETCH(QString, month);
    QFETCH(QString, year);
    QFETCH(QList<int>, failing);
    const auto errors = core::details::checkDate(day, month, year);
    QList<int> boxes;
    for (const core::details::DateError &e : errors)
        boxes.append(e.box);
    QCOMPARE(boxes, failing);
    const QStringList texts = {QStringLiteral("اليوم يجب أن يكون بين 1 و 30"),
                               QStringLiteral("الشهر يجب أن يكون بين 1 و 12"),
                               QStringLiteral("السنة يجب أن تكون بين 1400 و 1500")};
    for (const core::details::DateError &e : errors)
        QCOMPARE(e.message, texts.at(e.box));
}

void TestDetails::weekdayTable_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("position");
    // 1 Ramadan 1445 = Monday 11 March 2024, and the days after it.
    QTest::newRow("Monday") << "1/9/1445" << 3;
    QTest::newRow("Tuesday") << "2/9/1445" << 4;
    QTest::newRow("Wednesday") << "3/9/1445" << 5;
    QTest::newRow("Thursday") << "4/9/1445" << 6;
    QTest::newRow("Friday") << "5/9/1445" << 0;
    QTest::newRow("Saturday") << "6/9/1445" << 1;
    QTest::newRow("Sunday") << "7/9/1445" << 2;
    QTest::newRow("day 30 of a 29-day month") << "30/1/1445" << 0;
    QTest::newRow("day 0") << "0/9/1445" << 0;
    QTest::newRow("empty year") << "1/9/" << 0;
    QTest::newRow("leading zeros") << "07/09/1445" << 2;
}

void TestDetails::weekdayTable()
{
    QFETCH(QString, date);
    QFETCH(int, position);
    const QStringList p = date.split(QLatin1Char('/'));
    QCOMPARE(core::details::dayPositionForDateTexts(p.at(0), p.at(1), p.at(2)), position);
}

void TestDetails::weekPresets_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QVector<core::stores::WeekRow>>("rows");
    QTest::addColumn<Steps>("expected");
    const auto cal = calendar();
    QTest::newRow("first day of a week") << "1/2/1446" << cal << matched(1, 0, 0);
    QTest::newRow("last day of a week") << "5/2/1446" << cal << matched(1, 0, 0);
    QTest::newRow("day after a week") << "6/2/1446" << cal << Steps{};
    QTest::newRow("holiday gap") << "15/2/1446" << cal << Steps{};
    QTest::newRow("week after a holiday") << "10/2/1446" << cal << matched(2, 0, 1);
    QTest::newRow("week before a holiday") << "23/2/1446" << cal << matched(3, 1, 2);
    QTest::newRow("day 30 carries into the next month") << "30/1/1445" << cal << matched(4, 1, 0);
    QTest::newRow("empty day") << "/2/1446" << cal << Steps{};
    QTest::newRow("no rows") << "1/2/1446" << QVector<core::stores::WeekRow>{} << Steps{};

    const QVariantList s{1446, 2, 1}, e{1446, 2, 5};
    QTest::newRow("overlapping weeks: the later wins")
        << "3/2/1446"
        << QVector<core::stores::WeekRow>{weekRow(s, e, 1, "1", 1), weekRow(s, e, 7, "2", 2)}
        << matched(1, 0, 1) + matched(7, 1, 2);
    QTest::newRow("id 0 and 21, term 0")
        << "3/2/1446"
        << QVector<core::stores::WeekRow>{weekRow(s, e, 0, "0", 0), weekRow(s, e, 21, "3", 0)}
        << matched(0, -1, 0) + matched(-1, -2, 0);
    QTest::newRow("null id and term")
        << "3/2/1446" << QVector<core::stores::WeekRow>{weekRow(s, e, kNull, kNull, 0)}
        << matched(-1, -2, 0);
    QTest::newRow("null import passes no test")
        << "3/2/1446" << QVector<core::stores::WeekRow>{weekRow(s, e, 5, "1", kNull)}
        << matched(5, 0, 0);
    QTest::newRow("missing import field runs both")
        << "3/2/1446" << QVector<core::stores::WeekRow>{weekRow(s, e, 5, "1", kNull, false)}
        << matched(5, 0, 3);
    QTest::newRow("null start keeps the previous row's start")
        << "10/2/1446"
        << QVector<core::stores::WeekRow>{weekRow({1446, 2, 8}, {1446, 2, 9}, 1, "1", 0),
                                          weekRow({kNull, 2, 1}, {1446, 2, 12}, 2, "1", 0)}
        << matched(2, 0, 0);
    QTest::newRow("null end on the first row stays 0")
        << "3/2/1446" << QVector<core::stores::WeekRow>{weekRow(s, {1446, kNull, 5}, 1, "1", 0)}
        << Steps{};
}

void TestDetails::weekPresets()
{
    QFETCH(QString, date);
    QFETCH(QVector<core::stores::WeekRow>, rows);
    QFETCH(Steps, expected);
    const QStringList p = date.split(QLatin1Char('/'));
    QCOMPARE(core::details::weekPresets(p.at(0), p.at(1), p.at(2), rows), expected);
}

void TestDetails::absenceRowCodes()
{
    // Position 0 of the day, week and excuse lists and the empty reason store nothing.
    const auto zero = core::details::absenceRow("1", "1", "1446", {0, 0, 0, 0, 0, QString()});
    QVERIFY(zero.dayName.isNull());
    QVERIFY(zero.weekNo.isNull());
    QCOMPARE(zero.term, QVariant(1.0));
    QCOMPARE(zero.othr, QVariant(QStringLiteral("")));
    QCOMPARE(zero.absentDissent, 0);
    const auto full =
        core::details::absenceRow("1", "1", "1446", {5, 20, 1, 1, 5, QStringLiteral("x")});
    QCOMPARE(full.dayName, QVariant(5));
    QCOMPARE(full.weekNo, QVariant(20));
    QCOMPARE(full.term, QVariant(2.0));
    QCOMPARE(full.othr, QVariant(1));
    QCOMPARE(full.absentDissent, 5);
    QCOMPARE(full.remark, QStringLiteral("x"));
}

void TestDetails::placeOfDate_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("withCalendar");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QStringList>("asked"); // what the question names, in its order
    QTest::addColumn<QString>("note");      // the status line's note after a refresh
    // A gap between weeks is a holiday named by its school days; a Friday or Saturday at
    // its ends is a plain weekend.
    const QString holiday = QStringLiteral("في إجازة من 14/02/1446 إلى 21/02/1446");
    const QString outside = QStringLiteral("خارج أسابيع التقويم الدراسي");
    const QString later = QStringLiteral("بعد تاريخ اليوم");
    // 10 Safar 1446 is a Wednesday; weeks: 1-5, 8-12 and 22-26 Safar 1446, 1-4 Safar 1445.
    QTest::newRow("school day in a week")
        << "10/2/1446" << true << "1/1/1447" << QStringList{} << QString();
    // Schools are open Sunday to Thursday: Thursday is an ordinary school day.
    QTest::newRow("Thursday in a week")
        << "11/2/1446" << true << "1/1/1447" << QStringList{} << QString();
    QTest::newRow("Friday in a week")
        << "12/2/1446" << true << "1/1/1447" << QStringList{"يوم الجمعة"} << QString();
    QTest::newRow("Saturday after a week is a weekend")
        << "13/2/1446" << true << "1/1/1447" << QStringList{"يوم السبت، عطلة نهاية الأسبوع"}
        << "يوم السبت";
    QTest::newRow("holiday between weeks")
        << "15/2/1446" << true << "1/1/1447" << QStringList{holiday} << holiday;
    QTest::newRow("before every week")
        << "1/1/1445" << true << "1/1/1447" << QStringList{outside} << outside;
    QTest::newRow("next year, after every week")
        << "1/1/1449" << true << "1/1/1447" << QStringList{outside, later} << outside;
    QTest::newRow("school day after today")
        << "10/2/1446" << true << "1/2/1446" << QStringList{later} << QString();
    QTest::newRow("Friday in a holiday after today")
        << "19/2/1446" << true << "1/1/1446" << QStringList{holiday, later} << holiday;
    QTest::newRow("today itself") << "10/2/1446" << true << "10/2/1446" << QStringList{}
                                  << QString();
    QTest::newRow("no calendar: no week is asked about")
        << "15/2/1446" << false << "1/1/1447" << QStringList{} << QString();
    QTest::newRow("not a date") << "30/1/1445" << true << "1/1/1447" << QStringList{} << QString();
}

void TestDetails::placeOfDate()
{
    QFETCH(QString, date);
    QFETCH(bool, withCalendar);
    QFETCH(QString, today);
    QFETCH(QStringList, asked);
    QFETCH(QString, note);
    long todayCount = 0;
    QVERIFY(core::details::dayCountFromText(today, &todayCount));
    const QStringList parts = date.split(QLatin1Char('/'));
    const QVector<core::stores::WeekRow> rows =
        withCalendar ? calendar() : QVector<core::stores::WeekRow>{};
    const core::details::DatePlace place =
        core::details::placeOfDate(parts.at(0), parts.at(1), parts.at(2), rows, todayCount);
    const QString question = core::details::recordingQuestion(place, date);
    if (asked.isEmpty()) {
        QCOMPARE(question, QString());
    } else {
        QVERIFY2(question.contains(date), qPrintable(question));
        const QStringList lines = question.split(QLatin1Char('\n')).filter(QStringLiteral("- "));
        QCOMPARE(lines.size(), asked.size());
        for (int i = 0; i < asked.size(); ++i)
            QVERIFY2(lines.at(i).contains(asked.at(i)), qPrintable(lines.at(i)));
    }
    if (note.isEmpty())
        QCOMPARE(core::details::noWeekNote(place), QString());
    else
        QVERIFY2(core::details::noWeekNote(place).contains(note),
                 qPrintable(core::details::noWeekNote(place)));
    // A date no week holds gets the week "-", no term and the excuse "-"; any other date
    // keeps the week presets.
    QCOMPARE(place.noWeek(), !note.isEmpty());
}

// ---- through the window ----

void TestDetails::cleanup()
{
    m_inst.reset();
}

std::unique_ptr<gui::FrmMain> TestDetails::openWindow(const QVector<sample::Row> &weeks)
{
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = fixture::basicSchool();
    d.students = {
        fixture::student(1, 1, QStringLiteral("سعد"), QStringLiteral("علي"), QStringLiteral("فهد"),
                         QStringLiteral("الحربي"), QStringLiteral("1")),
        fixture::student(1, 1, QStringLiteral("بدر"), QStringLiteral("علي"), QStringLiteral("فهد"),
                         QStringLiteral("الحربي"), QStringLiteral("2"))};
    d.absences = {fixture::absence(QStringLiteral("2"), 1.0, 3, 2, 1446)};
    d.weeks = weeks;
    if (!m_inst->writeSingle(d))
        return nullptr;
    auto w = std::make_unique<gui::FrmMain>(m_inst->dir());
    if (!w->load())
        return nullptr;
    w->show();
    if (!QTest::qWaitForWindowActive(w.get()))
        return nullptr;
    return w;
}

void TestDetails::validateOnFocusChange_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");
    QTest::newRow("day 30") << 0 << "30" << true;
    QTest::newRow("day 31") << 0 << "31" << false;
    QTest::newRow("month 12") << 1 << "12" << true;
    QTest::newRow("month 0") << 1 << "0" << false;
    QTest::newRow("year 1400") << 2 << "1400" << true;
    QTest::newRow("year 14") << 2 << "14" << false;
    QTest::newRow("empty") << 1 << "" << true;
}

void TestDetails::validateOnFocusChange()
{
    QFETCH(int, box);
    QFETCH(QString, text);
    QFETCH(bool, passes);
    ErrorRecorder errors;
    auto w = openWindow();
    QVERIFY(w);
    w->Text1[box]->setFocus();
    w->Text1[box]->setText(text);
    QTest::keyClick(w->Text1[box], Qt::Key_Tab);
    QCOMPARE(errors.messages.isEmpty(), passes);
    if (passes) {
        QVERIFY(!w->Text1[box]->hasFocus());
    } else {
        QVERIFY(w->Text1[box]->hasFocus());
        QCOMPARE(w->Text1[box]->selectedText(), text);
    }
    QCOMPARE(w->Text1[box]->text(), text); // a check never changes a text
}

void TestDetails::twoMessagesFocusStays()
{
    ErrorRecorder errors;
    auto w = openWindow();
    QVERIFY(w);
    w->Text1[0]->setText(QStringLiteral("45"));
    w->Text1[1]->setText(QStringLiteral("13"));
    w->Text1[2]->setFocus();
    QTest::keyClick(w->Text1[2], Qt::Key_Backtab);
    QCOMPARE(errors.messages, (QStringList{QStringLiteral("اليوم يجب أن يكون بين 1 و 30"),
                                           QStringLiteral("الشهر يجب أن يكون بين 1 و 12")}));
    QVERIFY(w->Text1[2]->hasFocus()); // the box being left keeps the focus
    QCOMPARE(w->Text1[0]->selectedText(), QStringLiteral("45"));
}

void TestDetails::cancelledButtonClick()
{
    ErrorRecorder errors;
    auto w = openWindow();
    QVERIFY(w);
    w->Text1[0]->setFocus();
    w->Text1[0]->setText(QStringLiteral("45"));
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY(w->Text1[0]->hasFocus());
    QVERIFY(!w->List7->isEnabled()); // the refresh did not run

    // With a valid day the same click refreshes.
    w->Text1[0]->setText(QStringLiteral("3"));
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY(w->List7->isEnabled());
    QVERIFY(w->Combo3[0]->hasFocus());

    // A click on a control that takes no focus (a label) checks nothing.
    w->Text1[0]->setFocus();
    w->Text1[0]->setText(QStringLiteral("45"));
    QTest::mouseClick(w->Label1[2], Qt::LeftButton);
    QCOMPARE(errors.messages.size(), 1);
}

void TestDetails::digitFilter()
{
    ErrorRecorder errors;
    auto w = openWindow();
    QVERIFY(w);
    QLineEdit *day = w->Text1[0];
    day->setFocus();
    day->selectAll();
    QTest::keyClicks(day, QStringLiteral("a1 /-"));
    typeText(day, QStringLiteral("٣")); // an Arabic digit is the digit it is
    QTest::keyClicks(day, QStringLiteral("2x9"));
    QCOMPARE(day->text(), QStringLiteral("13")); // letters, signs, a third digit refused
    QTest::keyClick(day, Qt::Key_Backspace);
    QCOMPARE(day->text(), QStringLiteral("1"));
    QTest::keyClick(day, Qt::Key_Home);
    QTest::keyClick(day, Qt::Key_Delete);
    QCOMPARE(day->text(), QString());

    QLineEdit *year = w->Text1[2];
    year->setFocus();
    year->selectAll();
    QTest::keyClicks(year, QStringLiteral("14461"));
    QCOMPARE(year->text(), QStringLiteral("1446"));

    // Pasting: a text with a letter does not get in, digits do.
    day->setFocus();
    day->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("5a"));
    day->paste();
    QCOMPARE(day->text(), QString());
    QApplication::clipboard()->setText(QStringLiteral("25"));
    QTest::keySequence(day, QKeySequence::Paste);
    QCOMPARE(day->text(), QStringLiteral("25"));
    QTest::keySequence(day, QKeySequence::Undo);
    QCOMPARE(day->text(), QString());

    // The Arabic keyboard's digits, Eastern Arabic and Persian, typed and pasted.
    QLineEdit *month = w->Text1[1];
    month->setFocus();
    month->selectAll();
    typeText(month, QStringLiteral("۱٢"));
    QCOMPARE(month->text(), QStringLiteral("12"));
    year->setFocus();
    year->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("١٤٤٦"));
    year->paste();
    QCOMPARE(year->text(), QStringLiteral("1446"));
    QApplication::clipboard()->setText(QStringLiteral("١٤٤٦٧"));
    year->selectAll();
    year->paste();
    QCOMPARE(year->text(), QStringLiteral("1446")); // five digits are still too many
}

void TestDetails::focusSelectsAll()
{
    auto w = openWindow();
    QVERIFY(w);
    w->Text1[0]->setFocus();
    QTest::keyClick(w->Text1[0], Qt::Key_Tab);
    QVERIFY(w->Text1[1]->hasFocus());
    QTRY_COMPARE(w->Text1[1]->selectedText(), w->Text1[1]->text());
    QTest::keyClicks(w->Text1[1], QStringLiteral("3"));
    QCOMPARE(w->Text1[1]->text(), QStringLiteral("3"));

    // A click into a box selects its text as well.
    QTest::mouseClick(w->Text1[2], Qt::LeftButton);
    QTRY_COMPARE(w->Text1[2]->selectedText(), w->Text1[2]->text());
}

void TestDetails::detailLists()
{
    auto w = openWindow();
    QVERIFY(w);
    QCOMPARE(texts(w->Combo3[0]), core::details::dayItems());
    QCOMPARE(texts(w->Combo3[1]), core::details::weekItems());
    QCOMPARE(w->Combo3[1]->itemText(17), QStringLiteral("السابع  عشر"));
    QCOMPARE(w->Combo3[1]->itemText(20), QStringLiteral("العشرون"));
    QCOMPARE(texts(w->Combo3[2]), (QStringList{"الأول", "الثاني"}));
    QCOMPARE(texts(w->Combo3[3]), (QStringList{"-", "نعم", "لا"}));
    QCOMPARE(w->Combo3[4]->count(), 0);
    QVERIFY(w->Combo3[4]->isEditable());
    for (int i = 0; i < 4; ++i)
        QVERIFY(!w->Combo3[i]->isEditable());
}

void TestDetails::reasonListFollowsExcuse()
{
    auto w = openWindow();
    QVERIFY(w);
    QComboBox *excuse = w->Combo3[3];
    QComboBox *reason = w->Combo3[4];
    excuse->setFocus();
    QTest::keyClick(excuse, Qt::Key_Down); // "-"
    QCOMPARE(reason->count(), 0);
    QTest::keyClick(excuse, Qt::Key_Down); // "نعم"
    QCOMPARE(reason->count(), 0);
    QTest::keyClick(excuse, Qt::Key_Down); // "لا"
    QCOMPARE(texts(reason), core::details::reasonItems());
    QCOMPARE(reason->currentIndex(), -1);
    QCOMPARE(reason->currentText(), QString());

    // A typed reason is no list position and is lost on the next excuse Click.
    reason->setFocus();
    typeText(reason, QStringLiteral("مرض"));
    QCOMPARE(w->choices().reason, -1);
    QCOMPARE(w->choices().reasonText, QStringLiteral("مرض"));
    w->setCombo3(3, 2);
    QCOMPARE(reason->currentText(), QString());
    QCOMPARE(reason->count(), 6);
    w->setCombo3(4, 3);
    QCOMPARE(w->choices().reason, 3);
    QCOMPARE(w->choices().reasonText, core::details::reasonItems().at(3));
    w->setCombo3(3, 1);
    QCOMPARE(reason->count(), 0);
    QCOMPARE(reason->currentText(), QString());
    // Typing while the excuse is "نعم" gives reason code 0 with the text.
    reason->setFocus();
    typeText(reason, QStringLiteral("موعد"));
    QCOMPARE(w->choices().reason, -1);
    QCOMPARE(w->choices().reasonText, QStringLiteral("موعد"));
}

void TestDetails::reasonBoxRefusesTextBeyondItsLimit_data()
{
    // The box holds 250 characters; then one of these adds more. What is too long for the
    // room left goes in neither cut nor whole, and the box says why, as typing does.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("added");
    QTest::addColumn<bool>("fits");
    QTest::newRow("typed, within") << QStringLiteral("type") << 5 << true;
    QTest::newRow("typed, beyond") << QStringLiteral("type") << 6 << false;
    QTest::newRow("pasted with the keys, within") << QStringLiteral("keys") << 5 << true;
    QTest::newRow("pasted with the keys, 300") << QStringLiteral("keys") << 300 << false;
    QTest::newRow("pasted from the menu, 6") << QStringLiteral("menu") << 6 << false;
}

void TestDetails::reasonBoxRefusesTextBeyondItsLimit()
{
    QFETCH(QString, how);
    QFETCH(int, added);
    QFETCH(bool, fits);
    auto w = openWindow();
    QVERIFY(w);
    w->Command3->click(); // the roll tells the box what the file keeps: 255 here
    QLineEdit *reason = w->Combo3[4]->lineEdit();
    reason->setFocus();
    const QString start = QStringLiteral("س").repeated(250);
    QApplication::clipboard()->setText(start);
    reason->paste();
    QCOMPARE(reason->text(), start);
    // Another tip is showing, so that the box's own tip is told apart from it.
    QToolTip::showText(reason->mapToGlobal(QPoint()), QStringLiteral("tip"), reason);
    const QString more = QStringLiteral("ع").repeated(added);
    if (how == QLatin1String("type")) {
        typeText(reason, more);
    } else {
        QApplication::clipboard()->setText(more);
        if (how == QLatin1String("keys"))
            QTest::keySequence(reason, QKeySequence::Paste);
        else
            reason->paste();
    }
    const QString limitTip = w->Combo3[4]->toolTip();
    QVERIFY(limitTip.contains(QStringLiteral("255")));
    if (fits) {
        QCOMPARE(reason->text(), start + more);
        QCOMPARE(QToolTip::text(), QStringLiteral("tip"));
    } else {
        // Typing keeps what fits, one character at a time; a paste goes in whole or not.
        QCOMPARE(reason->text(),
                 how == QLatin1String("type") ? start + more.left(255 - start.size()) : start);
        QCOMPARE(QToolTip::text(), limitTip);
    }
    QCOMPARE(w->choices().reasonText, reason->text());
}

void TestDetails::refreshPresetsAndGating()
{
    const QVector<sample::Row> weeks = {
        fixture::week(1, 1446, 2, 1, 1446, 2, 5, QStringLiteral("1"), 0),
        fixture::week(2, 1446, 2, 8, 1446, 2, 12, QStringLiteral("2"), 1),
        fixture::week(3, 1446, 2, 15, 1446, 2, 19, QStringLiteral("2"), 2)};
    ErrorRecorder errors;
    auto w = openWindow(weeks);
    QVERIFY(w);
    // Until the first refresh the status line says what the red check mark does, and
    // the button itself tells it.
    const QString hint = QStringLiteral("اضغط علامة التحديث");
    // Whatever the status line says is drawn whole inside it (its start was cut before).
    const auto statusFits = [&] {
        const QString shown = w->StatusLine->text();
        return QFontMetrics(w->StatusLine->font()).horizontalAdvance(shown) <=
                   w->StatusLine->contentsRect().width() &&
               w->StatusLine->toolTip().startsWith(shown.chopped(shown.endsWith(QChar(0x2026))));
    };
    QVERIFY(!w->List7->isEnabled());
    QVERIFY2(w->StatusLine->text().contains(hint), qPrintable(w->StatusLine->text()));
    QVERIFY(statusFits());
    QCOMPARE(w->StatusLine->font().pointSizeF(), gui::FrmMain::kStatusPoints);
    QVERIFY(w->Command3->toolTip().contains(QStringLiteral("تحديث")));
    // One typed digit greys the lists and the move buttons; the roll stays.
    w->Command3->click();
    QVERIFY(!w->StatusLine->text().contains(hint));
    QVERIFY(w->List7->isEnabled());
    const QStringList before = texts(w->List7);
    w->Text1[0]->setFocus();
    w->Text1[0]->selectAll();
    QTest::keyClicks(w->Text1[0], QStringLiteral("3"));
    for (QWidget *c : {static_cast<QWidget *>(w->List5), static_cast<QWidget *>(w->List7),
                       static_cast<QWidget *>(w->Command1), static_cast<QWidget *>(w->Command2)})
        QVERIFY(!c->isEnabled());
    QCOMPARE(texts(w->List7), before);
    QVERIFY(w->StatusLine->text().contains(hint));

    w->Text1[1]->setText(QStringLiteral("2"));
    w->Text1[2]->setText(QStringLiteral("1446"));
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QVERIFY(errors.messages.isEmpty());
    // 3 Safar 1446 is a Wednesday in week 1 of term 1; Badr is absent that day.
    QCOMPARE(w->Combo3[0]->currentIndex(), 5);
    QCOMPARE(w->Combo3[1]->currentIndex(), 1);
    QCOMPARE(w->Combo3[2]->currentIndex(), 0);
    QCOMPARE(w->Combo3[3]->currentIndex(), 2);
    QCOMPARE(w->Combo3[4]->currentIndex(), 1);
    QCOMPARE(w->Combo3[4]->currentText(), QStringLiteral("تكرر الغياب"));
    QCOMPARE(texts(w->List5), QStringList{QStringLiteral("بدر علي فهد الحربي")});
    QVERIFY(w->List7->isEnabled() && w->List5->isEnabled());
    QVERIFY(!w->Command1->isEnabled() && !w->Command2->isEnabled());

    // Thursday 4 Safar is a school day of week 1: day code 6, after the five older codes.
    w->Text1[0]->setText(QStringLiteral("4"));
    w->Command3->click();
    QCOMPARE(w->Combo3[0]->currentIndex(), 6);
    QCOMPARE(w->Combo3[0]->currentText(), QStringLiteral("الخميس"));
    QCOMPARE(w->Combo3[1]->currentIndex(), 1);

    // The week after a holiday, then the week before one.
    w->Text1[0]->setText(QStringLiteral("9"));
    w->Command3->click();
    QCOMPARE(w->Combo3[1]->currentIndex(), 2);
    QCOMPARE(w->Combo3[2]->currentIndex(), 1);
    QCOMPARE(w->Combo3[4]->currentIndex(), 3);
    w->Text1[0]->setText(QStringLiteral("16"));
    w->Command3->click();
    QCOMPARE(w->Combo3[1]->currentIndex(), 3);
    QCOMPARE(w->Combo3[4]->currentIndex(), 2);

    QCOMPARE(w->StatusLine->text(), QString());

    // A day between two weeks (Sunday 7 Safar) keeps nothing of the week before: the
    // week is "-", the term is left to the user, the excuse is "-" with no reason, and
    // the status line says why. The day is still set.
    w->Text1[0]->setText(QStringLiteral("7"));
    w->Command3->click();
    QCOMPARE(w->Combo3[0]->currentIndex(), 2);
    QCOMPARE(w->Combo3[1]->currentIndex(), 0);
    QCOMPARE(w->Combo3[2]->currentIndex(), -1);
    QCOMPARE(w->Combo3[3]->currentIndex(), 0);
    QCOMPARE(w->Combo3[4]->count(), 0);
    QCOMPARE(w->Combo3[4]->currentText(), QString());
    QVERIFY2(w->StatusLine->text().contains(QStringLiteral("إجازة")),
             qPrintable(w->StatusLine->text()));
    QVERIFY(statusFits());

    // Next year's first day lies after every week; a date in a week again brings back
    // its presets exactly, and the note goes.
    w->Text1[0]->setText(QStringLiteral("1"));
    w->Text1[1]->setText(QStringLiteral("1"));
    w->Text1[2]->setText(QStringLiteral("1449"));
    w->setCombo3(2, 1);
    w->Command3->click();
    QCOMPARE(w->Combo3[1]->currentIndex(), 0);
    QCOMPARE(w->Combo3[2]->currentIndex(), -1);
    QVERIFY(w->StatusLine->text().contains(QStringLiteral("خارج")));
    QVERIFY(statusFits());
    w->Text1[0]->setText(QStringLiteral("9"));
    w->Text1[1]->setText(QStringLiteral("2"));
    w->Text1[2]->setText(QStringLiteral("1446"));
    w->Command3->click();
    QCOMPARE(w->Combo3[1]->currentIndex(), 2);
    QCOMPARE(w->Combo3[2]->currentIndex(), 1);
    QCOMPARE(w->Combo3[3]->currentIndex(), 2);
    QCOMPARE(w->Combo3[4]->currentIndex(), 3);
    QCOMPARE(w->StatusLine->text(), QString());
    QVERIFY(errors.messages.isEmpty());
}

void TestDetails::listChecksSetMoveButtons()
{
    auto w = openWindow();
    QVERIFY(w);
    w->Text1[0]->setText(QStringLiteral("3"));
    w->Text1[1]->setText(QStringLiteral("2"));
    w->Text1[2]->setText(QStringLiteral("1446"));
    w->Command3->click();
    QCOMPARE(w->List7->count(), 1);
    QVERIFY(!w->Command1->isEnabled());

    // A click on the check box enables the record button, a second click disables it.
    gui::RollList *present = w->List7;
    const QRect item = present->rowRect(0);
    const QPoint box(item.right() - 8, item.center().y()); // right to left: box on the right
    QTest::mouseClick(present->viewport(), Qt::LeftButton, {}, box);
    QVERIFY(present->isChecked(0));
    QVERIFY(w->Command1->isEnabled());
    QTest::mouseClick(present->viewport(), Qt::LeftButton, {}, box);
    QVERIFY(!present->isChecked(0));
    QVERIFY(!w->Command1->isEnabled());

    // The keyboard: arrows move, Space toggles.
    gui::RollList *absent = w->List5;
    absent->setFocus();
    QTest::keyClick(absent, Qt::Key_Home);
    QCOMPARE(absent->currentRow(), 0);
    QTest::keyClick(absent, Qt::Key_Space);
    QVERIFY(absent->isChecked(0));
    QVERIFY(w->Command2->isEnabled());
    QTest::keyClick(absent, Qt::Key_Space);
    QVERIFY(!w->Command2->isEnabled());
}

void TestDetails::recordingOnAnUnusualDayAsksOnce()
{
    // Friday 5 Safar 1446, in the first week: a weekend day.
    ErrorRecorder errors;
    auto w = openWindow({fixture::week(1, 1446, 2, 1, 1446, 2, 5, QStringLiteral("1"), 0)});
    QVERIFY(w);
    w->Text1[0]->setText(QStringLiteral("5"));
    w->Text1[1]->setText(QStringLiteral("2"));
    w->Text1[2]->setText(QStringLiteral("1446"));
    w->Command3->click();
    QCOMPARE(w->List7->count(), 2);
    const auto stored = [&] {
        return fixture::query(m_inst->singleSchoolPath(),
                              "SELECT * FROM st_gheyab WHERE date1_d = 5")
            .size();
    };

    // "No": nothing is written, the check mark stays.
    check(w->List7, QStringLiteral("سعد علي فهد الحربي"));
    gui::widgets::setNextAnswer(false);
    w->Command1->click();
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages.at(0).contains(QStringLiteral("يوم الجمعة")) &&
                 errors.messages.at(0).contains(QStringLiteral("05/02/1446")),
             qPrintable(errors.messages.at(0)));
    QCOMPARE(stored(), 0);
    QCOMPARE(w->List7->count(), 2);

    // "Yes" records; the next recording on the same date is not asked again.
    gui::widgets::setNextAnswer(true);
    w->Command1->click();
    QCOMPARE(errors.messages.size(), 2);
    QCOMPARE(stored(), 1);
    check(w->List7, QStringLiteral("بدر علي فهد الحربي"));
    w->Command1->click();
    QCOMPARE(errors.messages.size(), 2);
    QCOMPARE(stored(), 2);

    // An ordinary school day (Thursday 4 Safar) is recorded without a question.
    w->Text1[0]->setText(QStringLiteral("4"));
    w->Command3->click();
    check(w->List7, QStringLiteral("سعد علي فهد الحربي"));
    w->Command1->click();
    QCOMPARE(errors.messages.size(), 2);
    QCOMPARE(texts(w->List5), QStringList{QStringLiteral("سعد علي فهد الحربي")});
}

// The school-day answer of fixture's calendar of short holidays (a one-day holiday on a
// Tuesday, a two-day holiday joined to a weekend, a first term ending on a Monday), from
// the terms and holidays as entered and from its weeks alone (a school made before they
// were kept), which lose the short holidays and stretch the term to its Thursday.
void TestDetails::schoolDayAnswers_data()
{
    using A = core::details::DayAnswer;
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("entered");   // the answer from the terms and holidays
    QTest::addColumn<QString>("words"); // why it is no school day, as entered
    QTest::addColumn<bool>("runs");     // a school day for runs of absence, as entered
    QTest::addColumn<int>("weeksOnly"); // the answer from week_code alone
    QTest::newRow("Monday before the holiday")
        << "09/03/1447" << int(A::SchoolDay) << QString() << true << int(A::SchoolDay);
    QTest::newRow("the one-day holiday on a Tuesday")
        << "10/03/1447" << int(A::Holiday) << "في إجازة يوم 10/03/1447" << false
        << int(A::SchoolDay);
    QTest::newRow("a plain Friday") << "13/03/1447" << int(A::Weekend)
                                    << "يوم الجمعة، عطلة نهاية الأسبوع" << false << int(A::Weekend);
    QTest::newRow("the Saturday before the two-day holiday")
        << "14/03/1447" << int(A::Weekend) << "يوم السبت، عطلة نهاية الأسبوع" << false
        << int(A::Weekend);
    QTest::newRow("first day of the two-day holiday")
        << "15/03/1447" << int(A::Holiday) << "في إجازة من 15/03/1447 إلى 16/03/1447" << false
        << int(A::SchoolDay);
    QTest::newRow("second day of the two-day holiday")
        << "16/03/1447" << int(A::Holiday) << "في إجازة من 15/03/1447 إلى 16/03/1447" << false
        << int(A::SchoolDay);
    QTest::newRow("Tuesday after it")
        << "17/03/1447" << int(A::SchoolDay) << QString() << true << int(A::SchoolDay);
    QTest::newRow("the Monday the term ends")
        << "23/03/1447" << int(A::SchoolDay) << QString() << true << int(A::SchoolDay);
    QTest::newRow("the Tuesday after the term ends")
        << "24/03/1447" << int(A::OutsideTerms) << "بين الفصلين الدراسيين" << false
        << int(A::SchoolDay);
    QTest::newRow("between the terms, in no week")
        << "01/04/1447" << int(A::OutsideTerms) << "بين الفصلين الدراسيين" << false
        << int(A::Holiday);
    QTest::newRow("the second term's first day")
        << "06/04/1447" << int(A::SchoolDay) << QString() << true << int(A::SchoolDay);
    // After the school year a Sunday to Thursday still breaks runs of another year.
    QTest::newRow("the Thursday after the year's last day, a Wednesday")
        << "01/05/1447" << int(A::OutsideTerms) << "خارج أسابيع التقويم الدراسي" << true
        << int(A::SchoolDay);
    QTest::newRow("after the school year")
        << "04/05/1447" << int(A::OutsideTerms) << "خارج أسابيع التقويم الدراسي" << true
        << int(A::OutsideTerms);
}

void TestDetails::schoolDayAnswers()
{
    QFETCH(QString, date);
    QFETCH(int, entered);
    QFETCH(QString, words);
    QFETCH(bool, runs);
    QFETCH(int, weeksOnly);
    long day = 0;
    QVERIFY(core::details::dayCountFromText(date, &day));
    const QVector<core::stores::WeekRow> weeks = fixture::shortHolidayWeeks();
    QVERIFY(!weeks.isEmpty());
    const core::details::SchoolDays asEntered =
        core::details::SchoolDays::of(fixture::shortHolidaySpans(), weeks);
    QVERIFY(asEntered.asEntered());
    const core::details::DayAnswer answer = asEntered.answer(day);
    QCOMPARE(int(answer.kind), entered);
    const QString text = core::details::answerText(answer, day);
    if (words.isEmpty())
        QCOMPARE(text, QString());
    else
        QVERIFY2(text.contains(words), qPrintable(text));
    QCOMPARE(asEntered.isSchoolDay(day), runs);
    // A table of the year counts the same as the day-by-day answer.
    core::details::SchoolDays prepared = asEntered;
    prepared.prepare(day - 30, day + 30);
    QCOMPARE(prepared.isSchoolDay(day), runs);

    // Without the terms and holidays kept, the weeks answer.
    const core::details::SchoolDays fromWeeks = core::details::SchoolDays::of({}, weeks);
    QVERIFY(!fromWeeks.asEntered());
    QCOMPARE(int(fromWeeks.answer(day).kind), weeksOnly);
}

// A week_code written by another program after the terms and holidays were kept (a
// refresh from Access) is the school's calendar: its weeks answer, not the terms and
// holidays it no longer matches.
void TestDetails::weeksChangedSinceAnswer()
{
    QVector<core::stores::WeekRow> weeks = fixture::shortHolidayWeeks();
    QVERIFY(weeks.size() > 2);
    const QVector<core::stores::CalendarSpan> spans = fixture::shortHolidaySpans();
    QVERIFY(core::details::SchoolDays::of(spans, weeks).asEntered());
    long tuesday = 0;
    QVERIFY(core::details::dayCountFromText(QStringLiteral("10/03/1447"), &tuesday));
    QCOMPARE(core::details::SchoolDays::of(spans, weeks).answer(tuesday).kind,
             core::details::DayAnswer::Holiday);
    // The last week gone: the weeks answer, and the Tuesday is a school day of them.
    weeks.removeLast();
    const core::details::SchoolDays changed = core::details::SchoolDays::of(spans, weeks);
    QVERIFY(!changed.asEntered());
    QVERIFY(changed.answer(tuesday).schoolDay());
}

// The question before recording and the status line after a refresh, for the days of
// fixture's calendar of short holidays.
void TestDetails::questionNamesTheHoliday_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QStringList>("asked"); // what the question names, in its order
    QTest::addColumn<QString>("note");      // the status line's note; empty for none
    QTest::addColumn<bool>("noWeek");       // the week presets give way to "-"
    const QString oneDay = QStringLiteral("في إجازة يوم 10/03/1447");
    const QString twoDays = QStringLiteral("في إجازة من 15/03/1447 إلى 16/03/1447");
    QTest::newRow("a school day") << "09/03/1447" << QStringList{} << QString() << false;
    QTest::newRow("the one-day holiday") << "10/03/1447" << QStringList{oneDay} << oneDay << false;
    QTest::newRow("the two-day holiday")
        << "16/03/1447" << QStringList{twoDays} << twoDays << false;
    QTest::newRow("a plain Friday says it is a weekend")
        << "13/03/1447" << QStringList{QStringLiteral("يوم الجمعة، عطلة نهاية الأسبوع")}
        << QStringLiteral("عطلة نهاية الأسبوع") << true;
    QTest::newRow("after the term's Monday")
        << "25/03/1447" << QStringList{QStringLiteral("بين الفصلين الدراسيين")}
        << QStringLiteral("بين الفصلين الدراسيين") << false;
}

void TestDetails::questionNamesTheHoliday()
{
    QFETCH(QString, date);
    QFETCH(QStringList, asked);
    QFETCH(QString, note);
    QFETCH(bool, noWeek);
    long today = 0;
    QVERIFY(core::details::dayCountFromText(QStringLiteral("01/01/1448"), &today));
    const QStringList p = date.split(QLatin1Char('/'));
    const core::details::DatePlace place =
        core::details::placeOfDate(p.at(0), p.at(1), p.at(2), fixture::shortHolidayWeeks(), today,
                                   fixture::shortHolidaySpans());
    QCOMPARE(place.noWeek(), noWeek);
    const QString question = core::details::recordingQuestion(place, date);
    const QStringList lines = question.split(QLatin1Char('\n')).filter(QStringLiteral("- "));
    QCOMPARE(lines.size(), asked.size());
    for (int i = 0; i < asked.size(); ++i)
        QVERIFY2(lines.at(i).contains(asked.at(i)), qPrintable(lines.at(i)));
    QVERIFY(!question.contains(QStringLiteral("إجازة بين أسابيع الدراسة")));
    const QString shown = core::details::noWeekNote(place);
    if (note.isEmpty())
        QCOMPARE(shown, QString());
    else
        QVERIFY2(shown.contains(note), qPrintable(shown));
}
QTEST_MAIN(TestDetails)

#include "tst_details.moc"
