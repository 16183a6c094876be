// A school without an older installation: a new installation written by the register
// itself, opened and written through the same paths as any other.
#include "fixture.h"

#include "cli/newschoolcommands.h"
#include "core/installation/installation.h"
#include "core/newinstall/newinstallation.h"
#include "core/stores/datadir.h"
#include "core/stores/registerlog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

int runCommand(const std::function<int(QTextStream &, QTextStream &)> &command, QString *out)
{
    QString text, err;
    QTextStream o(&text), e(&err);
    const int code = command(o, e);
    o.flush();
    e.flush();
    *out = text + err;
    return code;
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestNewSchool : public QObject
{
    Q_OBJECT

private slots:
    void newInstallationOpensAndRecords_data();
    void newInstallationOpensAndRecords();
    void newInstallationRefusesAnExistingFile_data();
    void newInstallationRefusesAnExistingFile();
    void newInstallationRefusesBadSchools_data();
    void newInstallationRefusesBadSchools();
    void newInstallationCommandMakesTheFolder();
};

void TestNewSchool::newInstallationOpensAndRecords_data()
{
    QTest::addColumn<QStringList>("schools");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("file");
    QTest::newRow("one school") << QStringList() << QString() << QStringLiteral("maTIBR.mdb");
    QTest::newRow("two schools") << QStringList{QStringLiteral("7:ابتدائية الفاروق"),
                                                QStringLiteral("12:متوسطة النور")}
                                 << QStringLiteral("12") << QStringLiteral("m12TIBR.mdb");
}

// The files written are a whole installation: Installation opens it, lists its schools,
// and a recording with a number that has leading zeros is found again on the date
// (numberh a text column, the date parts numbers) and logged.
void TestNewSchool::newInstallationOpensAndRecords()
{
    QFETCH(QStringList, schools);
    QFETCH(QString, code);
    QFETCH(QString, file);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/school/");
    Installation installation(dir);
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return newschool::newInstallationCommand(installation, schools, o, e);
                 },
                 &out),
             0);
    QVERIFY2(filesIn(dir).contains(file), qPrintable(filesIn(dir).join(' ')));
    QCOMPARE(filesIn(dir).size(), schools.isEmpty() ? 2 : schools.size() + 1);

    QString error;
    QVERIFY2(installation.open(&error), qPrintable(error));
    QCOMPARE(installation.schools().size(), schools.size());
    for (int i = 0; i < schools.size(); ++i) {
        QCOMPARE(installation.schools().at(i).code + QLatin1Char(':') +
                     installation.schools().at(i).name,
                 schools.at(i));
    }
    StoreAddress address;
    int position = -2;
    QVERIFY2(installation.findSchool(code, &address, &position, &error), qPrintable(error));
    QCOMPARE(address.path, dir + file);
    std::unique_ptr<SchoolStore> store =
        Installation::openSchool(address, Store::Mode::ReadWrite, &error);
    QVERIFY2(store, qPrintable(error));
    QVERIFY(store->checkAtOpening(dir).writable);

    QVector<schooldb::CodedName> grades;
    QVERIFY2(store->readGrades(&grades, &error), qPrintable(error));
    QVERIFY(grades.isEmpty());
    QVector<schooldb::WeekRow> weeks;
    QVERIFY2(store->readWeeks(&weeks, &error), qPrintable(error));
    QVERIFY(weeks.isEmpty());

    schooldb::AbsenceRow row;
    row.day = QStringLiteral("05");
    row.month = QStringLiteral("3");
    row.year = QStringLiteral("1447");
    row.othr = QString();
    QVERIFY2(store->recordAbsences({QStringLiteral("0012")}, row, nullptr, &error),
             qPrintable(error));
    schooldb::ReportRecord record;
    bool found = false;
    QVERIFY2(store->readRowOnDate(QStringLiteral("0012"), {5, 3, 1447}, &record, &found, &error),
             qPrintable(error));
    QVERIFY(found);
    QVERIFY2(store->readRowOnDate(QStringLiteral("12"), {5, 3, 1447}, &record, &found, &error),
             qPrintable(error));
    QVERIFY2(!found, "a text numberh never meets another spelling of the number");
    QVector<registerlog::Entry> log;
    QVERIFY2(store->history(QStringLiteral("0012"), &log, &error), qPrintable(error));
    QCOMPARE(log.size(), 1);
}

void TestNewSchool::newInstallationRefusesAnExistingFile_data()
{
    QTest::addColumn<QStringList>("schools");
    QTest::addColumn<QString>("existing");
    const QStringList two{QStringLiteral("7:أ"), QStringLiteral("8:ب")};
    QTest::newRow("REP3.mdb, one school") << QStringList() << QStringLiteral("REP3.mdb");
    QTest::newRow("maTIBR.mdb") << QStringList() << QStringLiteral("maTIBR.mdb");
    QTest::newRow("REP3.mdb, two schools") << two << QStringLiteral("REP3.mdb");
    QTest::newRow("the last school's file") << two << QStringLiteral("m8TIBR.mdb");
}

// Nothing is ever overwritten, and a refusal writes no file at all.
void TestNewSchool::newInstallationRefusesAnExistingFile()
{
    QFETCH(QStringList, schools);
    QFETCH(QString, existing);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    QFile old(dir + existing);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    Installation installation(dir);
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return newschool::newInstallationCommand(installation, schools, o, e);
                 },
                 &out),
             1);
    QVERIFY2(out.contains(existing), qPrintable(out));
    QCOMPARE(filesIn(dir), QStringList{existing});
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old contents"));
}

void TestNewSchool::newInstallationRefusesBadSchools_data()
{
    QTest::addColumn<QStringList>("schools");
    QTest::newRow("no colon") << QStringList{QStringLiteral("7")};
    QTest::newRow("no code") << QStringList{QStringLiteral(":النور")};
    QTest::newRow("no name") << QStringList{QStringLiteral("7:")};
    QTest::newRow("a path in the code") << QStringList{QStringLiteral("../x:النور")};
    QTest::newRow("a separator in the code") << QStringList{QStringLiteral("a/b:النور")};
    QTest::newRow("a quote in the code") << QStringList{QStringLiteral("7';--:النور")};
    QTest::newRow("one code twice")
        << QStringList{QStringLiteral("7:النور"), QStringLiteral("7:الفاروق")};
    QTest::newRow("codes that differ in case")
        << QStringList{QStringLiteral("a:النور"), QStringLiteral("A:الفاروق")};
}

void TestNewSchool::newInstallationRefusesBadSchools()
{
    QFETCH(QStringList, schools);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/new/");
    Installation installation(dir);
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return newschool::newInstallationCommand(installation, schools, o, e);
                 },
                 &out),
             1);
    QVERIFY(!out.isEmpty());
    QVERIFY2(filesIn(dir).isEmpty(), qPrintable(filesIn(dir).join(' ')));
    QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/x")));
}

// A folder several levels down is made; the message names the command that opens it.
void TestNewSchool::newInstallationCommandMakesTheFolder()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/a b/c/");
    Installation installation(dir);
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return newschool::newInstallationCommand(installation, {}, o, e);
                 },
                 &out),
             0);
    QCOMPARE(filesIn(dir), (QStringList{QStringLiteral("REP3.mdb"), QStringLiteral("maTIBR.mdb")}));
    QVERIFY2(out.contains(installation.commandLine({})), qPrintable(out));
    QVERIFY2(out.contains(QLatin1Char('\'')), "a folder with a space is quoted for the shell");
}

QTEST_GUILESS_MAIN(TestNewSchool)
#include "tst_newschool.moc"
