// Students who joined or left during the year, on both back ends: the roll of a date
// shows only the students enrolled on it, recording one who was not is refused, the
// dates are set and cleared from the command line and logged, they move to a server,
// and the class's rates count each student only on the days he was enrolled.
#include "clirun.h"
#include "fixture.h"
#include "guitest.h"

#include "cli/actions.h"
#include "core/absencerates/absencerates.h"
#include "core/installation/installation.h"
#include "core/roll/roll.h"
#include "core/stores/datadir.h"
#include "core/stores/enrolment.h"
#include "gui/report/enrolmentdialog.h"
#include "gui/report/form1.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <QTextStream>
#include <QtTest>

namespace {

const QString kNewcomer = QStringLiteral("ماجد سالم علي القحطاني"); // 21, joined in week 5
const QString kStayer = QStringLiteral("بدر خالد سعد العتيبي");     // 22, neither date
const QString kLeaver = QStringLiteral("فهد ناصر محمد الدوسري");    // 23, left in week 3

sample::SchoolData enrolmentSchool()
{
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, kNewcomer, "21"),
                  fixture::studentNamed(1, 1, kStayer, "22"),
                  fixture::studentNamed(1, 1, kLeaver, "23")};
    return d;
}

// The first or last day of the week (1 for the first) of the short holidays' calendar.
core::stores::DayKey dayOfWeek(int week, bool last)
{
    const core::stores::WeekRow row = fixture::shortHolidayWeeks().at(week - 1);
    return last
               ? core::stores::DayKey{row.endD.toDouble(), row.endM.toDouble(), row.endY.toDouble()}
               : core::stores::DayKey{row.startD.toDouble(), row.startM.toDouble(),
                                      row.startY.toDouble()};
}

QString textOf(const core::stores::DayKey &d)
{
    return QStringLiteral("%1/%2/%3")
        .arg(int(d.day), 2, 10, QLatin1Char('0'))
        .arg(int(d.month), 2, 10, QLatin1Char('0'))
        .arg(int(d.year));
}

QStringList numbersInRoll(core::SchoolStore &store, const core::stores::DayKey &date,
                          QString *error)
{
    core::roll::Roll roll;
    if (!core::roll::buildRoll(store, core::stores::RollScope{true, false, {}, {}}, date, &roll,
                               error))
        return {QStringLiteral("(no roll)")};
    QStringList numbers;
    for (const core::stores::Student &s : std::as_const(roll.roster))
        numbers.append(s.number);
    numbers.sort();
    return numbers;
}

int rowsOf(core::SchoolStore &store, const QString &number)
{
    return int(fixture::query(store.connection(),
                              QStringLiteral("SELECT numberh FROM st_gheyab WHERE numberh = ?"),
                              {number})
                   .size());
}

core::stores::AbsenceRow rowOn(const core::stores::DayKey &date)
{
    core::stores::AbsenceRow row;
    row.day = QString::number(int(date.day));
    row.month = QString::number(int(date.month));
    row.year = QString::number(int(date.year));
    row.othr = 2;
    row.term = 1.0;
    return row;
}

} // namespace

class TestEnrolment : public QObject
{
    Q_OBJECT

private slots:
    void rollShowsTheStudentsEnrolledOnItsDate_data();
    void rollShowsTheStudentsEnrolledOnItsDate();
    void commandRefusesWhatItCannotKeep_data();
    void commandRefusesWhatItCannotKeep();
    void everyChangeIsLoggedAndClearingRestores_data();
    void everyChangeIsLoggedAndClearingRestores();
    void datesMoveToTheServerAndDesksReadThem();
    void ratesCountEachStudentOnHisEnrolledDays_data();
    void ratesCountEachStudentOnHisEnrolledDays();
    void datesKeepEveryAbsenceInside_data();
    void datesKeepEveryAbsenceInside();
    void deskSetsTheDatesAndTheReportGivesThem();
};

void TestEnrolment::rollShowsTheStudentsEnrolledOnItsDate_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("week");
    QTest::addColumn<bool>("lastDay");
    QTest::addColumn<QStringList>("enrolled");
    const QStringList newcomerOut{"22", "23"}, leaverOut{"21", "22"}, bothOut{"22"};
    for (const char *backend : {"sqlite", "server"}) {
        const auto row = [&](const char *what, int week, bool last, const QStringList &in) {
            QTest::addRow("%s: %s", backend, what)
                << QString::fromLatin1(backend) << week << last << in;
        };
        row("first day of the year", 1, false, newcomerOut);
        row("the day before the leaver left", 2, true, newcomerOut);
        row("the day the leaver left", 3, false, bothOut);
        row("the day before the newcomer joined", 4, true, bothOut);
        row("the day the newcomer joined", 5, false, leaverOut);
        row("a later week", 6, true, leaverOut);
    }
}

void TestEnrolment::rollShowsTheStudentsEnrolledOnItsDate()
{
    QFETCH(QString, backend);
    QFETCH(int, week);
    QFETCH(bool, lastDay);
    QFETCH(QStringList, enrolled);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QString error;
    QVERIFY(inst.writeSingle(enrolmentSchool()));
    QVERIFY2(fixture::writeShortHolidayCalendar(inst.singleSchoolPath(), &error),
             qPrintable(error));
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    const bool onServer = backend == QLatin1String("server");
    Run run =
        runCli(inst.dir(), onServer,
               {QStringLiteral("--joined"), QStringLiteral("21"), textOf(dayOfWeek(5, false))});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    run = runCli(inst.dir(), onServer,
                 {QStringLiteral("--left"), QStringLiteral("23"), textOf(dayOfWeek(3, false))});
    QVERIFY2(run.code == 0, qPrintable(run.err));

    const core::stores::DayKey date = dayOfWeek(week, lastDay);
    QCOMPARE(numbersInRoll(*store, date, &error), enrolled);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Each is recorded alone: only an enrolled student's absence is kept, and a refusal
    // names the student.
    for (const QString &number :
         {QStringLiteral("21"), QStringLiteral("22"), QStringLiteral("23")}) {
        error.clear();
        const bool recorded = store->recordAbsences({number}, rowOn(date), nullptr, &error);
        QCOMPARE(recorded, enrolled.contains(number));
        QCOMPARE(rowsOf(*store, number), recorded ? 1 : 0);
        if (!recorded)
            QVERIFY2(error.contains(number), qPrintable(error));
    }
    // One not enrolled among several (each row's week has one): none of them is recorded.
    const core::stores::DayKey next = dayOfWeek(week, !lastDay);
    QVERIFY(
        !store->recordAbsences({QStringLiteral("22"), QStringLiteral("21"), QStringLiteral("23")},
                               rowOn(next), nullptr, &error));
    QCOMPARE(rowsOf(*store, QStringLiteral("22")), 1);
}

void TestEnrolment::commandRefusesWhatItCannotKeep_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("arguments");
    for (const char *backend : {"sqlite", "server"}) {
        const auto row = [&](const char *what, const QStringList &args) {
            QTest::addRow("%s: %s", backend, what) << QString::fromLatin1(backend) << args;
        };
        row("an unknown student", {"--joined", "99", "05/03/1447"});
        row("no date", {"--joined", "21"});
        row("two dates", {"--left", "21", "05/03/1447", "06/03/1447"});
        row("not a date", {"--joined", "21", "yesterday"});
        row("a day its month does not have", {"--left", "21", "31/03/1447"});
        row("a Gregorian date", {"--joined", "21", "05/09/2025"});
        // 21 has joined on 08/03/1447 below.
        row("leaving on the day he joined", {"--left", "21", "08/03/1447"});
        row("leaving before he joined", {"--left", "21", "01/03/1447"});
        row("joining after he left", {"--joined", "23", "20/03/1447"});
    }
}

void TestEnrolment::commandRefusesWhatItCannotKeep()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, arguments);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QString error;
    QVERIFY(inst.writeSingle(enrolmentSchool()));
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    const bool onServer = backend == QLatin1String("server");
    Run run = runCli(inst.dir(), onServer, {"--joined", "21", "08/03/1447"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    run = runCli(inst.dir(), onServer, {"--left", "23", "12/03/1447"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QHash<QString, core::stores::Enrolment> before, after;
    QVERIFY2(store->readEnrolments(&before, &error), qPrintable(error));

    run = runCli(inst.dir(), onServer, arguments);
    QCOMPARE(run.code, 1);
    QVERIFY(!run.err.trimmed().isEmpty());
    QVERIFY2(store->readEnrolments(&after, &error), qPrintable(error));
    QCOMPARE(after.keys().size(), before.keys().size());
    for (const core::stores::Enrolment &e : std::as_const(before)) {
        QCOMPARE(after.value(e.number).joinedText(), e.joinedText());
        QCOMPARE(after.value(e.number).leftText(), e.leftText());
    }
}

void TestEnrolment::everyChangeIsLoggedAndClearingRestores_data()
{
    fixture::addBackendRows();
}

void TestEnrolment::everyChangeIsLoggedAndClearingRestores()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QString error;
    QVERIFY(inst.writeSingle(enrolmentSchool()));
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    const bool onServer = backend == QLatin1String("server");

    // Set, changed and cleared: each step a log row naming what it did, and the dates as
    // they were after it. Arabic digits count as the digits they are.
    struct Step
    {
        QStringList arguments;
        QString action, joined, left;
    };
    const QString joined = QStringLiteral("تاريخ التحاق"), left = QStringLiteral("تاريخ انتقال");
    const QVector<Step> steps{
        {{"--joined", "21", "٠٨/٠٣/١٤٤٧"}, joined, "08/03/1447", ""},
        {{"--left", "21", "20/04/1447"}, left, "08/03/1447", "20/04/1447"},
        {{"--joined", "21", "02/03/1447"}, joined, "02/03/1447", "20/04/1447"},
        {{"--joined", "21", "-"}, joined, "", "20/04/1447"},
        {{"--left", "21", ""}, left, "", ""},
    };
    for (const Step &step : steps) {
        const Run run = runCli(inst.dir(), onServer, step.arguments);
        QVERIFY2(run.code == 0, qPrintable(step.arguments.join(' ') + run.err));
        QHash<QString, core::stores::Enrolment> kept;
        QVERIFY2(store->readEnrolments(&kept, &error), qPrintable(error));
        QCOMPARE(kept.value("21").joinedText(), step.joined);
        QCOMPARE(kept.value("21").leftText(), step.left);
    }
    // Cleared of both, he is in the roll of every day again.
    QVERIFY(numbersInRoll(*store, {1, 3, 1447}, &error).contains("21"));
    QVERIFY(numbersInRoll(*store, {25, 4, 1447}, &error).contains("21"));

    const Run history = runCli(inst.dir(), onServer, {"--history", "21"});
    QVERIFY2(history.code == 0, qPrintable(history.err));
    const QStringList lines = history.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList actions, contents;
    for (const QString &line : lines.mid(1)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), 5);
        actions.append(cells.at(3));
        contents.append(cells.at(4));
    }
    QStringList expected;
    for (const Step &step : steps)
        expected.append(step.action);
    QCOMPARE(actions, expected);
    for (int i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        const QString date = step.action == joined ? step.joined : step.left;
        if (!date.isEmpty())
            QVERIFY2(contents.at(i).contains(date), qPrintable(contents.at(i)));
    }
}

// Moved to a server, the dates keep their effect, and a desk's login reads them in its
// roll but cannot change them (desks do not edit students on a server).
void TestEnrolment::datesMoveToTheServerAndDesksReadThem()
{
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(enrolmentSchool()));
    QString error;
    {
        std::unique_ptr<core::SchoolStore> file = fixture::openSchool(inst, "sqlite", &error);
        QVERIFY2(file, qPrintable(error));
        core::stores::Enrolment kept;
        QVERIFY2(file->setEnrolmentDate("21", false, 1447, 3, 8, &kept, &error), qPrintable(error));
        QVERIFY2(file->setEnrolmentDate("23", true, 1447, 3, 12, &kept, &error), qPrintable(error));
    }
    QStringList grants;
    QVERIFY2(inst.moveToServer(&error, &grants), qPrintable(error));
    std::unique_ptr<core::SchoolStore> desk = core::Installation::openSchool(
        core::StoreAddress::server(
            fixture::deskLogin(grants, core::stores::singleSchoolSchema(), "desk_enrolment"),
            core::stores::singleSchoolSchema()),
        core::Store::Mode::ReadWrite, &error);
    QVERIFY2(desk, qPrintable(error));
    QCOMPARE(numbersInRoll(*desk, {5, 3, 1447}, &error), (QStringList{"22", "23"}));
    QCOMPARE(numbersInRoll(*desk, {12, 3, 1447}, &error), (QStringList{"21", "22"}));
    core::stores::Enrolment kept;
    QVERIFY(!desk->setEnrolmentDate("21", false, 1447, 3, 1, &kept, &error));
    QHash<QString, core::stores::Enrolment> after;
    QVERIFY2(desk->readEnrolments(&after, &error), qPrintable(error));
    QCOMPARE(after.value("21").joinedText(), QStringLiteral("08/03/1447"));
}

void TestEnrolment::ratesCountEachStudentOnHisEnrolledDays_data()
{
    fixture::addBackendRows();
}

// The class of the three: the newcomer counts from the fifth week, the leaver until the
// third, the third student on every day. Each week's rate and the class's divide by the
// student-days of the students enrolled then.
void TestEnrolment::ratesCountEachStudentOnHisEnrolledDays()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QString error;
    QVERIFY(inst.writeSingle(enrolmentSchool()));
    QVERIFY2(fixture::writeShortHolidayCalendar(inst.singleSchoolPath(), &error),
             qPrintable(error));
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    const core::stores::DayKey joined = dayOfWeek(5, false), left = dayOfWeek(3, false);
    core::stores::Enrolment kept;
    QVERIFY2(store->setEnrolmentDate("21", false, int(joined.year), int(joined.month),
                                     int(joined.day), &kept, &error),
             qPrintable(error));
    QVERIFY2(store->setEnrolmentDate("23", true, int(left.year), int(left.month), int(left.day),
                                     &kept, &error),
             qPrintable(error));
    // One absence of the student enrolled all year, on the first day.
    QVERIFY2(store->recordAbsences({"22"}, rowOn(dayOfWeek(1, false)), nullptr, &error),
             qPrintable(error));

    long today = 0, joinedDay = 0, leftDay = 0;
    QVERIFY(core::details::dayCountFromParts(1447, 4, 30, &today));
    QVERIFY(core::details::dayCountFromParts(int(joined.year), int(joined.month), int(joined.day),
                                             &joinedDay));
    QVERIFY(
        core::details::dayCountFromParts(int(left.year), int(left.month), int(left.day), &leftDay));
    core::absencerates::Picture picture;
    QVERIFY2(core::absencerates::compute(*store, 0, today, &picture, &error), qPrintable(error));
    QCOMPARE(picture.students, qint64(3));
    QCOMPARE(picture.absentDays, qint64(1));
    qint64 studentDays = 0;
    int weeksSeen = 0;
    for (const core::absencerates::WeekRate &week : std::as_const(picture.weeks)) {
        if (week.holiday || week.schoolDays == 0)
            continue;
        long start = 0;
        QVERIFY(core::details::dayCountFromParts(week.start.year, week.start.month, week.start.day,
                                                 &start));
        // Weeks 1-2: the newcomer is not there yet; 3-4: the leaver has gone as well;
        // from 5 on: the newcomer is there, the leaver is not.
        const int enrolled = start < leftDay ? 2 : start < joinedDay ? 1 : 2;
        QCOMPARE(week.unenrolledDays, qint64(3 - enrolled) * week.schoolDays);
        const double expected = 100.0 * double(week.absentDays) / (enrolled * week.schoolDays);
        QVERIFY2(qAbs(week.rate - expected) < 1e-9, qPrintable(QString::number(week.rate)));
        studentDays += qint64(enrolled) * week.schoolDays;
        ++weeksSeen;
    }
    QVERIFY(weeksSeen >= 5);
    QCOMPARE(picture.classes.size(), 1);
    QVERIFY(qAbs(picture.classes.first().rate - 100.0 / double(studentDays)) < 1e-9);
    QVERIFY(qAbs(picture.rate() - 100.0 / double(studentDays)) < 1e-9);
}

void TestEnrolment::datesKeepEveryAbsenceInside_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("kept");
    // 22 was absent on 10/03/1447 and 12/03/1447.
    for (const char *backend : {"sqlite", "server"}) {
        const auto row = [&](const char *what, const QStringList &args, bool kept) {
            QTest::addRow("%s: %s", backend, what) << QString::fromLatin1(backend) << args << kept;
        };
        row("joined on his first absence", {"--joined", "22", "10/03/1447"}, true);
        row("joined after his first absence", {"--joined", "22", "11/03/1447"}, false);
        row("left the day after his last absence", {"--left", "22", "13/03/1447"}, true);
        row("left on his last absence", {"--left", "22", "12/03/1447"}, false);
        row("left between his absences", {"--left", "22", "11/03/1447"}, false);
    }
}

// A joined or left date never leaves one of the student's absences on a day he was not
// enrolled, so that every count of absences is one of enrolled days; the refusal names
// the absence's day.
void TestEnrolment::datesKeepEveryAbsenceInside()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, arguments);
    QFETCH(bool, kept);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QString error;
    QVERIFY(inst.writeSingle(enrolmentSchool()));
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    for (const int day : {10, 12})
        QVERIFY2(store->recordAbsences({"22"}, rowOn({double(day), 3, 1447}), nullptr, &error),
                 qPrintable(error));
    const Run run = runCli(inst.dir(), backend == QLatin1String("server"), arguments);
    QHash<QString, core::stores::Enrolment> after;
    QVERIFY2(store->readEnrolments(&after, &error), qPrintable(error));
    if (kept) {
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY(after.contains("22"));
        return;
    }
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(arguments.first() == QLatin1String("--joined")
                                  ? QStringLiteral("غياب يوم 10/03/1447")
                                  : QStringLiteral("غياب يوم 12/03/1447")),
             qPrintable(run.err));
    QVERIFY(after.isEmpty());
    QCOMPARE(rowsOf(*store, "22"), 2);
}

// At the desk: the report window's student menu opens the dates he joined and left; the
// two typed are kept together, a wrong pair is refused with nothing changed, and his
// list item and his printed report give them.
void TestEnrolment::deskSetsTheDatesAndTheReportGivesThem()
{
    fixture::Installation inst;
    QString error;
    QVERIFY(inst.writeSingle(enrolmentSchool()));
    ErrorRecorder errors;
    gui::FrmMain window(inst.dir());
    QVERIFY(window.load());
    core::Register &reg = window.state();
    gui::Form1 report(reg);
    QVERIFY(report.load());
    report.show();
    const auto found = report.List1->findItems(kLeaver, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    report.List1->setCurrentItem(found.first());
    report.Command1->click();

    struct Step
    {
        QString joined, left;
        bool refused;
        QString keptJoined, keptLeft;
    };
    const QVector<Step> steps{
        {"05/03/1447", "", false, "05/03/1447", ""},
        {"05/03/1447", "01/03/1447", true, "05/03/1447", ""},
        {"10/03/1447", "20/04/1447", false, "10/03/1447", "20/04/1447"},
        // Both move earlier, the new left date before the old joined one: kept together.
        {"1447/3/1", "٠٥/٠٣/١٤٤٧", false, "01/03/1447", "05/03/1447"},
        {"1447/3/1", "05/03/2025", true, "01/03/1447", "05/03/1447"},
        {"", "", false, "", ""},
    };
    for (const Step &step : steps) {
        const int errorsBefore = int(errors.messages.size());
        bool ran = false;
        QTimer::singleShot(0, &report, [&] {
            auto *dialog = qobject_cast<gui::EnrolmentDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->JoinedDate->setText(step.joined);
            dialog->LeftDate->setText(step.left);
            dialog->SaveDates->click();
            ran = true;
            dialog->reject();
        });
        report.EnrolmentDates->trigger();
        QVERIFY(ran);
        QCOMPARE(int(errors.messages.size()) - errorsBefore, step.refused ? 1 : 0);
        core::stores::Enrolment kept;
        QStringList lines;
        QVERIFY2(reg.readStudentTimes("23", &kept, &lines, &error), qPrintable(error));
        QCOMPARE(kept.joinedText(), step.keptJoined);
        QCOMPARE(kept.leftText(), step.keptLeft);
        if (step.keptJoined == QLatin1String("10/03/1447")) {
            const QString line =
                QStringLiteral("التحق بالمدرسة يوم 10/03/1447، وانتقل منها يوم 20/04/1447");
            QCOMPARE(report.List1->currentItem()->toolTip(), line);
            const QString pdf = inst.dir() + QStringLiteral("/report.pdf");
            const Run run = runCli(inst.dir(), false, {"--report", "23", "--out", pdf});
            QVERIFY2(run.code == 0, qPrintable(run.err));
            // A reader puts the comma beside the date on either side; the words are found.
            const QString text = fixture::pdfText(pdf).simplified();
            for (const QString &words :
                 {QStringLiteral("التحق بالمدرسة يوم"), QStringLiteral("10/03/1447"),
                  QStringLiteral("وانتقل منها يوم 20/04/1447")})
                QVERIFY2(text.contains(words), qPrintable(text));
        }
    }
    QVERIFY(report.List1->currentItem()->toolTip().isEmpty());
}

QTEST_MAIN(TestEnrolment)
#include "tst_enrolment.moc"
