// The register on the test server through the main window: the day's work, what one
// desk sees of another's, and a server that stops between two clicks. The server is
// stopped here, so ./test.sh runs this program alone, after the others.
#include "fixture.h"
#include "guitest.h"

#include "core/details/detailcodes.h"
#include "gui/report/form1.h"
#include "gui/report/reportgrid.h"
#include "core/session/register.h"
#include "core/stores/datadir.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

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

const schooldb::DayKey kDay = schooldb::dayKeyFromTexts("10", "2", "1446");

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
        m_window.reset();
        m_store.reset();
        m_inst.reset();
    }
    void dayOnTheServer();
    void otherDesksRecordsShowOnRefresh();
    void serverStopsBetweenTwoClicks();

private:
    FrmMain *open();
    QVector<QVariantMap> rows(const QString &number)
    {
        if (!m_store) {
            m_store = std::make_unique<Store>();
            QString error;
            if (!m_store->open(
                    StoreAddress::server(fixture::serverConnInfo(), datadir::singleSchoolSchema()),
                    Store::Mode::ReadOnly, &error))
                qWarning() << error;
        }
        return fixture::query(*m_store,
                              QStringLiteral("SELECT * FROM st_gheyab WHERE numberh = ?"
                                             " ORDER BY mosalsal"),
                              {number});
    }
    std::unique_ptr<fixture::Installation> m_inst;
    std::unique_ptr<FrmMain> m_window;
    std::unique_ptr<Store> m_store;
};

FrmMain *TestServer::open()
{
    // The data folder holds its SQLite files still: the window must use the server's.
    m_window = std::make_unique<FrmMain>(m_inst->dir());
    m_window->useServer(fixture::serverConnInfo());
    if (!m_window->load())
        return nullptr;
    FrmMain *w = m_window.get();
    w->Text1[0]->setText(QStringLiteral("10"));
    w->Text1[1]->setText(QStringLiteral("2"));
    w->Text1[2]->setText(QStringLiteral("1446"));
    w->Command3->click();
    return w;
}

void TestServer::dayOnTheServer()
{
    ErrorRecorder errors;
    FrmMain *w = open();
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
    errorbox::setNextAnswer(true);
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
    Register reg(m_inst->dir());
    reg.useServer(fixture::serverConnInfo());
    QString error;
    QVERIFY2(reg.openInstallation(&error) && reg.readGrades(&error) &&
                 reg.chooseScope(-1, false, true, {10, 2, 1446}, &error),
             qPrintable(error));
    Form1 report(reg);
    QVERIFY(report.load());
    report.show();
    const QList<QListWidgetItem *> badrItem = report.List1->findItems(kBadr, Qt::MatchExactly);
    QCOMPARE(badrItem.size(), 1);
    report.List1->setCurrentItem(badrItem.first());
    QTest::mouseClick(report.Command1, Qt::LeftButton);
    QCOMPARE(report.Picture1->rowCount(), 2);
    QCOMPARE(report.Picture1->cells(1)[report::Date], QStringLiteral("1446/2/10"));
    QCOMPARE(report.Label8[0]->text(), QStringLiteral("2"));
    QVERIFY(errors.messages.isEmpty());
}

void TestServer::otherDesksRecordsShowOnRefresh()
{
    // Two desks on one school, each with its own register and connection.
    Register first(m_inst->dir()), second(m_inst->dir());
    QString error;
    for (Register *desk : {&first, &second}) {
        desk->useServer(fixture::serverConnInfo());
        QVERIFY2(desk->openInstallation(&error), qPrintable(error));
        QVERIFY2(desk->readGrades(&error), qPrintable(error));
        QVERIFY2(desk->chooseGrade(0, kDay, &error), qPrintable(error));
        QCOMPARE(desk->roll().present.size(), 3);
    }
    const int saad = first.positionByName(kSaad);
    QStringList already;
    QVERIFY2(first.record({saad}, details::absenceRow("10", "2", "1446", {}), &already, &error),
             qPrintable(error));
    // The second desk still shows its old roll; recording Saad there adds no second row.
    QVERIFY(second.roll().present.contains(second.positionByName(kSaad)));
    QVERIFY(second.record({second.positionByName(kSaad)},
                          details::absenceRow("10", "2", "1446", {}), &already, &error));
    QCOMPARE(already, QStringList{kSaad});
    QCOMPARE(rows(QStringLiteral("101")).size(), 1);
    // A refresh shows what the first desk recorded.
    QVERIFY(first.record({first.positionByName(kAhmad)}, details::absenceRow("10", "2", "1446", {}),
                         &already, &error));
    QVERIFY(second.buildRoll(kDay, &error));
    QCOMPARE(second.roll().absent.size(), 2);
    QVERIFY(second.roll().absent.contains(second.positionByName(kAhmad)));
}

void TestServer::serverStopsBetweenTwoClicks()
{
    ErrorRecorder errors;
    FrmMain *w = open();
    QVERIFY(w);
    check(w->List7, kSaad);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QVERIFY(errors.messages.isEmpty());
    m_store.reset();

    QVERIFY(fixture::stopServer());
    QSignalSpy ended(w, &FrmMain::programEnded);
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

QTEST_MAIN(TestServer)
#include "tst_server.moc"
