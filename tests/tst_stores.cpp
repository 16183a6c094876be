// The stores on real SQLite files: opening, the roster, the roll, recording and
// withdrawing, the week calendar and the report rows.
#include "fixture.h"

#include "details/detailcodes.h"
#include "roll/roll.h"
#include "stores/schoolstore.h"
#include "stores/settingsstore.h"
#include "stores/store.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

using fixture::absence;
using fixture::student;

class TestStores : public QObject
{
    Q_OBJECT

private slots:
    void openingNeverCreates();
    void settingsOpenReadOnly();
    void roster();
    void rosterNullNumberFails();
    void setRollMatchesPerStudentRoll();
    void rollCornerCases();
    void recordRowValues();
    void recordSerialIsCountPlusOne();
    void recordAllOrNothing();
    void concurrentRecordingsKeepOneRowADay();
    void withdraw_data();
    void withdraw();
    void weekCodeWithoutImportField();

private:
    static QVector<QVariantMap> rowsOf(const QString &path, const QString &number)
    {
        return fixture::query(path, QStringLiteral("SELECT * FROM st_gheyab WHERE numberh = '%1'"
                                                   " ORDER BY rowid")
                                        .arg(number));
    }
};

void TestStores::openingNeverCreates()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("maTIBR.mdb"));
    Store store;
    QString error;
    QVERIFY(!store.open(path, Store::Mode::ReadWrite, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!store.open(path, Store::Mode::ReadOnly, &error));
    QVERIFY(!QFile::exists(path));

    // A file that is not a database fails when opened, not at the first query.
    QFile junk(path);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QVERIFY(!store.open(path, Store::Mode::ReadWrite, &error));
    QVERIFY(!error.isEmpty());
}

void TestStores::settingsOpenReadOnly()
{
    fixture::Installation inst;
    QVERIFY(inst.write(
        {{QStringLiteral("أ"), QStringLiteral("7")}, {QStringLiteral("ب"), QStringLiteral("8")}},
        {fixture::basicSchool(), fixture::basicSchool()}));
    Store settings;
    QString error;
    QVERIFY2(settings.open(inst.dir() + QStringLiteral("REP3.mdb"), Store::Mode::ReadOnly, &error),
             qPrintable(error));
    QVector<School> schools;
    QVERIFY(readSchools(settings, &schools, &error));
    QCOMPARE(schools.size(), 2);
    QCOMPARE(schools.at(0).code, QStringLiteral("7"));
    QCOMPARE(schools.at(1).name, QStringLiteral("ب"));
    QSqlQuery q(settings.db());
    QVERIFY(!q.exec(QStringLiteral("DELETE FROM MAR1")));
}

void TestStores::roster()
{
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    d.students = {student(1, 1, QStringLiteral("سعد"), QVariant(), QStringLiteral("علي"),
                          QStringLiteral("الحربي"), QStringLiteral("11")),
                  student(1, 1, QStringLiteral("بدر"), QStringLiteral("سعد"), QStringLiteral("علي"),
                          QVariant(), QStringLiteral("12")),
                  student(1, 2, QStringLiteral("ماجد"), QStringLiteral("خالد"),
                          QStringLiteral("فهد"), QStringLiteral("العنزي"), QStringLiteral("13")),
                  student(2, 1, QStringLiteral("زياد"), QStringLiteral("عمر"),
                          QStringLiteral("فهد"), QStringLiteral("الشهري"), QStringLiteral("14"))};
    QVERIFY(inst.writeSingle(d));
    Store store;
    QString error;
    QVERIFY(store.open(inst.singleSchoolPath(), Store::Mode::ReadWrite, &error));
    QVector<schooldb::Student> roster;
    QVERIFY(schooldb::readRoster(store, {false, false, QStringLiteral("01"), QStringLiteral("1")},
                                 &roster, &error));
    QCOMPARE(roster.size(), 2);
    QCOMPARE(roster.at(0).fullName, QStringLiteral("سعد  علي الحربي")); // Null name2
    QCOMPARE(roster.at(1).fullName, QStringLiteral("بدر سعد علي "));    // Null name4
    QVERIFY(schooldb::readRoster(store, {false, true, QStringLiteral("1"), QString()}, &roster,
                                 &error));
    QCOMPARE(roster.size(), 3);
    QVERIFY(schooldb::readRoster(store, {true, false, QString(), QString()}, &roster, &error));
    QCOMPARE(roster.size(), 4);
    QVERIFY(schooldb::readRoster(store, {false, false, QStringLiteral("3"), QString()}, &roster,
                                 &error));
    QVERIFY(roster.isEmpty());

    QVector<schooldb::CodedName> classes;
    QVERIFY(schooldb::readClasses(store, QStringLiteral("1"), &classes, &error));
    QCOMPARE(classes.size(), 2);
    QCOMPARE(classes.at(1).name, QStringLiteral("ب"));
    QCOMPARE(classes.at(1).code, QStringLiteral("2"));
}

void TestStores::rosterNullNumberFails()
{
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    d.students = {student(1, 1, QStringLiteral("سعد"), QStringLiteral("علي"), QStringLiteral("فهد"),
                          QStringLiteral("الحربي"), QVariant())};
    QVERIFY(inst.writeSingle(d));
    Store store;
    QString error;
    QVERIFY(store.open(inst.singleSchoolPath(), Store::Mode::ReadWrite, &error));
    QVector<schooldb::Student> roster;
    QVERIFY(!schooldb::readRoster(store, {true, false, {}, {}}, &roster, &error));
    QVERIFY(error.contains(QStringLiteral("numberh")));
    QVERIFY(roster.isEmpty());
}

void TestStores::setRollMatchesPerStudentRoll()
{
    // A generated school with random absences, twins and numbers stored in several
    // forms: the one-query roll and the per-student roll agree on every day.
    fixture::Installation inst;
    sample::Options options;
    options.students = 400; // the whole school takes the date-set path, a class the per-student one
    options.days = 15;
    options.absentRate = 0.2;
    sample::SchoolData d = sample::generateSchool(options, 42);
    d.students.append(student(1, 1, QStringLiteral("سعد"), QStringLiteral("علي"),
                              QStringLiteral("فهد"), QStringLiteral("الحربي"),
                              QStringLiteral("0777")));
    d.students.append(student(1, 1, QStringLiteral("سعد"), QStringLiteral("علي"),
                              QStringLiteral("فهد"), QStringLiteral("الحربي"),
                              QStringLiteral("777")));
    QRandomGenerator random(7);
    QSet<QString> days;
    for (const sample::Row &r : d.absences)
        days.insert(QStringLiteral("%1/%2/%3")
                        .arg(r.at(2).second.toInt())
                        .arg(r.at(3).second.toInt())
                        .arg(r.at(4).second.toInt()));
    const QStringList dayList = days.values();
    QVERIFY(!dayList.isEmpty());
    const QStringList first = dayList.first().split(QLatin1Char('/'));
    d.absences.append(absence(QStringLiteral("777"), 1.0, first.at(0), first.at(1), first.at(2)));
    d.absences.append(absence(QStringLiteral("777"), 2.0, first.at(0), first.at(1), first.at(2)));
    // Numbers with quotes, backslashes, control and Arabic characters.
    for (const QString &odd : {QStringLiteral("a\"b"), QStringLiteral("c\\d"),
                               QStringLiteral("e\tf"), QStringLiteral("رقم٣")}) {
        d.students.append(student(1, 1, QStringLiteral("غريب"), odd, QVariant(), QVariant(), odd));
        d.absences.append(absence(odd, 1.0, first.at(0), first.at(1), first.at(2)));
    }
    QVERIFY(inst.writeSingle(d));

    Store store;
    QString error;
    QVERIFY(store.open(inst.singleSchoolPath(), Store::Mode::ReadWrite, &error));
    const QVector<schooldb::RollScope> scopes = {
        {true, false, {}, {}},
        {false, true, QStringLiteral("2"), {}},
        {false, false, QStringLiteral("1"), QStringLiteral("1")}};
    int absentSeen = 0;
    for (const QString &day : dayList + QStringList{QStringLiteral("1/1/1300")}) {
        const QStringList parts = day.split(QLatin1Char('/'));
        const schooldb::DayKey key =
            schooldb::dayKeyFromTexts(parts.at(0), parts.at(1), parts.at(2));
        for (const schooldb::RollScope &scope : scopes) {
            roll::Roll fast, slow;
            QVERIFY2(roll::buildRoll(store, scope, key, &fast, &error), qPrintable(error));
            QVERIFY(roll::buildRollPerStudent(store, scope, key, &slow, &error));
            QCOMPARE(fast.absent, slow.absent);
            QCOMPARE(fast.present, slow.present);
            QCOMPARE(fast.absent.size() + fast.present.size(), fast.roster.size());
            absentSeen += fast.absent.size();
        }
    }
    QVERIFY(absentSeen > 0);
    roll::Roll oddDay;
    QVERIFY(roll::buildRoll(store, scopes.at(2),
                            schooldb::dayKeyFromTexts(first.at(0), first.at(1), first.at(2)),
                            &oddDay, &error));
    int oddAbsent = 0;
    for (int p : oddDay.absent)
        oddAbsent += oddDay.roster.at(p).fullName.startsWith(QStringLiteral("غريب"));
    QCOMPARE(oddAbsent, 4);
}

void TestStores::rollCornerCases()
{
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    const QString twin = QStringLiteral("سعد علي فهد الحربي");
    d.students = {student(1, 1, QStringLiteral("سعد"), QStringLiteral("علي"), QStringLiteral("فهد"),
                          QStringLiteral("الحربي"), QStringLiteral("1")),
                  student(1, 1, QStringLiteral("سعد"), QStringLiteral("علي"), QStringLiteral("فهد"),
                          QStringLiteral("الحربي"), QStringLiteral("2")),
                  student(1, 1, QStringLiteral("بدر"), QStringLiteral("علي"), QStringLiteral("فهد"),
                          QStringLiteral("الحربي"), QStringLiteral("3"))};
    d.absences = {absence(QStringLiteral("2"), 1.0, 5, 3, 1446),
                  absence(QStringLiteral("3"), 1.0, 5, 3, 1446),
                  absence(QStringLiteral("3"), 2.0, 5, 3, 1446),
                  absence(QStringLiteral("1"), 1.0, 6, 3, 1446),
                  absence(QStringLiteral("2"), 2.0, 6, 3, 1446)};
    QVERIFY(inst.writeSingle(d));
    Store store;
    QString error;
    QVERIFY(store.open(inst.singleSchoolPath(), Store::Mode::ReadWrite, &error));
    const schooldb::RollScope scope{false, false, QStringLiteral("1"), QStringLiteral("1")};
    roll::Roll r;
    // One twin absent, a student with two rows on the date counted once.
    QVERIFY(roll::buildRoll(store, scope, schooldb::dayKeyFromTexts("5", "3", "1446"), &r, &error));
    QCOMPARE(r.absent.size(), 2);
    QCOMPARE(r.present.size(), 1);
    QCOMPARE(r.roster.at(r.present.at(0)).number, QStringLiteral("1"));
    // Both twins absent.
    QVERIFY(
        roll::buildRoll(store, scope, schooldb::dayKeyFromTexts("06", "3", "1446"), &r, &error));
    QCOMPARE(r.absent.size(), 2);
    QCOMPARE(r.roster.at(r.absent.at(0)).fullName, QStringLiteral("سعد علي فهد الحربي"));
    QCOMPARE(r.roster.at(r.absent.at(1)).fullName, twin);
    // Empty day text compares with 0: nobody.
    QVERIFY(roll::buildRoll(store, scope, schooldb::dayKeyFromTexts("", "3", "1446"), &r, &error));
    QVERIFY(r.absent.isEmpty());
    QCOMPARE(r.roster.at(r.present.at(0)).fullName, QStringLiteral("بدر علي فهد الحربي"));
    // A missing table fails without touching the result.
    QSqlQuery(store.db()).exec(QStringLiteral("DROP TABLE st_gheyab"));
    QVERIFY(
        !roll::buildRoll(store, scope, schooldb::dayKeyFromTexts("5", "3", "1446"), &r, &error));
    QVERIFY2(error.contains(QStringLiteral("st_gheyab")), qPrintable(error));
    QCOMPARE(r.roster.size(), 3);
}

void TestStores::recordRowValues()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(fixture::basicSchool()));
    Store store;
    QString error;
    QVERIFY(store.open(inst.singleSchoolPath(), Store::Mode::ReadWrite, &error));

    // No choice anywhere and an empty month box.
    details::Choices none;
    QVERIFY(schooldb::recordAbsences(store, {QStringLiteral("5")},
                                     details::absenceRow("7", "", "1446", none), nullptr, &error));
    // Every choice, with the reason typed over.
    details::Choices all{3, 17, 1, 2, -1, QStringLiteral("موعد طبي")};
    QVERIFY(schooldb::recordAbsences(store, {QStringLiteral("5")},
                                     details::absenceRow("8", "2", "1446", all), nullptr, &error));
    const auto rows = rowsOf(inst.singleSchoolPath(), QStringLiteral("5"));
    QCOMPARE(rows.size(), 2);
    const QVariantMap &a = rows.at(0);
    QCOMPARE(a.value("mosalsal").toDouble(), 1.0);
    QCOMPARE(a.value("date1_d").toInt(), 7);
    QVERIFY(a.value("date1_m").isNull());
    QCOMPARE(a.value("date1_y").toInt(), 1446);
    QCOMPARE(a.value("othr").toString(), QString());
    QVERIFY(!a.value("othr").isNull());
    QCOMPARE(a.value("isPrinting").toInt(), 0);
    QVERIFY(a.value("term").isNull());
    QCOMPARE(a.value("absent_dissent").toInt(), 0);
    QVERIFY(a.value("remark").isNull());
    QVERIFY(a.value("week_no").isNull());
    QVERIFY(a.value("DayName").isNull());
    const QVariantMap &b = rows.at(1);
    QCOMPARE(b.value("mosalsal").toDouble(), 2.0);
    QCOMPARE(b.value("date1_m").toInt(), 2);
    QCOMPARE(b.value("othr").toInt(), 2);
    QCOMPARE(b.value("term").toDouble(), 2.0);
    QCOMPARE(b.value("absent_dissent").toInt(), 0);
    QCOMPARE(b.value("remark").toString(), QStringLiteral("موعد طبي"));
    QCOMPARE(b.value("week_no").toInt(), 17);
    QCOMPARE(b.value("DayName").toInt(), 3);
}

void TestStores::recordSerialIsCountPlusOne()
{
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    d.absences = {absence(QStringLiteral("9"), 1.0, 1, 1, 1446),
                  absence(QStringLiteral("9"), 2.0, 2, 1, 1446),
                  absence(QStringLiteral("9"), 5.0, 3, 1, 1446)};
    QVERIFY(inst.writeSingle(d));
    Store store;
    QString error;
    QVERIFY(store.open(inst.singleSchoolPath(), Store::Mode::ReadWrite, &error));
    // The same student twice in one click: serial 4, and no second row on that day.
    QSet<QString> alreadyRecorded;
    QVERIFY(schooldb::recordAbsences(store, {QStringLiteral("9"), QStringLiteral("9")},
                                     details::absenceRow("4", "1", "1446", {}), &alreadyRecorded,
                                     &error));
    const auto rows = rowsOf(inst.singleSchoolPath(), QStringLiteral("9"));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(3).value("mosalsal").toDouble(), 4.0);
    QCOMPARE(alreadyRecorded, QSet<QString>{QStringLiteral("9")});
}

void TestStores::recordAllOrNothing()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(fixture::basicSchool()));
    Store store;
    QString error;
    QVERIFY(store.open(inst.singleSchoolPath(), Store::Mode::ReadWrite, &error));
    QSqlQuery(store.db())
        .exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON st_gheyab WHEN NEW.numberh = 'bad'"
            " BEGIN SELECT RAISE(ABORT, 'refused by the store'); END"));
    QVERIFY(!schooldb::recordAbsences(
        store, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("bad")},
        details::absenceRow("4", "1", "1446", {}), nullptr, &error));
    QVERIFY(error.contains(QStringLiteral("refused by the store")));
    QCOMPARE(fixture::query(inst.singleSchoolPath(), "SELECT * FROM st_gheyab").size(), 0);
    // The connection is usable afterwards.
    QVERIFY(schooldb::recordAbsences(store, {QStringLiteral("1")},
                                     details::absenceRow("4", "1", "1446", {}), nullptr, &error));
    QCOMPARE(fixture::query(inst.singleSchoolPath(), "SELECT * FROM st_gheyab").size(), 1);
}

void TestStores::concurrentRecordingsKeepOneRowADay()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(fixture::basicSchool()));
    const QString helper =
        QCoreApplication::applicationDirPath() + QStringLiteral("/record_helper");
    // Both helpers record student 77 on the same 40 days: one row a day, serials 1..40.
    const int times = 40;
    QProcess a, b;
    a.start(helper, {inst.singleSchoolPath(), QStringLiteral("77"), QString::number(times)});
    b.start(helper, {inst.singleSchoolPath(), QStringLiteral("77"), QString::number(times)});
    QVERIFY(a.waitForFinished(60000));
    QVERIFY(b.waitForFinished(60000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    const auto rows =
        fixture::query(inst.singleSchoolPath(), "SELECT mosalsal FROM st_gheyab ORDER BY mosalsal");
    QCOMPARE(rows.size(), times);
    QCOMPARE(
        fixture::query(inst.singleSchoolPath(), "SELECT DISTINCT date1_d, date1_m FROM st_gheyab")
            .size(),
        times);
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows.at(i).value("mosalsal").toDouble(), double(i + 1));
}

void TestStores::withdraw_data()
{
    // Rows as (day, serial); withdraw on day 5; the expected days and serials left.
    QTest::addColumn<QList<int>>("days");
    QTest::addColumn<QList<int>>("serials");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QList<int>>("daysLeft");
    QTest::addColumn<QList<int>>("serialsLeft");
    QTest::newRow("only row") << QList<int>{5} << QList<int>{1} << true << QList<int>{}
                              << QList<int>{};
    QTest::newRow("middle of three") << QList<int>{4, 5, 6} << QList<int>{1, 2, 3} << true
                                     << QList<int>{4, 6} << QList<int>{1, 2};
    QTest::newRow("one of two on the date") << QList<int>{5, 5, 7} << QList<int>{1, 2, 3} << true
                                            << QList<int>{5, 7} << QList<int>{1, 2};
    QTest::newRow("gaps renumbered") << QList<int>{1, 5, 9} << QList<int>{3, 8, 20} << true
                                     << QList<int>{1, 9} << QList<int>{1, 2};
    QTest::newRow("no row on the date")
        << QList<int>{4, 6} << QList<int>{1, 7} << false << QList<int>{4, 6} << QList<int>{1, 7};
}

void TestStores::withdraw()
{
    QFETCH(QList<int>, days);
    QFETCH(QList<int>, serials);
    QFETCH(bool, found);
    QFETCH(QList<int>, daysLeft);
    QFETCH(QList<int>, serialsLeft);
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    for (int i = 0; i < days.size(); ++i)
        d.absences.append(absence(QStringLiteral("3"), double(serials.at(i)), days.at(i), 2, 1446));
    d.absences.append(absence(QStringLiteral("4"), 9.0, 5, 2, 1446)); // another student
    QVERIFY(inst.writeSingle(d));
    Store store;
    QString error;
    QVERIFY(store.open(inst.singleSchoolPath(), Store::Mode::ReadWrite, &error));
    bool wasFound = !found;
    QVERIFY(schooldb::withdrawOnDate(store, QStringLiteral("3"),
                                     schooldb::dayKeyFromTexts("5", "2", "1446"), &wasFound,
                                     &error));
    QCOMPARE(wasFound, found);
    const auto rows = rowsOf(inst.singleSchoolPath(), QStringLiteral("3"));
    QList<int> gotDays, gotSerials;
    for (const QVariantMap &r : rows) {
        gotDays.append(r.value("date1_d").toInt());
        gotSerials.append(r.value("mosalsal").toInt());
    }
    QCOMPARE(gotDays, daysLeft);
    QCOMPARE(gotSerials, serialsLeft);
    QCOMPARE(rowsOf(inst.singleSchoolPath(), QStringLiteral("4")).at(0).value("mosalsal").toInt(),
             9);
}

void TestStores::weekCodeWithoutImportField()
{
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    d.weekImportColumn = false;
    sample::Row w = fixture::week(3, 1446, 2, 1, 1446, 2, 5, QStringLiteral("1"), QVariant());
    w.removeLast();
    d.weeks = {w};
    QVERIFY(inst.writeSingle(d));
    Store store;
    QString error;
    QVERIFY(store.open(inst.singleSchoolPath(), Store::Mode::ReadWrite, &error));
    QVector<schooldb::WeekRow> rows;
    QVERIFY(schooldb::readWeekCode(store, &rows, &error));
    QCOMPARE(rows.size(), 1);
    QVERIFY(!rows.at(0).hasWeekImport);
    QCOMPARE(rows.at(0).id.toInt(), 3);
}

QTEST_GUILESS_MAIN(TestStores)
#include "tst_stores.moc"
