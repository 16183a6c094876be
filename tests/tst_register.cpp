// The register's state without a window: the school, grade and class cascade, failures
// that must leave everything as it was, the whole-date check, and two desks at once.
#include "fixture.h"

#include "core/details/datecheck.h"
#include "core/details/detailcodes.h"
#include "core/roll/roll.h"
#include "core/session/register.h"
#include "core/stores/store.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

using fixture::absence;
using fixture::schoolClass;
using fixture::studentNamed;

namespace {

// Two schools, "1" and "2". School 1: grade 1 with classes 1 and 2, grade 2 with one
// class, grade 3 with none. School 2 has classes only in grade 2.
const QString kDay = QStringLiteral("12"), kMonth = QStringLiteral("3"),
              kYear = QStringLiteral("1446");
// The numeric form of kDay, kMonth and kYear. Rolls are built for kDate while absence rows are
// built from the three texts, and record accepts a row only on the roll's date, so all four
// constants must change together.
const core::stores::DayKey kDate{12, 3, 1446};

// On kDate, class 1 of grade 1 has 11 present and 12 absent, class 2 has 13 present, and grade 2
// has 21 absent. The expected texts in cascade_data are worked out from these four students.
sample::SchoolData schoolOne()
{
    sample::SchoolData d = fixture::basicSchool();
    // The names decide the order of a roll: the whole grade is expected as "13,11", with خالد
    // before سعد, which is neither the order of this list nor that of the numbers. Renaming a
    // student can therefore change the expected texts.
    d.students = {studentNamed(1, 1, QStringLiteral("سعد علي محمد سالم"), QStringLiteral("11")),
                  studentNamed(1, 1, QStringLiteral("أحمد علي محمد سالم"), QStringLiteral("12")),
                  studentNamed(1, 2, QStringLiteral("خالد علي محمد سالم"), QStringLiteral("13")),
                  studentNamed(2, 1, QStringLiteral("ماجد علي محمد سالم"), QStringLiteral("21"))};
    // Both absences fall on kDate. A roll for another day, such as 13/3/1446, finds nobody absent,
    // which staleRollAndStatistics counts on.
    d.absences = {absence(QStringLiteral("12"), 1.0, 12, 3, 1446),
                  absence(QStringLiteral("21"), 1.0, 12, 3, 1446)};
    return d;
}

// Grade 1 has no class here, so moving to this school with the first grade chosen gives an empty
// roll.
sample::SchoolData schoolTwo()
{
    sample::SchoolData d;
    d.grades = {fixture::grade(QStringLiteral("الأول"), 1),
                fixture::grade(QStringLiteral("الثاني"), 2)};
    // Class code 5 stands at position 0 of its list. The register speaks in positions, so finding
    // student 51 at "class 0" shows that the position was turned into the code before the roll was
    // read.
    d.classes = {schoolClass(2, 5, QStringLiteral("هـ"))};
    d.students = {studentNamed(2, 5, QStringLiteral("فهد علي محمد سالم"), QStringLiteral("51"))};
    return d;
}

// What a window would draw from the register, in one line.
QString summary(const core::Register &r)
{
    // The roll's present and absent lists hold positions in its roster, not student numbers; each
    // position is looked up so that the text shows the numbers.
    QStringList classes, present, absent;
    for (const core::stores::CodedName &c : r.classes())
        classes.append(c.name);
    for (int p : r.roll().present)
        present.append(r.roll().roster.at(p).number);
    for (int p : r.roll().absent)
        absent.append(r.roll().roster.at(p).number);
    // An empty list leaves its place blank, so an expected text without students has two spaces
    // after "present" and one at its very end.
    return QStringLiteral("%1 grade %2 class %3 [%4] scope %5%6 present %7 absent %8")
        .arg(QFileInfo(r.schoolDbPath()).fileName())
        .arg(r.grade())
        .arg(r.schoolClass())
        .arg(classes.join(QLatin1Char(',')))
        .arg(r.wholeGrade() ? QStringLiteral("G") : QStringLiteral("-"))
        .arg(r.wholeSchool() ? QStringLiteral("S") : QStringLiteral("-"))
        .arg(present.join(QLatin1Char(',')), absent.join(QLatin1Char(',')));
}

// Runs one step of a case: "school N", "grade N", "class N", "scope C G S" (class
// position, whole grade, whole school), "roll".
bool runStep(core::Register &r, const QString &step, QString *error)
{
    // The numbers in a step are positions counted from zero: "grade 1" chooses the second grade,
    // whose code is 2. Words are split at single spaces and taken by index, so a step must carry
    // all the words its kind reads.
    const QStringList w = step.split(QLatin1Char(' '));
    if (w.at(0) == QLatin1String("school"))
        return r.chooseSchool(w.at(1).toInt(), kDate, error);
    if (w.at(0) == QLatin1String("grade"))
        return r.chooseGrade(w.at(1).toInt(), kDate, error);
    if (w.at(0) == QLatin1String("scope"))
        return r.chooseScope(w.at(1).toInt(), w.at(2) == QLatin1String("1"),
                             w.at(3) == QLatin1String("1"), kDate, error);
    if (w.at(0) == QLatin1String("roll"))
        return r.buildRoll(kDate, error);
    // An unknown word fails without touching error, so cascade stops with little more than the
    // step's name, and failedStepsChangeNothing stops at its comparison of the message's first
    // line.
    return false;
}

// Changes a school's file behind the register's back, through a connection of its own that ends on
// return. False covers both a file that does not open and a statement that fails, and the reason
// is dropped, so callers wrap it in QVERIFY.
bool exec(const QString &path, const QString &sql)
{
    core::Store store;
    QString error;
    if (!store.open(path, core::Store::Mode::ReadWrite, &error))
        return false;
    // Declared after store, so it is destroyed first: a Qt query should not outlive the connection
    // it runs on.
    QSqlQuery q(store.db());
    return q.exec(sql);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// its namesake, which then runs once per row. Every test that opens a register writes its own
// installation, so no test depends on rows left by another or on the order of the slots.
class TestRegister : public QObject
{
    Q_OBJECT

private slots:
    void cascade_data();
    void cascade();
    void failedStepsChangeNothing_data();
    void failedStepsChangeNothing();
    void wholeDate_data();
    void wholeDate();
    void recordRefusesDatesNotInTheCalendar();
    void recordOnlyOnTheRollDate_data();
    void recordOnlyOnTheRollDate();
    void staleRollAndStatistics();
    void recordEmptyNumberByItsOwnNumber();
    void twoDesksRecordOneRow();
    void numberTypes_data();
    void numberTypes();
    void withdrawRebuildsTheRoll();
};

void TestRegister::cascade_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first school, before grades are read")
        << QStringList{QStringLiteral("school 0")}
        << QStringLiteral("m1TIBR.mdb grade -1 class -1 [] scope -- present  absent ");
    // Choosing a grade also chooses its first class and builds the roll, without a separate scope
    // step.
    QTest::newRow("first grade: its first class")
        << QStringList{QStringLiteral("school 0"), QStringLiteral("grade 0")}
        << QStringLiteral("m1TIBR.mdb grade 0 class 0 [أ,ب] scope -- present 11 absent 12");
    QTest::newRow("second class")
        << QStringList{QStringLiteral("school 0"), QStringLiteral("grade 0"),
                       QStringLiteral("scope 1 0 0")}
        << QStringLiteral("m1TIBR.mdb grade 0 class 1 [أ,ب] scope -- present 13 absent ");
    // The third grade has no classes. The step still succeeds, but the names on show remain those
    // of the grade before, so a filled class list does not prove that the chosen grade has
    // classes.
    QTest::newRow("grade without classes keeps the class list, shows no roll")
        << QStringList{QStringLiteral("school 0"), QStringLiteral("grade 0"),
                       QStringLiteral("grade 2")}
        << QStringLiteral("m1TIBR.mdb grade 2 class 0 [أ,ب] scope -- present  absent ");
    QTest::newRow("whole grade")
        << QStringList{QStringLiteral("school 0"), QStringLiteral("grade 0"),
                       QStringLiteral("scope 0 1 0")}
        << QStringLiteral("m1TIBR.mdb grade 0 class 0 [أ,ب] scope G- present 13,11 absent 12");
    // The class list follows the new grade while the roll does not: 21 from grade 2 stands beside
    // the students of grade 1.
    QTest::newRow("whole school, then another grade: still the whole school")
        << QStringList{QStringLiteral("school 0"), QStringLiteral("grade 0"),
                       QStringLiteral("scope 0 0 1"), QStringLiteral("grade 1")}
        << QStringLiteral("m1TIBR.mdb grade 1 class 0 [ج] scope -S present 13,11 absent 12,21");
    // The grade position is kept across the change of school. Grade 1 has no class in school 2, so
    // the list of school 1 stays on show, as it does for a grade without classes.
    QTest::newRow("another school: first grade has no class there")
        << QStringList{QStringLiteral("school 0"), QStringLiteral("grade 0"),
                       QStringLiteral("school 1")}
        << QStringLiteral("m2TIBR.mdb grade 0 class 0 [أ,ب] scope -- present  absent ");
    QTest::newRow("another school, its second grade")
        << QStringList{QStringLiteral("school 0"), QStringLiteral("grade 0"),
                       QStringLiteral("school 1"), QStringLiteral("grade 1")}
        << QStringLiteral("m2TIBR.mdb grade 1 class 0 [هـ] scope -- present 51 absent ");
}

// Each step must succeed by itself, but the state is compared only after the last one, so a row
// describes where a whole path ends.
void TestRegister::cascade()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    fixture::Installation inst;
    // The first list gives each school's name and code, and the code appears in the file name, as
    // in m1TIBR.mdb. The second list gives the contents in the same order.
    QVERIFY(inst.write({{QStringLiteral("الأولى"), QStringLiteral("1")},
                        {QStringLiteral("الثانية"), QStringLiteral("2")}},
                       {schoolOne(), schoolTwo()}));
    core::Register r(inst.dir());
    QString error;
    QVERIFY2(r.openInstallation(&error), qPrintable(error));
    for (const QString &step : steps) {
        QVERIFY2(runStep(r, step, &error), qPrintable(step + QLatin1Char(' ') + error));
        // Grades are read once, after the first school, and serve the later steps. Reading them
        // must not choose one: the row with only "school 0" still expects grade -1 and class -1
        // here.
        if (step == QLatin1String("school 0") && r.grades().isEmpty())
            QVERIFY2(r.readGrades(&error), qPrintable(error));
    }
    QCOMPARE(summary(r), expected);
}

void TestRegister::failedStepsChangeNothing_data()
{
    QTest::addColumn<QString>("breakSql"); // run on school 2's file before the step
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("school whose classes cannot be read")
        << QStringLiteral("DROP TABLE st_fosool") << QStringLiteral("school 1")
        << QStringLiteral("تعذر قراءة فصول الصف من ملف المدرسة «الثانية»");
    // The class table is intact here, so the failure comes from the roll. The register must stay
    // on school 1 even though part of the new school could be read.
    QTest::newRow("school whose roll cannot be read")
        << QStringLiteral("DROP TABLE st_student") << QStringLiteral("school 1")
        << QStringLiteral("تعذر قراءة كشف الطلاب وغيابهم من ملف المدرسة «الثانية»");
    // The dash is not SQL but a mark telling the test to overwrite the file instead of running a
    // statement.
    QTest::newRow("school whose file is not a database")
        << QStringLiteral("-") << QStringLiteral("school 1")
        << QStringLiteral("تعذر فتح ملف المدرسة «الثانية»");
    QTest::newRow("grade whose classes cannot be read")
        << QStringLiteral("DROP TABLE st_fosool") << QStringLiteral("grade 1")
        << QStringLiteral("تعذر قراءة فصول الصف من ملف المدرسة «الأولى»");
    // The class position is what is at stake: summary would show class 1 if chooseScope kept the
    // new position after the roll failed.
    QTest::newRow("class whose roll cannot be read")
        << QStringLiteral("DROP TABLE st_student") << QStringLiteral("scope 1 0 0")
        << QStringLiteral("تعذر قراءة كشف الطلاب وغيابهم من ملف المدرسة «الأولى»");
    QTest::newRow("whole school whose absences cannot be read")
        << QStringLiteral("DROP TABLE st_gheyab") << QStringLiteral("scope 0 0 1")
        << QStringLiteral("تعذر قراءة كشف الطلاب وغيابهم من ملف المدرسة «الأولى»");
    // This step goes through buildRoll, which keeps the old roll when reading fails. refreshRoll
    // behaves differently and drops it, as staleRollAndStatistics checks.
    QTest::newRow("refresh whose roll cannot be read")
        << QStringLiteral("DROP TABLE st_student") << QStringLiteral("roll")
        << QStringLiteral("تعذر قراءة كشف الطلاب وغيابهم من ملف المدرسة «الأولى»");
}

// Brings the register to a full state with a school, grade, class and roll, damages one file, and
// expects the step to fail with a message while summary stays the same to the letter.
void TestRegister::failedStepsChangeNothing()
{
    QFETCH(QString, breakSql);
    QFETCH(QString, step);
    QFETCH(QString, firstLine);
    fixture::Installation inst;
    sample::SchoolData two = schoolOne(); // the same layout, so that only the break differs
    QVERIFY(inst.write({{QStringLiteral("الأولى"), QStringLiteral("1")},
                        {QStringLiteral("الثانية"), QStringLiteral("2")}},
                       {schoolOne(), two}));
    core::Register r(inst.dir());
    QString error;
    QVERIFY(r.openInstallation(&error));
    QVERIFY(r.chooseSchool(0, kDate, &error));
    QVERIFY(r.readGrades(&error));
    QVERIFY(r.chooseGrade(0, kDate, &error));
    // Taken once grade 0 is chosen, so the text holds 11 present and 12 absent, and losing either
    // the roll or a choice would show.
    const QString before = summary(r);

    // The school being chosen is school 2; any other step breaks school 1, now open.
    const QString broken =
        inst.dir() + (step.startsWith(QLatin1String("school")) ? QStringLiteral("m2TIBR.mdb")
                                                               : QStringLiteral("m1TIBR.mdb"));
    if (breakSql == QLatin1String("-")) {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bytes matter: SQLite takes a file of zero length for an empty database, so
        // truncating alone would not give a file that cannot be opened. The file closes at the end
        // of this block, before the step reads it.
        file.write(QByteArray(4096, 'x'));
    } else {
        QVERIFY(exec(broken, breakSql));
    }
    QVERIFY(!runStep(r, step, &error));
    // The first line says what could not be read and names the school; the lines after it carry
    // the detail, so only the first can be compared in full.
    QCOMPARE(error.section(QLatin1Char('\n'), 0, 0), firstLine);
    QVERIFY2(error.contains(QLatin1Char('\n')), qPrintable(error)); // the store's own words
    QCOMPARE(summary(r), before);
    // Both schools have the same layout, so their classes and rolls look alike, and the file name
    // is what tells them apart.
    QCOMPARE(QFileInfo(r.schoolDbPath()).fileName(), QStringLiteral("m1TIBR.mdb"));
}

void TestRegister::wholeDate_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("message");
    const QString missing = QStringLiteral("هذا التاريخ غير موجود في التقويم");
    QTest::newRow("good") << "29"
                          << "8"
                          << "1446" << QString();
    // 30 lies within the allowed days 1 to 30, so the range check lets it through and only the
    // calendar refuses it: month 8 of 1446 has 29 days. The next row shows the same day accepted
    // in month 7.
    QTest::newRow("day 30 of a 29-day month") << "30"
                                              << "8"
                                              << "1446" << missing;
    QTest::newRow("day 30 of a 30-day month") << "30"
                                              << "7"
                                              << "1446" << QString();
    QTest::newRow("leading zeros") << "07"
                                   << "03"
                                   << "1446" << QString();
    QTest::newRow("empty day") << ""
                               << "8"
                               << "1446"
                               << QStringLiteral("أدخل التاريخ كاملاً: اليوم والشهر والسنة");
    QTest::newRow("empty year") << "1"
                                << "8"
                                << "" << QStringLiteral("أدخل التاريخ كاملاً: اليوم والشهر والسنة");
    QTest::newRow("dropped text") << "5a"
                                  << "8"
                                  << "1446"
                                  << QStringLiteral("التاريخ لا يقبل إلا الأرقام من 0 إلى 9");
    // A number outside the range gets the message with the limits, not the one about the calendar.
    // The two rows after this one stand just past a limit: 1501 above 1500, and 0 below 1.
    QTest::newRow("day out of range") << "45"
                                      << "8"
                                      << "1446" << QStringLiteral("اليوم يجب أن يكون بين 1 و 30");
    QTest::newRow("year out of range")
        << "1"
        << "1"
        << "1501" << QStringLiteral("السنة يجب أن تكون بين 1400 و 1500");
    QTest::newRow("day zero") << "0"
                              << "1"
                              << "1446" << QStringLiteral("اليوم يجب أن يكون بين 1 و 30");
}

void TestRegister::wholeDate()
{
    QFETCH(QString, day);
    QFETCH(QString, month);
    QFETCH(QString, year);
    QFETCH(QString, message);
    // An empty message means the date is accepted; otherwise the text is the reason to show.
    QCOMPARE(core::details::checkWholeDate(day, month, year), message);
}

namespace {

// A single school with the roll of grade 1, class 1 on kDate.
struct Desk
{
    explicit Desk(const QString &dir) : reg(dir) {}
    bool open()
    {
        QString error;
        // The order matters: the installation gives the school, the grade list comes from that
        // school, and a grade is chosen by its position in the list. The chain stops at the first
        // failure. No chooseSchool is needed, since the callers write an installation with a
        // single school.
        return reg.openInstallation(&error) && reg.readGrades(&error) &&
               reg.chooseGrade(0, kDate, &error);
    }
    // Each desk has its own register and so its own roll in memory; what another desk writes does
    // not show here until this one reads again.
    core::Register reg;
};

} // namespace

void TestRegister::recordRefusesDatesNotInTheCalendar()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolOne()));
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    const QString before = summary(desk.reg);
    QStringList already;
    QString error;
    for (const auto &date : {QStringList{"30", "8", "1446"}, QStringList{"", "8", "1446"}}) {
        // absenceRow builds a row even from an impossible or missing day and reports nothing, so
        // the refusal has to come from record.
        const core::stores::AbsenceRow row =
            core::details::absenceRow(date.at(0), date.at(1), date.at(2), core::details::Choices());
        QVERIFY(!desk.reg.record({desk.reg.roll().present.first()}, row, &already, &error));
        QVERIFY(!error.isEmpty());
    }
    QCOMPARE(summary(desk.reg), before);
    // The two rows are the absences schoolOne starts with. The roll in memory and the table are
    // checked separately, because either could change without the other.
    QCOMPARE(fixture::query(inst.singleSchoolPath(), "SELECT * FROM st_gheyab").size(), 2);
}

void TestRegister::recordOnlyOnTheRollDate_data()
{
    QTest::addColumn<QStringList>("date"); // day, month, year of the row
    QTest::addColumn<bool>("recorded");
    QTest::newRow("the roll's date") << QStringList{"12", "3", "1446"} << true;
    // "03" and "3" are the same month: the row is matched to the roll by the value of its date,
    // not by the text typed.
    QTest::newRow("the roll's date with leading zeros") << QStringList{"12", "03", "1446"} << true;
    // This row and the two after it each change one part of 12/3/1446, so a comparison that left
    // out the day, the month or the year would fail one of them.
    QTest::newRow("another day") << QStringList{"13", "3", "1446"} << false;
    QTest::newRow("another month") << QStringList{"12", "4", "1446"} << false;
    QTest::newRow("another year") << QStringList{"12", "3", "1445"} << false;
}

void TestRegister::recordOnlyOnTheRollDate()
{
    QFETCH(QStringList, date);
    QFETCH(bool, recorded);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolOne()));
    Desk desk(inst.dir());
    QVERIFY(desk.open()); // the roll of 12/3/1446: student 11 present
    const int p = desk.reg.roll().present.first();
    QCOMPARE(desk.reg.roll().roster.at(p).number, QStringLiteral("11"));
    const QString before = summary(desk.reg);
    // Made after the desk is open, so the signals sent while the first roll was built are not
    // counted.
    QSignalSpy rollChanges(&desk.reg, &core::Register::rollChanged);
    QStringList already;
    QString error;
    const bool ok = desk.reg.record(
        {p}, core::details::absenceRow(date.at(0), date.at(1), date.at(2), {}), &already, &error);
    QCOMPARE(ok, recorded);
    QCOMPARE(error.isEmpty(), recorded);
    const auto rows = fixture::query(inst.singleSchoolPath(),
                                     "SELECT date1_d, date1_m FROM st_gheyab WHERE numberh = '11'");
    QCOMPARE(rows.size(), recorded ? 1 : 0);
    QCOMPARE(summary(desk.reg) == before, !recorded);
    // An accepted record announces the changed roll exactly once, and a refused one sends nothing,
    // so listeners do not redraw for it.
    QCOMPARE(rollChanges.size(), recorded ? 1 : 0);
}

// What the main window draws its enabled states and counts from: a typed date makes the
// roll stale until it is refreshed; a change of scope does not make it current again.
void TestRegister::staleRollAndStatistics()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolOne()));
    Desk desk(inst.dir());
    QVERIFY(desk.open()); // grade 1, class 1: 11 present, 12 absent
    core::Register &reg = desk.reg;
    QCOMPARE(reg.statistics().total, QStringLiteral("2"));
    QCOMPARE(reg.statistics().present, QStringLiteral("1"));
    QCOMPARE(reg.statistics().absent, QStringLiteral("1"));
    QCOMPARE(reg.statistics().rate, core::roll::rateText(1, 2));
    QVERIFY(!reg.rollIsStale());

    QSignalSpy dateChanges(&reg, &core::Register::dateStateChanged);
    QSignalSpy scopeChanges(&reg, &core::Register::scopeChanged);
    // The flag says whether the typed date is whole. It is the act of typing that marks the roll
    // stale, not a comparison with the roll's date.
    reg.setTypedDate(kDate, true); // the same date typed again is a change all the same
    QVERIFY(reg.rollIsStale());
    QCOMPARE(dateChanges.size(), 1);
    QString error;
    QVERIFY(reg.chooseScope(0, true, false, kDate, &error)); // the whole grade
    QCOMPARE(scopeChanges.size(), 1);
    QVERIFY(reg.rollIsStale());
    // The wider scope is already read, 11 and 12 plus 13 from class 2, and yet the roll still
    // counts as stale.
    QCOMPARE(reg.statistics().total, QStringLiteral("3"));

    reg.setTypedDate(core::stores::DayKey{13, 3, 1446}, true);
    // refreshRoll takes its date from setTypedDate instead of an argument. Nobody is absent on
    // 13/3, so the absent count falls to 0 while the total stays 3.
    QVERIFY(reg.refreshRoll(&error));
    QVERIFY(!reg.rollIsStale());
    QCOMPARE(reg.rollDate().day, 13.0);
    QCOMPARE(reg.statistics().absent, QStringLiteral("0"));

    // A date that is not whole reads nothing and the roll stays as it was.
    reg.setTypedDate(core::stores::DayKey{31, 3, 1446}, false);
    QVERIFY(!reg.refreshRoll(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(reg.hasRoll());
    QCOMPARE(reg.statistics().total, QStringLiteral("3"));

    // A roll that cannot be read is dropped and stays stale after a change of scope.
    reg.setTypedDate(kDate, true);
    QVERIFY(reg.refreshRoll(&error));
    // The table is renamed and not dropped, so that its rows can be put back for the last step.
    QVERIFY(exec(inst.singleSchoolPath(),
                 QStringLiteral("ALTER TABLE st_gheyab RENAME TO st_gheyab_away")));
    // Unlike buildRoll, a refresh that fails while reading leaves no roll, and the totals go to 0
    // instead of showing the old date's figures.
    QVERIFY(!reg.refreshRoll(&error));
    QVERIFY(!reg.hasRoll());
    QVERIFY(reg.rollIsStale());
    QCOMPARE(reg.statistics().total, QStringLiteral("0"));
    QVERIFY(exec(inst.singleSchoolPath(),
                 QStringLiteral("ALTER TABLE st_gheyab_away RENAME TO st_gheyab")));
    // The change of scope brings a roll back, but the stale mark set by the failed refresh stays.
    QVERIFY2(reg.chooseScope(0, false, false, kDate, &error), qPrintable(error));
    QVERIFY(reg.hasRoll());
    QVERIFY(reg.rollIsStale());
}

void TestRegister::recordEmptyNumberByItsOwnNumber()
{
    // A student whose number is the empty text, with a namesake listed before him.
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    const QString name = QStringLiteral("سعد علي محمد سالم");
    // The second number is empty but not null. Qt binds a null QString as SQL NULL, which would be
    // a different case from the empty text meant here.
    d.students = {studentNamed(1, 1, name, QStringLiteral("31")),
                  studentNamed(1, 1, name, QString(QLatin1String("")))};
    QVERIFY(inst.writeSingle(d));
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    // Both students have the same name, so their order in the roster is not assumed; the position
    // is found by the empty number and checked on the next line.
    const int empty = desk.reg.roll().roster.at(1).number.isEmpty() ? 1 : 0;
    QVERIFY(desk.reg.roll().roster.at(empty).number.isEmpty());
    QStringList already;
    QString error;
    QVERIFY2(desk.reg.record({empty}, core::details::absenceRow(kDay, kMonth, kYear, {}), &already,
                             &error),
             qPrintable(error));
    const auto rows = fixture::query(inst.singleSchoolPath(), "SELECT numberh FROM st_gheyab");
    QCOMPARE(rows.size(), 1);
    // QString compares null and empty as equal, so this line alone would also pass for NULL. The
    // next one makes sure that the empty text was stored.
    QCOMPARE(rows.at(0).value("numberh").toString(), QString());
    QVERIFY(!rows.at(0).value("numberh").isNull());
    // Exactly one position is expected: if the student were matched by name, 31 would be marked
    // absent in his place or along with him.
    QCOMPARE(desk.reg.roll().absent, QVector<int>{empty});
    // The next roll finds him absent too.
    QVERIFY(desk.reg.buildRoll(kDate, &error));
    QCOMPARE(desk.reg.roll().absent, QVector<int>{empty});
}

void TestRegister::twoDesksRecordOneRow()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(schoolOne()));
    // Both desks must open before either records, so that b still shows 11 present after a has
    // written his row.
    Desk a(inst.dir()), b(inst.dir());
    QVERIFY(a.open());
    QVERIFY(b.open());
    // Both desks show student 11 present, and both record him.
    const int p = a.reg.roll().present.first();
    QCOMPARE(a.reg.roll().roster.at(p).number, QStringLiteral("11"));
    const core::stores::AbsenceRow row = core::details::absenceRow(kDay, kMonth, kYear, {});
    QStringList already;
    QString error;
    QVERIFY(a.reg.record({p}, row, &already, &error));
    QVERIFY(already.isEmpty());
    // A row that already exists is not a failure: record returns true, adds no second row, and
    // gives the student's name in already.
    QVERIFY(b.reg.record({p}, row, &already, &error));
    QCOMPARE(already, QStringList{QStringLiteral("سعد علي محمد سالم")});
    // The two are 12, absent from the start, and 11, who moves on this desk although the row came
    // from the other.
    QCOMPARE(b.reg.roll().absent.size(), 2); // he moved like the others
    QCOMPARE(fixture::query(inst.singleSchoolPath(), "SELECT * FROM st_gheyab WHERE numberh = '11'")
                 .size(),
             1);
}

void TestRegister::numberTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("writable");
    QTest::newRow("TEXT") << QStringLiteral("TEXT") << true;
    // An INTEGER numberh makes "0777" and "777" one student: it is read, not written.
    QTest::newRow("INTEGER") << QStringLiteral("INTEGER") << false;
    // With no type the statement begins "(numberh , mosalsal REAL". SQLite keeps text as text in
    // such a column, so "0777" and "777" stay apart and writing is allowed.
    QTest::newRow("untyped") << QString() << true;
}

void TestRegister::numberTypes()
{
    // numberh of st_gheyab declared with the type; the roster's numbers in several
    // forms. The whole-school roll (one statement) and the per-student roll agree, and
    // every recorded student is absent at the next roll. A numeric numberh is refused for
    // writing, with the reason, and its roll is still read.
    QFETCH(QString, type);
    QFETCH(bool, writable);
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    // "777" and "0777", like "5" and "5.0", are equal as numbers but different as texts. "12a" is
    // no number at all, so an INTEGER column keeps it as text.
    const QStringList numbers = {QStringLiteral("777"), QStringLiteral("0777"),
                                 QStringLiteral("12a"), QStringLiteral("5"),
                                 QStringLiteral("5.0"), QStringLiteral("9")};
    for (int i = 0; i < numbers.size(); ++i)
        d.students.append(
            studentNamed(1, 1, QStringLiteral("طالب %1 محمد سالم").arg(i), numbers.at(i)));
    QVERIFY(inst.writeSingle(d));
    const QString path = inst.singleSchoolPath();
    // These columns are the same for each row of the table, so only the type of numberh differs
    // between the runs.
    const QString columns = QStringLiteral(
        "mosalsal REAL, date1_d INTEGER, date1_m INTEGER, date1_y INTEGER, othr NUMERIC,"
        " isPrinting INTEGER, term REAL, absent_dissent INTEGER, remark TEXT, week_no INTEGER,"
        " DayName INTEGER");
    // The table is replaced before the desk opens, so the register meets the declared type from
    // its first reading.
    QVERIFY(exec(path, QStringLiteral("DROP TABLE st_gheyab")));
    QVERIFY(
        exec(path, QStringLiteral("CREATE TABLE st_gheyab (numberh %1, %2)").arg(type, columns)));
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    QString error;
    QVERIFY(desk.reg.chooseScope(0, false, true, kDate, &error));
    // Record "0777", "12a" and "5.0".
    QVector<int> chosen;
    for (int p = 0; p < desk.reg.roll().roster.size(); ++p) {
        const QString n = desk.reg.roll().roster.at(p).number;
        if (n == QLatin1String("0777") || n == QLatin1String("12a") || n == QLatin1String("5.0"))
            chosen.append(p);
    }
    // Guards the loops below: with nobody chosen they would pass without checking anything.
    QCOMPARE(chosen.size(), 3);
    QStringList already;
    const bool recorded = desk.reg.record(
        chosen, core::details::absenceRow(kDay, kMonth, kYear, {}), &already, &error);
    QCOMPARE(recorded, writable);
    QCOMPARE(desk.reg.writable(), writable);
    if (!writable) {
        // The message must name the column that prevents writing.
        QVERIFY2(error.contains(QStringLiteral("numberh")), qPrintable(error));
        // Rows another program wrote: the roll must still read them as the per-student
        // question does.
        for (const char *number : {"0777", "12a", "5.0"})
            QVERIFY(exec(path, QStringLiteral("INSERT INTO st_gheyab (numberh, date1_d, date1_m,"
                                              " date1_y) VALUES ('%1', 12, 3, 1446)")
                                   .arg(QLatin1String(number))));
    }
    // Reads the roll again from the file, so the checks below rest on the stored rows and not on
    // what record changed in memory.
    QVERIFY(desk.reg.buildRoll(kDate, &error));
    const core::roll::Roll &set = desk.reg.roll();
    // Only membership is checked, because in an INTEGER column "0777" is stored as 777 and may
    // mark the student "777" absent as well. The exact lists are compared with the per-student
    // roll below.
    for (int p : chosen)
        QVERIFY2(set.absent.contains(p), qPrintable(set.roster.at(p).number));

    std::unique_ptr<core::SchoolStore> school =
        fixture::openFile(path, core::Store::Mode::ReadOnly, &error);
    QVERIFY2(school, qPrintable(error));
    core::roll::Roll perStudent;
    core::stores::RollScope whole;
    // Must be the same scope the desk chose above, since the two rolls are compared by roster
    // position.
    whole.wholeSchool = true;
    QVERIFY(fixture::rollPerStudent(*school, whole, kDate, &perStudent, &error));
    QCOMPARE(set.absent, perStudent.absent);
    QCOMPARE(set.present, perStudent.present);
}

void TestRegister::withdrawRebuildsTheRoll()
{
    fixture::Installation inst;
    sample::SchoolData d = schoolOne();
    // A second absence of 12, a day later and numbered 2. It must survive the withdrawal and take
    // the number 1.
    d.absences.append(absence(QStringLiteral("12"), 2.0, 13, 3, 1446));
    QVERIFY(inst.writeSingle(d));
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    QCOMPARE(desk.reg.roll().absent.size(), 1);
    QString error;
    QVERIFY(desk.reg.withdraw(desk.reg.roll().absent, &error));
    // Withdrawing rebuilds the roll by itself: 12 is back among the present beside 11 without a
    // call to buildRoll.
    QVERIFY(desk.reg.roll().absent.isEmpty());
    QCOMPARE(desk.reg.roll().present.size(), 2);
    const auto rows = fixture::query(
        inst.singleSchoolPath(), "SELECT mosalsal, date1_d FROM st_gheyab WHERE numberh = '12'");
    // Only the row of the roll's date is gone. The one of 13/3 remains, and its mosalsal has gone
    // from 2 to 1 to close the gap.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).value("date1_d").toInt(), 13);
    QCOMPARE(rows.at(0).value("mosalsal").toDouble(), 1.0);
}

// Starts a QCoreApplication without a GUI, so the tests need no display. The moc file included
// next is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRegister)
#include "tst_register.moc"
