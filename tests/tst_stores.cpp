// The stores on real SQLite files and on the test server (each test of a store's
// queries runs on both back ends): opening, the roster, the roll, recording and
// withdrawing, the week calendar, and moving an installation onto the server.
#include "fixture.h"

#include "core/details/detailcodes.h"
#include "core/roll/roll.h"
#include "core/stores/schoolstore.h"
#include "core/installation/installation.h"
#include "core/stores/datadir.h"
#include "core/installation/servermove.h"
#include "core/stores/settingsstore.h"
#include "core/stores/store.h"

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
    void openingMissingSchemaFails();
    void connInfoChecks_data();
    void connInfoChecks();
    void serverTypes_data();
    void serverTypes();
    void settingsOpenReadOnly_data() { fixture::addBackendRows(); }
    void settingsOpenReadOnly();
    void roster_data() { fixture::addBackendRows(); }
    void roster();
    void rosterNullNumberFails_data() { fixture::addBackendRows(); }
    void rosterNullNumberFails();
    void setRollMatchesPerStudentRoll_data() { fixture::addBackendRows(); }
    void setRollMatchesPerStudentRoll();
    void rollCornerCases_data() { fixture::addBackendRows(); }
    void rollCornerCases();
    void recordRowValues_data() { fixture::addBackendRows(); }
    void recordRowValues();
    void recordSerialIsCountPlusOne_data() { fixture::addBackendRows(); }
    void recordSerialIsCountPlusOne();
    void recordAllOrNothing_data() { fixture::addBackendRows(); }
    void recordAllOrNothing();
    void withdrawAllOrNothing_data() { fixture::addBackendRows(); }
    void withdrawAllOrNothing();
    void concurrentRecordingsKeepOneRowADay_data() { fixture::addBackendRows(); }
    void concurrentRecordingsKeepOneRowADay();
    void withdraw_data();
    void withdraw();
    void weekCodeWithoutImportField_data() { fixture::addBackendRows(); }
    void weekCodeWithoutImportField();
    void moveKeepsValuesAndRefusesASecondTime();
    void moveIsAllOrNothing_data();
    void moveIsAllOrNothing();
    void moveRefusesASchoolItCannotOpen_data();
    void moveRefusesASchoolItCannotOpen();
    void deskRoleWritesOnlyAbsences();
    void deskRoleNames_data();
    void deskRoleNames();

private:
    // The student's rows in the order they were added (or in the order of their
    // serials), field names in lower case.
    static QVector<QVariantMap> rowsOf(core::Store &store, const QString &number,
                                       const char *order = nullptr)
    {
        const QString added = store.address().kind == core::StoreAddress::Kind::Server
                                  ? QStringLiteral("ctid")
                                  : QStringLiteral("rowid");
        return fixture::query(
            store,
            QStringLiteral("SELECT * FROM st_gheyab WHERE numberh = ? ORDER BY ") +
                (order ? QString::fromLatin1(order) : added),
            {number});
    }
};

void TestStores::openingNeverCreates()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("maTIBR.mdb"));
    core::Store store;
    QString error;
    QVERIFY(!store.open(path, core::Store::Mode::ReadWrite, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!store.open(path, core::Store::Mode::ReadOnly, &error));
    QVERIFY(!QFile::exists(path));

    // A file that is not a database fails when opened, not at the first query.
    QFile junk(path);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QVERIFY(!store.open(path, core::Store::Mode::ReadWrite, &error));
    QVERIFY(!error.isEmpty());
}

void TestStores::openingMissingSchemaFails()
{
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(fixture::basicSchool()));
    QString error;
    QVERIFY2(inst.moveToServer(&error), qPrintable(error));
    core::Store store;
    // A school the server does not hold is missing, like a file; nothing is made.
    QVERIFY(
        !store.open(core::StoreAddress::server(fixture::serverConnInfo(), QStringLiteral("m5TIBR")),
                    core::Store::Mode::ReadWrite, &error));
    QVERIFY2(error.contains(QStringLiteral("m5TIBR")), qPrintable(error));
    QVERIFY(!store.isOpen());
    QVERIFY(
        !store.open(core::StoreAddress::server(fixture::serverConnInfo(), QStringLiteral("a\"b")),
                    core::Store::Mode::ReadWrite, &error));
    QVERIFY(
        store.open(core::StoreAddress::server(fixture::serverConnInfo(), QStringLiteral("maTIBR")),
                   core::Store::Mode::ReadWrite, &error));
    QCOMPARE(store.address().kind, core::StoreAddress::Kind::Server);
    core::Store probe;
    QVERIFY(probe.openServer(fixture::serverConnInfo(), QString(), core::Store::Mode::ReadWrite,
                             &error));
    QVERIFY(fixture::query(probe, "SELECT 1 FROM pg_namespace WHERE nspname = 'm5TIBR'").isEmpty());
}

void TestStores::connInfoChecks_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("service") << "service=wardix" << true;
    QTest::newRow("host, database, sslmode")
        << "host=db.example dbname=register sslmode=verify-full" << true;
    QTest::newRow("quoted value") << "host=/run/pg dbname='my register'" << true;
    QTest::newRow("URI") << "postgresql://desk@db.example/register?sslmode=require" << true;
    QTest::newRow("password keyword") << "host=db.example password=secret" << false;
    QTest::newRow("password in URI") << "postgresql://desk:secret@db.example/register" << false;
    QTest::newRow("semicolon") << "host=db.example;dbname=register" << false;
    QTest::newRow("unknown keyword") << "host=db.example shell=rm" << false;
    QTest::newRow("unterminated quote") << "host='db.example" << false;
    QTest::newRow("empty") << "  " << false;
    QTest::newRow("line break") << "host=a\ndbname=b" << false;
    QTest::newRow("malformed, with a password") << "host=db password=secret dbname" << false;
    QTest::newRow("semicolon, with a password") << "host=db;password=secret" << false;
    QTest::newRow("open quote, with a password") << "host=db password='secret" << false;
    QTest::newRow("bad URI, with a password")
        << "postgresql://desk:secret@db.example:port/register" << false;
}

void TestStores::connInfoChecks()
{
    QFETCH(QString, conninfo);
    QFETCH(bool, accepted);
    QString error;
    QCOMPARE(core::checkConnInfo(conninfo, &error), accepted);
    QCOMPARE(error.isEmpty(), accepted);
    // A password is never shown back, whatever is wrong with the string.
    QVERIFY2(!error.contains(QLatin1String("secret")), qPrintable(error));
}

void TestStores::serverTypes_data()
{
    // Column, declared type, counts of integer, real, text and blob values; the type.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QList<qint64>>("counts");
    QTest::addColumn<QString>("type");
    QTest::newRow("numberh of integers") << "numberh"
                                         << "INTEGER" << QList<qint64>{5, 0, 0, 0} << "text";
    QTest::newRow("othr with empty texts") << "othr"
                                           << "INTEGER" << QList<qint64>{3, 0, 2, 0} << "text";
    QTest::newRow("date typed as text")
        << "date1_d"
        << "TEXT" << QList<qint64>{0, 0, 4, 0} << "double precision";
    QTest::newRow("term, no values") << "TERM"
                                     << "" << QList<qint64>{0, 0, 0, 0} << "double precision";
    QTest::newRow("whole numbers") << "week_no"
                                   << "" << QList<qint64>{4, 0, 0, 0} << "bigint";
    QTest::newRow("whole numbers in a REAL column")
        << "alsaf"
        << "REAL" << QList<qint64>{4, 0, 0, 0} << "double precision";
    QTest::newRow("reals and integers")
        << "x"
        << "NUMERIC" << QList<qint64>{4, 1, 0, 0} << "double precision";
    QTest::newRow("some text") << "name1"
                               << "INTEGER" << QList<qint64>{4, 1, 1, 0} << "text";
    QTest::newRow("blobs") << "photo"
                           << "" << QList<qint64>{0, 0, 0, 3} << "bytea";
    QTest::newRow("blobs and texts") << "photo"
                                     << "" << QList<qint64>{0, 0, 1, 3} << "";
    QTest::newRow("empty VARCHAR") << "remark"
                                   << "VARCHAR(50)" << QList<qint64>{0, 0, 0, 0} << "text";
    QTest::newRow("empty INT") << "DayName"
                               << "SMALLINT" << QList<qint64>{0, 0, 0, 0} << "bigint";
}

void TestStores::serverTypes()
{
    QFETCH(QString, column);
    QFETCH(QString, declared);
    QFETCH(QList<qint64>, counts);
    QFETCH(QString, type);
    QCOMPARE(core::installation::serverType(column, declared, counts.at(0), counts.at(1),
                                            counts.at(2), counts.at(3)),
             type);
}

void TestStores::settingsOpenReadOnly()
{
    fixture::Installation inst;
    QVERIFY(inst.write(
        {{QStringLiteral("أ"), QStringLiteral("7")}, {QStringLiteral("ب"), QStringLiteral("8")}},
        {fixture::basicSchool(), fixture::basicSchool()}));
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    QString error;
    core::StoreAddress address = core::StoreAddress::file(core::stores::settingsPath(inst.dir()));
    if (backend == QLatin1String("server")) {
        QVERIFY2(inst.moveToServer(&error), qPrintable(error));
        address =
            core::StoreAddress::server(fixture::serverConnInfo(), core::stores::settingsSchema());
    }
    core::Store settings;
    QVERIFY2(settings.open(address, core::Store::Mode::ReadOnly, &error), qPrintable(error));
    QVector<core::School> schools;
    QVERIFY(core::readSchools(settings, &schools, &error));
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
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();
    QVector<core::stores::Student> roster;
    QVERIFY(school->readRoster({false, false, QStringLiteral("01"), QStringLiteral("1")}, &roster,
                               &error));
    QCOMPARE(roster.size(), 2);
    QCOMPARE(roster.at(0).fullName, QStringLiteral("سعد  علي الحربي")); // Null name2
    QCOMPARE(roster.at(1).fullName, QStringLiteral("بدر سعد علي "));    // Null name4
    QVERIFY(school->readRoster({false, true, QStringLiteral("1"), QString()}, &roster, &error));
    QCOMPARE(roster.size(), 3);
    QVERIFY(school->readRoster({true, false, QString(), QString()}, &roster, &error));
    QCOMPARE(roster.size(), 4);
    QVERIFY(school->readRoster({false, false, QStringLiteral("3"), QString()}, &roster, &error));
    QVERIFY(roster.isEmpty());

    QVector<core::stores::CodedName> classes;
    QVERIFY(core::stores::readClasses(store, QStringLiteral("1"), &classes, &error));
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
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    QVector<core::stores::Student> roster;
    QVERIFY(!school->readRoster({true, false, {}, {}}, &roster, &error));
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

    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    const QVector<core::stores::RollScope> scopes = {
        {true, false, {}, {}},
        {false, true, QStringLiteral("2"), {}},
        {false, false, QStringLiteral("1"), QStringLiteral("1")}};
    int absentSeen = 0;
    for (const QString &day : dayList + QStringList{QStringLiteral("1/1/1300")}) {
        const QStringList parts = day.split(QLatin1Char('/'));
        const core::stores::DayKey key =
            core::stores::dayKeyFromTexts(parts.at(0), parts.at(1), parts.at(2));
        for (const core::stores::RollScope &scope : scopes) {
            core::roll::Roll fast, slow;
            QVERIFY2(core::roll::buildRoll(*school, scope, key, &fast, &error), qPrintable(error));
            QVERIFY(fixture::rollPerStudent(*school, scope, key, &slow, &error));
            QCOMPARE(fast.absent, slow.absent);
            QCOMPARE(fast.present, slow.present);
            QCOMPARE(fast.absent.size() + fast.present.size(), fast.roster.size());
            absentSeen += fast.absent.size();
        }
    }
    QVERIFY(absentSeen > 0);
    core::roll::Roll oddDay;
    QVERIFY(core::roll::buildRoll(
        *school, scopes.at(2), core::stores::dayKeyFromTexts(first.at(0), first.at(1), first.at(2)),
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
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();
    const core::stores::RollScope scope{false, false, QStringLiteral("1"), QStringLiteral("1")};
    core::roll::Roll r;
    // One twin absent, a student with two rows on the date counted once.
    QVERIFY(core::roll::buildRoll(*school, scope, core::stores::dayKeyFromTexts("5", "3", "1446"),
                                  &r, &error));
    QCOMPARE(r.absent.size(), 2);
    QCOMPARE(r.present.size(), 1);
    QCOMPARE(r.roster.at(r.present.at(0)).number, QStringLiteral("1"));
    // Both twins absent.
    QVERIFY(core::roll::buildRoll(*school, scope, core::stores::dayKeyFromTexts("06", "3", "1446"),
                                  &r, &error));
    QCOMPARE(r.absent.size(), 2);
    QCOMPARE(r.roster.at(r.absent.at(0)).fullName, QStringLiteral("سعد علي فهد الحربي"));
    QCOMPARE(r.roster.at(r.absent.at(1)).fullName, twin);
    // Empty day text compares with 0: nobody.
    QVERIFY(core::roll::buildRoll(*school, scope, core::stores::dayKeyFromTexts("", "3", "1446"),
                                  &r, &error));
    QVERIFY(r.absent.isEmpty());
    QCOMPARE(r.roster.at(r.present.at(0)).fullName, QStringLiteral("بدر علي فهد الحربي"));
    // A missing table fails without touching the result.
    QSqlQuery(store.db()).exec(QStringLiteral("DROP TABLE st_gheyab"));
    QVERIFY(!core::roll::buildRoll(*school, scope, core::stores::dayKeyFromTexts("5", "3", "1446"),
                                   &r, &error));
    QVERIFY2(error.contains(QStringLiteral("st_gheyab")), qPrintable(error));
    QCOMPARE(r.roster.size(), 3);
}

void TestStores::recordRowValues()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(fixture::basicSchool()));
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();

    // No choice anywhere and an empty month box.
    core::details::Choices none;
    QVERIFY(school->recordAbsences(
        {QStringLiteral("5")}, core::details::absenceRow("7", "", "1446", none), nullptr, &error));
    // Every choice, with the reason typed over.
    core::details::Choices all{3, 17, 1, 2, -1, QStringLiteral("موعد طبي")};
    QVERIFY(school->recordAbsences(
        {QStringLiteral("5")}, core::details::absenceRow("8", "2", "1446", all), nullptr, &error));
    const auto rows = rowsOf(store, QStringLiteral("5"));
    QCOMPARE(rows.size(), 2);
    const QVariantMap &a = rows.at(0);
    QCOMPARE(a.value("mosalsal").toDouble(), 1.0);
    QCOMPARE(a.value("date1_d").toInt(), 7);
    QVERIFY(a.value("date1_m").isNull());
    QCOMPARE(a.value("date1_y").toInt(), 1446);
    QCOMPARE(a.value("othr").toString(), QString());
    QVERIFY(!a.value("othr").isNull());
    QCOMPARE(a.value("isprinting").toInt(), 0);
    QVERIFY(a.value("term").isNull());
    QCOMPARE(a.value("absent_dissent").toInt(), 0);
    QVERIFY(a.value("remark").isNull());
    QVERIFY(a.value("week_no").isNull());
    QVERIFY(a.value("dayname").isNull());
    const QVariantMap &b = rows.at(1);
    QCOMPARE(b.value("mosalsal").toDouble(), 2.0);
    QCOMPARE(b.value("date1_m").toInt(), 2);
    QCOMPARE(b.value("othr").toInt(), 2);
    QCOMPARE(b.value("term").toDouble(), 2.0);
    QCOMPARE(b.value("absent_dissent").toInt(), 0);
    QCOMPARE(b.value("remark").toString(), QStringLiteral("موعد طبي"));
    QCOMPARE(b.value("week_no").toInt(), 17);
    QCOMPARE(b.value("dayname").toInt(), 3);
}

void TestStores::recordSerialIsCountPlusOne()
{
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    d.absences = {absence(QStringLiteral("9"), 1.0, 1, 1, 1446),
                  absence(QStringLiteral("9"), 2.0, 2, 1, 1446),
                  absence(QStringLiteral("9"), 5.0, 3, 1, 1446)};
    QVERIFY(inst.writeSingle(d));
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();
    // The same student twice in one click: serial 4, and no second row on that day.
    QSet<QString> alreadyRecorded;
    QVERIFY(school->recordAbsences({QStringLiteral("9"), QStringLiteral("9")},
                                   core::details::absenceRow("4", "1", "1446", {}),
                                   &alreadyRecorded, &error));
    const auto rows = rowsOf(store, QStringLiteral("9"));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(3).value("mosalsal").toDouble(), 4.0);
    QCOMPARE(alreadyRecorded, QSet<QString>{QStringLiteral("9")});
}

void TestStores::recordAllOrNothing()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(fixture::basicSchool()));
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();
    // The store refuses the third student's row.
    QVERIFY(
        QSqlQuery(store.db())
            .exec(backend == QLatin1String("server")
                      ? QStringLiteral("ALTER TABLE st_gheyab ADD CONSTRAINT refused_by_the_store"
                                       " CHECK (numberh <> 'bad')")
                      : QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON st_gheyab WHEN"
                                       " NEW.numberh = 'bad' BEGIN SELECT RAISE(ABORT,"
                                       " 'refused_by_the_store'); END")));
    QVERIFY(
        !school->recordAbsences({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("bad")},
                                core::details::absenceRow("4", "1", "1446", {}), nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("refused_by_the_store")), qPrintable(error));
    QCOMPARE(fixture::query(store, "SELECT * FROM st_gheyab").size(), 0);
    // The connection is usable afterwards.
    QVERIFY(school->recordAbsences(
        {QStringLiteral("1")}, core::details::absenceRow("4", "1", "1446", {}), nullptr, &error));
    QCOMPARE(fixture::query(store, "SELECT * FROM st_gheyab").size(), 1);
}

// The students of one withdrawal go together: the store refusing the third keeps the
// first two absent, on a file as on a server.
void TestStores::withdrawAllOrNothing()
{
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    for (const char *number : {"1", "2", "3"})
        d.absences.append(fixture::absence(QString::fromLatin1(number), 1.0, 4, 1, 1446));
    QVERIFY(inst.writeSingle(d));
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();
    const bool server = backend == QLatin1String("server");
    if (server) {
        QVERIFY(fixture::exec(store, "CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN"
                                     " RAISE EXCEPTION 'refused_by_the_store'; END $$"
                                     " LANGUAGE plpgsql"));
        QVERIFY(fixture::exec(store, "CREATE TRIGGER refuse BEFORE DELETE ON st_gheyab FOR EACH"
                                     " ROW WHEN (OLD.numberh = '3') EXECUTE FUNCTION refuse()"));
    } else {
        QVERIFY(fixture::exec(store, "CREATE TRIGGER refuse BEFORE DELETE ON st_gheyab WHEN"
                                     " OLD.numberh = '3' BEGIN SELECT RAISE(ABORT,"
                                     " 'refused_by_the_store'); END"));
    }
    const core::stores::DayKey day{4, 1, 1446};
    QVERIFY(!school->withdrawStudents(
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, day, &error));
    QVERIFY2(error.contains(QStringLiteral("refused_by_the_store")), qPrintable(error));
    QCOMPARE(fixture::query(store, "SELECT * FROM st_gheyab").size(), 3);
    // The connection is usable afterwards.
    QVERIFY2(school->withdrawStudents({QStringLiteral("1")}, day, &error), qPrintable(error));
    QCOMPARE(fixture::query(store, "SELECT * FROM st_gheyab").size(), 2);
}

void TestStores::concurrentRecordingsKeepOneRowADay()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(fixture::basicSchool()));
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();
    const core::StoreAddress address = store.address();
    const QString helper =
        QCoreApplication::applicationDirPath() + QStringLiteral("/record_helper");
    // Both helpers record student 77 on the same 40 days: one row a day, serials 1..40.
    const int times = 40;
    QStringList arguments = {address.path, QStringLiteral("77"), QString::number(times)};
    if (backend == QLatin1String("server"))
        arguments = QStringList{address.schema, QStringLiteral("77"), QString::number(times),
                                address.conninfo};
    QProcess a, b;
    a.start(helper, arguments);
    b.start(helper, arguments);
    QVERIFY(a.waitForFinished(60000));
    QVERIFY(b.waitForFinished(60000));
    QVERIFY2(a.exitCode() == 0, a.readAllStandardError().constData());
    QVERIFY2(b.exitCode() == 0, b.readAllStandardError().constData());
    const auto rows = fixture::query(store, "SELECT mosalsal FROM st_gheyab ORDER BY mosalsal");
    QCOMPARE(rows.size(), times);
    QCOMPARE(fixture::query(store, "SELECT DISTINCT date1_d, date1_m FROM st_gheyab").size(),
             times);
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows.at(i).value("mosalsal").toDouble(), double(i + 1));
}

void TestStores::withdraw_data()
{
    // Rows as (day, serial); withdraw on day 5; the expected days and serials left. Each
    // case alone (withdrawOnDate) and as a click's students (withdrawStudents).
    QTest::addColumn<QList<int>>("days");
    QTest::addColumn<QList<int>>("serials");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QList<int>>("daysLeft");
    QTest::addColumn<QList<int>>("serialsLeft");
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("click");
    QTest::addColumn<bool>("uniqueSerials"); // another program keeps (numberh, mosalsal) unique
    for (const char *backend : {"sqlite", "server"}) {
        for (const bool click : {false, true}) {
            const auto row = [backend, click](const char *name) -> QTestData & {
                return QTest::addRow("%s%s: %s", backend, click ? ", click" : "", name);
            };
            const QString b = QString::fromLatin1(backend);
            row("only row") << QList<int>{5} << QList<int>{1} << true << QList<int>{}
                            << QList<int>{} << b << click << false;
            row("middle of three") << QList<int>{4, 5, 6} << QList<int>{1, 2, 3} << true
                                   << QList<int>{4, 6} << QList<int>{1, 2} << b << click << false;
            row("one of two on the date")
                << QList<int>{5, 5, 7} << QList<int>{1, 2, 3} << true << QList<int>{5, 7}
                << QList<int>{1, 2} << b << click << false;
            row("gaps renumbered") << QList<int>{1, 5, 9} << QList<int>{3, 8, 20} << true
                                   << QList<int>{1, 9} << QList<int>{1, 2} << b << click << false;
            row("no row on the date")
                << QList<int>{4, 6} << QList<int>{1, 7} << false << QList<int>{4, 6}
                << QList<int>{1, 7} << b << click << false;
            if (b == QLatin1String("sqlite"))
                row("serials out of order, kept unique")
                    << QList<int>{4, 5, 6, 7} << QList<int>{2, 9, 3, 1} << true
                    << QList<int>{4, 6, 7} << QList<int>{1, 2, 3} << b << click << true;
        }
    }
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
    QFETCH(QString, backend);
    QFETCH(bool, click);
    QFETCH(bool, uniqueSerials);
    SKIP_WITHOUT_SERVER(backend);
    if (uniqueSerials)
        fixture::query(inst.singleSchoolPath(),
                       QStringLiteral("CREATE UNIQUE INDEX serial_once ON st_gheyab (mosalsal,"
                                      " numberh)"));
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();
    const core::stores::DayKey day = core::stores::dayKeyFromTexts("5", "2", "1446");
    if (click) {
        const int before = rowsOf(store, QStringLiteral("3")).size();
        QVERIFY2(school->withdrawStudents({QStringLiteral("3")}, day, &error), qPrintable(error));
        QCOMPARE(rowsOf(store, QStringLiteral("3")).size(), found ? before - 1 : before);
    } else {
        bool wasFound = !found;
        QVERIFY2(school->withdrawOnDate(QStringLiteral("3"), day, &wasFound, &error),
                 qPrintable(error));
        QCOMPARE(wasFound, found);
    }
    const auto rows = rowsOf(store, QStringLiteral("3"), "mosalsal");
    QList<int> gotDays, gotSerials;
    for (const QVariantMap &r : rows) {
        gotDays.append(r.value("date1_d").toInt());
        gotSerials.append(r.value("mosalsal").toInt());
    }
    QCOMPARE(gotDays, daysLeft);
    QCOMPARE(gotSerials, serialsLeft);
    QCOMPARE(rowsOf(store, QStringLiteral("4")).at(0).value("mosalsal").toInt(), 9);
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
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    QString error;
    std::unique_ptr<core::SchoolStore> school = fixture::openSchool(inst, backend, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();
    QVector<core::stores::WeekRow> rows;
    QVERIFY(core::stores::readWeekCode(store, &rows, &error));
    QCOMPARE(rows.size(), 1);
    QVERIFY(!rows.at(0).hasWeekImport);
    QCOMPARE(rows.at(0).id.toInt(), 3);
}

void TestStores::moveKeepsValuesAndRefusesASecondTime()
{
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    d.students = {student(1, 1, QStringLiteral("سعد"), QVariant(), QStringLiteral("علي"),
                          QStringLiteral("الحربي"), QStringLiteral("0777"))};
    d.absences = {absence(QStringLiteral("0777"), 1.0, QStringLiteral("7"), 2, 1446,
                          {{QStringLiteral("othr"), QString()},
                           {QStringLiteral("remark"), QStringLiteral("موعد \"طبي\" 'x'")}}),
                  absence(QStringLiteral("0777"), 2.0, 8, 2, 1446,
                          {{QStringLiteral("othr"), 2}, {QStringLiteral("term"), 1.0}})};
    QVERIFY(inst.writeSingle(d));
    QString error;
    QVERIFY2(inst.moveToServer(&error), qPrintable(error));
    std::unique_ptr<core::SchoolStore> school = core::Installation::openSchool(
        core::StoreAddress::server(fixture::serverConnInfo(), QStringLiteral("maTIBR")),
        core::Store::Mode::ReadWrite, &error);
    QVERIFY2(school, qPrintable(error));
    const auto rows = rowsOf(school->connection(), QStringLiteral("0777"), "mosalsal");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).value("othr"), QVariant(QString()));
    QCOMPARE(rows.at(0).value("remark").toString(), QStringLiteral("موعد \"طبي\" 'x'"));
    QCOMPARE(rows.at(0).value("date1_d"), QVariant(7.0));
    QCOMPARE(rows.at(1).value("othr"), QVariant(QStringLiteral("2")));
    QVERIFY(rows.at(0).value("term").isNull());
    // The leading zero of the number stays: the roll finds him on both days.
    core::roll::Roll r;
    QVERIFY(core::roll::buildRoll(*school, {true, false, {}, {}},
                                  core::stores::dayKeyFromTexts("8", "2", "1446"), &r, &error));
    QCOMPARE(r.absent.size(), 1);
    // The indexes of the register's queries are there, the log's, the one that holds
    // each letter once, the notices' key, the joined and left dates' key, the one that
    // keeps a class's roll of a day once and the one of the rows without a real date.
    const auto indexes =
        fixture::query(school->connection(),
                       "SELECT indexname FROM pg_indexes WHERE schemaname = 'maTIBR' ORDER BY 1");
    QStringList names;
    for (const QVariantMap &index : indexes)
        names.append(index.value("indexname").toString());
    QCOMPARE(names,
             (QStringList{"register_enrolment_pkey", "register_letters_once", "register_log_id",
                          "register_notices_pkey", "register_rolls_once",
                          "st_gheyab_date", "st_gheyab_student_date", "st_gheyab_undated",
                          "st_student_class"}));

    // A second move meets the school already there and changes nothing.
    core::installation::MoveResult result;
    QVERIFY(
        !core::installation::moveToServer(inst.dir(), fixture::serverConnInfo(), &result, &error));
    QVERIFY2(error.contains(QStringLiteral("maTIBR")), qPrintable(error));
    QCOMPARE(rowsOf(school->connection(), QStringLiteral("0777")).size(), 2);
}

void TestStores::moveIsAllOrNothing_data()
{
    // Schools of MAR1 and what the second school's file holds; the move must fail and
    // leave no schema behind.
    QTest::addColumn<QString>("secondCode");
    QTest::addColumn<QVariant>("secondDay");
    QTest::newRow("a day that is no number") << "8" << QVariant(QStringLiteral("abc"));
    QTest::newRow("code with a space") << "8 x" << QVariant(5);
    QTest::newRow("code with a quote") << "8\"x" << QVariant(5);
    QTest::newRow("code too long for a name") << QString(70, QLatin1Char('9')) << QVariant(5);
}

void TestStores::moveIsAllOrNothing()
{
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    QFETCH(QString, secondCode);
    QFETCH(QVariant, secondDay);
    fixture::Installation inst;
    sample::SchoolData second = fixture::basicSchool();
    second.absences = {absence(QStringLiteral("1"), 1.0, secondDay, 2, 1446)};
    QVERIFY(
        inst.write({{QStringLiteral("أ"), QStringLiteral("7")}, {QStringLiteral("ب"), secondCode}},
                   {fixture::basicSchool(), second}));
    // An empty database first: the fixture's move drops every schema.
    QString error;
    fixture::Installation empty;
    QVERIFY(empty.writeSingle(fixture::basicSchool()));
    QVERIFY2(empty.moveToServer(&error), qPrintable(error));
    core::Store server;
    QVERIFY(server.openServer(fixture::serverConnInfo(), QString(), core::Store::Mode::ReadWrite,
                              &error));
    QVERIFY(fixture::exec(server, "DROP SCHEMA \"REP3\", \"maTIBR\" CASCADE"));

    core::installation::MoveResult result;
    QVERIFY(
        !core::installation::moveToServer(inst.dir(), fixture::serverConnInfo(), &result, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(result.grants.isEmpty());
    QCOMPARE(fixture::query(server, "SELECT nspname FROM pg_namespace WHERE nspname IN"
                                    " ('REP3', 'm7TIBR') OR nspname LIKE 'm8%'")
                 .size(),
             0);
}

void TestStores::moveRefusesASchoolItCannotOpen_data()
{
    // What is done to the second school's file, and the reason the refusal must give.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no students") << "DROP TABLE st_student"
                                 << QStringLiteral("الجدول st_student غير موجود فيه");
    QTest::newRow("no grades nor weeks")
        << "DROP TABLE st_sofoof; DROP TABLE week_code"
        << QStringLiteral("الجداول st_sofoof، week_code غير موجودة فيه");
    QTest::newRow("no absence table")
        << "DROP TABLE st_gheyab" << QStringLiteral("الجدول st_gheyab غير موجود فيه");
    QTest::newRow("absences without a reason column")
        << "ALTER TABLE st_gheyab DROP COLUMN remark"
        << QStringLiteral("الحقل remark غير موجود في الجدول st_gheyab");
}

void TestStores::moveRefusesASchoolItCannotOpen()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    fixture::Installation inst;
    QVERIFY(inst.write(
        {{QStringLiteral("أ"), QStringLiteral("7")}, {QStringLiteral("ب"), QStringLiteral("8")}},
        {fixture::basicSchool(), fixture::basicSchool()}));
    const QString second = core::stores::schoolPath(inst.dir(), QStringLiteral("8"));
    {
        core::Store file;
        QString error;
        QVERIFY2(file.open(second, core::Store::Mode::ReadWrite, &error), qPrintable(error));
        for (const QString &statement : damage.split(QStringLiteral("; ")))
            QVERIFY(fixture::exec(file, statement));
    }
    // Refused before the server is reached: the connection string names no server.
    core::installation::MoveResult result;
    QString error;
    QVERIFY(!core::installation::moveToServer(
        inst.dir(), QStringLiteral("host=/nonexistent dbname=x"), &result, &error));
    QVERIFY2(error.contains(QStringLiteral("m8TIBR.mdb")) && error.contains(reason),
             qPrintable(error));
    QVERIFY(result.tables.isEmpty());
}

void TestStores::deskRoleWritesOnlyAbsences()
{
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    d.students = {student(1, 1, QStringLiteral("سعد"), QStringLiteral("علي"), QStringLiteral("فهد"),
                          QStringLiteral("الحربي"), QStringLiteral("5"))};
    QVERIFY(inst.writeSingle(d));
    QString error;
    QVERIFY2(inst.moveToServer(&error), qPrintable(error));
    // Move again into the emptied database to get the GRANT statements.
    core::Store admin;
    QVERIFY(admin.openServer(fixture::serverConnInfo(), QString(), core::Store::Mode::ReadWrite,
                             &error));
    QVERIFY(fixture::exec(admin, "DROP SCHEMA \"REP3\", \"maTIBR\" CASCADE"));
    core::installation::MoveResult result;
    QVERIFY2(
        core::installation::moveToServer(inst.dir(), fixture::serverConnInfo(), &result, &error),
        qPrintable(error));
    const QString desk = fixture::deskLogin(result.grants, core::stores::singleSchoolSchema(),
                                            QStringLiteral("desk_one"));
    QVERIFY(!desk.isEmpty());
    core::Store settings;
    QVERIFY2(settings.open(core::StoreAddress::server(desk, QStringLiteral("REP3")),
                           core::Store::Mode::ReadOnly, &error),
             qPrintable(error));
    QVector<core::School> schools;
    QVERIFY2(core::readSchools(settings, &schools, &error), qPrintable(error));
    std::unique_ptr<core::SchoolStore> school =
        core::Installation::openSchool(core::StoreAddress::server(desk, QStringLiteral("maTIBR")),
                                       core::Store::Mode::ReadWrite, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();
    // The day's work: read, record, withdraw.
    core::roll::Roll r;
    QVERIFY2(core::roll::buildRoll(*school, {true, false, {}, {}},
                                   core::stores::dayKeyFromTexts("3", "2", "1446"), &r, &error),
             qPrintable(error));
    QVERIFY2(school->recordAbsences({QStringLiteral("5"), QStringLiteral("6")},
                                    core::details::absenceRow("3", "2", "1446", {}), nullptr,
                                    &error),
             qPrintable(error));
    QVERIFY2(school->withdrawStudents({QStringLiteral("6")},
                                      core::stores::dayKeyFromTexts("3", "2", "1446"), &error),
             qPrintable(error));
    QCOMPARE(fixture::query(store, "SELECT numberh FROM st_gheyab").size(), 1);
    // Nothing else can be written.
    for (const char *sql :
         {"INSERT INTO st_student (numberh) VALUES ('9')", "UPDATE st_student SET name1 = 'x'",
          "DELETE FROM week_code", "DROP TABLE st_gheyab", "CREATE TABLE mine (a int)",
          "UPDATE \"REP3\".mar1 SET code = '1'"}) {
        QSqlQuery q(store.db());
        QVERIFY2(!q.exec(QString::fromLatin1(sql)), sql);
    }
}

void TestStores::deskRoleNames_data()
{
    // Two schools, each (database, schema): their roles must differ.
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("otherDatabase");
    QTest::addColumn<QString>("otherSchema");
    QTest::addColumn<bool>("whole"); // the first school's name is its whole name

    const QString longLatin(60, QLatin1Char('d'));
    const QString longArabic = QStringLiteral("سجل").repeated(15);
    QTest::newRow("two schools of a database")
        << QStringLiteral("register") << QStringLiteral("m1TIBR") << QStringLiteral("register")
        << QStringLiteral("m2TIBR") << true;
    QTest::newRow("one school in two databases")
        << QStringLiteral("register") << QStringLiteral("maTIBR") << QStringLiteral("register2")
        << QStringLiteral("maTIBR") << true;
    QTest::newRow("an underscore moved between database and schema")
        << QStringLiteral("a_b") << QStringLiteral("mcTIBR") << QStringLiteral("a")
        << QStringLiteral("b_mcTIBR") << true;
    QTest::newRow("long database, two schools")
        << longLatin << QStringLiteral("m1TIBR") << longLatin << QStringLiteral("m2TIBR") << false;
    QTest::newRow("long Arabic database, two schools")
        << longArabic << QStringLiteral("m1TIBR") << longArabic << QStringLiteral("m2TIBR")
        << false;
    QTest::newRow("long databases alike but for their end")
        << longLatin + QStringLiteral("xx1") << QStringLiteral("maTIBR")
        << longLatin + QStringLiteral("xx2") << QStringLiteral("maTIBR") << false;
}

// A school's desk role: at most the server's 63 bytes, whole characters, never the name
// of another school's role.
void TestStores::deskRoleNames()
{
    QFETCH(QString, database);
    QFETCH(QString, schema);
    QFETCH(QString, otherDatabase);
    QFETCH(QString, otherSchema);
    QFETCH(bool, whole);
    const QString role = core::installation::deskRole(database, schema);
    const QString other = core::installation::deskRole(otherDatabase, otherSchema);
    QVERIFY2(role != other, qPrintable(role));
    for (const QString &name : {role, other}) {
        QVERIFY2(name.toUtf8().size() <= 63, qPrintable(name));
        QCOMPARE(QString::fromUtf8(name.toUtf8()), name);
        QVERIFY(!name.contains(QChar::ReplacementCharacter));
        QVERIFY(name.startsWith(QStringLiteral("daily_absence_desk.")));
    }
    if (whole)
        QCOMPARE(role, QStringLiteral("daily_absence_desk.%1.%2").arg(database, schema));
    else
        QVERIFY2(role.contains(QLatin1Char('~')), qPrintable(role));
    QCOMPARE(core::installation::deskRole(database, schema), role);
}

QTEST_GUILESS_MAIN(TestStores)
#include "tst_stores.moc"
