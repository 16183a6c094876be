// Closed spans of days on both back ends: a closed day refuses every write (recording,
// withdrawing, putting back) and lets reads and prints through; closing and reopening
// are logged; on a server a desk's own login cannot write a closed day's rows either.
#include "clirun.h"
#include "fixture.h"
#include "guitest.h"

#include "cli/actions.h"
#include "core/installation/installation.h"
#include "core/stores/closedperiods.h"
#include "core/stores/datadir.h"
#include "core/stores/registerlog.h"
#include "gui/mainwindow/frmmain.h"
#include "gui/widgets/closedperiodsdialog.h"

#include <QAction>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QtTest>

#include <functional>

namespace {

// The text form of span(5, 15), with day and month padded to two digits. It serves as typed input
// for the command line and the dialog and as the text looked for in messages, so it and the calls
// of span(5, 15) must change together.
const QString kSpan = QStringLiteral("05/02/1446-15/02/1446");

// Student 11 absent on 4, 5, 10, 15 and 16 Safar 1446 (the span closed is 5 to 15);
// student 12 never absent.
sample::SchoolData closedSchool()
{
    using fixture::absence;
    // The fixture's own students are replaced, so that a roll of the whole school holds these two
    // and no others.
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, QStringLiteral("سعد علي فهد الحربي"), "11"),
                  fixture::studentNamed(1, 1, QStringLiteral("بدر خالد سعد العتيبي"), "12")};
    // Serials follow the order of the days from 1: day 4 gets serial 1, day 10 serial 3, day 16
    // serial 5. The days stand on both ends of the span and right outside them, which is where an
    // inclusive comparison could slip.
    int serial = 0;
    for (const int day : {4, 5, 10, 15, 16})
        d.absences.append(absence("11", ++serial, day, 2, 1446));
    return d;
}

core::stores::DayKey safar(int day)
{
    return core::stores::DayKey{double(day), 2, 1446};
}

// Both ends lie in Safar 1446 and neither is checked here: the order of the two days is the
// caller's concern.
core::stores::ClosedPeriod span(int firstDay, int lastDay)
{
    core::stores::ClosedPeriod p;
    p.firstY = p.lastY = 1446;
    p.firstM = p.lastM = 2;
    p.firstD = firstDay;
    p.lastD = lastDay;
    return p;
}

// Counts rows by reading the table directly, past the store's own methods. A count gives one row
// even when nothing matches, so -1 means the query itself gave no answer and cannot be taken for a
// day without absences.
int rowsOn(core::SchoolStore &store, const QString &number, int day)
{
    const auto rows = fixture::query(
        store.connection(),
        QStringLiteral("SELECT count(*) AS n FROM st_gheyab WHERE numberh = ? AND date1_d = ?"
                       " AND date1_m = 2 AND date1_y = 1446"),
        {number, day});
    return rows.isEmpty() ? -1 : rows.first().value("n").toInt();
}

} // namespace

// Each test writes an installation of its own, so no closed span is carried from one test or data
// row to the next. Rows that need the server are skipped where there is none, and the dialog's
// test works on the file alone.
class TestClosedPeriods : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row. It keeps the event loop going
    // until the last window is gone, so that a window still closing cannot be met by the next
    // test.
    void cleanup() { QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty()); }

    void closedDayRefusesEachWrite_data();
    void closedDayRefusesEachWrite();
    void readsAndPrintsOfClosedDays_data();
    void readsAndPrintsOfClosedDays();
    void closeAndReopenAreLogged_data();
    void closeAndReopenAreLogged();
    void deskLoginCannotWriteClosedDays_data();
    void deskLoginCannotWriteClosedDays();
    void deskCannotClose();
    void dialogClosesAndReopens();
};

// Two back ends, three kinds of write and five days make 30 rows. Days 5 and 15 are refused and
// days 4 and 16 pass, which fixes the span as closed on both of its end days.
void TestClosedPeriods::closedDayRefusesEachWrite_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("day"); // of Safar 1446; the span closed is 5 to 15
    QTest::addColumn<bool>("refused");
    for (const char *backend : {"sqlite", "server"}) {
        for (const char *write : {"record", "withdraw", "undo"}) {
            const auto row = [&](const char *where, int day, bool refused) {
                QTest::addRow("%s: %s on %s", backend, write, where)
                    << QString::fromLatin1(backend) << QString::fromLatin1(write) << day << refused;
            };
            row("the span's first day", 5, true);
            row("a day inside", 10, true);
            row("the span's last day", 15, true);
            row("the day before", 4, false);
            row("the day after", 16, false);
        }
    }
}

// The span is closed through the store, one write is tried, and the rows of that student and day
// are counted before and after it. Rows on an open day end once the write is seen to work; the
// others go on to the message and the reopening.
void TestClosedPeriods::closedDayRefusesEachWrite()
{
    QFETCH(QString, backend);
    QFETCH(QString, write);
    QFETCH(int, day);
    QFETCH(bool, refused);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(closedSchool()));
    QString error;
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));

    // The absence put back is withdrawn while the day is still open.
    qint64 withdrawal = 0;
    // This has to come before closePeriod, since a closed day refuses the withdrawal as well and
    // there would be nothing to put back.
    if (write == QLatin1String("undo")) {
        QVERIFY2(store->withdrawStudents({QStringLiteral("11")}, safar(day), &error),
                 qPrintable(error));
        QVector<core::stores::Entry> log;
        QVERIFY2(store->history(QStringLiteral("11"), &log, &error), qPrintable(error));
        // undoWithdrawal takes the id of a log entry. Student 11 has one withdrawal in this new
        // school, so it does not matter in which order the log is read.
        for (const core::stores::Entry &e : log) {
            if (e.action == core::stores::withdrawAction())
                withdrawal = e.id;
        }
        QVERIFY(withdrawal > 0);
    }
    QVERIFY2(store->closePeriod(span(5, 15), &error), qPrintable(error));
    QVector<core::stores::ClosedPeriod> closed;
    QVERIFY2(store->readClosedPeriods(&closed, &error), qPrintable(error));
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.first().spanText(), kSpan);

    // Recording needs a student with no row on the day, which is 12; the other two writes need the
    // absence of 11.
    const QString number =
        write == QLatin1String("record") ? QStringLiteral("12") : QStringLiteral("11");
    // Taken after the preparation for an undo, so it is 0 for recording and undoing and 1 for
    // withdrawing. A write that goes through therefore leaves 1, 1 and 0.
    const int before = rowsOn(*store, number, day);
    bool done = false;
    if (write == QLatin1String("record")) {
        core::stores::AbsenceRow row;
        row.day = QString::number(day);
        row.month = QStringLiteral("2");
        row.year = QStringLiteral("1446");
        row.othr = 1;
        row.term = 1.0;
        done = store->recordAbsences({number}, row, nullptr, &error);
    } else if (write == QLatin1String("withdraw")) {
        done = store->withdrawStudents({number}, safar(day), &error);
    } else {
        double serial = 0;
        done = store->undoWithdrawal(withdrawal, &serial, &error);
    }
    const int after = rowsOn(*store, number, day);
    if (!refused) {
        QVERIFY2(done, qPrintable(error));
        QCOMPARE(after, write == QLatin1String("withdraw") ? before - 1 : before + 1);
        return;
    }
    QVERIFY(!done);
    // The returned false is not enough: a write that failed halfway could still have added or
    // removed the row.
    QCOMPARE(after, before);
    // The message names the day, the span, who closed it and when.
    const QString date = QStringLiteral("%1/02/1446").arg(day, 2, 10, QLatin1Char('0'));
    for (const QString &part : {date, kSpan, closed.first().closedBy, closed.first().closedAt}) {
        // Any text contains the empty text, so without this check a closing that kept no name or
        // time would pass the search below.
        QVERIFY(!part.isEmpty());
        QVERIFY2(error.contains(part), qPrintable(error + QStringLiteral(" lacks ") + part));
    }
    // Reopened, the same write goes through.
    QVERIFY2(store->reopenPeriod(span(5, 15), &error), qPrintable(error));
    // Only the withdrawal is tried a second time; for the other writes the row ends with the
    // reopening. The refused attempt took nothing, so the count goes from 1 to 0 here.
    if (write == QLatin1String("withdraw")) {
        QVERIFY2(store->withdrawStudents({number}, safar(day), &error), qPrintable(error));
        QCOMPARE(rowsOn(*store, number, day), before - 1);
    }
}

void TestClosedPeriods::readsAndPrintsOfClosedDays_data()
{
    fixture::addBackendRows();
}

// The span is closed through one store, then read through the same store and through a separate
// run of the command line, which has to find the closing in the stored data.
void TestClosedPeriods::readsAndPrintsOfClosedDays()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(closedSchool()));
    QString error;
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    QVERIFY2(store->closePeriod(span(5, 15), &error), qPrintable(error));

    // The roll of a closed day shows who was absent.
    QVector<core::stores::Student> roster;
    QVERIFY2(store->readRoster(core::stores::RollScope{true, false, {}, {}}, &roster, &error),
             qPrintable(error));
    // The answer is a set of positions in the roster passed in, so the roster must be read first
    // and kept unchanged while the positions are used.
    QSet<int> absent;
    QVERIFY2(store->absentPositions(roster, safar(10), &absent, &error), qPrintable(error));
    QCOMPARE(absent.size(), 1);
    QCOMPARE(roster.at(*absent.begin()).number, QStringLiteral("11"));
    // The report keeps every row, the closed days' too.
    QVector<core::stores::ReportRecord> records;
    QVERIFY2(store->readReport(QStringLiteral("11"), 0, &records, &error), qPrintable(error));
    // All five of the student's days, of which 5, 10 and 15 are closed.
    QCOMPARE(records.size(), 5);

    // The day's list of a closed day is printed.
    const bool onServer = backend == QLatin1String("server");
    const QString out = inst.dir() + QStringLiteral("day.csv");
    const Run run = runCli(
        inst.dir(), onServer,
        {QStringLiteral("--absences"), QStringLiteral("10/02/1446"), QStringLiteral("--out"), out});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QFile csv(out);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    // Both names are checked: the first shows that the closed day's absence is printed, the second
    // that the list holds the day's absent and not the whole roll.
    QVERIFY2(text.contains(QStringLiteral("سعد علي فهد الحربي")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("بدر خالد سعد العتيبي")), qPrintable(text));
}

void TestClosedPeriods::closeAndReopenAreLogged_data()
{
    fixture::addBackendRows();
}

// Five commands are given, two of which succeed, and the log must then hold two entries. The
// commands run through the command line while the store opened beforehand does the checking, so
// what they write must be visible to another connection.
void TestClosedPeriods::closeAndReopenAreLogged()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(closedSchool()));
    QString error;
    std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    const bool onServer = backend == QLatin1String("server");
    const auto cli = [&](const char *action, const QString &value) {
        return runCli(inst.dir(), onServer, {QStringLiteral("--") + QLatin1String(action), value});
    };

    Run run = cli("close-period", kSpan);
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(kSpan), qPrintable(run.out));
    // Refused, and not logged: a span sharing a day with the closed one, a reopening of
    // a span not closed as such, a span that ends before it starts.
    run = cli("close-period", QStringLiteral("15/02/1446-20/02/1446"));
    // The two spans share 15 Safar only, and one common day is enough for a refusal that names the
    // span already closed.
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(kSpan), qPrintable(run.err));
    // This span lies wholly inside the closed one. A reopening must name the same first and last
    // day; it cannot open a part of a span.
    run = cli("reopen-period", QStringLiteral("06/02/1446-15/02/1446"));
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(kSpan), qPrintable(run.err));
    // The days 16 to 20 are all open, so the refusal can come from the reversed order alone and
    // not from an overlap.
    run = cli("close-period", QStringLiteral("20/02/1446-16/02/1446"));
    QCOMPARE(run.code, 1);
    // Arabic digits count as the digits they are.
    run = cli("reopen-period", QStringLiteral("٠٥/٠٢/١٤٤٦-١٥/٠٢/١٤٤٦"));
    // The span was closed in Latin digits and is found again from Arabic ones, so spans are
    // matched by their dates and not by the text typed.
    QVERIFY2(run.code == 0, qPrintable(run.err));

    QVector<core::stores::ClosedPeriod> closed;
    QVERIFY2(store->readClosedPeriods(&closed, &error), qPrintable(error));
    QVERIFY(closed.isEmpty());
    const auto log =
        fixture::query(store->connection(),
                       QStringLiteral("SELECT action, desk, at, numberh, content FROM register_log"
                                      " WHERE action IN (?, ?) ORDER BY id"),
                       {core::stores::closePeriodAction(), core::stores::reopenPeriodAction()});
    // One entry for the closing and one for the reopening, in the order of their ids; the three
    // refused commands left none.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).value("action").toString(), core::stores::closePeriodAction());
    QCOMPARE(log.at(1).value("action").toString(), core::stores::reopenPeriodAction());
    for (const QVariantMap &row : log) {
        QVERIFY(!row.value("desk").toString().isEmpty());
        QVERIFY(!row.value("at").toString().isEmpty());
        // Closing a span concerns no single student, so the entry carries no student number and a
        // student's own history does not select it by number.
        QVERIFY(row.value("numberh").isNull());
        // The back ends may write the same content with other number forms and letter case.
        // shownContent brings it to one form, so the same pieces of text can be looked for in
        // both; closed_by is only checked to hold a text, whatever name is in it.
        const QString content = core::stores::shownContent(row.value("content").toString());
        for (const char *field : {"\"first_d\":5", "\"last_d\":15", "\"first_m\":2",
                                  "\"last_y\":1446", "\"closed_by\":\""})
            QVERIFY2(content.contains(QLatin1String(field)), qPrintable(content));
    }
    // Reopened, the days take absences again.
    core::stores::AbsenceRow row;
    row.day = QStringLiteral("10");
    row.month = QStringLiteral("2");
    row.year = QStringLiteral("1446");
    QVERIFY2(store->recordAbsences({QStringLiteral("12")}, row, nullptr, &error),
             qPrintable(error));
}

// Each row is one SQL statement sent by a desk's login. Rows with a refusal must leave the data as
// it was, and rows without one must change it.
void TestClosedPeriods::deskLoginCannotWriteClosedDays_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("refusal"); // part of the server's words; empty: it passes
    // Moved before the server kept closed spans: the owner's first close makes the table
    // and its rule.
    QTest::addColumn<bool>("movedEarlier");
    const QString closedDay = QStringLiteral("10/02/1446");
    QTest::newRow("a row added on a closed day")
        << QStringLiteral("INSERT INTO st_gheyab (numberh, mosalsal, date1_d, date1_m, date1_y)"
                          " VALUES ('12', 1, 10, 2, 1446)")
        << closedDay << false;
    QTest::newRow("a row added on a closed day of a school moved earlier")
        << QStringLiteral("INSERT INTO st_gheyab (numberh, mosalsal, date1_d, date1_m, date1_y)"
                          " VALUES ('12', 1, 10, 2, 1446)")
        << closedDay << true;
    QTest::newRow("a row of the span's last day removed")
        << QStringLiteral("DELETE FROM st_gheyab WHERE numberh = '11' AND date1_d = 15") << kSpan
        << false;
    // The statement also covers days 4 and 16, which are open. It is refused as a whole, so the
    // rows of those days must still be there afterwards too.
    QTest::newRow("every row removed") << QStringLiteral("DELETE FROM st_gheyab") << kSpan << false;
    QTest::newRow("a row added on an open day")
        << QStringLiteral("INSERT INTO st_gheyab (numberh, mosalsal, date1_d, date1_m, date1_y)"
                          " VALUES ('12', 1, 16, 2, 1446)")
        << QString() << false;
    QTest::newRow("a row of an open day removed")
        << QStringLiteral("DELETE FROM st_gheyab WHERE numberh = '11' AND date1_d = 4") << QString()
        << false;
    // A withdrawal renumbers the student's rows, those of closed days too.
    QTest::newRow("a closed day's serial renumbered")
        << QStringLiteral("UPDATE st_gheyab SET mosalsal = mosalsal + 10 WHERE numberh = '11'")
        << QString() << false;
    // The span overlaps nothing closed and its days are in order, so what stops it is the login's
    // missing right to the table, told in the server's own words.
    QTest::newRow("a span closed")
        << QStringLiteral("INSERT INTO register_closed_periods (first_y, first_m, first_d, last_y, "
                          "last_m, last_d)"
                          " VALUES (1446, 3, 1, 1446, 3, 29)")
        << QStringLiteral("permission denied") << false;
    QTest::newRow("a span reopened") << QStringLiteral("DELETE FROM register_closed_periods")
                                     << QStringLiteral("permission denied") << false;
}

// A desk's login, in a session of its own as any program would open one, past the
// register.
void TestClosedPeriods::deskLoginCannotWriteClosedDays()
{
    QFETCH(QString, statement);
    QFETCH(QString, refusal);
    QFETCH(bool, movedEarlier);
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(closedSchool()));
    // moveToServer hands back the grants meant for the desks, and deskLogin makes a login from
    // them, so the test runs with the rights a real desk would be given.
    QStringList grants;
    QString error;
    QVERIFY2(inst.moveToServer(&error, &grants), qPrintable(error));
    std::unique_ptr<core::SchoolStore> owner = core::Installation::openSchool(
        core::StoreAddress::server(fixture::serverConnInfo(), core::stores::singleSchoolSchema()),
        core::Store::Mode::ReadWrite, &error);
    QVERIFY2(owner, qPrintable(error));
    // Takes away the table and the functions of closed spans; CASCADE also removes what depends on
    // them, such as triggers. The closePeriod below must then build them again before it can
    // refuse anything.
    if (movedEarlier)
        QVERIFY(fixture::exec(owner->connection(),
                              QStringLiteral("DROP TABLE register_closed_periods CASCADE;"
                                             " DROP FUNCTION register_closed_guard CASCADE;"
                                             " DROP FUNCTION register_closed_refusal CASCADE;"
                                             " DROP FUNCTION register_closed_period_row CASCADE")));
    QVERIFY2(owner->closePeriod(span(5, 15), &error), qPrintable(error));
    // Read anew at each call through the owner's connection, so it sees what the desk's session
    // has stored. The fixed order makes two readings comparable, and the serial is included
    // because renumbering changes nothing else.
    const auto rows = [&] {
        return fixture::query(owner->connection(),
                              QStringLiteral("SELECT numberh, mosalsal, date1_d FROM st_gheyab"
                                             " ORDER BY numberh, date1_d"));
    };
    const auto before = rows();

    // A plain Store and a raw query leave out the checks of SchoolStore, so a refusal here can
    // only come from the database. The query is declared after the store and so is destroyed
    // before its connection closes.
    core::Store desk;
    QVERIFY2(desk.openServer(fixture::deskLogin(grants, core::stores::singleSchoolSchema(),
                                                QStringLiteral("desk_closed")),
                             core::stores::singleSchoolSchema(), core::Store::Mode::ReadWrite,
                             &error),
             qPrintable(error));
    QSqlQuery q(desk.db());
    const bool done = q.exec(statement);
    if (refusal.isEmpty()) {
        QVERIFY2(done, qPrintable(q.lastError().text()));
        // A statement that matches no row also succeeds, so success alone would not show that the
        // desk was able to write.
        QVERIFY(rows() != before);
        return;
    }
    QVERIFY(!done);
    QVERIFY2(q.lastError().text().contains(refusal), qPrintable(q.lastError().text()));
    QCOMPARE(rows(), before);
    QVector<core::stores::ClosedPeriod> closed;
    QVERIFY2(owner->readClosedPeriods(&closed, &error), qPrintable(error));
    // This matters most for the two statements on the table of spans itself: neither a second span
    // nor a missing one may be left behind.
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.first().spanText(), kSpan);
}

// Through the register, a desk is told that only the owner closes and reopens.
void TestClosedPeriods::deskCannotClose()
{
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(closedSchool()));
    QStringList grants;
    QString error;
    QVERIFY2(inst.moveToServer(&error, &grants), qPrintable(error));
    const QString login = fixture::deskLogin(grants, core::stores::singleSchoolSchema(),
                                             QStringLiteral("desk_closer"));
    // Opened for writing, so the refusal below comes from who is logged in and not from a
    // read-only store.
    std::unique_ptr<core::SchoolStore> desk = core::Installation::openSchool(
        core::StoreAddress::server(login, core::stores::singleSchoolSchema()),
        core::Store::Mode::ReadWrite, &error);
    QVERIFY2(desk, qPrintable(error));
    QVERIFY(!desk->closePeriod(span(5, 15), &error));
    // The message must give the login's name and the Arabic words for the school's owner, so that
    // the clerk learns whom to ask.
    QVERIFY2(error.contains(QStringLiteral("desk_closer")) &&
                 error.contains(QStringLiteral("مالك المدرسة")),
             qPrintable(error));
    // Read through the desk's own store: a desk may see which spans are closed, though it may not
    // change them.
    QVector<core::stores::ClosedPeriod> closed;
    QVERIFY2(desk->readClosedPeriods(&closed, &error), qPrintable(error));
    QVERIFY(closed.isEmpty());
}

// The desk's window: the dialog from the day's menu closes a typed span and reopens the
// one chosen, and the main window's recording on a closed day is refused.
void TestClosedPeriods::dialogClosesAndReopens()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(closedSchool()));
    // Collects the error messages shown during the whole test and is not emptied between steps:
    // none after the closing, one after the refused recording, and still one after the reopening.
    ErrorRecorder errors;
    gui::FrmMain window(inst.dir());
    QVERIFY(window.load());
    QAction *action = window.findChild<QAction *>(QStringLiteral("closedPeriodsAction"));
    QVERIFY(action);
    // Runs step in the dialog the action opens, then closes it.
    const auto inDialog = [&](const std::function<void(gui::ClosedPeriodsDialog *)> &step) {
        bool ran = false;
        QTimer::singleShot(0, &window, [&] {
            auto *dialog =
                qobject_cast<gui::ClosedPeriodsDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            step(dialog);
            ran = true;
            // Ends the dialog so that trigger() returns; without it the test would hang.
            dialog->reject();
        });
        action->trigger();
        return ran;
    };
    QVERIFY(inDialog([](gui::ClosedPeriodsDialog *d) {
        d->PeriodSpan->setText(kSpan);
        d->ClosePeriod->click();
    }));
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(QLatin1Char('\n'))));
    QString listed;
    // The dialog is opened anew, so the entry shown was read back from the store. The text is only
    // copied out here and checked afterwards, because a failing QVERIFY inside the lambda would
    // leave the lambda and not the test.
    QVERIFY(inDialog([&](gui::ClosedPeriodsDialog *d) {
        // With no entry or more than one the text stays empty, and the check below fails.
        listed = d->ClosedList->count() == 1 ? d->ClosedList->item(0)->text() : QString();
    }));
    QVERIFY2(listed.contains(kSpan) && listed.contains(core::stores::stampNow().desk),
             qPrintable(listed));
    // Reads the school's file by its path, apart from what the window and the dialog hold in
    // memory.
    const auto stored = [&] {
        return fixture::query(
            inst.singleSchoolPath(),
            QStringLiteral("SELECT first_d, last_d FROM register_closed_periods"));
    };
    QCOMPARE(stored().size(), 1);

    // Recording on a closed day from the window is refused, with the span named.
    window.Text1[0]->setText(QStringLiteral("10"));
    window.Text1[1]->setText(QStringLiteral("2"));
    window.Text1[2]->setText(QStringLiteral("1446"));
    // Student 12 must be on the list before he can be checked; his absence from it would make the
    // refusal below meaningless.
    window.Command3->click();
    const QString badr = QStringLiteral("بدر خالد سعد العتيبي");
    QVERIFY2(texts(window.List7).contains(badr), qPrintable(texts(window.List7).join(',')));
    check(window.List7, badr);
    window.Command1->click();
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages.first().contains(kSpan), qPrintable(errors.messages.first()));
    // The refused student stays on the list and no row is stored for him, so the window does not
    // show as done what the store turned down.
    QVERIFY(texts(window.List7).contains(badr));
    QVERIFY(fixture::query(inst.singleSchoolPath(),
                           QStringLiteral("SELECT 1 FROM st_gheyab WHERE numberh = '12'"))
                .isEmpty());

    QVERIFY(inDialog([](gui::ClosedPeriodsDialog *d) {
        // The button works on the chosen entry, so the row has to be selected before the click.
        d->ClosedList->setCurrentRow(0);
        d->ReopenPeriod->click();
    }));
    QVERIFY(stored().isEmpty());
    QCOMPARE(errors.messages.size(), 1);
}

// The windows need a QApplication, which this macro creates and QTEST_GUILESS_MAIN does not.
QTEST_MAIN(TestClosedPeriods)
#include "tst_closedperiods.moc"
