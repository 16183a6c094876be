// The follow-up of absences: the counts and runs of each student against a table of
// cases (weekends, a holiday week, a term boundary, rows without a real date, two rows of
// one day), on a file and on the server; the school's steps and their edits; letters sent
// once; the letters' PDF read back.
#include "fixture.h"
#include "guitest.h"

#include "cli/actions.h"
#include "core/details/hijricalendar.h"
#include "core/details/schooldays.h"
#include "core/installation/installation.h"
#include "core/session/register.h"
#include "gui/followup/followupwindow.h"
#include "gui/followup/stepsdialog.h"
#include "gui/mainwindow/frmmain.h"
#include "gui/widgets/outputmenu.h"
#include "core/followup/followup.h"
#include "core/stores/datadir.h"
#include "core/stores/followupsteps.h"
#include "core/stores/registerlog.h"
#include "core/writing/letterswrite.h"
#include "output/letters.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QRegularExpression>
#include <QtTest>

using fixture::absence;
using fixture::student;

namespace {

// The first Sunday on or after 1/3/1447: day 0 of the test calendar.
long baseSunday()
{
    long d = 0;
    if (!core::details::dayCountFromParts(1447, 3, 1, &d))
        return 0;
    while (core::details::weekday(d) != 1)
        ++d;
    return d;
}

// Five school weeks of Sunday to Thursday from the base Sunday: weeks of term 1 start on
// days 0, 7 and 21 (days 14 to 18 are a holiday week that week_code does not hold), weeks
// of term 2 on days 28 and 35.
QVector<sample::Row> testWeeks()
{
    const long base = baseSunday();
    const int starts[] = {0, 7, 21, 28, 35};
    QVector<sample::Row> weeks;
    for (int i = 0; i < 5; ++i) {
        const core::details::Date a = core::details::dateOf(base + starts[i]);
        const core::details::Date b = core::details::dateOf(base + starts[i] + 4);
        weeks.append(fixture::week(i + 1, a.year, a.month, a.day, b.year, b.month, b.day,
                                   starts[i] < 28 ? 1 : 2, 0));
    }
    return weeks;
}

// An st_gheyab row from "day:excuse:term": day is the test calendar's day, "-" for a
// Null date, "bad" for the impossible date 0/3/1447, or "d/m/y" three numbers as stored;
// excuse "1" or "2" as a number, "t1" the text "1" as another program may write it.
sample::Row markRow(const QString &number, int serial, const QString &code)
{
    const QStringList p = code.split(QLatin1Char(':'));
    QVariant day, month, year;
    const QStringList dmy = p.at(0).split(QLatin1Char('/'));
    if (p.at(0) == QLatin1String("bad")) {
        day = 0;
        month = 3;
        year = 1447;
    } else if (dmy.size() == 3) {
        // Three numbers as stored, which need not make a real date.
        day = dmy.at(0).toDouble();
        month = dmy.at(1).toDouble();
        year = dmy.at(2).toDouble();
    } else if (p.at(0) != QLatin1String("-")) {
        const core::details::Date d = core::details::dateOf(baseSunday() + p.at(0).toInt());
        day = d.day;
        month = d.month;
        year = d.year;
    }
    const QVariant othr =
        p.at(1) == QLatin1String("t1") ? QVariant(QStringLiteral("1")) : QVariant(p.at(1).toInt());
    return absence(number, serial, day, month, year,
                   {{QStringLiteral("othr"), othr}, {QStringLiteral("term"), p.at(2).toInt()}});
}

// Three students of grade 1: 1001 and 1002 in class 1, 1003 in class 2; rows for 1001 as
// given and one row for 1003 (outside the class's scope).
// The register on the installation's first grade, as the follow-up window opens it.
bool openFirstGrade(core::Register &reg, QString *error)
{
    return reg.openInstallation(error) && reg.readGrades(error) &&
           reg.chooseGrade(0, core::stores::DayKey(), error);
}

sample::SchoolData schoolWith(const QStringList &rowsOf1001)
{
    sample::SchoolData d = fixture::basicSchool();
    d.students = {student(1, 1, QStringLiteral("سعد"), QStringLiteral("علي"), QStringLiteral("فهد"),
                          QStringLiteral("الحربي"), QStringLiteral("1001")),
                  student(1, 1, QStringLiteral("بدر"), QStringLiteral("سعد"), QStringLiteral("علي"),
                          QStringLiteral("القحطاني"), QStringLiteral("1002")),
                  student(1, 2, QStringLiteral("زياد"), QStringLiteral("عمر"),
                          QStringLiteral("فهد"), QStringLiteral("الشهري"), QStringLiteral("1003"))};
    d.weeks = testWeeks();
    int serial = 0;
    for (const QString &code : rowsOf1001)
        d.absences.append(markRow(QStringLiteral("1001"), ++serial, code));
    d.absences.append(markRow(QStringLiteral("1003"), 1, QStringLiteral("0:2:1")));
    return d;
}

core::stores::RollScope classOne()
{
    return {false, false, QStringLiteral("1"), QStringLiteral("1")};
}

using fixture::pdfText;

// Each line's counts, runs, last day, terms and rows without a real date, as one text.
QStringList linesText(const QVector<core::followup::Line> &lines)
{
    QStringList out;
    for (const core::followup::Line &l : lines)
        out.append(QStringLiteral("%1: %2 %3 %4 runs %5 %6 last %7 terms %8 %9 [%10]")
                       .arg(l.student.number)
                       .arg(l.daysAbsent)
                       .arg(l.withoutExcuse)
                       .arg(l.withExcuse)
                       .arg(l.longestRun)
                       .arg(l.currentRun)
                       .arg(l.lastDay)
                       .arg(l.termWithout[0])
                       .arg(l.termWithout[1])
                       .arg(l.undated.join(QLatin1Char(','))));
    return out;
}

// The school of schoolWith with the rows "number@day:excuse:term" (markRow), numbered per
// student.
sample::SchoolData schoolWithRows(const QStringList &rows)
{
    sample::SchoolData d = schoolWith({});
    d.absences.clear();
    QHash<QString, int> serials;
    for (const QString &r : rows) {
        const QString number = r.section(QLatin1Char('@'), 0, 0);
        d.absences.append(markRow(number, ++serials[number], r.section(QLatin1Char('@'), 1)));
    }
    return d;
}

int pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                          .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class TestFollowUp : public QObject
{
    Q_OBJECT

private slots:
    void countsAndRuns_data();
    void countsAndRuns();
    void runsAroundShortHolidays_data();
    void runsAroundShortHolidays();
    void fastReadMatchesTheQuery();
    void serverFindsUndatedRowsThroughTheirIndex();
    void pendingCountMatchesTheList_data();
    void pendingCountMatchesTheList();
    void stepsChecks_data();
    void stepsChecks();
    void stepsDefaultsAndEdits_data() { fixture::addBackendRows(); }
    void stepsDefaultsAndEdits();
    void lettersSentOnce_data() { fixture::addBackendRows(); }
    void lettersSentOnce();
    void recordHoldsEachLetterOnce_data() { fixture::addBackendRows(); }
    void recordHoldsEachLetterOnce();
    void twoDesksIssueEachLetterOnce_data() { fixture::addBackendRows(); }
    void twoDesksIssueEachLetterOnce();
    void twoLettersRunsAtOnce_data() { fixture::addBackendRows(); }
    void twoLettersRunsAtOnce();
    void lettersRunKilledAtRandom();
    void moveKeepsStepsAndLetters();
    void lettersPdfReadBack();
    void commandLineListAndLetters();
    void windowSortsNumbersAsNumbers();
    void windowColumnsFitTheirTexts();
    void stepsEditedInTheWindow();
    void lettersFromTheWindow();
    void quietCountOnTheMainWindow_data();
    void quietCountOnTheMainWindow();
};

void TestFollowUp::countsAndRuns_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("term");
    QTest::addColumn<int>("date"); // a day of the test calendar
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("without");
    QTest::addColumn<int>("with");
    QTest::addColumn<int>("longest");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("last"); // -1: no day with a real date
    QTest::addColumn<QStringList>("undated");

    struct Case
    {
        const char *name;
        QStringList rows;
        int term, date, days, without, with, longest, current, last;
        QStringList undated;
    };
    const QString noDate = QStringLiteral("بلا تاريخ");
    const QVector<Case> cases = {
        {"a weekend joins Thursday to Sunday",
         {"4:2:1", "7:2:1", "8:2:1"},
         0,
         8,
         3,
         3,
         0,
         3,
         3,
         8,
         {}},
        {"a school day between breaks the run", {"0:2:1", "2:2:1"}, 0, 2, 2, 2, 0, 1, 1, 2, {}},
        // The file keeps earlier years' rows (and may hold a stray one after the year).
        {"rows outside the calendar's school year count nowhere",
         {"-354:2:1", "-353:2:1", "0:2:1", "60:2:1"},
         0,
         2,
         1,
         1,
         0,
         1,
         0,
         0,
         {}},
        {"a holiday week joins the weeks around it",
         {"11:2:1", "21:2:1"},
         0,
         21,
         2,
         2,
         0,
         2,
         2,
         21,
         {}},
        {"a date in the holiday keeps the run before it",
         {"10:2:1", "11:2:1"},
         0,
         16,
         2,
         2,
         0,
         2,
         2,
         11,
         {}},
        {"a run that ended is no current run", {"7:2:1", "8:2:1"}, 0, 9, 2, 2, 0, 2, 0, 8, {}},
        {"the current run stops at the date",
         {"7:2:1", "8:2:1", "9:2:1"},
         0,
         8,
         3,
         3,
         0,
         3,
         2,
         9,
         {}},
        {"across the term boundary, both terms",
         {"25:2:1", "28:2:2"},
         0,
         28,
         2,
         2,
         0,
         2,
         2,
         28,
         {}},
        {"across the term boundary, the first term",
         {"25:2:1", "28:2:2"},
         1,
         28,
         1,
         1,
         0,
         1,
         0,
         25,
         {}},
        {"across the term boundary, the second term",
         {"25:2:1", "28:2:2"},
         2,
         28,
         1,
         1,
         0,
         1,
         1,
         28,
         {}},
        {"rows without a real date are counted and named",
         {"0:2:1", "-:1:1", "bad:2:1", "bad:2:1"},
         0,
         0,
         3,
         2,
         1,
         1,
         1,
         0,
         {noDate, QStringLiteral("0/3/1447")}},
        {"two rows on one day by another program count once",
         {"7:2:1", "7:t1:1", "8:2:1"},
         0,
         8,
         2,
         1,
         1,
         2,
         2,
         8,
         {}},
        {"only rows without a date", {"-:2:1"}, 0, 8, 1, 1, 0, 0, 0, -1, {noDate}},
    };
    for (const char *backend : {"sqlite", "server"}) {
        for (const Case &c : cases) {
            QTest::addRow("%s/%s", backend, c.name)
                << QString::fromLatin1(backend) << c.rows << c.term << c.date << c.days << c.without
                << c.with << c.longest << c.current << c.last << c.undated;
        }
    }
}

void TestFollowUp::countsAndRuns()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, rows);
    QFETCH(int, term);
    QFETCH(int, date);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolWith(rows)));
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    core::followup::List list;
    QVERIFY2(core::followup::build(*school, {classOne(), term, baseSunday() + date}, &list, &error),
             qPrintable(error));
    // 1002 has no absence and 1003 is of another class: one line.
    QCOMPARE(list.lines.size(), 1);
    const core::followup::Line &line = list.lines.first();
    QCOMPARE(line.student.number, QStringLiteral("1001"));
    QCOMPARE(line.gradeName, QStringLiteral("الأول"));
    QCOMPARE(line.className, QStringLiteral("أ"));
    QTEST(line.daysAbsent, "days");
    QTEST(line.withoutExcuse, "without");
    QTEST(line.withExcuse, "with");
    QTEST(line.longestRun, "longest");
    QTEST(line.currentRun, "current");
    QFETCH(int, last);
    QCOMPARE(line.lastDay, last < 0 ? 0L : baseSunday() + last);
    QTEST(line.undated, "undated");
    QFETCH(QStringList, undated);
    for (const QString &u : undated)
        QVERIFY(core::followup::note(line).contains(u));
}

void TestFollowUp::runsAroundShortHolidays_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("rows"); // the days of 1447 of 1001's rows, "d/m"
    QTest::addColumn<int>("days");         // days absent
    QTest::addColumn<int>("longest");      // the longest run
    QTest::addColumn<int>("current");      // the run at the last row's date
    struct Case
    {
        const char *name;
        QStringList rows;
        int days, longest, current;
    };
    const QVector<Case> cases = {
        {"Monday and Wednesday around the Tuesday holiday", {"9/3", "11/3"}, 2, 2, 2},
        {"a run of four across the Tuesday holiday", {"8/3", "9/3", "11/3", "12/3"}, 4, 4, 4},
        {"a row on the holiday counts but joins nothing", {"9/3", "10/3", "11/3"}, 3, 2, 2},
        {"Thursday, a Friday row, Sunday", {"5/3", "6/3", "8/3"}, 3, 2, 2},
        {"a row on the holiday alone is in no run", {"10/3"}, 1, 0, 0},
        {"across the two days joined to the weekend", {"12/3", "17/3"}, 2, 2, 2},
        {"the term's Monday and the next term's Sunday", {"23/3", "6/4"}, 2, 2, 2},
        {"a row after the term's Monday joins nothing", {"23/3", "24/3", "6/4"}, 3, 2, 2},
        {"a school day between still breaks the run", {"8/3", "11/3"}, 2, 1, 1},
    };
    for (const char *backend : {"sqlite", "server"}) {
        for (const Case &c : cases) {
            QTest::addRow("%s/%s", backend, c.name)
                << QString::fromLatin1(backend) << c.rows << c.days << c.longest << c.current;
        }
    }
}

// A holiday of a day or two and a term that ends on a Monday, kept as entered beside the
// weeks: a row on a weekend, a holiday or a day outside the terms counts as a day absent
// but never joins, lengthens or breaks a run. On the server the terms and holidays are
// those --move-to-server copied.
void TestFollowUp::runsAroundShortHolidays()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, rows);
    SKIP_WITHOUT_SERVER(backend);
    sample::SchoolData d = schoolWith({});
    d.absences.clear();
    d.weeks.clear();
    long lastRow = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList dm = rows.at(i).split(QLatin1Char('/'));
        QVERIFY(
            core::details::dayCountFromParts(1447, dm.at(1).toInt(), dm.at(0).toInt(), &lastRow));
        d.absences.append(absence(QStringLiteral("1001"), i + 1, dm.at(0).toInt(), dm.at(1).toInt(),
                                  1447,
                                  {{QStringLiteral("othr"), 2},
                                   {QStringLiteral("term"), dm.at(1).toInt() == 3 ? 1 : 2}}));
    }
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(d));
    QString error;
    QVERIFY2(fixture::writeShortHolidayCalendar(inst.singleSchoolPath(), &error),
             qPrintable(error));
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    QVector<core::stores::CalendarSpan> spans;
    QVERIFY2(school->readCalendarSpans(&spans, &error), qPrintable(error));
    QCOMPARE(spans.size(), fixture::shortHolidaySpans().size());
    core::followup::List list;
    QVERIFY2(core::followup::build(*school, {classOne(), 0, lastRow}, &list, &error),
             qPrintable(error));
    QCOMPARE(list.lines.size(), 1);
    const core::followup::Line &line = list.lines.first();
    QTEST(line.daysAbsent, "days");
    QTEST(line.longestRun, "longest");
    QTEST(line.currentRun, "current");
}

// A month of 1440 whose day 30 is a real date (long) or not (short).
int monthOf1440(bool long30)
{
    for (int m = 1; m <= 12; ++m) {
        long d = 0;
        if (core::details::dayCountFromText(QStringLiteral("30/%1/1440").arg(m), &d) == long30)
            return m;
    }
    return 0;
}

void TestFollowUp::pendingCountMatchesTheList_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("rows");    // "number@day:excuse:term" (markRow)
    QTest::addColumn<QStringList>("letters"); // "number:step:term" sent before
    QTest::addColumn<int>("pending");
    const QString shortMonth = QString::number(monthOf1440(false));
    const QString longMonth = QString::number(monthOf1440(true));
    struct Case
    {
        const char *name;
        QStringList rows, letters;
        int pending;
    };
    // The school's steps are the defaults: 3, 5 and 10 days without an excuse in a term,
    // each with a letter. The calendar's year is days 0 to 39.
    const QVector<Case> cases = {
        {"three days of the year reach the first step",
         {"1001@0:2:1", "1001@1:2:1", "1001@2:2:1"},
         {},
         1},
        {"rows of other years count nowhere",
         {"1001@-354:2:1", "1001@-353:2:1", "1001@0:2:1", "1001@60:2:1", "1002@0:2:1", "1002@1:2:1",
          "1002@2:2:1", "1002@400:2:1"},
         {},
         1},
        {"rows without a real date count, in the year or not",
         {"1001@0:2:1", "1001@-:2:1", "1001@bad:2:1", "1001@10.5/3/1447:2:1", "1002@0:2:1",
          "1002@30/" + shortMonth + "/1440:2:1", "1002@5/13/1440:2:1", "1003@0:2:1", "1003@1:2:1",
          "1003@2:2:1", "1003@3:2:1", "1003@5/2.5/1438:2:1", "1003@1/1/0:2:1"},
         {},
         3},
        {"a day 30 of a month of 30 days in another year is a real date",
         {"1002@30/" + longMonth + "/1440:2:1", "1002@0:2:1", "1002@1:2:1",
          "1001@30/" + shortMonth + "/1440:2:1", "1001@0:2:1", "1001@1:2:1"},
         {},
         1},
        {"the same impossible date twice is one day",
         {"1001@bad:2:1", "1001@bad:2:1", "1001@0:2:1", "1002@-:2:1", "1002@-:2:1", "1002@0:2:1"},
         {},
         1},
        {"an excused row excuses its day; two rows of a day count once",
         {"1001@0:1:1", "1001@1:2:1", "1001@1:t1:1", "1001@2:2:1", "1001@3:2:1", "1002@0:2:1",
          "1002@1:2:1", "1002@2:2:1", "1002@2:2:1"},
         {},
         1},
        {"each term counts apart, a day in the lowest term its rows name",
         {"1001@21:2:1", "1001@22:2:1", "1001@28:2:2", "1001@29:2:2", "1001@30:2:2", "1002@21:2:1",
          "1002@22:2:1", "1002@23:2:2", "1002@23:2:1", "1003@24:2:2", "1003@25:2:0", "1003@28:2:2"},
         {},
         2},
        {"the highest step whose letter was not sent",
         {"1001@0:2:1", "1001@1:2:1", "1001@2:2:1", "1001@3:2:1", "1001@4:2:1", "1001@7:2:1",
          "1001@8:2:1", "1001@9:2:1", "1001@10:2:1", "1001@11:2:1", "1002@0:2:1", "1002@1:2:1",
          "1002@2:2:1", "1002@3:2:1", "1002@4:2:1", "1003@0:2:1", "1003@1:2:1", "1003@2:2:1"},
         {"1001:إنذار ثان:1", "1002:تنبيه:1", "1003:تنبيه:1"},
         1},
        {"rows of no student of the school",
         {"9999@0:2:1", "9999@1:2:1", "9999@2:2:1", "1001@0:2:1"},
         {},
         0},
    };
    for (const char *backend : {"sqlite", "server"}) {
        for (const Case &c : cases)
            QTest::addRow("%s/%s", backend, c.name)
                << QString::fromLatin1(backend) << c.rows << c.letters << c.pending;
    }
}

// The count on the main window, made by one aggregate question of the store, is the
// list's; and the list, read from the calendar's year and the rows without a real date
// only, is the list of every row of the file.
void TestFollowUp::pendingCountMatchesTheList()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, letters);
    QFETCH(int, pending);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolWithRows(rows)));
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    QVector<core::stores::LetterIssued> sent;
    for (const QString &l : std::as_const(letters)) {
        const QStringList p = l.split(QLatin1Char(':'));
        sent.append({p.at(0), p.at(1), p.at(2).toInt(), QStringLiteral("02/04/1447"),
                     QStringLiteral("t"), QStringLiteral("desk")});
    }
    if (!sent.isEmpty())
        QVERIFY2(school->recordLetters(sent, &error), qPrintable(error));

    const long date = baseSunday() + 39;
    core::followup::List list;
    QVERIFY2(core::followup::build(*school, {{true, false, {}, {}}, 0, date}, &list, &error),
             qPrintable(error));
    int counted = -1;
    QVERIFY2(core::followup::countPending(*school, &counted, &error), qPrintable(error));
    QCOMPARE(list.pending(), pending);
    QCOMPARE(counted, pending);

    // The same lines from every row of the file.
    QVector<core::stores::Student> roster;
    QVector<core::stores::AbsenceMark> all;
    core::details::SchoolDays days;
    QVERIFY2(school->readRoster({true, false, {}, {}}, &roster, &error) &&
                 school->absenceMarks(roster, &all, &error) &&
                 core::details::readSchoolDays(*school, &days, &error),
             qPrintable(error));
    days.prepare(days.firstDay() - 500, days.lastDay() + 500);
    QCOMPARE(linesText(list.lines),
             linesText(core::followup::countLines(roster, all, days, 0, date)));
}

// On the server the rows without a real date are found through an index of their own,
// beside the calendar's year through the date index: the list and the count read no row
// of the school's earlier years. A school moved before that index existed gets it at its
// owner's first follow-up; a desk cannot make it, and finds the same rows by a pass over
// the whole table, with the same list and count.
void TestFollowUp::serverFindsUndatedRowsThroughTheirIndex()
{
    if (fixture::serverConnInfo().isEmpty())
        QSKIP("no PostgreSQL server for the tests (./test.sh starts one)");
    const QString shortMonth = QString::number(monthOf1440(false));
    const QString longMonth = QString::number(monthOf1440(true));
    // Rows of the year and every kind of date that is no real one; 1002's day 30 of a
    // month of 30 days in another year is a real date, counted nowhere.
    const QStringList rows = {"1001@0:2:1",
                              "1001@-:2:1",
                              "1001@bad:2:1",
                              "1001@10.5/3/1447:2:1",
                              "1002@0:2:1",
                              "1002@30/" + shortMonth + "/1440:2:1",
                              "1002@30/" + longMonth + "/1440:2:1",
                              "1002@5/13/1440:2:1",
                              "1003@0:2:1",
                              "1003@1:2:1",
                              "1003@2:2:1",
                              "1003@3:2:1",
                              "1003@5/2.5/1438:2:1",
                              "1003@1/1/0:2:1"};
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolWithRows(rows)));
    QString error;
    QStringList grants;
    QVERIFY2(inst.moveToServer(&error, &grants), qPrintable(error));
    const QString schema = core::stores::singleSchoolSchema();
    const auto open = [&](const QString &conninfo) {
        return core::Installation::openSchool(core::StoreAddress::server(conninfo, schema),
                                              core::Store::Mode::ReadWrite, &error);
    };
    std::unique_ptr<core::SchoolStore> owner = open(fixture::serverConnInfo());
    QVERIFY2(owner, qPrintable(error));
    const auto indexMade = [&] {
        return !fixture::query(owner->connection(),
                               QStringLiteral("SELECT 1 WHERE to_regclass('st_gheyab_undated')"
                                              " IS NOT NULL"))
                    .isEmpty();
    };
    QVERIFY(indexMade());
    // Five earlier years of rows, as a school keeps them (written without the table's
    // rules, as the move copies them); then the index and its statistics dropped, as a
    // school moved before them has none.
    QVERIFY(fixture::exec(
        owner->connection(),
        QStringLiteral(
            "BEGIN; SET LOCAL session_replication_role = replica;"
            " INSERT INTO st_gheyab (numberh, mosalsal, date1_d, date1_m, date1_y, othr, term)"
            " SELECT (1001 + g % 3)::text, 100 + g, 1 + g % 29, 1 + (g / 29) % 12,"
            " 1441 + (g / 348) % 5, '2', 1 FROM generate_series(0, 29999) g; COMMIT")));
    QVERIFY(
        fixture::exec(owner->connection(), QStringLiteral("DROP INDEX st_gheyab_undated;"
                                                          " DROP STATISTICS st_gheyab_undated_rows;"
                                                          " ANALYZE st_gheyab")));
    QVERIFY(!indexMade());

    const long date = baseSunday() + 39;
    const core::stores::RollScope wholeSchool{true, false, {}, {}};
    struct Result
    {
        QStringList lines;
        int pending = -1;
    };
    const auto followUp = [&](core::SchoolStore &school, Result *result) {
        core::followup::List list;
        if (!core::followup::build(school, {wholeSchool, 0, date}, &list, &error) ||
            !core::followup::countPending(school, &result->pending, &error))
            return false;
        result->lines = linesText(list.lines);
        return true;
    };

    // A desk's login cannot make the index: the whole table is read.
    const QString deskInfo = fixture::deskLogin(grants, schema, QStringLiteral("desk_followup"));
    QVERIFY(!deskInfo.isEmpty());
    std::unique_ptr<core::SchoolStore> desk = open(deskInfo);
    QVERIFY2(desk, qPrintable(error));
    Result byDesk;
    QVERIFY2(followUp(*desk, &byDesk), qPrintable(error));
    QVERIFY(!indexMade());

    // The owner's first follow-up makes it.
    owner = open(fixture::serverConnInfo());
    QVERIFY2(owner, qPrintable(error));
    int pending = -1;
    QVERIFY2(core::followup::countPending(*owner, &pending, &error), qPrintable(error));
    QVERIFY(indexMade());

    // Then the list and the count scan the table as a whole not once: the server's own
    // counts of this connection's scans say so (counts it has not yet handed on to the
    // server's statistics, so taken before and after).
    const auto scans = [&] {
        const QVector<QVariantMap> counts = fixture::query(
            owner->connection(),
            QStringLiteral("SELECT pg_stat_get_xact_numscans('st_gheyab'::regclass) AS whole,"
                           " pg_stat_get_xact_numscans('st_gheyab_undated'::regclass)"
                           " AS undated"));
        return counts.size() == 1 ? std::make_pair(counts.first().value("whole").toInt(),
                                                   counts.first().value("undated").toInt())
                                  : std::make_pair(-1, -1);
    };
    QVERIFY(fixture::exec(owner->connection(), QStringLiteral("BEGIN")));
    const auto before = scans();
    Result byOwner;
    QVERIFY2(followUp(*owner, &byOwner), qPrintable(error));
    const auto after = scans();
    QVERIFY(fixture::exec(owner->connection(), QStringLiteral("ROLLBACK")));
    QVERIFY(before.first >= 0);
    QCOMPARE(after.first - before.first, 0);
    QVERIFY(after.second > before.second);

    // The same lines and count both ways, and those of every row of the table.
    QCOMPARE(byOwner.lines, byDesk.lines);
    QCOMPARE(byOwner.pending, 3);
    QCOMPARE(byDesk.pending, 3);
    QCOMPARE(pending, 3);
    QVector<core::stores::Student> roster;
    QVector<core::stores::AbsenceMark> all;
    core::details::SchoolDays days;
    QVERIFY2(owner->readRoster(wholeSchool, &roster, &error) &&
                 owner->absenceMarks(roster, &all, &error) &&
                 core::details::readSchoolDays(*owner, &days, &error),
             qPrintable(error));
    days.prepare(days.firstDay() - 500, days.lastDay() + 500);
    QCOMPARE(byOwner.lines, linesText(core::followup::countLines(roster, all, days, 0, date)));
}

// The file's fast read of the rows gives what the query every back end runs gives, for
// values stored as another program may store them: numbers as texts, reals, a number
// kept as INTEGER, a date part that is no number, a Null number.
void TestFollowUp::fastReadMatchesTheQuery()
{
    fixture::Installation inst;
    sample::SchoolData d = schoolWith({});
    const auto row = [](const QVariant &number, const QVariant &y, const QVariant &m,
                        const QVariant &dd, const QVariant &othr, const QVariant &term) {
        return absence(number, 1, dd, m, y,
                       {{QStringLiteral("othr"), othr}, {QStringLiteral("term"), term}});
    };
    d.absences = {row(QStringLiteral("1001"), 1447, 3, 5, 1, 1),
                  row(QStringLiteral("1001"), QStringLiteral("1447"), QStringLiteral("3"),
                      QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2")),
                  row(1002, 1447.0, 3.0, 7.0, 1.0, 2.0),
                  row(QStringLiteral("1003"), 1447, 3, QStringLiteral("x"), 2, 3),
                  row(QStringLiteral("1003"), QVariant(), 3, 8, QString(), QVariant()),
                  row(QVariant(), 1447, 3, 9, 2, 1),
                  row(QStringLiteral("9999"), 1447, 3, 9, 2, 1)};
    QVERIFY(inst.writeSingle(d));
    QString error;
    std::unique_ptr<core::SchoolStore> school =
        fixture::openFile(inst.singleSchoolPath(), core::Store::Mode::ReadOnly, &error);
    QVERIFY2(school, qPrintable(error));
    QVector<core::stores::Student> roster;
    QVERIFY(school->readRoster({true, false, {}, {}}, &roster, &error));
    QVector<core::stores::AbsenceMark> fast, query;
    QVERIFY2(school->absenceMarks(roster, &fast, &error), qPrintable(error));
    QVERIFY2(core::stores::readAbsenceMarks(school->connection(), roster, &query, &error),
             qPrintable(error));
    const auto text = [&](const QVector<core::stores::AbsenceMark> &marks) {
        QStringList out;
        for (const core::stores::AbsenceMark &m : marks)
            out.append(QStringLiteral("%1 %2/%3/%4 %5 %6")
                           .arg(roster.at(m.student).number)
                           .arg(m.day)
                           .arg(m.month)
                           .arg(m.year)
                           .arg(m.excused)
                           .arg(m.term));
        return out;
    };
    const QStringList expected = {
        QStringLiteral("1001 5/3/1447 1 1"), QStringLiteral("1001 6/3/1447 1 2"),
        QStringLiteral("1002 7/3/1447 1 2"), QStringLiteral("1003 nan/3/1447 0 0"),
        QStringLiteral("1003 8/3/nan 0 0")};
    QCOMPARE(text(query), expected);
    QCOMPARE(text(fast), expected);
}

void TestFollowUp::stepsChecks_data()
{
    QTest::addColumn<QVector<core::stores::FollowUpStep>>("steps");
    QTest::addColumn<bool>("valid");
    const QString letter = QStringLiteral("نص");
    QTest::newRow("the defaults") << core::stores::defaultSteps() << true;
    QTest::newRow("no steps at all") << QVector<core::stores::FollowUpStep>() << true;
    QTest::newRow("a step without a name")
        << QVector<core::stores::FollowUpStep>{{3, QStringLiteral("  "), letter}} << false;
    QTest::newRow("a step of no days")
        << QVector<core::stores::FollowUpStep>{{0, QStringLiteral("تنبيه"), letter}} << false;
    QTest::newRow("one name twice")
        << QVector<core::stores::FollowUpStep>{{3, QStringLiteral("تنبيه"), letter},
                                               {5, QStringLiteral("تنبيه "), letter}}
        << false;
    QTest::newRow("one number of days twice")
        << QVector<core::stores::FollowUpStep>{{3, QStringLiteral("تنبيه"), letter},
                                               {3, QStringLiteral("إنذار"), letter}}
        << false;
}

void TestFollowUp::stepsChecks()
{
    QFETCH(QVector<core::stores::FollowUpStep>, steps);
    QFETCH(bool, valid);
    QCOMPARE(core::stores::checkSteps(steps).isEmpty(), valid);
}

void TestFollowUp::stepsDefaultsAndEdits()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolWith({})));
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    const auto names = [&] {
        QVector<core::stores::FollowUpStep> steps;
        QStringList n;
        if (!school->readSteps(&steps, &error))
            return QStringList{error};
        for (const core::stores::FollowUpStep &s : steps)
            n.append(QStringLiteral("%1:%2:%3").arg(s.days).arg(s.name).arg(!s.letter.isEmpty()));
        return n;
    };
    const QStringList defaults = {QStringLiteral("3:تنبيه:1"), QStringLiteral("5:إنذار أول:1"),
                                  QStringLiteral("10:إنذار ثان:1")};
    QCOMPARE(names(), defaults);
    // An edit is kept, fewest days first, for every desk that reads it.
    QVERIFY2(school->writeSteps({{7, QStringLiteral("استدعاء"), QString()},
                                 {2, QStringLiteral("تنبيه"), QStringLiteral("نص التنبيه")}},
                                &error),
             qPrintable(error));
    const QStringList edited = {QStringLiteral("2:تنبيه:1"), QStringLiteral("7:استدعاء:0")};
    QCOMPARE(names(), edited);
    // A refused edit changes nothing.
    QVERIFY(
        !school->writeSteps({{4, QStringLiteral("أ"), {}}, {4, QStringLiteral("ب"), {}}}, &error));
    QCOMPARE(names(), edited);
    // No steps at all is a choice of the school, not the defaults.
    QVERIFY2(school->writeSteps({}, &error), qPrintable(error));
    QCOMPARE(names(), QStringList());
}

void TestFollowUp::lettersSentOnce()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    // 1001: five days without an excuse in term 1 (and one with), three in term 2.
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolWith(
        {"0:2:1", "1:2:1", "2:2:1", "3:2:1", "7:2:1", "8:1:1", "28:2:2", "29:2:2", "30:2:2"})));
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    const core::followup::Request request{classOne(), 0, baseSunday() + 30};
    core::followup::List list;
    QVERIFY2(core::followup::build(*school, request, &list, &error), qPrintable(error));
    QCOMPARE(list.lines.size(), 1);
    const core::followup::Line &line = list.lines.first();
    QCOMPARE(line.termWithout[0], 5);
    QCOMPARE(line.termWithout[1], 3);
    QCOMPARE(list.steps.at(line.step).name, QStringLiteral("إنذار أول"));
    QCOMPARE(line.stepTerm, 1);
    QCOMPARE(list.pending(), 1);

    const auto due = [&](const QString &step, bool again) {
        QVector<core::followup::LetterDue> letters;
        QStringList out;
        if (!core::followup::lettersDue(list, step, again, &letters, &error))
            return QStringList{QStringLiteral("refused")};
        for (const core::followup::LetterDue &d : letters)
            out.append(QStringLiteral("%1:%2").arg(list.steps.at(d.step).name).arg(d.term));
        return out;
    };
    const QStringList highest = {QStringLiteral("إنذار أول:1"), QStringLiteral("تنبيه:2")};
    QCOMPARE(due(QString(), false), highest);
    QCOMPARE(due(QStringLiteral("تنبيه"), false),
             QStringList({QStringLiteral("تنبيه:1"), QStringLiteral("تنبيه:2")}));
    QCOMPARE(due(QStringLiteral("إنذار ثان"), false), QStringList());
    QCOMPARE(due(QStringLiteral("لا يوجد"), false), QStringList{QStringLiteral("refused")});
    QVERIFY(error.contains(QStringLiteral("تنبيه")));

    // The letters of the run are recorded; the next run finds none due unless asked.
    QVERIFY2(school->recordLetters(
                 {{QStringLiteral("1001"), QStringLiteral("إنذار أول"), 1,
                   QStringLiteral("02/04/1447"), QStringLiteral("t"), QStringLiteral("desk")},
                  {QStringLiteral("1001"), QStringLiteral("تنبيه"), 2, QStringLiteral("02/04/1447"),
                   QStringLiteral("t"), QStringLiteral("desk")}},
                 &error),
             qPrintable(error));
    QVERIFY2(core::followup::build(*school, request, &list, &error), qPrintable(error));
    QCOMPARE(due(QString(), false), QStringList());
    QCOMPARE(due(QString(), true), highest);
    QCOMPARE(list.pending(), 0);
    QCOMPARE(core::followup::stepText(list, list.lines.first()),
             QStringLiteral("إنذار أول (صدر الخطاب في 02/04/1447)"));
    // The warning of term 1 was never sent: asked by name, it is still due.
    QCOMPARE(due(QStringLiteral("تنبيه"), false), QStringList{QStringLiteral("تنبيه:1")});

    // The first term alone: its step only; a step without a letter text is never due.
    QVERIFY2(school->writeSteps({{3, QStringLiteral("تنبيه"), QString()},
                                 {5, QStringLiteral("إنذار أول"), QStringLiteral("نص")}},
                                &error),
             qPrintable(error));
    QVERIFY2(core::followup::build(*school, {classOne(), 1, baseSunday() + 30}, &list, &error),
             qPrintable(error));
    QCOMPARE(due(QString(), true), QStringList{QStringLiteral("إنذار أول:1")});
    QCOMPARE(due(QStringLiteral("تنبيه"), true), QStringList());
}

// The record of letters holds a student's step of a term once, whatever writes to it: a
// second row is refused by the store itself, a second copy is noted beside the first. A
// record kept before that rule (no unique index, a step held twice) still reads, and its
// first write merges the repeated rows, the earliest staying, and adds the index.
void TestFollowUp::recordHoldsEachLetterOnce()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolWith({"0:2:1", "1:2:1", "2:2:1", "3:2:1", "7:2:1"})));
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &raw = school->connection();
    const auto letter = [](const QString &at, int term = 1) {
        return core::stores::LetterIssued{QStringLiteral("1001"),
                                          QStringLiteral("إنذار أول"),
                                          term,
                                          QStringLiteral("01/04/1447"),
                                          at,
                                          QStringLiteral("pc/user")};
    };
    const auto insertRaw = [&](const core::stores::LetterIssued &l) {
        QString words;
        return core::stores::insertLetters(raw.db(), QString(), {l}, &words);
    };
    // Rows as "at:term", in the record's order.
    const auto rows = [&](bool again) {
        QVector<core::stores::LetterIssued> letters;
        QStringList out;
        if (!(again ? school->readLettersAgain(&letters, &error)
                    : school->readLettersIssued(&letters, &error)))
            return QStringList{error};
        for (const core::stores::LetterIssued &l : std::as_const(letters))
            out.append(QStringLiteral("%1:%2").arg(l.at).arg(l.term));
        return out;
    };
    const auto shownIssued = [&] {
        core::followup::List list;
        if (!core::followup::build(*school, {classOne(), 0, baseSunday() + 30}, &list, &error))
            return error;
        return core::followup::stepText(list, list.lines.first());
    };
    const QString issuedText = QStringLiteral("إنذار أول (صدر الخطاب في 01/04/1447)");

    QVERIFY2(school->recordLetters({letter(QStringLiteral("2026-01-05 08:00:00"))}, &error),
             qPrintable(error));
    // The store refuses a second row of the step; another term of it is another letter.
    QVERIFY(!insertRaw(letter(QStringLiteral("2026-01-06 08:00:00"))));
    QVERIFY(insertRaw(letter(QStringLiteral("2026-01-06 08:00:00"), 2)));
    QCOMPARE(rows(false), QStringList({QStringLiteral("2026-01-05 08:00:00:1"),
                                       QStringLiteral("2026-01-06 08:00:00:2")}));

    // A second copy: still one row, the copy noted, the step still shown as issued.
    QVERIFY2(school->recordLetters({letter(QStringLiteral("2026-01-07 08:00:00"))}, &error),
             qPrintable(error));
    QCOMPARE(rows(false).size(), 2);
    QCOMPARE(rows(true), QStringList{QStringLiteral("2026-01-07 08:00:00:1")});
    QCOMPARE(shownIssued(), issuedText);

    // A record of before the rule: no index, the step of term 1 twice more, one of them
    // older than the row there.
    QVERIFY(fixture::exec(raw, QStringLiteral("DROP INDEX register_letters_once")));
    QVERIFY(insertRaw(letter(QStringLiteral("2026-01-04 08:00:00"))));
    QVERIFY(insertRaw(letter(QStringLiteral("2026-01-08 08:00:00"))));
    QCOMPARE(rows(false).size(), 4);
    if (backend == QLatin1String("file")) {
        // It opens, and its follow-up reads, without a change to the file.
        school.reset();
        const QString path = inst.singleSchoolPath();
        std::unique_ptr<core::SchoolStore> reader =
            fixture::openFile(path, core::Store::Mode::ReadOnly, &error);
        QVERIFY2(reader, qPrintable(error));
        core::followup::List list;
        QVERIFY2(core::followup::build(*reader, {classOne(), 0, baseSunday() + 30}, &list, &error),
                 qPrintable(error));
        QCOMPARE(core::followup::stepText(list, list.lines.first()), issuedText);
        reader.reset();
        QCOMPARE(fixture::query(path, QStringLiteral("SELECT count(*) AS n FROM sqlite_master"
                                                     " WHERE name = 'register_letters_once'"))
                     .first()
                     .value("n")
                     .toInt(),
                 0);
        school = fixture::openFile(path, core::Store::Mode::ReadWrite, &error);
        QVERIFY2(school, qPrintable(error));
    }
    QCOMPARE(shownIssued(), issuedText);
    // The first write: the earliest row is the letter, the others its copies, and the
    // store refuses a second row again.
    core::Store &repaired = school->connection();
    QVERIFY2(school->recordLetters(
                 {{QStringLiteral("1002"), QStringLiteral("تنبيه"), 1, QStringLiteral("02/04/1447"),
                   QStringLiteral("2026-01-09 08:00:00"), QStringLiteral("pc/user")}},
                 &error),
             qPrintable(error));
    QCOMPARE(rows(false), QStringList({QStringLiteral("2026-01-04 08:00:00:1"),
                                       QStringLiteral("2026-01-06 08:00:00:2"),
                                       QStringLiteral("2026-01-09 08:00:00:1")}));
    QCOMPARE(rows(true), QStringList({QStringLiteral("2026-01-05 08:00:00:1"),
                                      QStringLiteral("2026-01-07 08:00:00:1"),
                                      QStringLiteral("2026-01-08 08:00:00:1")}));
    QString words;
    QVERIFY(!core::stores::insertLetters(repaired.db(), QString(),
                                         {letter(QStringLiteral("2026-01-10 08:00:00"))}, &words));
    QCOMPARE(shownIssued(), issuedText);
}

// Two desks read the same follow-up list and both issue its letters: the second finds them
// issued by the first and issues none (no paper, no second record), and a second copy is
// made only when asked for. A paper that cannot be written records nothing.
void TestFollowUp::twoDesksIssueEachLetterOnce()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(
        schoolWith({"0:2:1", "1:2:1", "2:2:1", "3:2:1", "7:2:1", "28:2:2", "29:2:2", "30:2:2"})));
    QString error;
    std::unique_ptr<core::SchoolStore> first = fixture::openSchool(inst, backend, &error);
    QVERIFY2(first, qPrintable(error));
    std::unique_ptr<core::SchoolStore> second =
        core::Installation::openSchool(first->address(), core::Store::Mode::ReadWrite, &error);
    QVERIFY2(second, qPrintable(error));
    const core::followup::Request request{classOne(), 0, baseSunday() + 30};
    core::followup::List firstList, secondList;
    QVector<core::followup::LetterDue> firstDue, secondDue;
    QVERIFY2(core::followup::build(*first, request, &firstList, &error) &&
                 core::followup::build(*second, request, &secondList, &error) &&
                 core::followup::lettersDue(firstList, QString(), false, &firstDue, &error) &&
                 core::followup::lettersDue(secondList, QString(), false, &secondDue, &error),
             qPrintable(error));
    QCOMPARE(firstDue.size(), 2);
    QCOMPARE(secondDue.size(), 2);

    QTemporaryDir out;
    int papers = 0;
    bool paperFails = false;
    const core::writing::LetterPaper paper = [&](long,
                                                 const QVector<core::followup::LetterDue> &due,
                                                 const QString &path, QString *words) {
        ++papers;
        if (paperFails) {
            *words = QStringLiteral("تعذر حفظ الملف %1").arg(path);
            return false;
        }
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(due.size())) > 0;
    };
    const auto issue = [&](core::SchoolStore &desk, const core::followup::List &list,
                           const QVector<core::followup::LetterDue> &due, const QString &name,
                           QVector<core::followup::LetterDue> *issued) {
        QString words;
        const bool ok = core::writing::issueLettersStep(list, due, out.filePath(name), paper,
                                                        issued)(desk, &words);
        if (!ok)
            qWarning() << words;
        return ok;
    };
    const auto recorded = [&] {
        QVector<core::stores::LetterIssued> letters;
        return first->readLettersIssued(&letters, &error) ? int(letters.size()) : -1;
    };
    const auto copies = [&] {
        QVector<core::stores::LetterIssued> letters;
        return first->readLettersAgain(&letters, &error) ? int(letters.size()) : -1;
    };

    QVector<core::followup::LetterDue> issued;
    QVERIFY(issue(*first, firstList, firstDue, QStringLiteral("a.pdf"), &issued));
    QCOMPARE(issued.size(), 2);
    QVERIFY(QFile::exists(out.filePath(QStringLiteral("a.pdf"))));
    // The second desk, with the list it read before: nothing is issued again.
    QVERIFY(issue(*second, secondList, secondDue, QStringLiteral("b.pdf"), &issued));
    QVERIFY(issued.isEmpty());
    QCOMPARE(papers, 1);
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("b.pdf"))));
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("b.pdf.part"))));
    QCOMPARE(recorded(), 2);

    // A second copy asked for is issued and recorded.
    QVERIFY2(core::followup::build(*second, request, &secondList, &error) &&
                 core::followup::lettersDue(secondList, QString(), true, &secondDue, &error),
             qPrintable(error));
    QCOMPARE(secondDue.size(), 2);
    QVERIFY(issue(*second, secondList, secondDue, QStringLiteral("c.pdf"), &issued));
    QCOMPARE(issued.size(), 2);
    // Each letter keeps its one row; the copies are noted beside them.
    QCOMPARE(recorded(), 2);
    QCOMPARE(copies(), 2);

    // A paper that cannot be written: nothing recorded, nothing left under either name.
    paperFails = true;
    QVERIFY(!issue(*second, secondList, secondDue, QStringLiteral("d.pdf"), &issued));
    QCOMPARE(recorded(), 2);
    QCOMPARE(copies(), 2);
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("d.pdf"))));
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("d.pdf.part"))));
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("a.pdf.part"))));
}

// Two desks run --letters at the same moment, round after round: each letter is recorded
// once, and only one paper holds it.
void TestFollowUp::twoLettersRunsAtOnce()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    for (int round = 0; round < 5; ++round) {
        fixture::Installation inst;
        QVERIFY(inst.writeSingle(schoolWith(
            {"0:2:1", "1:2:1", "2:2:1", "3:2:1", "7:2:1", "28:2:2", "29:2:2", "30:2:2"})));
        QString error;
        std::unique_ptr<core::SchoolStore> school;
        if (backend == QLatin1String("server")) {
            school = fixture::openSchool(inst, backend, &error);
            QVERIFY2(school, qPrintable(error));
        }
        QStringList where{QStringLiteral("--data-dir"), inst.dir()};
        if (backend == QLatin1String("server"))
            where << QStringLiteral("--server") << fixture::serverConnInfo();
        QProcess desks[2];
        for (int d = 0; d < 2; ++d)
            desks[d].start(QStringLiteral(PROGRAM_PATH),
                           where +
                               QStringList{QStringLiteral("--letters"), QStringLiteral("--date"),
                                           core::followup::dateText(baseSunday() + 30),
                                           QStringLiteral("--out"),
                                           inst.dir() + QStringLiteral("letters-%1.pdf").arg(d)});
        QStringList said;
        for (QProcess &desk : desks) {
            QVERIFY(desk.waitForFinished(60000));
            said << QString::fromUtf8(desk.readAllStandardOutput() + desk.readAllStandardError());
            QVERIFY2(desk.exitCode() == 0, qPrintable(said.last()));
        }
        if (!school) {
            school =
                fixture::openFile(inst.singleSchoolPath(), core::Store::Mode::ReadOnly, &error);
            QVERIFY2(school, qPrintable(error));
        }
        QVector<core::stores::LetterIssued> letters;
        QVERIFY2(school->readLettersIssued(&letters, &error), qPrintable(error));
        QCOMPARE(letters.size(), 2);
        const int papers = int(QFileInfo::exists(inst.dir() + QStringLiteral("letters-0.pdf"))) +
                           int(QFileInfo::exists(inst.dir() + QStringLiteral("letters-1.pdf")));
        QVERIFY2(papers == 1, qPrintable(said.join(QLatin1Char('\n'))));
    }
}

// --letters killed (SIGKILL) at a random moment, round after round, each on a school of
// its own whose students are all due a letter: a finished PDF is never there without the
// record of every letter in it; the record holds all the run's letters or none; a .part
// left behind is no finished paper; the next run issues exactly the letters not recorded.
void TestFollowUp::lettersRunKilledAtRandom()
{
    constexpr int kStudents = 8;
    constexpr int kRounds = 20;
    sample::SchoolData data = fixture::basicSchool();
    data.weeks = testWeeks();
    QStringList numbers;
    for (int i = 0; i < kStudents; ++i) {
        // Five digits: no date of the letters has a number of that length.
        const QString number = QString::number(90001 + i);
        numbers.append(number);
        data.students.append(student(1, 1, QStringLiteral("سعد"), QStringLiteral("علي"),
                                     QStringLiteral("فهد"), QStringLiteral("الحربي"), number));
        for (int day = 0; day < 3; ++day)
            data.absences.append(markRow(number, day + 1, QStringLiteral("%1:2:1").arg(day)));
    }
    const QString date = core::followup::dateText(baseSunday() + 9);
    const auto hasTable = [](const QString &path, const QString &table) {
        return !fixture::query(
                    path,
                    QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = '%1'").arg(table))
                    .isEmpty();
    };
    // The numbers recorded; a run killed before its record made the table has none.
    const auto recordedNumbers = [&](const QString &path) {
        QStringList out;
        if (!hasTable(path, QStringLiteral("register_letters")))
            return out;
        for (const QVariantMap &row :
             fixture::query(path, QStringLiteral("SELECT numberh FROM register_letters")))
            out.append(row.value(QStringLiteral("numberh")).toString());
        out.sort();
        return out;
    };
    const auto numbersInPdf = [](const QString &pdf) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        p.waitForFinished(30000);
        QStringList out;
        static const QRegularExpression number(QStringLiteral("\\b9\\d{4}\\b"));
        auto it = number.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
        while (it.hasNext())
            out.append(it.next().captured());
        out.removeDuplicates();
        out.sort();
        return out;
    };
    const auto start = [&](QProcess &program, const fixture::Installation &inst,
                           const QString &pdf) {
        program.start(QStringLiteral(PROGRAM_PATH),
                      {QStringLiteral("--data-dir"), inst.dir(), QStringLiteral("--letters"),
                       QStringLiteral("--date"), date, QStringLiteral("--out"), pdf});
        return program.waitForStarted(10000);
    };

    // A whole run, to know how long one takes and when its paper is being written.
    qint64 whole = 0, writing = -1;
    {
        fixture::Installation inst;
        QVERIFY(inst.writeSingle(data));
        const QString pdf = inst.dir() + QStringLiteral("letters.pdf");
        QElapsedTimer took;
        took.start();
        QProcess program;
        QVERIFY(start(program, inst, pdf));
        while (!program.waitForFinished(5)) {
            QVERIFY(took.elapsed() < 60000);
            if (writing < 0 && QFileInfo::exists(pdf + QStringLiteral(".part")))
                writing = took.elapsed();
        }
        whole = took.elapsed();
        if (writing < 0)
            writing = whole / 2;
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
        QCOMPARE(numbersInPdf(pdf), numbers);
        QCOMPARE(recordedNumbers(inst.singleSchoolPath()), numbers);
    }

    QRandomGenerator random(QRandomGenerator::global()->generate());
    int finished = 0, withPaper = 0, recordedOnly = 0, partLeft = 0;
    for (int round = 0; round < kRounds; ++round) {
        fixture::Installation inst;
        QVERIFY(inst.writeSingle(data));
        const QString pdf = inst.dir() + QStringLiteral("letters.pdf");
        const QString part = pdf + QStringLiteral(".part");
        // Every other round is killed about the paper's writing and its record, where a
        // kill can part them; the others anywhere in the run.
        const qint64 from = round % 2 ? qMax<qint64>(0, writing - 100) : 0;
        // A run may take longer than the one measured: up to a third more is allowed.
        const int delay = int(from + random.bounded(qMax<qint64>(1, whole * 4 / 3 - from)));
        QProcess program;
        QVERIFY(start(program, inst, pdf));
        if (program.waitForFinished(delay)) {
            ++finished;
        } else {
            program.kill();
            QVERIFY(program.waitForFinished(10000));
        }
        const QString at =
            QStringLiteral("round %1, killed after %2 ms of %3").arg(round).arg(delay).arg(whole);
        const QStringList recorded = recordedNumbers(inst.singleSchoolPath());
        // One transaction: every letter of the run or none.
        QVERIFY2(recorded.isEmpty() || recorded == numbers, qPrintable(at));
        if (QFileInfo::exists(pdf)) {
            ++withPaper;
            QCOMPARE(numbersInPdf(pdf), numbers);
            QVERIFY2(recorded == numbers, qPrintable(at));
        } else if (!recorded.isEmpty()) {
            ++recordedOnly;
        }
        if (QFileInfo::exists(part))
            ++partLeft;

        // The next run, in this process: the letters not recorded, and only those.
        core::Installation installation(inst.dir());
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        const QString nextPdf = inst.dir() + QStringLiteral("next.pdf");
        QVERIFY2(cli::run({QStringLiteral("--letters"), QStringLiteral("--date"), date,
                           QStringLiteral("--out"), nextPdf},
                          installation, out, err) == 0,
                 qPrintable(at + QLatin1Char('\n') + errText));
        if (recorded.isEmpty())
            QCOMPARE(numbersInPdf(nextPdf), numbers);
        else
            QVERIFY2(!QFileInfo::exists(nextPdf), qPrintable(at));
        QCOMPARE(recordedNumbers(inst.singleSchoolPath()), numbers);
        // No letter was issued twice: none became a second copy.
        QVERIFY(!hasTable(inst.singleSchoolPath(), QStringLiteral("register_letters_again")));
    }
    qInfo("%d rounds of %lld ms (paper from %lld ms): %d ended before the kill, %d left the "
          "PDF, %d the record without it, %d a .part",
          kRounds, whole, writing, finished, withPaper, recordedOnly, partLeft);
}

void TestFollowUp::moveKeepsStepsAndLetters()
{
    if (fixture::serverConnInfo().isEmpty())
        QSKIP("no PostgreSQL server for the tests (./test.sh starts one)");
    // A school that edited its steps and sent a letter keeps both on the server; one that
    // kept no steps gets the defaults it followed, not an empty table.
    for (const bool edited : {true, false}) {
        fixture::Installation inst;
        QVERIFY(inst.writeSingle(schoolWith({})));
        QString error;
        if (edited) {
            std::unique_ptr<core::SchoolStore> file =
                fixture::openFile(inst.singleSchoolPath(), core::Store::Mode::ReadWrite, &error);
            QVERIFY2(file, qPrintable(error));
            QVERIFY2(file->writeSteps({{4, QStringLiteral("تنبيه"), QStringLiteral("نص")}}, &error),
                     qPrintable(error));
            QVERIFY2(file->recordLetters(
                         {{QStringLiteral("1001"), QStringLiteral("تنبيه"), 1,
                           QStringLiteral("01/04/1447"), QStringLiteral("2026-01-01 08:00:00"),
                           QStringLiteral("pc/user")}},
                         &error),
                     qPrintable(error));
            // A later row of the same letter, as a file of before the unique index holds
            // it: on the server it is the letter's second copy.
            core::Store &raw = file->connection();
            QVERIFY(fixture::exec(raw, QStringLiteral("DROP INDEX register_letters_once")));
            QVERIFY2(core::stores::insertLetters(
                         raw.db(), QString(),
                         {{QStringLiteral("1001"), QStringLiteral("تنبيه"), 1,
                           QStringLiteral("03/04/1447"), QStringLiteral("2026-01-03 08:00:00"),
                           QStringLiteral("pc/other")}},
                         &error),
                     qPrintable(error));
        }
        std::unique_ptr<core::SchoolStore> server =
            fixture::openSchool(inst, QStringLiteral("server"), &error);
        QVERIFY2(server, qPrintable(error));
        QVector<core::stores::FollowUpStep> steps;
        QVector<core::stores::LetterIssued> letters;
        QVERIFY2(server->readSteps(&steps, &error), qPrintable(error));
        QVERIFY2(server->readLettersIssued(&letters, &error), qPrintable(error));
        if (edited) {
            QCOMPARE(steps.size(), 1);
            QCOMPARE(steps.first().days, 4);
            QCOMPARE(letters.size(), 1);
            QCOMPARE(letters.first().desk, QStringLiteral("pc/user"));
            QCOMPARE(letters.first().term, 1);
            QVERIFY2(server->readLettersAgain(&letters, &error), qPrintable(error));
            QCOMPARE(letters.size(), 1);
            QCOMPARE(letters.first().desk, QStringLiteral("pc/other"));
        } else {
            QCOMPARE(steps.size(), core::stores::defaultSteps().size());
            QCOMPARE(steps.last().name, core::stores::defaultSteps().last().name);
            QVERIFY(letters.isEmpty());
        }
        // The server's table exists, so an edit there needs no table to be made.
        const auto tables =
            fixture::query(server->connection(), QStringLiteral("SELECT count(*) AS n FROM"
                                                                " register_steps"));
        QCOMPARE(tables.first().value("n").toInt(), steps.size());
    }
}

void TestFollowUp::lettersPdfReadBack()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolWith({"0:2:1", "1:2:1", "4:1:1", "7:2:1", "8:2:1", "-:2:1"})));
    QString error;
    std::unique_ptr<core::SchoolStore> school =
        fixture::openFile(inst.singleSchoolPath(), core::Store::Mode::ReadWrite, &error);
    QVERIFY2(school, qPrintable(error));
    core::followup::List list;
    QVERIFY2(core::followup::build(*school, {classOne(), 1, baseSunday() + 9}, &list, &error),
             qPrintable(error));
    QVector<core::followup::LetterDue> due;
    QVERIFY(core::followup::lettersDue(list, QString(), false, &due, &error));
    QCOMPARE(due.size(), 1);
    const core::stores::SchoolHeading heading{QStringLiteral("ابتدائية الفاروق"),
                                              QStringLiteral("مكتب تعليم الشمال")};
    const long letterDate = baseSunday() + 10;
    const output::Letter letter = output::letterOf(heading, list, due.first(), letterDate);
    // Two letters of the run, each on a page of its own.
    output::Letter second = letter;
    second.student = QStringLiteral("طالب آخر");
    const QString pdf = inst.dir() + QStringLiteral("letters.pdf");
    QVERIFY2(output::writeLetters({letter, second}, pdf, &error), qPrintable(error));
    QCOMPARE(pdfPages(pdf), 2);
    const QString page = pdfText(pdf, 1);
    if (qEnvironmentVariableIsSet("FOLLOWUP_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("FOLLOWUP_KEEP_PDF"));
    const QDate gregorian = QDate::fromJulianDay(letterDate);
    const QStringList expected = {
        QStringLiteral("الفاروق"),
        QStringLiteral("الشمال"),
        QStringLiteral("إنذار أول"),
        QStringLiteral("الحربي"),
        QStringLiteral("1001"),
        QStringLiteral("الأول"),
        core::followup::dateText(letterDate),
        gregorian.toString(QStringLiteral("dd/MM/yyyy")),
        core::followup::dateText(baseSunday() + 8),
        QStringLiteral("الاثنين"), // day 8
        QStringLiteral("الخميس"),  // day 4, with its excuse
        QStringLiteral("بعذر"),
        QStringLiteral("بلا تاريخ"),
        QStringLiteral("مراجعة المدرسة"), // the step's text
        QStringLiteral("مدير المدرسة"),
        QStringLiteral("ولي الأمر"),
    };
    for (const QString &word : expected)
        QVERIFY2(page.contains(word), qPrintable(word + QStringLiteral(" not in:\n") + page));
    QVERIFY(!page.contains(QStringLiteral("طالب آخر")));
    QVERIFY(pdfText(pdf, 2).contains(QStringLiteral("طالب آخر")));
    // Six days of term 1 are listed: five with a date and the one without.
    QCOMPARE(letter.days.size(), 6);
}

void TestFollowUp::commandLineListAndLetters()
{
    // 1001 reached "إنذار أول" in term 1 (five days without an excuse, one of them with
    // two rows); 1003 has one day.
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(
        schoolWith({"0:2:1", "1:2:1", "2:2:1", "3:2:1", "7:2:1", "7:2:1", "-:1:1"})));
    core::Installation installation(inst.dir());
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const QString date = core::followup::dateText(baseSunday() + 9);
    const QString list = inst.dir() + QStringLiteral("list.csv");
    QCOMPARE(cli::run({QStringLiteral("--follow-up"), QStringLiteral("--date"), date,
                       QStringLiteral("--out"), list},
                      installation, out, err),
             0);
    QFile csv(list);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
    const int heading = int(lines.indexOf(QRegularExpression(QStringLiteral("^رقم الطالب,.*"))));
    QVERIFY(heading > 0);
    QCOMPARE(lines.at(heading).split(QLatin1Char(',')).size(), 12);
    QStringList first = lines.at(heading + 1).split(QLatin1Char(','));
    QCOMPARE(first.mid(0, 10),
             QStringList({QStringLiteral("1001"), QStringLiteral("سعد علي فهد الحربي"),
                          QStringLiteral("الأول"), QStringLiteral("أ"), QStringLiteral("6"),
                          QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("4"),
                          QStringLiteral("0"), core::followup::dateText(baseSunday() + 7)}));
    QCOMPARE(first.at(10), QStringLiteral("إنذار أول"));
    QVERIFY(first.at(11).contains(QStringLiteral("بلا تاريخ")));
    QVERIFY(lines.at(heading + 2).startsWith(QStringLiteral("1003,")));

    // Refused before anything is written: a letters file that is no PDF, a step the
    // school does not have, a class without its grade, a term that does not exist.
    const QString pdf = inst.dir() + QStringLiteral("letters.pdf");
    struct Refusal
    {
        QString out, step, term, grade, klass;
    };
    const QVector<Refusal> refusals = {
        {inst.dir() + QStringLiteral("letters.csv"), {}, {}, {}, {}},
        {pdf, QStringLiteral("استدعاء"), {}, {}, {}},
        {pdf, {}, {}, {}, QStringLiteral("1")},
        {pdf, {}, QStringLiteral("3"), {}, {}},
        {pdf, {}, {}, QStringLiteral("9"), {}},
    };
    // The command line of --letters with the date counted and the options given.
    const auto letters = [&](const QString &file, const QStringList &more = {}) {
        return QStringList{QStringLiteral("--letters"), QStringLiteral("--date"), date,
                           QStringLiteral("--out"), file} +
               more;
    };
    for (const Refusal &r : refusals) {
        QStringList more;
        const QStringList names = {QStringLiteral("--step"), QStringLiteral("--term"),
                                   QStringLiteral("--grade"), QStringLiteral("--class")};
        const QStringList values = {r.step, r.term, r.grade, r.klass};
        for (int n = 0; n < names.size(); ++n) {
            if (!values.at(n).isEmpty())
                more << names.at(n) << values.at(n);
        }
        errText.clear();
        QCOMPARE(cli::run(letters(r.out, more), installation, out, err), 1);
        QVERIFY(!errText.isEmpty());
        QVERIFY(!QFile::exists(r.out));
    }
    QString error;
    std::unique_ptr<core::SchoolStore> school =
        fixture::openFile(inst.singleSchoolPath(), core::Store::Mode::ReadOnly, &error);
    QVERIFY2(school, qPrintable(error));
    QVector<core::stores::LetterIssued> issued;
    QVERIFY(school->readLettersIssued(&issued, &error));
    QVERIFY(issued.isEmpty());

    {
        // A school file that fails the checks of its opening (a column named oid hides
        // the rows' own numbers) is refused before any letter is made or recorded.
        fixture::Installation bad;
        QVERIFY(bad.writeSingle(
            schoolWith({"0:2:1", "1:2:1", "2:2:1", "3:2:1", "7:2:1", "7:2:1", "-:1:1"})));
        core::Store raw;
        QVERIFY2(raw.open(bad.singleSchoolPath(), core::Store::Mode::ReadWrite, &error),
                 qPrintable(error));
        QVERIFY(fixture::exec(raw, QStringLiteral("ALTER TABLE st_gheyab ADD COLUMN oid TEXT")));
        raw.close();
        core::Installation badInstallation(bad.dir());
        const QString badPdf = bad.dir() + QStringLiteral("letters.pdf");
        errText.clear();
        QCOMPARE(cli::run(letters(badPdf), badInstallation, out, err), 1);
        QVERIFY2(errText.contains(QStringLiteral("oid")), qPrintable(errText));
        QVERIFY(!QFile::exists(badPdf));
        std::unique_ptr<core::SchoolStore> badSchool =
            fixture::openFile(bad.singleSchoolPath(), core::Store::Mode::ReadOnly, &error);
        QVERIFY2(badSchool, qPrintable(error));
        QVERIFY(badSchool->readLettersIssued(&issued, &error));
        QVERIFY(issued.isEmpty());
    }

    // The letter is made and recorded once; asked again, it is made again.
    QCOMPARE(cli::run(letters(pdf), installation, out, err), 0);
    QCOMPARE(pdfPages(pdf), 1);
    QVERIFY(school->readLettersIssued(&issued, &error));
    QCOMPARE(issued.size(), 1);
    QCOMPARE(issued.first().number, QStringLiteral("1001"));
    QCOMPARE(issued.first().step, QStringLiteral("إنذار أول"));
    QCOMPARE(issued.first().term, 1);
    QCOMPARE(issued.first().desk, core::stores::stampNow().desk);
    QVERIFY(QFile::remove(pdf));
    QCOMPARE(cli::run(letters(pdf), installation, out, err), 0);
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(cli::run(letters(pdf, {QStringLiteral("--again")}), installation, out, err), 0);
    QCOMPARE(pdfPages(pdf), 1);
    QVERIFY(school->readLettersIssued(&issued, &error));
    QCOMPARE(issued.size(), 1);
    QVector<core::stores::LetterIssued> copies;
    QVERIFY(school->readLettersAgain(&copies, &error));
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.first().number, QStringLiteral("1001"));
}

void TestFollowUp::windowSortsNumbersAsNumbers()
{
    // In class 1: 1001 absent ten days, 1002 two; 1003 is of class 2.
    fixture::Installation inst;
    sample::SchoolData d = schoolWith({"0:2:1", "1:2:1", "2:2:1", "3:2:1", "4:2:1", "7:2:1",
                                       "8:2:1", "9:2:1", "10:2:1", "11:2:1"});
    d.absences.append(markRow(QStringLiteral("1002"), 1, QStringLiteral("21:2:1")));
    d.absences.append(markRow(QStringLiteral("1002"), 2, QStringLiteral("23:1:1")));
    QVERIFY(inst.writeSingle(d));
    core::Register reg(inst.dir());
    QString error;
    QVERIFY2(openFirstGrade(reg, &error), qPrintable(error));
    gui::FollowUpWindow w(reg);
    QVERIFY(w.load());
    QAbstractItemModel *model = w.Table->model();
    QCOMPARE(model->rowCount(), 2);
    const auto column = [&](int c) {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out.append(model->index(r, c).data().toString());
        return out;
    };
    // Days absent, fewest first: 2 before 10 (as texts "10" would come first).
    w.Table->sortByColumn(4, Qt::AscendingOrder);
    QCOMPARE(column(4), QStringList({QStringLiteral("2"), QStringLiteral("10")}));
    QCOMPARE(column(0), QStringList({QStringLiteral("1002"), QStringLiteral("1001")}));
    // The last day by its date: 1001's day 11 before 1002's day 23.
    w.Table->sortByColumn(9, Qt::AscendingOrder);
    QCOMPARE(column(0), QStringList({QStringLiteral("1001"), QStringLiteral("1002")}));
    // The highest step: 1001 reached the second, 1002 none.
    w.Table->sortByColumn(10, Qt::DescendingOrder);
    QCOMPARE(column(10), QStringList({QStringLiteral("إنذار ثان"), QString()}));
    // The term list reads the list again: in term 2 nobody was absent.
    w.Term->setCurrentIndex(2);
    QVERIFY(w.load());
    QCOMPARE(model->rowCount(), 0);
}

// Each column is as wide as its widest text and its heading, though the window measures
// only a few texts of each column: names, notes and steps of several lengths.
void TestFollowUp::windowColumnsFitTheirTexts()
{
    fixture::Installation inst;
    sample::SchoolData d = schoolWith({"0:2:1", "1:2:1", "2:2:1", "-:2:1", "bad:2:1"});
    const QStringList names = {QStringLiteral("عبدالرحمن"), QStringLiteral("ممممممم"),
                               QStringLiteral("لي"), QStringLiteral("عبدالعزيز بن")};
    for (int i = 0; i < names.size(); ++i) {
        const QString number = QString::number(2001 + i);
        d.students.append(student(1, 1, names.at(i), QStringLiteral("محمد"), names.at(i),
                                  QStringLiteral("الغامدي"), number));
        for (int k = 0; k <= i * 3; ++k)
            d.absences.append(markRow(number, k + 1, QStringLiteral("%1:2:1").arg(k)));
        if (i % 2 == 1)
            d.absences.append(markRow(number, 50, QStringLiteral("-:1:1")));
    }
    QVERIFY(inst.writeSingle(d));
    core::Register reg(inst.dir());
    QString error;
    QVERIFY2(openFirstGrade(reg, &error), qPrintable(error));
    gui::FollowUpWindow w(reg);
    w.show();
    QVERIFY(w.load());
    QAbstractItemModel *model = w.Table->model();
    QCOMPARE(model->rowCount(), 5);
    const QFontMetrics metrics(w.Table->font());
    // The last column stretches to the window's edge; each other one holds its texts.
    for (int c = 0; c + 1 < model->columnCount(); ++c) {
        const int width = w.Table->columnWidth(c);
        QVERIFY2(width >= w.Table->horizontalHeader()->sectionSizeHint(c),
                 qPrintable(QStringLiteral("heading of column %1").arg(c)));
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString text = model->index(r, c).data().toString();
            QVERIFY2(width >= metrics.horizontalAdvance(text),
                     qPrintable(QStringLiteral("column %1: %2 (%3 px) in %4 px")
                                    .arg(c)
                                    .arg(text)
                                    .arg(metrics.horizontalAdvance(text))
                                    .arg(width)));
        }
    }
}

void TestFollowUp::stepsEditedInTheWindow()
{
    // 1001: four days without an excuse in term 1.
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolWith({"0:2:1", "1:2:1", "2:2:1", "3:2:1"})));
    core::Register reg(inst.dir());
    QString error;
    QVERIFY2(openFirstGrade(reg, &error), qPrintable(error));
    ErrorRecorder errors;
    gui::FollowUpWindow w(reg);
    QVERIFY(w.load());
    QCOMPARE(w.Table->model()->index(0, 10).data().toString(), QStringLiteral("تنبيه"));
    // Typed into the dialog: first a step of no days (refused, the dialog stays with what
    // was typed), then the first step at 4 days (typed in Arabic digits) renamed.
    int shown = 0;
    std::function<void()> answer = [&] {
        auto *d = qobject_cast<gui::StepsDialog *>(QApplication::activeModalWidget());
        if (!d) {
            QTimer::singleShot(10, answer);
            return;
        }
        ++shown;
        d->Steps->item(0, 0)->setText(shown == 1 ? QStringLiteral("0") : QStringLiteral("٤"));
        d->Steps->item(0, 1)->setText(QStringLiteral("تنبيه أول"));
        if (shown == 1)
            QTimer::singleShot(0, answer);
        d->accept();
    };
    QTimer::singleShot(0, answer);
    w.EditSteps->click();
    QCOMPARE(shown, 2);
    QCOMPARE(errors.messages.size(), 1);
    QVector<core::stores::FollowUpStep> kept;
    std::unique_ptr<core::SchoolStore> school =
        fixture::openFile(inst.singleSchoolPath(), core::Store::Mode::ReadOnly, &error);
    QVERIFY2(school && school->readSteps(&kept, &error), qPrintable(error));
    QCOMPARE(kept.size(), 3);
    QCOMPARE(kept.first().days, 4);
    QCOMPARE(kept.first().name, QStringLiteral("تنبيه أول"));
    // The list is drawn again with the kept steps.
    QCOMPARE(w.Table->model()->index(0, 10).data().toString(), QStringLiteral("تنبيه أول"));
}

void TestFollowUp::lettersFromTheWindow()
{
    // 1001: four days without an excuse in term 1, so the first step's letter is due.
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolWith({"0:2:1", "1:2:1", "2:2:1", "3:2:1"})));
    core::Register reg(inst.dir());
    QString error;
    QVERIFY2(openFirstGrade(reg, &error), qPrintable(error));
    QTemporaryDir out;
    QStringList offered, saved;
    int next = 0;
    gui::widgets::setFileChooser([&](const QString &path, const QString &) {
        offered.append(QFileInfo(path).fileName());
        return out.filePath(QStringLiteral("letters%1").arg(++next)); // no extension typed
    });
    gui::widgets::setSavedNotice([&](const QString &path) { saved.append(path); });
    ErrorRecorder errors;
    gui::FollowUpWindow w(reg);
    QVERIFY(w.load());
    const auto issued = [&] {
        QVector<core::stores::LetterIssued> letters;
        std::unique_ptr<core::SchoolStore> school =
            fixture::openFile(inst.singleSchoolPath(), core::Store::Mode::ReadOnly, &error);
        return school && school->readLettersIssued(&letters, &error) ? int(letters.size()) : -1;
    };

    // Every letter due: one PDF, recorded, the list read again.
    w.AllLetters->click();
    QCOMPARE(errors.messages, QStringList());
    QCOMPARE(saved, QStringList({out.filePath(QStringLiteral("letters1.pdf"))}));
    QCOMPARE(pdfPages(saved.last()), 1);
    QVERIFY(pdfText(saved.last(), 1).contains(QStringLiteral("1001")));
    QCOMPARE(issued(), 1);
    QVERIFY(w.Counts->text().endsWith(QStringLiteral(": 0")));

    // Nothing is due any more: told so, no dialog, no file.
    w.AllLetters->click();
    QCOMPARE(errors.messages.size(), 1);
    QCOMPARE(next, 1);

    // The selected student's letter again: only when the user says yes.
    w.StudentLetter->click();
    QCOMPARE(errors.messages.size(), 2); // no student selected
    w.Table->selectionModel()->select(w.Table->model()->index(0, 1),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
    gui::widgets::setNextAnswer(false);
    w.StudentLetter->click();
    QVERIFY2(errors.messages.last().contains(QStringLiteral("مرة أخرى")),
             qPrintable(errors.messages.join(QLatin1Char('\n'))));
    QCOMPARE(next, 1);
    gui::widgets::setNextAnswer(true);
    w.StudentLetter->click();
    QCOMPARE(next, 2);
    QVERIFY(offered.last().contains(QStringLiteral("1001")));
    QCOMPARE(pdfPages(saved.last()), 1);
    // The letter keeps its one row; the second copy is noted beside it.
    QCOMPARE(issued(), 1);
    {
        QVector<core::stores::LetterIssued> copies;
        std::unique_ptr<core::SchoolStore> school =
            fixture::openFile(inst.singleSchoolPath(), core::Store::Mode::ReadOnly, &error);
        QVERIFY2(school && school->readLettersAgain(&copies, &error), qPrintable(error));
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().number, QStringLiteral("1001"));
    }
    QVERIFY(w.Counts->text().endsWith(QStringLiteral(": 0")));
    gui::widgets::setFileChooser({});
    gui::widgets::setSavedNotice({});
}

void TestFollowUp::quietCountOnTheMainWindow_data()
{
    // Shown, the window is drawn before the count starts; never shown, it counts anyway.
    QTest::addColumn<bool>("shown");
    QTest::newRow("window shown") << true;
    QTest::newRow("window not shown") << false;
}

void TestFollowUp::quietCountOnTheMainWindow()
{
    // 1001 reached a step of the first term in class 1; 1003 (class 2) none. The count is
    // the whole school's, whatever class the window shows.
    QFETCH(bool, shown);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolWith({"0:2:1", "1:2:1", "2:2:1", "3:2:1"})));
    ErrorRecorder errors;
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    if (shown)
        w.show();
    // Counted just after the first roll is shown.
    QTRY_COMPARE(w.FollowUpCount->text(), QStringLiteral("1"));
    QVERIFY(w.FollowUpCount->isVisibleTo(&w));
    QCOMPARE(w.FollowUpCount->focusPolicy(), Qt::NoFocus);
    // Once its letter is recorded, nothing is pending: the count is hidden.
    QString error;
    std::unique_ptr<core::SchoolStore> school =
        fixture::openFile(inst.singleSchoolPath(), core::Store::Mode::ReadWrite, &error);
    QVERIFY2(school && school->recordLetters({{QStringLiteral("1001"), QStringLiteral("تنبيه"), 1,
                                               QStringLiteral("01/04/1447"), QStringLiteral("t"),
                                               QStringLiteral("d")}},
                                             &error),
             qPrintable(error));
    w.updateFollowUpCount();
    QTRY_VERIFY(!w.FollowUpCount->isVisibleTo(&w));
    QVERIFY(errors.messages.isEmpty());
}

QTEST_MAIN(TestFollowUp)
#include "tst_followup.moc"
