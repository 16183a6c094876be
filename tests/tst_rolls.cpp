// The rolls taken and those still missing, on both back ends: recording absences takes the
// roll of the students' classes in the same transaction, "لا غياب" takes that of a class
// with nobody absent, rows from before carry no mark; the list of classes without a roll
// at the register, on the command line, on the day's list and in the main window; the
// marks moved to a server, written by desks there and never changed.
#include "clirun.h"
#include "fixture.h"
#include "guitest.h"

#include "core/details/hijricalendar.h"
#include "core/installation/installation.h"
#include "core/installation/servermove.h"
#include "core/stores/datadir.h"
#include "core/stores/registerlog.h"
#include "core/stores/rolls.h"
#include "core/stores/storeaddress.h"
#include "gui/mainwindow/frmmain.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

const QString kSaad = QStringLiteral("سعد علي فهد الحربي");
const QString kBadr = QStringLiteral("بدر خالد سعد العتيبي");
// Saad is student 101, Badr 102 and Fahd 201. The window test ticks kFahd in List7 and looks for
// it in List5, so the text there and in the school's data has to be the same string.
const QString kFahd = QStringLiteral("فهد ماجد سعد القحطاني");

// Grade 1 "الأول" with classes أ (student 101) and ب (student 102), grade 2 "الثاني" with
// ج (student 201) and د (no students). Student 101 was absent on 10 Safar 1446 before
// rolls were kept: his row carries no mark.
sample::SchoolData rollsSchool()
{
    // The class is appended to those of the basic school, while the students and absences are
    // assigned whole and replace what was there. Class numbers count within a grade: أ and ب are 1
    // and 2 of grade 1, ج and د are 1 and 2 of grade 2, so "2 1" below means ج.
    sample::SchoolData d = fixture::basicSchool();
    d.classes.append(fixture::schoolClass(2, 2, QStringLiteral("د")));
    d.students = {fixture::studentNamed(1, 1, kSaad, "101"),
                  fixture::studentNamed(1, 2, kBadr, "102"),
                  fixture::studentNamed(2, 1, kFahd, "201")};
    // The row goes in as school data and not through recordAbsences, which is why no roll comes
    // with it. Its date is the day most tests ask about, so an old absence and a missing roll meet
    // on the same day.
    d.absences = {fixture::absence("101", 1, 10, 2, 1446)};
    return d;
}

// The parts stand in the order day, month, year, so safar(10) is {10, 2, 1446}. It has to name the
// same date as rowOn with the same number, or a test would record on one day and read another.
core::stores::DayKey safar(int day)
{
    return core::stores::DayKey{double(day), 2, 1446};
}

// Here the date is three texts, while DayKey holds numbers: rowOn(10) gives "10", "2", "1446". The
// other fields are fixed, so two rows built here differ in their day alone.
core::stores::AbsenceRow rowOn(int day)
{
    core::stores::AbsenceRow row;
    row.day = QString::number(day);
    row.month = QStringLiteral("2");
    row.year = QStringLiteral("1446");
    row.othr = 2;
    row.term = 1.0;
    return row;
}

// The order of the classes is kept, so comparing the result with a list checks the order in which
// the store returns them as well as which ones they are.
QStringList shortNames(const QVector<core::stores::RollClass> &classes)
{
    QStringList names;
    for (const core::stores::RollClass &c : classes)
        names << core::stores::classShortText(c);
    return names;
}

// "record NUMBER DAY" records the student absent on that day of Safar 1446; "none GRADE
// CLASS DAY" marks the class's roll of the day taken with nobody absent.
bool runStep(core::SchoolStore &store, const QString &step, QString *error)
{
    // Words are split at single spaces and their number is not checked, so a step must be written
    // exactly: three words for record, four for none. "record 102 10" becomes recordAbsences of
    // "102" with rowOn(10).
    const QStringList w = step.split(QLatin1Char(' '));
    if (w.at(0) == QLatin1String("record"))
        return store.recordAbsences({w.at(1)}, rowOn(w.at(2).toInt()), nullptr, error);
    // Any first word other than record ends here. The place is fixed to the desk, so a test that
    // needs a roll from the command line calls markNoAbsence itself.
    return store.markNoAbsence(w.at(1), w.at(2), safar(w.at(3).toInt()), core::stores::deskPlace(),
                               error);
}

// "school", "grade G" or "class G C".
core::stores::RollScope scopeOf(const QString &text)
{
    // The first flag asks for the whole school and the second for a whole grade; with both false
    // the two texts name one class. "grade 1" gives {false, true, "1", ""} and "class 1 2" gives
    // {false, false, "1", "2"}.
    const QStringList w = text.split(QLatin1Char(' '));
    if (w.at(0) == QLatin1String("school"))
        return core::stores::RollScope{true, false, {}, {}};
    if (w.at(0) == QLatin1String("grade"))
        return core::stores::RollScope{false, true, w.at(1), {}};
    return core::stores::RollScope{false, false, w.at(1), w.at(2)};
}

int rowsOf(core::SchoolStore &store, const QString &number)
{
    // A count gives one row even when nothing matches, so an empty result means that the query
    // itself gave nothing. Returning -1 then keeps it apart from a true 0, which the transaction
    // test relies on.
    const auto rows = fixture::query(
        store.connection(), QStringLiteral("SELECT count(*) AS n FROM st_gheyab WHERE numberh = ?"),
        {number});
    return rows.isEmpty() ? -1 : rows.first().value("n").toInt();
}

// Whether the server's schema has the table.
bool hasTable(core::SchoolStore &store, const QString &table)
{
    // PostgreSQL's to_regclass gives NULL for a name it cannot find instead of raising an error,
    // so a missing table is an ordinary false. The function is for a server connection; SQLite has
    // no to_regclass.
    const auto rows = fixture::query(
        store.connection(), QStringLiteral("SELECT to_regclass(?) IS NOT NULL AS t"), {table});
    return !rows.isEmpty() && rows.first().value("t").toBool();
}

// Makes every insert into the table fail, on either back end.
bool refuseInserts(core::SchoolStore &store, bool onServer, const QString &table)
{
    // RAISE(ABORT) undoes the refused statement but leaves the transaction around it open. What
    // was inserted earlier in that transaction goes away only if the store rolls back, and that is
    // what the test wants to see.
    if (!onServer)
        return fixture::exec(store.connection(),
                             QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 BEGIN"
                                            " SELECT RAISE(ABORT, 'refused by the test'); END")
                                 .arg(table));
    // A PostgreSQL trigger calls a function, so the function is created first and the trigger only
    // if that worked. Each %1 takes the table's name, giving refuse_st_gheyab for st_gheyab, so
    // the two tables could be refused side by side.
    return fixture::exec(store.connection(),
                         QStringLiteral("CREATE FUNCTION refuse_%1() RETURNS trigger LANGUAGE"
                                        " plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused by the"
                                        " test'; END $$")
                             .arg(table)) &&
           fixture::exec(store.connection(),
                         QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 FOR EACH ROW"
                                        " EXECUTE FUNCTION refuse_%1()")
                             .arg(table));
}

QStringList outLines(const Run &run)
{
    // The newline that ends the output would otherwise give an empty last entry and throw off the
    // comparisons of whole lists.
    return run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs the private slots in the order declared, and one with a twin ending in _data once
// for each row of that twin. Each test builds its own installation, so none relies on rolls taken
// by another.
class TestRolls : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each row of each test. It waits for the top-level widgets to be gone, so a window
    // left behind is reported at the test that left it and not in a later one.
    void cleanup() { QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty()); }

    void missingRollsAtTheRegister_data();
    void missingRollsAtTheRegister();
    void aRollKeepsWhoWhereAndWhen_data();
    void aRollKeepsWhoWhereAndWhen();
    void markAndRowsInOneTransaction_data();
    void markAndRowsInOneTransaction();
    void noAbsenceRefusals_data();
    void noAbsenceRefusals();
    void rollsMovedAndKeptOnTheServer();
    void schoolMovedEarlier();
    void commandLinePrintsMissingRolls_data();
    void commandLinePrintsMissingRolls();
    void noRollIsDueWithoutSchool_data();
    void noRollIsDueWithoutSchool();
    void commandLineRefusals_data();
    void commandLineRefusals();
    void windowShowsMissingRolls();
};

void TestRolls::missingRollsAtTheRegister_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QStringList>("missing"); // on 10 Safar 1446
    // The short form of a class is its grade's name and then its own, which keeps classes of
    // different grades apart in a single list.
    const QString a = QStringLiteral("الأول أ"), b = QStringLiteral("الأول ب"),
                  c = QStringLiteral("الثاني ج");
    for (const char *backend : {"sqlite", "server"}) {
        // The lambda adds one case under the back end of the current turn of the loop, so each
        // case is written once and runs on both back ends, with the back end in the row's name.
        const auto row = [&](const char *name, const QStringList &steps, const char *scope,
                             const QStringList &missing) {
            QTest::addRow("%s: %s", backend, name)
                << QString::fromLatin1(backend) << steps << QString::fromLatin1(scope) << missing;
        };
        // Class د has no students: it has no roll to take.
        row("no roll taken, old absences mark none", {}, "school", {a, b, c});
        // Student 102 sits in class 2 of grade 1, so recording him takes the roll of ب and leaves
        // أ and ج. The roll is found through the student's class; the step names no class.
        row("a recording takes its class's roll", {"record 102 10"}, "school", {a, c});
        row("a roll of another day", {"record 102 11"}, "school", {a, b, c});
        row("nobody absent", {"none 2 1 10"}, "school", {a, b});
        row("nobody absent on another day", {"none 2 1 11"}, "school", {a, b, c});
        row("both ways", {"record 102 10", "none 2 1 10"}, "school", {a});
        // The recording of student 201 takes the roll of ج, which lies in grade 2. Asked about
        // grade 1, the answer must stay أ and ب, untouched by what happened outside the scope.
        row("a grade", {"record 201 10"}, "grade 1", {a, b});
        // With ج taken, what remains in grade 2 is د, which has no students, so the list is empty.
        row("a grade whose only class with students is taken", {"none 2 1 10"}, "grade 2", {});
        // Student 101 has an absence on the very day asked about, and his class still counts as
        // missing: the store goes by marks, not by absence rows.
        row("a class with old absences", {}, "class 1 1", {a});
        row("a class taken", {"record 102 10"}, "class 1 2", {});
        // A roll of ب says nothing about أ beside it. A lookup that matched the grade alone would
        // fail here.
        row("another class of its grade taken", {"record 102 10"}, "class 1 1", {a});
    }
}

void TestRolls::missingRollsAtTheRegister()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, steps);
    QFETCH(QString, scope);
    QFETCH(QStringList, missing);
    // The check needs the row's back end, so it follows the QFETCH lines, and it comes before the
    // school is written so that a skipped row does no work.
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    // The school is written as a file whichever back end the row names; openSchool then opens it
    // on that back end.
    QVERIFY(inst.writeSingle(rollsSchool()));
    QString error;
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    // The steps run in the order given, and each must succeed. A failure names the step together
    // with the store's message, since the row's name alone would not tell which one it was.
    for (const QString &step : std::as_const(steps))
        QVERIFY2(runStep(*store, step, &error), qPrintable(step + QLatin1Char(' ') + error));
    QVector<core::stores::RollClass> found;
    QVERIFY2(store->readMissingRolls(safar(10), scopeOf(scope), &found, &error), qPrintable(error));
    QCOMPARE(shortNames(found), missing);
    // Each class as the papers name it, its numbers and names together.
    for (const core::stores::RollClass &c : std::as_const(found)) {
        // Both the numbers and the names must be filled in: the numbers are what markNoAbsence
        // takes to name a class, the names are what the user reads. Rows that expect no class pass
        // through here without a turn.
        QVERIFY(!c.grade.isEmpty() && !c.klass.isEmpty());
        QVERIFY2(core::stores::classPlaceText(c).startsWith(QStringLiteral("الصف: ") + c.gradeName),
                 qPrintable(core::stores::classPlaceText(c)));
    }
}

void TestRolls::aRollKeepsWhoWhereAndWhen_data()
{
    fixture::addBackendRows();
}

void TestRolls::aRollKeepsWhoWhereAndWhen()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    const bool onServer = backend == QLatin1String("server");
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(rollsSchool()));
    QString error;
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    // Who: the computer's account for a file, the login on a server.
    QString who = core::stores::stampNow().desk.section(QLatin1Char('/'), 1);
    // For a file the name is the part of the desk stamp after its first slash. For a server it is
    // session_user, the login that opened the session, asked of the database so that the test does
    // not assume how the connection was made.
    if (onServer) {
        const auto login =
            fixture::query(store->connection(), QStringLiteral("SELECT session_user AS u"));
        QVERIFY(!login.isEmpty());
        who = login.first().value("u").toString();
    }
    // An empty name would let the comparison with r.by pass for rolls that kept nobody's name.
    QVERIFY(!who.isEmpty());
    // This checks the shape of the time, four digits for the year and two for each other part, as
    // in 1234-05-06 07:08:09. It does not compare the value with the clock.
    const QRegularExpression when(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));

    QVERIFY2(store->recordAbsences({QStringLiteral("102")}, rowOn(10), nullptr, &error),
             qPrintable(error));
    // The first two rolls differ in place and kind on purpose: a recording at the desk for class 2
    // of grade 1, and a mark from the command line for class 1 of grade 2. Mixed-up fields would
    // show.
    QVERIFY2(store->markNoAbsence(QStringLiteral("2"), QStringLiteral("1"), safar(10),
                                  core::stores::commandLinePlace(), &error),
             qPrintable(error));
    // Taken again later, each roll stays as it was first taken.
    QVERIFY2(store->recordAbsences({QStringLiteral("201")}, rowOn(10), nullptr, &error),
             qPrintable(error));
    // Day 11 makes this a new roll and not a repeat of the one on day 10, since a class has one
    // roll for each day. The repeat is the recording of student 201 just before, whose class was
    // already marked for day 10.
    QVERIFY2(store->markNoAbsence(QStringLiteral("2"), QStringLiteral("1"), safar(11),
                                  core::stores::deskPlace(), &error),
             qPrintable(error));

    // readRollsTaken takes the day by pointer, and null means all days; hence a named variable
    // whose address can be passed.
    const core::stores::DayKey day = safar(10);
    QVector<core::stores::RollTaken> rolls;
    QVERIFY2(store->readRollsTaken(&day, &rolls, &error), qPrintable(error));
    // Checked before the loop, because the loop reads the first two entries by index.
    QCOMPARE(rolls.size(), 2);
    struct Expected
    {
        const char *grade, *klass;
        QString from;
        bool noAbsence;
    };
    // The second entry is the one that matters: it still says nobody absent, from the command
    // line, although student 201 was recorded absent at the desk on that day afterwards. The
    // entries stand in the order of grade, then class.
    const Expected expected[] = {{"1", "2", core::stores::deskPlace(), false},
                                 {"2", "1", core::stores::commandLinePlace(), true}};
    for (int i = 0; i < 2; ++i) {
        const core::stores::RollTaken &r = rolls.at(i);
        QCOMPARE(r.grade, QString::fromLatin1(expected[i].grade));
        QCOMPARE(r.klass, QString::fromLatin1(expected[i].klass));
        // Wrapped in lists, the three parts are compared in one check, in the order day, month,
        // year.
        QCOMPARE(QList<int>({r.day, r.month, r.year}), QList<int>({10, 2, 1446}));
        QCOMPARE(r.from, expected[i].from);
        QCOMPARE(r.noAbsence, expected[i].noAbsence);
        QCOMPARE(r.by, who);
        QVERIFY2(when.match(r.at).hasMatch(), qPrintable(r.at));
    }
    // The other day's roll is that day's alone.
    QVERIFY2(store->readRollsTaken(nullptr, &rolls, &error), qPrintable(error));
    // Two rolls on day 10 and one on day 11. Reading the last one as day 11 relies on the later
    // day coming after the earlier in the store's order.
    QCOMPARE(rolls.size(), 3);
    QCOMPARE(rolls.last().day, 11);
    QCOMPARE(rolls.last().from, core::stores::deskPlace());
}

void TestRolls::markAndRowsInOneTransaction_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("refusing"); // the table whose insert fails
    // Both tables are made to refuse in turn, so the test holds whichever of the two inserts the
    // store does first: the one that went through must be undone along with the one that failed.
    for (const char *backend : {"sqlite", "server"}) {
        QTest::addRow("%s: the roll's mark fails", backend)
            << QString::fromLatin1(backend) << QStringLiteral("register_rolls");
        QTest::addRow("%s: the absence row fails", backend)
            << QString::fromLatin1(backend) << QStringLiteral("st_gheyab");
    }
}

void TestRolls::markAndRowsInOneTransaction()
{
    QFETCH(QString, backend);
    QFETCH(QString, refusing);
    SKIP_WITHOUT_SERVER(backend);
    const bool onServer = backend == QLatin1String("server");
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(rollsSchool()));
    QString error;
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    // The table of rolls exists before its inserts are made to fail.
    QVERIFY2(runStep(*store, QStringLiteral("none 2 1 11"), &error), qPrintable(error));
    // The roll of day 11 was taken before this and so must outlive the failure. From here on each
    // insert into the chosen table fails with the text looked for below.
    QVERIFY(refuseInserts(*store, onServer, refusing));

    QVERIFY(!store->recordAbsences({QStringLiteral("102")}, rowOn(10), nullptr, &error));
    // The trigger's own text must reach the caller. This also shows that the recording failed for
    // the reason the test set up and not for another.
    QVERIFY2(error.contains(QStringLiteral("refused by the test")), qPrintable(error));
    // Student 102 starts without any absence row, so 0 means that nothing of the failed recording
    // stayed.
    QCOMPARE(rowsOf(*store, QStringLiteral("102")), 0);
    QVector<core::stores::RollTaken> rolls;
    QVERIFY2(store->readRollsTaken(nullptr, &rolls, &error), qPrintable(error));
    QCOMPARE(rolls.size(), 1); // the one taken before
    QCOMPARE(rolls.first().day, 11);
}

void TestRolls::noAbsenceRefusals_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("klass");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("refusal"); // part of the message; empty: it is kept
    for (const char *backend : {"sqlite", "server"}) {
        const auto row = [&](const char *name, const char *grade, const char *klass, int day,
                             const QString &refusal) {
            QTest::addRow("%s: %s", backend, name)
                << QString::fromLatin1(backend) << QString::fromLatin1(grade)
                << QString::fromLatin1(klass) << day << refusal;
        };
        // Student 101 is in this class and absent on 10 Safar, so a mark of nobody absent would
        // contradict the rows. The message writes the date with a month of two digits, 10/02/1446.
        row("a class with an absence that day", "1", "1", 10,
            QStringLiteral("في الفصل أ غياب مسجل يوم 10/02/1446"));
        row("a class the school lacks", "1", "9", 10, QStringLiteral("لا يوجد فصل برقم 9"));
        // Class number 1 exists in grades 1 and 2 but not in a grade 7. The message speaks of the
        // class, because a class is looked up by grade and number together.
        row("a grade the school lacks", "7", "1", 10, QStringLiteral("لا يوجد فصل برقم 1"));
        // The absence is on day 10, so day 11 is free to be marked: the check looks at the day,
        // not at whether the class has absences at all.
        row("the same class on a day without absences", "1", "1", 11, QString());
        // The same class number as the refused one, in another grade. The absence in class 1 of
        // grade 1 must not stand in its way.
        row("a class of the other grade", "2", "1", 10, QString());
    }
}

void TestRolls::noAbsenceRefusals()
{
    QFETCH(QString, backend);
    QFETCH(QString, grade);
    QFETCH(QString, klass);
    QFETCH(int, day);
    QFETCH(QString, refusal);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(rollsSchool()));
    QString error;
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    const bool kept =
        store->markNoAbsence(grade, klass, safar(day), core::stores::deskPlace(), &error);
    // The rolls are read before the two outcomes part, since both look at them. The read has its
    // own error text, so that the message of a refused mark is still there to be compared.
    QVector<core::stores::RollTaken> rolls;
    QString readError;
    QVERIFY2(store->readRollsTaken(nullptr, &rolls, &readError), qPrintable(readError));
    if (refusal.isEmpty()) {
        QVERIFY2(kept, qPrintable(error));
        QCOMPARE(rolls.size(), 1);
        QCOMPARE(rolls.first().grade, grade);
        QCOMPARE(rolls.first().klass, klass);
        QCOMPARE(rolls.first().day, day);
        QVERIFY(rolls.first().noAbsence);
        return;
    }
    QVERIFY(!kept);
    QVERIFY2(error.contains(refusal), qPrintable(error));
    // A refusal leaves no trace: the school starts without rolls, so the list must still be empty.
    QVERIFY(rolls.isEmpty());
}

// Moved with the school, who, where and when as they were; on the server a desk's login
// adds rolls as it records and changes none, nor does the owner.
void TestRolls::rollsMovedAndKeptOnTheServer()
{
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(rollsSchool()));
    QString error;
    QVector<core::stores::RollTaken> onFile;
    {
        // The file is opened in a block of its own so that it is closed again before the school is
        // moved; the rolls read from it are kept outside for the comparison.
        std::unique_ptr<core::SchoolStore> file =
            fixture::openFile(inst.singleSchoolPath(), core::Store::Mode::ReadWrite, &error);
        QVERIFY2(file, qPrintable(error));
        QVERIFY2(runStep(*file, QStringLiteral("record 102 10"), &error), qPrintable(error));
        // With the recording before it, the file now holds both kinds of roll and both places, so
        // a move that flattened either would be noticed.
        QVERIFY2(file->markNoAbsence(QStringLiteral("2"), QStringLiteral("1"), safar(10),
                                     core::stores::commandLinePlace(), &error),
                 qPrintable(error));
        QVERIFY2(file->readRollsTaken(nullptr, &onFile, &error), qPrintable(error));
        QCOMPARE(onFile.size(), 2);
    }
    // The move hands back the statements that give desks their rights. They are used further down
    // to set up a desk's login, so the test works with the rights the move itself names.
    QStringList grants;
    QVERIFY2(inst.moveToServer(&error, &grants), qPrintable(error));
    std::unique_ptr<core::SchoolStore> owner = core::Installation::openSchool(
        core::StoreAddress::server(fixture::serverConnInfo(), core::stores::singleSchoolSchema()),
        core::Store::Mode::ReadWrite, &error);
    QVERIFY2(owner, qPrintable(error));
    QVector<core::stores::RollTaken> moved;
    QVERIFY2(owner->readRollsTaken(nullptr, &moved, &error), qPrintable(error));
    QCOMPARE(moved.size(), onFile.size());
    // The rolls are paired by position, which needs the file and the server to return them in the
    // same order. The size was compared just before, so both lists can be indexed.
    for (int i = 0; i < moved.size(); ++i) {
        const core::stores::RollTaken &a = onFile.at(i), &b = moved.at(i);
        QCOMPARE(b.grade, a.grade);
        QCOMPARE(b.klass, a.klass);
        QCOMPARE(QList<int>({b.day, b.month, b.year}), QList<int>({a.day, a.month, a.year}));
        // The time is compared as exact text and the name with it: the move must carry both over.
        // Inserting the rolls as new ones would stamp them with the moment of the move and the
        // owner's login.
        QCOMPARE(b.at, a.at);
        QCOMPARE(b.by, a.by);
        QCOMPARE(b.from, a.from);
        QCOMPARE(b.noAbsence, a.noAbsence);
    }
    QVERIFY2(grants.join(QLatin1Char('\n')).contains(QStringLiteral("GRANT INSERT ON")) &&
                 grants.join(QLatin1Char('\n')).contains(core::stores::rollsTable()),
             qPrintable(grants.join(QLatin1Char('\n'))));

    // The string returned is the connection for the new login and is passed on as an address
    // below. An empty one counts as a failure.
    const QString login = fixture::deskLogin(grants, core::stores::singleSchoolSchema(),
                                             QStringLiteral("desk_rolls"));
    QVERIFY(!login.isEmpty());
    std::unique_ptr<core::SchoolStore> desk = core::Installation::openSchool(
        core::StoreAddress::server(login, core::stores::singleSchoolSchema()),
        core::Store::Mode::ReadWrite, &error);
    QVERIFY2(desk, qPrintable(error));
    // Day 11 keeps the desk's rolls apart from the two moved ones, which are of day 10. The desk
    // takes one roll in each way, so both need the right to insert.
    QVERIFY2(runStep(*desk, QStringLiteral("record 201 11"), &error), qPrintable(error));
    QVERIFY2(runStep(*desk, QStringLiteral("none 1 2 11"), &error), qPrintable(error));
    const core::stores::DayKey day = safar(11);
    QVector<core::stores::RollTaken> taken;
    QVERIFY2(owner->readRollsTaken(&day, &taken, &error), qPrintable(error));
    QCOMPARE(taken.size(), 2);
    for (const core::stores::RollTaken &r : std::as_const(taken)) {
        // The name is the login itself, though desk and owner run here in one process under one
        // account of the computer. On a server the account does not count.
        QCOMPARE(r.by, QStringLiteral("desk_rolls"));
        QCOMPARE(r.from, core::stores::deskPlace());
    }

    // Past the register: a desk's login changes and removes no roll, nor does the owner.
    struct Attempt
    {
        core::Store *store;
        const char *sql;
        const char *refusal;
    };
    // A second session of the desk's login, opened as a plain store so that SQL can be sent
    // without going through the register's methods.
    core::Store deskSession;
    QVERIFY2(deskSession.openServer(login, core::stores::singleSchoolSchema(),
                                    core::Store::Mode::ReadWrite, &error),
             qPrintable(error));
    // The desk is stopped by the rights it lacks, in PostgreSQL's own words. The owner has those
    // rights, so he must be stopped by a rule kept in the database, which answers with a text of
    // its own.
    const Attempt attempts[] = {
        {&deskSession, "UPDATE register_rolls SET taken_from = 'elsewhere'", "permission denied"},
        {&deskSession, "DELETE FROM register_rolls", "permission denied"},
        {&owner->connection(), "UPDATE register_rolls SET taken_by = 'someone'",
         "kept as it was taken"},
        {&owner->connection(), "DELETE FROM register_rolls", "kept as it was taken"},
    };
    for (const Attempt &a : attempts) {
        QSqlQuery q(a.store->db());
        QVERIFY2(!q.exec(QString::fromLatin1(a.sql)), a.sql);
        QVERIFY2(q.lastError().text().contains(QLatin1String(a.refusal)),
                 qPrintable(q.lastError().text()));
    }
    QVERIFY2(owner->readRollsTaken(nullptr, &taken, &error), qPrintable(error));
    // Two rolls moved with the school and two taken by the desk: the refused deletes removed none.
    QCOMPARE(taken.size(), 4);
}

// A school moved by an earlier version has no table of rolls: its desks record as before
// and keep no roll, until the owner's first roll makes the table and the desks are
// granted it.
void TestRolls::schoolMovedEarlier()
{
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(rollsSchool()));
    QString error;
    QStringList grants;
    QVERIFY2(inst.moveToServer(&error, &grants), qPrintable(error));
    std::unique_ptr<core::SchoolStore> owner = core::Installation::openSchool(
        core::StoreAddress::server(fixture::serverConnInfo(), core::stores::singleSchoolSchema()),
        core::Store::Mode::ReadWrite, &error);
    QVERIFY2(owner, qPrintable(error));
    // This brings the schema to the state of a school moved before rolls were kept. CASCADE also
    // drops what hangs on the table and the function, such as triggers, which would otherwise
    // block the drop.
    QVERIFY(fixture::exec(owner->connection(),
                          QStringLiteral("DROP TABLE register_rolls CASCADE;"
                                         " DROP FUNCTION register_roll_row CASCADE")));
    // The grants of that earlier move name no table of rolls.
    QStringList earlier;
    // A grant on a table that no longer exists would fail, so the statements that name it are left
    // out before the desk's login is set up.
    for (const QString &g : std::as_const(grants)) {
        if (!g.contains(core::stores::rollsTable()))
            earlier << g;
    }
    const QString login = fixture::deskLogin(earlier, core::stores::singleSchoolSchema(),
                                             QStringLiteral("desk_earlier"));
    QVERIFY(!login.isEmpty());
    std::unique_ptr<core::SchoolStore> desk = core::Installation::openSchool(
        core::StoreAddress::server(login, core::stores::singleSchoolSchema()),
        core::Store::Mode::ReadWrite, &error);
    QVERIFY2(desk, qPrintable(error));

    // The recording must succeed and keep its absence row although there is nowhere to put the
    // mark. Failing here would stop such a desk from recording at all.
    QVERIFY2(runStep(*desk, QStringLiteral("record 102 10"), &error), qPrintable(error));
    QCOMPARE(rowsOf(*owner, QStringLiteral("102")), 1);
    QVERIFY(!hasTable(*owner, core::stores::rollsTable()));
    // A recording still has its absence row to keep, but a mark of nobody absent is nothing
    // besides the roll. So without the table it must fail, and the message points to the option
    // that prints the grants.
    QVERIFY(!runStep(*desk, QStringLiteral("none 2 1 10"), &error));
    QVERIFY2(error.contains(QStringLiteral("--print-grants")), qPrintable(error));
    QVector<core::stores::RollClass> missing;
    const core::stores::RollScope school{true, false, {}, {}};
    // A missing table reads as no roll taken and not as an error, so all three classes with
    // students are listed.
    QVERIFY2(desk->readMissingRolls(safar(10), school, &missing, &error), qPrintable(error));
    QCOMPARE(shortNames(missing), (QStringList{QStringLiteral("الأول أ"), QStringLiteral("الأول ب"),
                                               QStringLiteral("الثاني ج")}));

    // The owner's first roll makes the table; the desk, not granted it yet, still records.
    QVERIFY2(runStep(*owner, QStringLiteral("record 201 10"), &error), qPrintable(error));
    QVERIFY(hasTable(*owner, core::stores::rollsTable()));
    QVERIFY2(runStep(*desk, QStringLiteral("record 101 11"), &error), qPrintable(error));
    // One row is the old absence of day 10 and the other the desk's recording of day 11, so the
    // row was kept although the desk may not write to the new table.
    QCOMPARE(rowsOf(*owner, QStringLiteral("101")), 2);
    QVERIFY2(owner->readMissingRolls(safar(10), school, &missing, &error), qPrintable(error));
    QCOMPARE(shortNames(missing),
             (QStringList{QStringLiteral("الأول أ"), QStringLiteral("الأول ب")}));
    // The desk cannot read the new table yet either: every class still looks missing to it.
    QVERIFY2(desk->readMissingRolls(safar(10), school, &missing, &error), qPrintable(error));
    QCOMPARE(missing.size(), 3);
    QVector<core::stores::RollTaken> rolls;
    QVERIFY2(owner->readRollsTaken(nullptr, &rolls, &error), qPrintable(error));
    // The one roll is the owner's of ج. The desk's recording of student 101 on day 11 left no
    // mark, since the table was not yet granted to it.
    QCOMPARE(rolls.size(), 1);
    QCOMPARE(rolls.first().by,
             fixture::query(owner->connection(), QStringLiteral("SELECT session_user AS u"))
                 .first()
                 .value("u")
                 .toString());

    // Granted again as --print-grants prints it, the desk reads the rolls and keeps its own.
    core::installation::GrantPlan plan;
    // The plan is read from the database as it is now, after the owner's first roll, so its
    // statements cover the new table that the earlier grants left out.
    QVERIFY2(core::installation::readGrantPlan(fixture::serverConnInfo(), &plan, &error),
             qPrintable(error));
    // The same login is granted again. The desk's session stays open: PostgreSQL looks at rights
    // when a statement runs, so the steps below need no new connection.
    QVERIFY(!fixture::deskLogin(core::installation::grantStatements(plan),
                                core::stores::singleSchoolSchema(), QStringLiteral("desk_earlier"))
                 .isEmpty());
    QVERIFY2(desk->readMissingRolls(safar(10), school, &missing, &error), qPrintable(error));
    QCOMPARE(shortNames(missing),
             (QStringList{QStringLiteral("الأول أ"), QStringLiteral("الأول ب")}));
    // A day not used so far, so the roll found for it can come from this recording alone. The desk
    // reads it back itself, which shows that it may now both insert and read.
    QVERIFY2(runStep(*desk, QStringLiteral("record 102 12"), &error), qPrintable(error));
    const core::stores::DayKey day = safar(12);
    QVERIFY2(desk->readRollsTaken(&day, &rolls, &error), qPrintable(error));
    QCOMPARE(rolls.size(), 1);
    QCOMPARE(rolls.first().by, QStringLiteral("desk_earlier"));
}

void TestRolls::commandLinePrintsMissingRolls_data()
{
    fixture::addBackendRows();
}

void TestRolls::commandLinePrintsMissingRolls()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    const bool onServer = backend == QLatin1String("server");
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(rollsSchool()));
    QString error;
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    // The commands run on the same installation as the open store, so what one writes can be read
    // through the other.
    const auto cli = [&](const QStringList &arguments) {
        return runCli(inst.dir(), onServer, arguments);
    };
    // The command line prints the long form, with the words for grade and class, and not the short
    // names used on the day's list.
    const QString a = QStringLiteral("الصف: الأول، الفصل: أ"),
                  b = QStringLiteral("الصف: الأول، الفصل: ب"),
                  c = QStringLiteral("الصف: الثاني، الفصل: ج");

    Run run = cli({QStringLiteral("--missing-rolls"), QStringLiteral("--date"),
                   QStringLiteral("10/02/1446")});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(outLines(run), (QStringList{a, b, c}));
    // Arabic digits count as the digits they are.
    run = cli({QStringLiteral("--missing-rolls"), QStringLiteral("--grade"), QStringLiteral("٢"),
               QStringLiteral("--date"), QStringLiteral("١٠/٠٢/١٤٤٦")});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(outLines(run), QStringList{c});

    // Class 1 of grade 2 is ج, and the output must name it, so that whoever typed the two numbers
    // can see which class they meant.
    run = cli({QStringLiteral("--no-absence"), QStringLiteral("--grade"), QStringLiteral("2"),
               QStringLiteral("--class"), QStringLiteral("1"), QStringLiteral("--date"),
               QStringLiteral("10/02/1446")});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(c), qPrintable(run.out));
    const core::stores::DayKey day = safar(10);
    QVector<core::stores::RollTaken> rolls;
    QVERIFY2(store->readRollsTaken(&day, &rolls, &error), qPrintable(error));
    QCOMPARE(rolls.size(), 1);
    // The place is written out here instead of taken from commandLinePlace, which pins the text
    // that is stored in the table.
    QCOMPARE(rolls.first().from, QStringLiteral("cli"));
    run = cli({QStringLiteral("--missing-rolls"), QStringLiteral("--grade"), QStringLiteral("2"),
               QStringLiteral("--date"), QStringLiteral("10/02/1446")});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    // In grade 2 only د is left, and it has no students. An empty list is then said in words,
    // since printing nothing could be mistaken for a failure.
    QCOMPARE(outLines(run), QStringList{QStringLiteral("أُخذ غياب كل الفصول يوم 10/02/1446")});

    // The day's list notes the classes of its scope without a roll.
    const QString out = inst.dir() + QStringLiteral("day.csv");
    run = cli(
        {QStringLiteral("--absences"), QStringLiteral("10/02/1446"), QStringLiteral("--out"), out});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QFile csv(out);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    QVERIFY2(text.contains(QStringLiteral("فصول لم يُرصد غيابها: الأول أ، الأول ب")),
             qPrintable(text));
    // The check above would also pass if ج followed ب in the note, because it looks for a part of
    // the text. This one makes sure that the note ends at ب, the roll of ج having been taken.
    QVERIFY2(!text.contains(QStringLiteral("الأول ب، الثاني ج")), qPrintable(text));

    // No roll is taken on a day that is no school day: a Friday lists none.
    run = cli({QStringLiteral("--missing-rolls"), QStringLiteral("--date"),
               QStringLiteral("12/02/1446")});
    // Asking about a day without school is no error: the exit code is 0 and one line gives the
    // reason in place of the classes.
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(outLines(run), QStringList{QStringLiteral(
                                "لا غياب يُرصد يوم 12/02/1446: يوم الجمعة، عطلة نهاية الأسبوع")});

    // Today by default, for both actions.
    const core::details::Date today = core::details::today();
    // The parts are written without leading zeros, as in 5/3/1447, so this form of a date has to
    // be accepted too.
    const QString todayText =
        QStringLiteral("%1/%2/%3").arg(today.day).arg(today.month).arg(today.year);
    // With named the date is passed outright, otherwise it is left to the default. Comparing the
    // two holds on whatever day the test runs, be it a school day or a weekend.
    const auto missingToday = [&](bool named) {
        QStringList arguments{QStringLiteral("--missing-rolls")};
        if (named)
            arguments << QStringLiteral("--date") << todayText;
        const Run r = cli(arguments);
        return r.code == 0 ? r.out : QStringLiteral("failed: ") + r.err;
    };
    const QString before = missingToday(false);
    QCOMPARE(before, missingToday(true));
    run = cli({QStringLiteral("--no-absence"), QStringLiteral("--grade"), QStringLiteral("1"),
               QStringLiteral("--class"), QStringLiteral("2")});
    // The mark must be accepted on whatever day the test happens to run, even one on which the
    // list of missing rolls says that none is due.
    QVERIFY2(run.code == 0, qPrintable(run.err));
    const core::stores::DayKey todayKey{double(today.day), double(today.month), double(today.year)};
    QVERIFY2(store->readRollsTaken(&todayKey, &rolls, &error), qPrintable(error));
    QCOMPARE(rolls.size(), 1);
    QCOMPARE(rolls.first().klass, QStringLiteral("2"));
    QCOMPARE(missingToday(false), missingToday(true));
    // On a school day the class marked leaves the list.
    if (before.contains(b))
        QVERIFY2(!missingToday(false).contains(b), qPrintable(missingToday(false)));
}

void TestRolls::noRollIsDueWithoutSchool_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("printed"); // empty: the classes are listed
    // The calendar of 1447: a holiday of one day on Tuesday 10/03.
    for (const char *backend : {"sqlite", "server"}) {
        const auto row = [&](const char *name, const char *date, const QString &printed) {
            QTest::addRow("%s: %s", backend, name)
                << QString::fromLatin1(backend) << QString::fromLatin1(date) << printed;
        };
        row("a holiday", "10/03/1447", QStringLiteral("لا غياب يُرصد يوم 10/03/1447: في إجازة"));
        row("a Saturday in a term", "07/03/1447",
            QStringLiteral("لا غياب يُرصد يوم 07/03/1447: يوم السبت، عطلة نهاية الأسبوع"));
        // The text expected is only the start of the line, so here it ends at the date and leaves
        // the reason given for the gap between terms open.
        row("between the terms", "28/03/1447", QStringLiteral("لا غياب يُرصد يوم 28/03/1447"));
        // The days on either side of the holiday are school days. They would show a holiday that
        // reached one day too far in either direction.
        row("the school day before the holiday", "09/03/1447", QString());
        row("the school day after it", "11/03/1447", QString());
    }
}

void TestRolls::noRollIsDueWithoutSchool()
{
    QFETCH(QString, backend);
    QFETCH(QString, date);
    QFETCH(QString, printed);
    SKIP_WITHOUT_SERVER(backend);
    const bool onServer = backend == QLatin1String("server");
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(rollsSchool()));
    QString error;
    // The calendar goes into the file before openSchool, so that the school is opened with it on
    // either back end.
    QVERIFY2(fixture::writeShortHolidayCalendar(inst.singleSchoolPath(), &error),
             qPrintable(error));
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    Run run = runCli(inst.dir(), onServer,
                     {QStringLiteral("--missing-rolls"), QStringLiteral("--date"), date});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    const QStringList lines = outLines(run);
    const QString out = inst.dir() + QStringLiteral("day.csv");
    // The day's list is made for the same date, because both places must agree on whether a roll
    // is due.
    const Run list = runCli(inst.dir(), onServer,
                            {QStringLiteral("--absences"), date, QStringLiteral("--out"), out});
    QVERIFY2(list.code == 0, qPrintable(list.err));
    QFile csv(out);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const bool listNotes =
        QString::fromUtf8(csv.readAll()).contains(QStringLiteral("فصول لم يُرصد غيابها"));
    if (printed.isEmpty()) {
        // The school's one absence is of 1446 and no roll was taken, so on a school day of 1447
        // all three classes with students are missing.
        QCOMPARE(lines, (QStringList{QStringLiteral("الصف: الأول، الفصل: أ"),
                                     QStringLiteral("الصف: الأول، الفصل: ب"),
                                     QStringLiteral("الصف: الثاني، الفصل: ج")}));
        QVERIFY(listNotes);
        return;
    }
    // One line means that the reason stands in place of the classes and not above them.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(printed), qPrintable(lines.first()));
    QVERIFY(!listNotes);
}

void TestRolls::commandLineRefusals_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refusal"); // part of the message
    for (const char *backend : {"sqlite", "server"}) {
        const auto row = [&](const char *name, const QStringList &arguments,
                             const QString &refusal) {
            QTest::addRow("%s: %s", backend, name)
                << QString::fromLatin1(backend) << arguments << refusal;
        };
        // The message must quote the date as it was typed, so that the user finds the mistake in
        // it.
        row("no such day", {"--missing-rolls", "--date", "30/02/1446x"},
            QStringLiteral("30/02/1446x"));
        row("a date of two parts", {"--missing-rolls", "--date", "10/1446"},
            QStringLiteral("اليوم/الشهر/السنة"));
        row("no such grade", {"--missing-rolls", "--grade", "7"},
            QStringLiteral("لا يوجد صف برقم 7"));
        // A class number means nothing without its grade, as number 1 exists in both. The message
        // names the option that is lacking, not the one that was given.
        row("a class without its grade", {"--no-absence", "--class", "1"},
            QStringLiteral("--grade"));
        row("a grade without its class", {"--no-absence", "--grade", "1"},
            QStringLiteral("--class"));
        row("no such class", {"--no-absence", "--grade", "1", "--class", "9"},
            QStringLiteral("لا يوجد فصل برقم 9"));
        row("a class with an absence that day",
            {"--no-absence", "--grade", "1", "--class", "1", "--date", "10/02/1446"},
            QStringLiteral("غياب مسجل"));
        // --no-absence takes --class, --missing-rolls does not. It must be refused and not
        // ignored, or the user would take the list of all classes for that of one.
        row("an option of another action", {"--missing-rolls", "--class", "1"},
            QStringLiteral("--class"));
    }
}

void TestRolls::commandLineRefusals()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, arguments);
    QFETCH(QString, refusal);
    SKIP_WITHOUT_SERVER(backend);
    const bool onServer = backend == QLatin1String("server");
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(rollsSchool()));
    QString error;
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    const Run run = runCli(inst.dir(), onServer, arguments);
    // A refusal gives exit code 1, nothing on the standard output and the reason on the error
    // output, so a script reading the list never takes a message for a class.
    QCOMPARE(run.code, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY(!run.err.isEmpty());
    QVERIFY2(run.err.contains(refusal), qPrintable(run.err));
    QVector<core::stores::RollTaken> rolls;
    QVERIFY2(store->readRollsTaken(nullptr, &rolls, &error), qPrintable(error));
    // The store was opened before the command ran and now shows that a refused command wrote no
    // roll, whichever action it was.
    QVERIFY(rolls.isEmpty());
}

// The main window: the classes without a roll beside the lists, the button "لا غياب" for
// the class shown, neither taking the focus; recording from the window takes the roll.
void TestRolls::windowShowsMissingRolls()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(rollsSchool()));
    // Made before the window, so that messages raised while it loads are collected as well.
    ErrorRecorder errors;
    gui::FrmMain window(inst.dir());
    QVERIFY(window.load());
    QCOMPARE(window.MissingRolls->focusPolicy(), Qt::NoFocus);
    QCOMPARE(window.NoAbsence->focusPolicy(), Qt::NoFocus);
    QCOMPARE(window.NoAbsence->text(), QStringLiteral("لا غياب"));
    // The three boxes hold the day, the month and the year, and Command3 brings the window to that
    // date. Without this it would not stand on the day of the old absence.
    window.Text1[0]->setText(QStringLiteral("10"));
    window.Text1[1]->setText(QStringLiteral("2"));
    window.Text1[2]->setText(QStringLiteral("1446"));
    window.Command3->click();
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(QLatin1Char('\n'))));
    // The whole list is in the tooltip; the label shows as much of it as fits.
    const auto missingText = [&] {
        // A hidden label stands for nothing missing and gives an empty text. The window is not
        // shown until the end of the test, so isVisibleTo is asked: isVisible would be false
        // throughout.
        if (!window.MissingRolls->isVisibleTo(&window))
            return QString();
        const QString shown = window.MissingRolls->text();
        const QString whole = window.MissingRolls->toolTip();
        const bool fits = window.MissingRolls->fontMetrics().horizontalAdvance(shown) <=
                          window.MissingRolls->contentsRect().width();
        // Cut, it ends in "…" (after a joiner that keeps the last letter's shape).
        QString kept = shown;
        // The ellipsis is taken off first and then the joiners before it, leaving the part of the
        // list that is really shown. The joiners have to go because the tooltip's text does not
        // have them there.
        if (kept.endsWith(QChar(0x2026)))
            kept.chop(1);
        while (kept.endsWith(QChar(0x200D)))
            kept.chop(1);
        // The label's short words, the tooltip's whole ones.
        const QString shortWhole =
            QStringLiteral("لم يُرصد: ") + whole.section(QStringLiteral(": "), 1);
        // Either the label shows the list in full, or it was cut, which is known from something
        // having been taken off, and the rest must be how the full text begins.
        const bool cutFromWhole =
            shown == shortWhole || (shown != kept && shortWhole.startsWith(kept));
        // The tooltip's text is returned only when the label agrees with it, so each comparison
        // below checks both. Otherwise the label's text comes back marked and the comparison fails
        // showing it.
        return fits && cutFromWhole ? whole : QStringLiteral("not fitted: ") + shown;
    };
    // Class أ of the first grade is shown: its old absence takes no roll, and the button
    // waits for a class with nobody absent.
    QCOMPARE(missingText(), QStringLiteral("فصول لم يُرصد غيابها: أ"));
    QVERIFY(window.NoAbsence->isVisibleTo(&window));
    // Student 101 is absent on this day, so a mark for his class would be refused by the store.
    // The button is visible but disabled, so the user does not run into that.
    QVERIFY(!window.NoAbsence->isEnabled());

    // The whole grade: its classes by their names; no button for many classes.
    window.Check1->click();
    QCOMPARE(missingText(), QStringLiteral("فصول لم يُرصد غيابها: أ، ب"));
    QVERIFY(!window.NoAbsence->isVisibleTo(&window));
    // A second click takes the tick off again, so that the next step starts from a single class
    // and not from the whole grade.
    window.Check1->click();
    // The whole school: every class with students, with its grade's name.
    window.Check2->click();
    QCOMPARE(missingText(), QStringLiteral("فصول لم يُرصد غيابها: الأول أ، الأول ب، الثاني ج"));
    QVERIFY(!window.NoAbsence->isVisibleTo(&window));
    window.Check2->click();

    // Class ب, nobody absent: the button takes its roll.
    window.Combo2->setCurrentIndex(1);
    // The handler is called directly after the index is set, and its result tells whether the
    // class was loaded.
    QVERIFY(window.Combo2_Click());
    QVERIFY(window.NoAbsence->isEnabled());
    QCOMPARE(missingText(), QStringLiteral("فصول لم يُرصد غيابها: ب"));
    window.NoAbsence->click();
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(QLatin1Char('\n'))));
    // The class shown was the one missing in this scope, so with its roll taken the label is
    // hidden at once, without the day being loaded again.
    QCOMPARE(missingText(), QString());
    QVERIFY(!window.NoAbsence->isEnabled());
    const auto marks = [&] {
        // The marks are read from the school's file and not from the window, so they show what was
        // stored. Sorted by grade and class, ب of grade 1 comes first and ج of grade 2 last.
        return fixture::query(inst.singleSchoolPath(),
                              QStringLiteral("SELECT grade, klass, no_absence, taken_from"
                                             " FROM register_rolls ORDER BY grade, klass"));
    };
    QCOMPARE(marks().size(), 1);
    QCOMPARE(marks().first().value("no_absence").toInt(), 1);
    QCOMPARE(marks().first().value("taken_from").toString(), core::stores::deskPlace());

    // Recording in class ج from the window takes its roll.
    window.Combo1->setCurrentIndex(1);
    QVERIFY(window.Combo1_Click());
    QCOMPARE(missingText(), QStringLiteral("فصول لم يُرصد غيابها: ج"));
    check(window.List7, kFahd);
    // Recording asks a question, so the answer has to be set before the click that brings it up.
    gui::widgets::setNextAnswer(true);
    window.Command1->click();
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(QLatin1Char('\n'))));
    // The student has moved to the list of those recorded, which shows that the click went all the
    // way through and was not turned away at the question.
    QVERIFY(texts(window.List5).contains(kFahd));
    QCOMPARE(missingText(), QString());
    QCOMPARE(marks().size(), 2);
    // The roll of ج came from recording an absence, so its mark says 0, unlike the 1 of the
    // button.
    QCOMPARE(marks().last().value("no_absence").toInt(), 0);

    // Tabbing through the window never stops on either.
    window.show();
    // Focus moves between widgets in a window that is on the screen, so the test waits for it
    // before sending keys.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Combo1->setFocus();
    for (int i = 0; i < 40; ++i) {
        // The key goes to whichever widget has the focus now, so there must be one. Each press
        // starts where the last one ended, which walks along the window's tab order.
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != window.NoAbsence);
        QVERIFY(QApplication::focusWidget() != window.MissingRolls);
    }
    window.hide();
}

// The macro makes a QApplication, which the window test and cleanup need. As the class is declared
// in a source file, its moc output is included below.
QTEST_MAIN(TestRolls)
#include "tst_rolls.moc"
