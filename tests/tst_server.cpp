// The register on the test server through the main window: the day's work, what one
// desk sees of another's, a desk that stalls in the middle of a click, the log that the
// server writes itself, and a server that stops between two clicks. The server is
// stopped here, so ./test.sh runs this program alone, after the others.
#include "fixture.h"
#include "guitest.h"

#include "core/details/detailcodes.h"
#include "gui/report/form1.h"
#include "gui/report/reportgrid.h"
#include "core/session/register.h"
#include "core/stores/datadir.h"

#include "core/installation/installation.h"
#include "core/installation/servermove.h"
#include "core/stores/registerlog.h"
#include "core/stores/schoolidentity.h"
#include "core/stores/store.h"
#include "core/server/serverconnection.h"
#include "cli/conversioncommands.h"

#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

using fixture::absence;

namespace {

const QString kSaad = QStringLiteral("سعد علي فهد الحربي");
const QString kBadr = QStringLiteral("بدر علي فهد الحربي");
const QString kAhmad = QStringLiteral("أحمد خالد ناصر الشهري");

// Class 1 of grade 1: Saad (101), Badr (102), Ahmad (103); Badr was absent on 9/2/1446.
sample::SchoolData school()
{
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, kSaad, "101"),
                  fixture::studentNamed(1, 1, kBadr, "102"),
                  fixture::studentNamed(1, 1, kAhmad, "103")};
    d.weeks = {fixture::week(2, 1446, 2, 8, 1446, 2, 12, QStringLiteral("1"), 1)};
    d.absences = {absence("102", 1.0, 9, 2, 1446)};
    return d;
}

const core::stores::DayKey kDay = core::stores::dayKeyFromTexts("10", "2", "1446");

core::stores::AbsenceRow rowOfTheDay()
{
    core::stores::AbsenceRow row;
    row.day = QStringLiteral("10");
    row.month = QStringLiteral("2");
    row.year = QStringLiteral("1446");
    row.othr = QString();
    return row;
}

// A connection to the test database as the server's administrator, outside any school.
std::unique_ptr<core::Store> adminStore()
{
    auto store = std::make_unique<core::Store>();
    QString error;
    if (!store->openServer(fixture::serverConnInfo(), QString(), core::Store::Mode::ReadWrite,
                           &error))
        qWarning() << error;
    return store;
}

int scalar(core::Store &store, const QString &sql)
{
    const auto rows = fixture::query(store, sql);
    return rows.isEmpty() ? -1 : rows.first().first().toInt();
}

} // namespace

class TestServer : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (fixture::serverConnInfo().isEmpty())
            QSKIP("no PostgreSQL server for the tests (./test.sh starts one)");
        m_inst = std::make_unique<fixture::Installation>();
        QVERIFY(m_inst->writeSingle(school()));
        QString error;
        QVERIFY2(m_inst->moveToServer(&error), qPrintable(error));
    }
    void cleanup()
    {
        core::setCommitSentHook({});
        m_window.reset();
        m_store.reset();
        m_inst.reset();
    }
    void dayOnTheServer();
    void otherDesksRecordsShowOnRefresh();
    void stalledDeskHoldsOnlyItsStudents();
    void deskCannotWriteTheLog_data();
    void deskCannotWriteTheLog();
    void serverLogsEveryChange();
    void deskRecordsLettersButNotSteps();
    void serverStopsBetweenTwoClicks();
    void serverStopsAtTheCommit_data();
    void moveCarriesTheSchoolIdentity_data();
    void moveCarriesTheSchoolIdentity();
    void serverStopsAtTheCommit();
    void rosterReadsEveryColumnType_data();
    void rosterReadsEveryColumnType();
    void deskReachesItsOwnSchoolOnly_data();
    void deskReachesItsOwnSchoolOnly();
    void serverStampsTheLog();
    void undoOnlyThroughTheServer_data();
    void undoOnlyThroughTheServer();
    void sessionsBoundedByTheDatabase_data();
    void sessionsBoundedByTheDatabase();
    void printedScriptRunsTwice_data();
    void printedScriptRunsTwice();

private:
    gui::FrmMain *open();
    QVector<QVariantMap> rows(const QString &number)
    {
        if (!m_store) {
            m_store = std::make_unique<core::Store>();
            QString error;
            if (!m_store->open(core::StoreAddress::server(fixture::serverConnInfo(),
                                                          core::stores::singleSchoolSchema()),
                               core::Store::Mode::ReadOnly, &error))
                qWarning() << error;
        }
        return fixture::query(*m_store,
                              QStringLiteral("SELECT * FROM st_gheyab WHERE numberh = ?"
                                             " ORDER BY mosalsal"),
                              {number});
    }
    std::unique_ptr<fixture::Installation> m_inst;
    std::unique_ptr<gui::FrmMain> m_window;
    std::unique_ptr<core::Store> m_store;
};

gui::FrmMain *TestServer::open()
{
    // The data folder holds its SQLite files still: the window must use the server's.
    m_window = std::make_unique<gui::FrmMain>(m_inst->dir());
    m_window->useServer(fixture::serverConnInfo());
    if (!m_window->load())
        return nullptr;
    gui::FrmMain *w = m_window.get();
    w->Text1[0]->setText(QStringLiteral("10"));
    w->Text1[1]->setText(QStringLiteral("2"));
    w->Text1[2]->setText(QStringLiteral("1446"));
    w->Command3->click();
    return w;
}

void TestServer::dayOnTheServer()
{
    ErrorRecorder errors;
    gui::FrmMain *w = open();
    QVERIFY(w);
    QVERIFY(w->SchoolDbPath().contains(QStringLiteral("maTIBR")));
    QCOMPARE(texts(w->List7), (QStringList{kAhmad, kBadr, kSaad}));
    QVERIFY(texts(w->List5).isEmpty());

    check(w->List7, kBadr);
    check(w->List7, kSaad);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join('\n')));
    QCOMPARE(texts(w->List5), (QStringList{kBadr, kSaad}));
    QCOMPARE(labels(*w), (QStringList{"1", "2", "3", "66.667  %"}));
    const auto badr = rows(QStringLiteral("102"));
    QCOMPARE(badr.size(), 2);
    QCOMPARE(badr.at(1).value("mosalsal").toDouble(), 2.0);
    QCOMPARE(badr.at(1).value("date1_d").toDouble(), 10.0);

    check(w->List5, kSaad);
    gui::widgets::setNextAnswer(true);
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    QCOMPARE(errors.messages.size(), 1); // the confirmation names him
    QVERIFY(errors.messages.takeFirst().contains(kSaad));
    QCOMPARE(texts(w->List5), QStringList{kBadr});
    QVERIFY(rows(QStringLiteral("101")).isEmpty());

    // The log holds both recordings and the withdrawal, each with its whole row.
    const auto log = fixture::query(
        *m_store,
        QStringLiteral("SELECT id, action, numberh, content FROM register_log ORDER BY id"));
    QCOMPARE(log.size(), 3);
    QCOMPARE(log.at(2).value("action").toString(), QStringLiteral("withdraw"));
    QCOMPARE(log.at(2).value("numberh").toString(), QStringLiteral("101"));
    QVERIFY2(log.at(2).value("content").toString().contains(QStringLiteral("\"date1_d\":10")),
             qPrintable(log.at(2).value("content").toString()));
    QCOMPARE(log.at(2).value("id").toLongLong(), 3);

    // Badr's report from the server: both rows.
    core::Register reg(m_inst->dir());
    reg.useServer(fixture::serverConnInfo());
    QString error;
    QVERIFY2(reg.openInstallation(&error) && reg.readGrades(&error) &&
                 reg.chooseScope(-1, false, true, {10, 2, 1446}, &error),
             qPrintable(error));
    gui::Form1 report(reg);
    QVERIFY(report.load());
    report.show();
    const QList<QListWidgetItem *> badrItem = report.List1->findItems(kBadr, Qt::MatchExactly);
    QCOMPARE(badrItem.size(), 1);
    report.List1->setCurrentItem(badrItem.first());
    QTest::mouseClick(report.Command1, Qt::LeftButton);
    QCOMPARE(report.Picture1->rowCount(), 2);
    QCOMPARE(report.Picture1->cells(1)[core::report::Date], QStringLiteral("1446/2/10"));
    QCOMPARE(report.Label8[0]->text(), QStringLiteral("2"));
    QVERIFY(errors.messages.isEmpty());
}

void TestServer::otherDesksRecordsShowOnRefresh()
{
    // Two desks on one school, each with its own register and connection.
    core::Register first(m_inst->dir()), second(m_inst->dir());
    QString error;
    for (core::Register *desk : {&first, &second}) {
        desk->useServer(fixture::serverConnInfo());
        QVERIFY2(desk->openInstallation(&error), qPrintable(error));
        QVERIFY2(desk->readGrades(&error), qPrintable(error));
        QVERIFY2(desk->chooseGrade(0, kDay, &error), qPrintable(error));
        QCOMPARE(desk->roll().present.size(), 3);
    }
    const int saad = first.positionByName(kSaad);
    QStringList already;
    QVERIFY2(
        first.record({saad}, core::details::absenceRow("10", "2", "1446", {}), &already, &error),
        qPrintable(error));
    // The second desk still shows its old roll; recording Saad there adds no second row.
    QVERIFY(second.roll().present.contains(second.positionByName(kSaad)));
    QVERIFY(second.record({second.positionByName(kSaad)},
                          core::details::absenceRow("10", "2", "1446", {}), &already, &error));
    QCOMPARE(already, QStringList{kSaad});
    QCOMPARE(rows(QStringLiteral("101")).size(), 1);
    // A refresh shows what the first desk recorded.
    QVERIFY(first.record({first.positionByName(kAhmad)},
                         core::details::absenceRow("10", "2", "1446", {}), &already, &error));
    QVERIFY(second.buildRoll(kDay, &error));
    QCOMPARE(second.roll().absent.size(), 2);
    QVERIFY(second.roll().absent.contains(second.positionByName(kAhmad)));
}

void TestServer::stalledDeskHoldsOnlyItsStudents()
{
    // Two schools with the same students and numbers.
    fixture::Installation inst;
    QVERIFY(inst.write({{QStringLiteral("الأولى"), QStringLiteral("1")},
                        {QStringLiteral("الثانية"), QStringLiteral("2")}},
                       {school(), school()}));
    QString error;
    QVERIFY2(inst.moveToServer(&error), qPrintable(error));
    const QString conninfo = fixture::serverConnInfo();
    std::unique_ptr<core::Store> admin = adminStore();
    // A desk of school 1 stalls in the middle of recording student 101: the log row it
    // adds waits for a gate the test holds (with no time limit of its own).
    QVERIFY(fixture::exec(*admin,
                          QStringLiteral("CREATE FUNCTION \"m1TIBR\".test_gate() RETURNS trigger"
                                         " LANGUAGE plpgsql SET lock_timeout = 0 AS $$ BEGIN"
                                         " PERFORM pg_advisory_xact_lock_shared(4242); RETURN NEW;"
                                         " END $$")));
    QVERIFY(fixture::exec(*admin, QStringLiteral("CREATE TRIGGER test_gate BEFORE INSERT ON"
                                                 " \"m1TIBR\".register_log FOR EACH ROW WHEN"
                                                 " (NEW.numberh = '101') EXECUTE FUNCTION"
                                                 " \"m1TIBR\".test_gate()")));
    std::unique_ptr<core::Store> gate = adminStore();
    QVERIFY(fixture::exec(*gate, QStringLiteral("SELECT pg_advisory_lock(4242)")));
    std::atomic<bool> stalledSaved{false};
    QString stalledError;
    std::thread stalled([&] {
        std::unique_ptr<core::SchoolStore> desk = core::Installation::openSchool(
            core::StoreAddress::server(conninfo, QStringLiteral("m1TIBR")),
            core::Store::Mode::ReadWrite, &stalledError);
        if (!desk)
            return;
        // This desk waits as long as the gate is shut; the others keep their limits.
        fixture::exec(desk->connection(), QStringLiteral("SET statement_timeout = 0"));
        stalledSaved =
            desk->recordAbsences({QStringLiteral("101")}, rowOfTheDay(), nullptr, &stalledError);
    });
    auto release = qScopeGuard([&] {
        fixture::exec(*gate, QStringLiteral("SELECT pg_advisory_unlock(4242)"));
        stalled.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(scalar(*admin, QStringLiteral("SELECT count(*) FROM pg_locks WHERE"
                                                           " locktype = 'advisory' AND objid ="
                                                           " 4242 AND NOT granted")) == 1,
                             60000);

    // The other school records the same number at once.
    {
        std::unique_ptr<core::SchoolStore> other = core::Installation::openSchool(
            core::StoreAddress::server(conninfo, QStringLiteral("m2TIBR")),
            core::Store::Mode::ReadWrite, &error);
        QVERIFY2(other, qPrintable(error));
        QVERIFY2(other->recordAbsences({QStringLiteral("101")}, rowOfTheDay(), nullptr, &error),
                 qPrintable(error));
    }
    // The stalled school: another student is recorded at once; a click that takes in the
    // stalled student waits for a while, then is refused whole, with the Arabic message.
    core::Register desk(inst.dir());
    desk.useServer(conninfo);
    QVERIFY2(desk.openInstallation(&error) && desk.chooseSchool(0, kDay, &error) &&
                 desk.readGrades(&error) && desk.chooseGrade(0, kDay, &error),
             qPrintable(error));
    QCOMPARE(desk.roll().present.size(), 3);
    QStringList already;
    QVERIFY2(desk.record({desk.positionByName(kBadr)},
                         core::details::absenceRow("10", "2", "1446", {}), &already, &error),
             qPrintable(error));
    QVERIFY(!desk.record({desk.positionByName(kAhmad), desk.positionByName(kSaad)},
                         core::details::absenceRow("10", "2", "1446", {}), &already, &error));
    QVERIFY2(error.contains(QStringLiteral("جهاز آخر يحفظ")), qPrintable(error));
    std::unique_ptr<core::Store> look = adminStore();
    const QString onDay = QStringLiteral("SELECT count(*) FROM \"m1TIBR\".st_gheyab WHERE numberh"
                                         " = '%1' AND date1_d = 10 AND date1_m = 2");
    QCOMPARE(scalar(*look, onDay.arg(QStringLiteral("103"))), 0);
    QCOMPARE(scalar(*look, onDay.arg(QStringLiteral("101"))), 0);
    QCOMPARE(scalar(*look, onDay.arg(QStringLiteral("102"))), 1);

    // The gate opens: the stalled click ends and is saved.
    release.dismiss();
    QVERIFY(fixture::exec(*gate, QStringLiteral("SELECT pg_advisory_unlock(4242)")));
    stalled.join();
    QVERIFY2(stalledSaved, qPrintable(stalledError));
    QCOMPARE(scalar(*look, onDay.arg(QStringLiteral("101"))), 1);
}

namespace {

// A login of the single school's desk role, made from the statements the move prints.
QString deskConnInfo(const QStringList &grants)
{
    return fixture::deskLogin(grants, core::stores::singleSchoolSchema(),
                              QStringLiteral("desk_test"));
}

} // namespace

void TestServer::deskCannotWriteTheLog_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("a forged log row")
        << QStringLiteral("INSERT INTO register_log (id, action, numberh) VALUES (99, 'record',"
                          " '101')");
    QTest::newRow("a log row changed")
        << QStringLiteral("UPDATE register_log SET action = 'record'");
    QTest::newRow("the log emptied") << QStringLiteral("DELETE FROM register_log");
}

void TestServer::deskCannotWriteTheLog()
{
    QFETCH(QString, statement);
    QStringList grants;
    QString error;
    QVERIFY2(m_inst->moveToServer(&error, &grants), qPrintable(error));
    core::Store desk;
    QVERIFY2(desk.openServer(deskConnInfo(grants), core::stores::singleSchoolSchema(),
                             core::Store::Mode::ReadWrite, &error),
             qPrintable(error));
    QSqlQuery q(desk.db());
    QVERIFY(!q.exec(statement));
    QVERIFY2(q.lastError().text().contains(QLatin1String("permission denied")),
             qPrintable(q.lastError().text()));
}

void TestServer::serverLogsEveryChange()
{
    QStringList grants;
    QString error;
    QVERIFY2(m_inst->moveToServer(&error, &grants), qPrintable(error));
    const core::StoreAddress address =
        core::StoreAddress::server(deskConnInfo(grants), core::stores::singleSchoolSchema());
    // A desk role that deletes and adds rows by hand, past the register: each change is
    // in the log all the same, with the row and the login that made it.
    {
        core::Store desk;
        QVERIFY2(desk.open(address, core::Store::Mode::ReadWrite, &error), qPrintable(error));
        QVERIFY(fixture::exec(desk, QStringLiteral("DELETE FROM st_gheyab WHERE numberh = '102'")));
        QVERIFY(fixture::exec(desk, QStringLiteral("INSERT INTO st_gheyab (numberh, mosalsal,"
                                                   " date1_d, date1_m, date1_y) VALUES ('103', 1,"
                                                   " 1, 2, 1446)")));
    }
    // The register's own changes through the desk role: recorded, withdrawn, put back.
    std::unique_ptr<core::SchoolStore> store =
        core::Installation::openSchool(address, core::Store::Mode::ReadWrite, &error);
    QVERIFY2(store, qPrintable(error));
    QVERIFY2(store->recordAbsences({QStringLiteral("101")}, rowOfTheDay(), nullptr, &error),
             qPrintable(error));
    QVERIFY2(store->withdrawStudents({QStringLiteral("101")}, kDay, &error), qPrintable(error));
    double serial = 0;
    QVERIFY2(store->undoWithdrawal(4, &serial, &error), qPrintable(error));
    const auto log = fixture::query(store->connection(),
                                    QStringLiteral("SELECT id, desk, action, numberh, content,"
                                                   " undoes, sent_desk FROM register_log"
                                                   " ORDER BY id"));
    QCOMPARE(log.size(), 5);
    const QStringList actions = {core::stores::withdrawAction(), core::stores::recordAction(),
                                 core::stores::recordAction(), core::stores::withdrawAction(),
                                 core::stores::undoWithdrawalAction()};
    const QStringList numbers = {"102", "103", "101", "101", "101"};
    const QString desk = core::stores::stampNow().desk;
    for (int i = 0; i < log.size(); ++i) {
        QCOMPARE(log.at(i).value("id").toLongLong(), qint64(i + 1));
        QCOMPARE(log.at(i).value("action").toString(), actions.at(i));
        QCOMPARE(log.at(i).value("numberh").toString(), numbers.at(i));
        QVERIFY(log.at(i).value("content").toString().contains(QStringLiteral("\"date1_y\":1446")));
        // The login is the server's word; the desk's own name is kept beside it.
        QCOMPARE(log.at(i).value("desk").toString(), QStringLiteral("desk_test"));
        QCOMPARE(log.at(i).value("sent_desk").toString(), i < 2 ? QString() : desk);
    }
    QVERIFY(log.at(0).value("content").toString().contains(QStringLiteral("\"date1_d\":9")));
    QCOMPARE(log.at(4).value("undoes").toLongLong(), qint64(4));
    QVERIFY(log.at(3).value("undoes").isNull());
}

void TestServer::deskRecordsLettersButNotSteps()
{
    QStringList grants;
    QString error;
    QVERIFY2(m_inst->moveToServer(&error, &grants), qPrintable(error));
    std::unique_ptr<core::SchoolStore> desk = core::Installation::openSchool(
        core::StoreAddress::server(deskConnInfo(grants), core::stores::singleSchoolSchema()),
        core::Store::Mode::ReadWrite, &error);
    QVERIFY2(desk, qPrintable(error));
    // A desk prints letters and records them; the steps are the school's.
    QVERIFY2(desk->recordLetters(
                 {{QStringLiteral("101"), QStringLiteral("تنبيه"), 1, QStringLiteral("01/04/1447"),
                   QStringLiteral("t"), QStringLiteral("desk")}},
                 &error),
             qPrintable(error));
    QVector<core::stores::LetterIssued> letters;
    QVERIFY2(desk->readLettersIssued(&letters, &error), qPrintable(error));
    QCOMPARE(letters.size(), 1);
    // A second copy is noted beside the letter's one row. So it is on a schema moved
    // before the letters' unique index, which a desk may not add: the owner's next write
    // adds it.
    const auto secondCopy = [&] {
        return desk->recordLetters(
            {{QStringLiteral("101"), QStringLiteral("تنبيه"), 1, QStringLiteral("02/04/1447"),
              QStringLiteral("u"), QStringLiteral("desk")}},
            &error);
    };
    QVERIFY2(secondCopy(), qPrintable(error));
    {
        std::unique_ptr<core::Store> admin = adminStore();
        QVERIFY(fixture::exec(*admin, QStringLiteral("DROP INDEX \"%1\".register_letters_once")
                                          .arg(core::stores::singleSchoolSchema())));
    }
    QVERIFY2(secondCopy(), qPrintable(error));
    QVERIFY2(desk->readLettersIssued(&letters, &error), qPrintable(error));
    QCOMPARE(letters.size(), 1);
    QVERIFY2(desk->readLettersAgain(&letters, &error), qPrintable(error));
    QCOMPARE(letters.size(), 2);
    QVERIFY(!desk->writeSteps({{1, QStringLiteral("تنبيه"), QString()}}, &error));
    QVERIFY2(error.contains(QLatin1String("permission denied")), qPrintable(error));
    QVector<core::stores::FollowUpStep> steps;
    QVERIFY2(desk->readSteps(&steps, &error), qPrintable(error));
    QCOMPARE(steps.size(), core::stores::defaultSteps().size());
    QCOMPARE(steps.first().days, core::stores::defaultSteps().first().days);
    // Nor may it rewrite or remove the record of letters.
    QSqlQuery q(desk->connection().db());
    QVERIFY(!q.exec(QStringLiteral("DELETE FROM register_letters")));
}

void TestServer::serverStopsBetweenTwoClicks()
{
    ErrorRecorder errors;
    gui::FrmMain *w = open();
    QVERIFY(w);
    check(w->List7, kSaad);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QVERIFY(errors.messages.isEmpty());
    m_store.reset();

    QVERIFY(fixture::stopServer());
    QSignalSpy ended(w, &gui::FrmMain::programEnded);
    check(w->List7, kAhmad);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // An Arabic message; the window and its lists as they were.
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages.at(0).contains(QStringLiteral("انقطع الاتصال")),
             qPrintable(errors.messages.at(0)));
    QCOMPARE(ended.count(), 0);
    QCOMPARE(texts(w->List7), (QStringList{kAhmad, kBadr}));
    QCOMPARE(texts(w->List5), QStringList{kSaad});
    // While the server is away, each click says so again.
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(errors.messages.size(), 2);

    QVERIFY(fixture::startServer());
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(errors.messages.size(), 2);
    QCOMPARE(texts(w->List5), (QStringList{kAhmad, kSaad}));
    QCOMPARE(rows(QStringLiteral("103")).size(), 1);
    QCOMPARE(rows(QStringLiteral("101")).size(), 1);
    // And the roll reads again.
    w->Command3->click();
    QCOMPARE(texts(w->List5), (QStringList{kAhmad, kSaad}));
    QCOMPARE(errors.messages.size(), 2);
}

void TestServer::serverStopsAtTheCommit_data()
{
    // Where the server stops once the click's COMMIT has gone to it: after it committed
    // (the answer is lost on the way back), or while the commit waits at a gate the test
    // holds (the transaction dies with the server).
    QTest::addColumn<bool>("committed");
    QTest::newRow("after the commit") << true;
    QTest::newRow("during the commit") << false;
}

// A click whose saving the server's stop cut is neither told "nothing saved" nor
// "saved": the window says the outcome is unknown, and once the server is back the
// register asks it and tells what became of the click.
void TestServer::serverStopsAtTheCommit()
{
    QFETCH(bool, committed);
    ErrorRecorder errors;
    gui::FrmMain *w = open();
    QVERIFY(w);
    std::unique_ptr<core::Store> admin = adminStore();
    std::unique_ptr<core::Store> gate;
    if (!committed) {
        QVERIFY(fixture::exec(
            *admin, QStringLiteral("CREATE FUNCTION \"maTIBR\".test_gate() RETURNS trigger"
                                   " LANGUAGE plpgsql SET lock_timeout = 0 AS $$ BEGIN"
                                   " PERFORM pg_advisory_xact_lock_shared(4242); RETURN"
                                   " NULL; END $$")));
        // Runs at COMMIT, after every statement of the click.
        QVERIFY(fixture::exec(*admin, QStringLiteral("CREATE CONSTRAINT TRIGGER test_gate AFTER"
                                                     " INSERT ON \"maTIBR\".st_gheyab DEFERRABLE"
                                                     " INITIALLY DEFERRED FOR EACH ROW EXECUTE"
                                                     " FUNCTION \"maTIBR\".test_gate()")));
        gate = adminStore();
        QVERIFY(fixture::exec(*gate, QStringLiteral("SELECT pg_advisory_lock(4242)")));
    }
    bool stopped = false, reached = false;
    core::setCommitSentHook([&](const QString &xid, int socket) {
        if (committed) {
            reached = QTest::qWaitFor(
                [&] {
                    const auto answer = fixture::query(
                        *admin, QStringLiteral("SELECT pg_xact_status(?::xid8)"), {xid});
                    return !answer.isEmpty() &&
                           answer.first().first().toString() == QLatin1String("committed");
                },
                60000);
        } else {
            reached = QTest::qWaitFor(
                [&] {
                    return scalar(*admin, QStringLiteral("SELECT count(*) FROM pg_locks WHERE"
                                                         " locktype = 'advisory' AND objid ="
                                                         " 4242 AND NOT granted")) == 1;
                },
                60000);
            // The held commit ends here, before the server stops: stopping it lets the
            // gate's session go first, and the commit it released could still finish.
            scalar(*admin, QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_locks"
                                          " WHERE locktype = 'advisory' AND objid = 4242 AND"
                                          " NOT granted"));
            reached =
                reached &&
                QTest::qWaitFor(
                    [&] {
                        return scalar(*admin, QStringLiteral("SELECT count(*) FROM pg_locks WHERE"
                                                             " locktype = 'advisory' AND objid ="
                                                             " 4242 AND NOT granted")) == 0;
                    },
                    60000);
        }
        stopped = fixture::stopServer();
        // The connection is cut here too, so that an answer already on its way back is
        // lost as surely as the server is gone.
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
            ::close(pair[1]);
            ::dup2(pair[0], socket);
            ::close(pair[0]);
        }
    });
    check(w->List7, kAhmad);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    core::setCommitSentHook({});
    QVERIFY(reached);
    QVERIFY(stopped);
    QCOMPARE(errors.messages.size(), 1);
    const QString unknown = errors.messages.takeFirst();
    QVERIFY2(unknown.contains(QStringLiteral("لا يُعرف")) && unknown.contains(kAhmad) &&
                 !unknown.contains(QStringLiteral("لم يُحفظ شيء")),
             qPrintable(unknown));

    // While the server is away the answer cannot be had; the roll does not read.
    w->Command3->click();
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY(!errors.messages.takeFirst().contains(QStringLiteral("عاد الاتصال")));
    QVERIFY(w->state().commitOutcomePending());

    admin.reset();
    gate.reset();
    m_store.reset();
    QVERIFY(fixture::startServer());
    w->Command3->click();
    QCOMPARE(errors.messages.size(), 1);
    const QString truth = errors.messages.takeFirst();
    QVERIFY2(truth.contains(QStringLiteral("عاد الاتصال")) && truth.contains(kAhmad),
             qPrintable(truth));
    QVERIFY2(truth.contains(committed ? QStringLiteral("حُفظت كاملة") : QStringLiteral("لم تُحفظ")),
             qPrintable(truth));
    QVERIFY(!w->state().commitOutcomePending());
    QCOMPARE(rows(QStringLiteral("103")).size(), committed ? 1 : 0);
    QCOMPARE(texts(w->List5).contains(kAhmad), committed);
    // Told once.
    w->Command3->click();
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join('\n')));
}

void TestServer::moveCarriesTheSchoolIdentity_data()
{
    QTest::addColumn<bool>("fileHasOne");
    QTest::newRow("a file with an identity") << true;
    QTest::newRow("a file without one yet") << false;
}

// The school on the server is the school of the file: the move copies its identity, or
// gives a file that has none an identity of its own with the school's code.
void TestServer::moveCarriesTheSchoolIdentity()
{
    QFETCH(bool, fileHasOne);
    fixture::Installation inst;
    QVERIFY(inst.write({{QStringLiteral("الأولى"), QStringLiteral("1")},
                        {QStringLiteral("الثانية"), QStringLiteral("2")}},
                       {school(), school()}));
    QString error;
    core::stores::SchoolIdentity kept;
    if (fileHasOne) {
        core::Store file;
        QVERIFY(file.open(inst.dir() + QStringLiteral("m1TIBR.mdb"), core::Store::Mode::ReadWrite,
                          &error));
        QVERIFY2(core::stores::keepSchoolIdentity(file, QStringLiteral("1"), &error) &&
                     core::stores::readSchoolIdentity(file, &kept, &error),
                 qPrintable(error));
    }
    QVERIFY2(inst.moveToServer(&error), qPrintable(error));
    std::unique_ptr<core::Store> admin = adminStore();
    const auto identity = [&](const QString &schema) {
        const auto rows = fixture::query(
            *admin, QStringLiteral("SELECT id, code FROM \"%1\".register_identity").arg(schema));
        return rows.size() == 1
                   ? core::stores::SchoolIdentity{rows.first().value("id").toString(),
                                                  rows.first().value("code").toString()}
                   : core::stores::SchoolIdentity();
    };
    const core::stores::SchoolIdentity first = identity(QStringLiteral("m1TIBR"));
    const core::stores::SchoolIdentity second = identity(QStringLiteral("m2TIBR"));
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    if (fileHasOne)
        QCOMPARE(first.id, kept.id);
    QCOMPARE(first.code, QStringLiteral("1"));
    QCOMPARE(second.code, QStringLiteral("2"));
    QVERIFY(first.id != second.id);
}

void TestServer::rosterReadsEveryColumnType_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value"); // stored for Saad (101), as SQL
    QTest::addColumn<QString>("expected");
    const QString saadWithout = QStringLiteral("سعد علي فهد ");
    QTest::newRow("text") << "name4"
                          << "text"
                          << "'الحربي'" << kSaad;
    QTest::newRow("a Null name part") << "name4"
                                      << "text"
                                      << "NULL" << saadWithout;
    QTest::newRow("padded char") << "name4"
                                 << "char(8)"
                                 << "'ab'" << saadWithout + "ab      ";
    QTest::newRow("boolean") << "name4"
                             << "boolean"
                             << "true" << saadWithout + "true";
    QTest::newRow("whole double") << "alsaf"
                                  << "double precision"
                                  << "1"
                                  << "1";
    QTest::newRow("fraction") << "alsaf"
                              << "double precision"
                              << "2.5"
                              << "2.5";
    QTest::newRow("negative zero") << "alsaf"
                                   << "double precision"
                                   << "'-0'"
                                   << "0";
    QTest::newRow("huge double") << "alsaf"
                                 << "double precision"
                                 << "1e300"
                                 << "1" + QString(300, '0');
    QTest::newRow("infinity") << "alsaf"
                              << "double precision"
                              << "'Infinity'"
                              << "inf";
    QTest::newRow("not a number") << "alsaf"
                                  << "double precision"
                                  << "'NaN'"
                                  << "nan";
    QTest::newRow("real") << "alfasel"
                          << "real"
                          << "0.1"
                          << "0.1";
    QTest::newRow("numeric") << "alfasel"
                             << "numeric(6,2)"
                             << "7.50"
                             << "7.5";
    QTest::newRow("smallint") << "alfasel"
                              << "smallint"
                              << "-3"
                              << "-3";
    QTest::newRow("bigint beyond a double") << "alfasel"
                                            << "bigint"
                                            << "9007199254740993"
                                            << "9007199254740993";
    QTest::newRow("bigint number") << "numberh"
                                   << "bigint"
                                   << "101"
                                   << "101";
    QTest::newRow("varchar number") << "numberh"
                                    << "varchar(10)"
                                    << "' 101'"
                                    << " 101";
}

// The whole school's roster read from the server gives each column's value as the same
// text, whatever type the server keeps the column in.
void TestServer::rosterReadsEveryColumnType()
{
    QFETCH(QString, column);
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    std::unique_ptr<core::Store> admin = adminStore();
    const QString table =
        QStringLiteral("\"%1\".st_student").arg(core::stores::singleSchoolSchema());
    QSqlQuery q(admin->db());
    // Every other student's value is Null, but for the numbers, which the roll needs.
    const QString from = column == QLatin1String("numberh") ? column + "::" + type : "NULL";
    QVERIFY2(q.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3 USING %4")
                        .arg(table, column, type, from)),
             qPrintable(q.lastError().text()));
    // Saad is the student whose name begins "سعد", whatever his number has become.
    QVERIFY2(q.exec(QStringLiteral("UPDATE %1 SET %2 = %3, name1 = 'سعد*' WHERE name1 = 'سعد'")
                        .arg(table, column, value)),
             qPrintable(q.lastError().text()));
    QCOMPARE(q.numRowsAffected(), 1);

    core::Register reg(m_inst->dir());
    reg.useServer(fixture::serverConnInfo());
    QString error;
    QVERIFY2(reg.openInstallation(&error) && reg.readGrades(&error) &&
                 reg.chooseScope(-1, false, true, kDay, &error),
             qPrintable(error));
    const QVector<core::stores::Student> &roster = reg.roll().roster;
    const auto saad = std::find_if(roster.begin(), roster.end(), [](const auto &s) {
        return s.fullName.startsWith(QStringLiteral("سعد*"));
    });
    QVERIFY(saad != roster.end());
    const QString got =
        column == QLatin1String("name4")
            ? QString(saad->fullName).replace(QStringLiteral("سعد*"), QStringLiteral("سعد"))
        : column == QLatin1String("numberh") ? saad->number
        : column == QLatin1String("alsaf")   ? saad->grade
                                             : saad->klass;
    QCOMPARE(got, expected);
}

namespace {

// Two schools on the server, m1TIBR and m2TIBR, with the same students; the statements
// the move printed go to grants.
bool moveTwoSchools(fixture::Installation &inst, QStringList *grants, QString *error)
{
    return inst.write({{QStringLiteral("الأولى"), QStringLiteral("1")},
                       {QStringLiteral("الثانية"), QStringLiteral("2")}},
                      {school(), school()}) &&
           inst.moveToServer(error, grants);
}

// Runs a file with psql as the server's administrator (or as login), stopping at the
// first error; its exit code, with what it wrote in output.
int runPsql(const QStringList &arguments, QString *output, const QString &login = QString())
{
    QString conninfo = fixture::serverConnInfo();
    if (!login.isEmpty())
        conninfo += QStringLiteral(" user=") + login;
    QProcess psql;
    psql.setProcessChannelMode(QProcess::MergedChannels);
    psql.start(QStringLiteral("psql"),
               QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                           QStringLiteral("-t"), QStringLiteral("-v"),
                           QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), conninfo} +
                   arguments);
    if (!psql.waitForFinished(60000))
        return -1;
    *output = QString::fromUtf8(psql.readAll()).trimmed();
    return psql.exitStatus() == QProcess::NormalExit ? psql.exitCode() : -1;
}

QString roleOf(core::Store &admin, const QString &schema)
{
    const auto rows = fixture::query(admin, QStringLiteral("SELECT current_database()"));
    return core::installation::deskRole(rows.value(0).value("current_database").toString(), schema);
}

} // namespace

void TestServer::deskReachesItsOwnSchoolOnly_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("logged"); // the action of the log row it adds; empty: none

    const QString record =
        QStringLiteral("INSERT INTO \"%1\".st_gheyab (numberh, mosalsal, date1_d,"
                       " date1_m, date1_y) VALUES ('101', 1, 10, 2, 1446)");
    QTest::newRow("own absences read")
        << QStringLiteral("SELECT count(*) FROM \"m1TIBR\".st_gheyab") << true << QString();
    QTest::newRow("the list of schools read")
        << QStringLiteral("SELECT count(*) FROM \"REP3\".mar1") << true << QString();
    QTest::newRow("own absence recorded")
        << record.arg(QStringLiteral("m1TIBR")) << true << core::stores::recordAction();
    QTest::newRow("own absence removed")
        << QStringLiteral("DELETE FROM \"m1TIBR\".st_gheyab WHERE numberh = '102'") << true
        << core::stores::withdrawAction();
    QTest::newRow("own serial changed")
        << QStringLiteral("UPDATE \"m1TIBR\".st_gheyab SET mosalsal = 2 WHERE numberh = '102'")
        << true << core::stores::updateAction();
    QTest::newRow("own serial written unchanged")
        << QStringLiteral("UPDATE \"m1TIBR\".st_gheyab SET mosalsal = mosalsal") << true
        << QString();
    QTest::newRow("own date changed")
        << QStringLiteral("UPDATE \"m1TIBR\".st_gheyab SET date1_d = 11 WHERE numberh = '102'")
        << false << QString();
    QTest::newRow("own student changed")
        << QStringLiteral("UPDATE \"m1TIBR\".st_gheyab SET numberh = '103'") << false << QString();
    QTest::newRow("other school's absences read")
        << QStringLiteral("SELECT count(*) FROM \"m2TIBR\".st_gheyab") << false << QString();
    QTest::newRow("other school's absence recorded")
        << record.arg(QStringLiteral("m2TIBR")) << false << QString();
    QTest::newRow("other school's log read")
        << QStringLiteral("SELECT count(*) FROM \"m2TIBR\".register_log") << false << QString();
    QTest::newRow("other school's steps read")
        << QStringLiteral("SELECT count(*) FROM \"m2TIBR\".register_steps") << false << QString();
    QTest::newRow("other school's letters read")
        << QStringLiteral("SELECT count(*) FROM \"m2TIBR\".register_letters") << false << QString();
    QTest::newRow("other school's letter recorded")
        << QStringLiteral("INSERT INTO \"m2TIBR\".register_letters (numberh) VALUES ('101')")
        << false << QString();
    QTest::newRow("other school's name read")
        << QStringLiteral("SELECT name FROM \"m2TIBR\".register_school") << false << QString();
    QTest::newRow("other school's name changed")
        << QStringLiteral("UPDATE \"m2TIBR\".register_school SET name = 'x'") << false << QString();
    QTest::newRow("other school's undo")
        << QStringLiteral("SELECT \"m2TIBR\".register_undo_withdrawal(1)") << false << QString();
}

// A desk's login of school 1, through a connection of its own: its school as the register
// needs it, nothing of school 2, and in place only the serial, each change logged under
// its login.
void TestServer::deskReachesItsOwnSchoolOnly()
{
    QFETCH(QString, sql);
    QFETCH(bool, allowed);
    QFETCH(QString, logged);
    fixture::Installation inst;
    QStringList grants;
    QString error;
    QVERIFY2(moveTwoSchools(inst, &grants, &error), qPrintable(error));
    const QString conninfo =
        fixture::deskLogin(grants, QStringLiteral("m1TIBR"), QStringLiteral("desk_school1"));
    QVERIFY(!conninfo.isEmpty());
    std::unique_ptr<core::Store> admin = adminStore();
    const QString logCount = QStringLiteral("SELECT count(*) FROM \"m1TIBR\".register_log");
    const int before = scalar(*admin, logCount);

    core::Store desk;
    QVERIFY2(
        desk.openServer(conninfo, QStringLiteral("m1TIBR"), core::Store::Mode::ReadWrite, &error),
        qPrintable(error));
    QSqlQuery q(desk.db());
    QCOMPARE(q.exec(sql), allowed);
    if (!allowed) {
        QVERIFY2(q.lastError().text().contains(QLatin1String("permission denied")),
                 qPrintable(q.lastError().text()));
        QCOMPARE(scalar(*admin, logCount), before);
        return;
    }
    QCOMPARE(scalar(*admin, logCount), before + (logged.isEmpty() ? 0 : 1));
    if (!logged.isEmpty()) {
        const auto last =
            fixture::query(*admin, QStringLiteral("SELECT action, desk FROM \"m1TIBR\".register_log"
                                                  " ORDER BY id DESC LIMIT 1"));
        QCOMPARE(last.value(0).value("action").toString(), logged);
        QCOMPARE(last.value(0).value("desk").toString(), QStringLiteral("desk_school1"));
    }
}

// What a desk says of itself is kept beside what the server knows: a desk name and a time
// set by hand, and a time zone of the session's own, change neither the login nor the time
// of the log row.
void TestServer::serverStampsTheLog()
{
    QStringList grants;
    QString error;
    QVERIFY2(m_inst->moveToServer(&error, &grants), qPrintable(error));
    core::Store desk;
    QVERIFY2(desk.openServer(deskConnInfo(grants), core::stores::singleSchoolSchema(),
                             core::Store::Mode::ReadWrite, &error),
             qPrintable(error));
    QVERIFY(fixture::exec(desk, QStringLiteral("SELECT set_config('register.desk', 'forged desk',"
                                               " false), set_config('register.at',"
                                               " '2000-01-01 00:00:00', false)")));
    QVERIFY(fixture::exec(desk, QStringLiteral("SET TimeZone = 'Pacific/Kiritimati'")));
    QVERIFY(fixture::exec(desk, QStringLiteral("INSERT INTO st_gheyab (numberh, mosalsal,"
                                               " date1_d, date1_m, date1_y) VALUES ('101', 1,"
                                               " 10, 2, 1446)")));
    std::unique_ptr<core::Store> admin = adminStore();
    const auto now = fixture::query(
        *admin, QStringLiteral("SELECT to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS') AS now"));
    const auto log = fixture::query(*admin, QStringLiteral("SELECT at, desk, sent_desk FROM"
                                                           " \"maTIBR\".register_log"));
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().value("desk").toString(), QStringLiteral("desk_test"));
    QCOMPARE(log.first().value("sent_desk").toString(), QStringLiteral("forged desk"));
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QDateTime at = QDateTime::fromString(log.first().value("at").toString(), format);
    const QDateTime serverNow = QDateTime::fromString(now.value(0).value("now").toString(), format);
    QVERIFY2(at.isValid() && qAbs(at.secsTo(serverNow)) < 120,
             qPrintable(log.first().value("at").toString() + QLatin1String(" / ") +
                        now.value(0).value("now").toString()));
}

void TestServer::undoOnlyThroughTheServer_data()
{
    // The statements a desk runs, by hand; %1 is the log id of a withdrawal, %2 that of a
    // recording. Every statement but the last must pass.
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("lastRefused");
    QTest::addColumn<int>("undos"); // the undo rows the log holds after them

    QTest::newRow("undo claimed by setting and a row added")
        << QStringList{QStringLiteral("SELECT set_config('register.undoes', '%1', false),"
                                      " set_config('register.action', 'undo-withdrawal', false)"),
                       QStringLiteral("INSERT INTO st_gheyab (numberh, mosalsal, date1_d, date1_m,"
                                      " date1_y) VALUES ('102', 1, 9, 2, 1446)")}
        << false << 0;
    QTest::newRow("undo of a recording")
        << QStringList{QStringLiteral("SELECT register_undo_withdrawal(%2)")} << true << 0;
    QTest::newRow("undo of no change")
        << QStringList{QStringLiteral("SELECT register_undo_withdrawal(9999)")} << true << 0;
    QTest::newRow("undo through the server")
        << QStringList{QStringLiteral("SELECT register_undo_withdrawal(%1)")} << false << 1;
    QTest::newRow("undo twice")
        << QStringList{QStringLiteral("SELECT register_undo_withdrawal(%1)"),
                       QStringLiteral("SELECT register_undo_withdrawal(%1)")}
        << true << 1;
}

// An undo row of the log is written only by the server's function, for a withdrawal not
// undone yet: a desk's own settings pass nothing off as one.
void TestServer::undoOnlyThroughTheServer()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, lastRefused);
    QFETCH(int, undos);
    QStringList grants;
    QString error;
    QVERIFY2(m_inst->moveToServer(&error, &grants), qPrintable(error));
    const core::StoreAddress address =
        core::StoreAddress::server(deskConnInfo(grants), core::stores::singleSchoolSchema());
    std::unique_ptr<core::SchoolStore> store =
        core::Installation::openSchool(address, core::Store::Mode::ReadWrite, &error);
    QVERIFY2(store, qPrintable(error));
    // Log row 1: Badr's withdrawal of 9/2; row 2: Saad recorded on 10/2.
    QVERIFY2(store->withdrawStudents({QStringLiteral("102")},
                                     core::stores::dayKeyFromTexts("9", "2", "1446"), &error),
             qPrintable(error));
    QVERIFY2(store->recordAbsences({QStringLiteral("101")}, rowOfTheDay(), nullptr, &error),
             qPrintable(error));
    core::Store &desk = store->connection();
    for (int i = 0; i < statements.size(); ++i) {
        QSqlQuery q(desk.db());
        const bool last = i + 1 == statements.size();
        QString sql = statements.at(i);
        sql.replace(QLatin1String("%1"), QLatin1String("1"))
            .replace(QLatin1String("%2"), QLatin1String("2"));
        QCOMPARE(q.exec(sql), !(last && lastRefused));
    }
    const auto log = fixture::query(desk,
                                    QStringLiteral("SELECT action, undoes FROM register_log"
                                                   " WHERE undoes IS NOT NULL OR action = ?"),
                                    {core::stores::undoWithdrawalAction()});
    QCOMPARE(log.size(), undos);
    for (const QVariantMap &row : log) {
        QCOMPARE(row.value("action").toString(), core::stores::undoWithdrawalAction());
        QCOMPARE(row.value("undoes").toLongLong(), qint64(1));
    }
    // Badr's row is back on 9/2 only when the server put it back (or the desk added it).
    QCOMPARE(scalar(desk, QStringLiteral("SELECT count(*) FROM st_gheyab WHERE numberh = '102'")),
             undos > 0 || !lastRefused ? 1 : 0);
}

void TestServer::sessionsBoundedByTheDatabase_data()
{
    QTest::addColumn<QString>("setting");
    QTest::newRow("lock wait") << QStringLiteral("lock_timeout");
    QTest::newRow("statement") << QStringLiteral("statement_timeout");
    QTest::newRow("idle transaction") << QStringLiteral("idle_in_transaction_session_timeout");
}

// After the script, a plain session of a desk's login (psql, not the register) has the
// register's limits, from the database's own settings.
void TestServer::sessionsBoundedByTheDatabase()
{
    QFETCH(QString, setting);
    QStringList grants;
    QString error;
    QVERIFY2(m_inst->moveToServer(&error, &grants), qPrintable(error));
    QVERIFY(!deskConnInfo(grants).isEmpty());
    std::unique_ptr<core::Store> admin = adminStore();
    // The register's own session sets the same limits itself.
    const QString registers =
        fixture::query(*admin, QStringLiteral("SELECT current_setting(?) AS value"), {setting})
            .value(0)
            .value("value")
            .toString();
    QString shown;
    QCOMPARE(runPsql({QStringLiteral("-c"), QStringLiteral("SHOW ") + setting}, &shown,
                     QStringLiteral("desk_test")),
             0);
    QVERIFY2(shown != QLatin1String("0"), qPrintable(shown));
    QCOMPARE(shown, registers);
}

void TestServer::printedScriptRunsTwice_data()
{
    QTest::addColumn<bool>("oneSchool");
    QTest::newRow("one school") << true;
    QTest::newRow("two schools") << false;
}

// The output of --move-to-server and of --print-grants, as printed, run by psql twice
// each. The role every desk shared before keeps one school's desks working and reaches no
// school of several.
void TestServer::printedScriptRunsTwice()
{
    QFETCH(bool, oneSchool);
    fixture::Installation inst;
    QStringList grants;
    QString error;
    if (oneSchool)
        QVERIFY(inst.writeSingle(school()));
    else
        QVERIFY(inst.write({{QStringLiteral("الأولى"), QStringLiteral("1")},
                            {QStringLiteral("الثانية"), QStringLiteral("2")}},
                           {school(), school()}));
    QVERIFY2(inst.moveToServer(&error), qPrintable(error)); // empties the database first
    std::unique_ptr<core::Store> admin = adminStore();
    const QStringList schemas =
        oneSchool ? QStringList{QStringLiteral("maTIBR")}
                  : QStringList{QStringLiteral("m1TIBR"), QStringLiteral("m2TIBR")};
    QVERIFY(fixture::exec(*admin, QStringLiteral("DROP SCHEMA \"REP3\", \"%1\" CASCADE")
                                      .arg(schemas.join(QStringLiteral("\", \"")))));
    QString moveOut, errors;
    {
        QTextStream out(&moveOut), err(&errors);
        QCOMPARE(cli::runMove(inst.dir(), fixture::serverConnInfo(), out, err), 0);
    }
    QVERIFY2(moveOut.contains(QStringLiteral("نُقلت الجداول إلى الخادم:")), qPrintable(moveOut));
    // The desks of before: a login of the shared role with the rights the earlier script
    // gave it.
    QVERIFY(fixture::exec(
        *admin, QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE"
                               " rolname = 'daily_absence_desk') THEN CREATE ROLE"
                               " daily_absence_desk NOLOGIN; END IF; IF NOT EXISTS (SELECT"
                               " 1 FROM pg_roles WHERE rolname = 'desk_before') THEN"
                               " CREATE ROLE desk_before LOGIN IN ROLE daily_absence_desk;"
                               " END IF; END $$")));
    for (const QString &schema : schemas)
        QVERIFY(fixture::exec(*admin, QStringLiteral("GRANT USAGE ON SCHEMA \"%1\" TO"
                                                     " daily_absence_desk; GRANT SELECT ON ALL"
                                                     " TABLES IN SCHEMA \"%1\" TO"
                                                     " daily_absence_desk; GRANT INSERT, UPDATE,"
                                                     " DELETE ON \"%1\".st_gheyab TO"
                                                     " daily_absence_desk")
                                          .arg(schema)));
    QString printed;
    {
        QTextStream out(&printed), err(&errors);
        QCOMPARE(cli::runPrintGrants(fixture::serverConnInfo(), out, err), 0);
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QStringList scripts = {moveOut, printed};
    for (int i = 0; i < scripts.size(); ++i) {
        QFile file(folder.filePath(QStringLiteral("grants%1.sql").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(scripts.at(i).toUtf8());
        file.close();
        for (int run = 0; run < 2; ++run) {
            QString output;
            QCOMPARE(runPsql({QStringLiteral("-f"), file.fileName()}, &output), 0);
        }
    }
    for (const QString &schema : schemas) {
        const auto role = fixture::query(*admin,
                                         QStringLiteral("SELECT rolcanlogin FROM pg_roles"
                                                        " WHERE rolname = ?"),
                                         {roleOf(*admin, schema)});
        QCOMPARE(role.size(), 1);
        QVERIFY(!role.first().value("rolcanlogin").toBool());
    }
    // The desk of before: one school's still, with only the serial to change in place.
    QString output;
    const QString read =
        QStringLiteral("SELECT count(*) FROM \"%1\".st_gheyab").arg(schemas.first());
    QCOMPARE(runPsql({QStringLiteral("-c"), read}, &output, QStringLiteral("desk_before")),
             oneSchool ? 0 : 1);
    QCOMPARE(
        runPsql({QStringLiteral("-c"),
                 QStringLiteral("UPDATE \"%1\".st_gheyab SET date1_d = 11").arg(schemas.first())},
                &output, QStringLiteral("desk_before")),
        1);
    QVERIFY2(output.contains(QLatin1String("permission denied")), qPrintable(output));
}

QTEST_MAIN(TestServer)
#include "tst_server.moc"
