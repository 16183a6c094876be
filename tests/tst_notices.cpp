// Absences known ahead on both back ends: a notice writes no absence row, marks the
// student in the roll of each day it covers (across a weekend and a holiday), gives its
// excuse and reason to his recording on those days only, is listed in his report, and
// its entry and withdrawal are logged.
#include "clirun.h"
#include "fixture.h"
#include "guitest.h"

#include "cli/actions.h"
#include "core/installation/installation.h"
#include "core/roll/roll.h"
#include "core/stores/datadir.h"
#include "core/stores/notices.h"
#include "core/stores/registerlog.h"
#include "gui/report/form1.h"
#include "gui/report/noticesdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTextStream>
#include <QtTest>

#include <functional>

namespace {

// Both names are looked up whole, as keys of the tooltip map and by exact match in the report's
// list, so they must stay different from each other.
const QString kTraveller = QStringLiteral("سعد علي فهد الحربي"); // 21, under the notice
const QString kOther = QStringLiteral("بدر خالد سعد العتيبي");   // 22, without one
const QString kReason = QStringLiteral("رحلة عائلية");

// The basic school with its students replaced by these two, one under the notice and one to
// compare him with. The tests count on exactly two students, for instance when the present list
// must hold 2 entries.
sample::SchoolData noticeSchool()
{
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, kTraveller, "21"),
                  fixture::studentNamed(1, 1, kOther, "22")};
    return d;
}

// The notice of the tests: Thursday 05/03/1447 to Wednesday 11/03/1447, over the weekend
// (Friday 6, Saturday 7) and the holiday of Tuesday 10/03 of fixture::shortHolidays.
core::stores::Notice travelNotice()
{
    core::stores::Notice n;
    n.number = QStringLiteral("21");
    // First and last day share month and year, so only the day tells the ends apart: 5 to 11 is
    // seven calendar days, both ends included.
    n.firstY = n.lastY = 1447;
    n.firstM = n.lastM = 3;
    n.firstD = 5;
    n.lastD = 11;
    // 1 on purpose, since the staff's recordings in these tests use 2: the stored othr then shows
    // which of the two won.
    n.excused = 1;
    n.reason = kReason;
    return n;
}

// The school of noticeSchool with the calendar of short holidays, on the back end.
std::unique_ptr<core::SchoolStore> openNoticeSchool(fixture::Installation &inst,
                                                    const QString &backend, QString *error)
{
    // The calendar goes into the single school's file, so that file has to be written first, and
    // both before the store is opened. A null return means one of the steps failed; callers check
    // it before using the store.
    if (!inst.writeSingle(noticeSchool()) ||
        !fixture::writeShortHolidayCalendar(inst.singleSchoolPath(), error))
        return nullptr;
    return fixture::openSchool(inst, backend, error);
}

// Reads the stored rows with plain SQL rather than through the store's own methods, so the tests
// see what was really written. Ordering is by day of the month alone, which suits tests that stay
// within one month.
QVector<QVariantMap> rowsOf(core::SchoolStore &store, const QString &number)
{
    return fixture::query(store.connection(),
                          QStringLiteral("SELECT date1_d, othr, absent_dissent, remark, term"
                                         " FROM st_gheyab WHERE numberh = ? ORDER BY date1_d"),
                          {number});
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared; a slot ending in _data supplies
// the rows for the test of the same name, and cleanup runs after each row.
class TestNotices : public QObject
{
    Q_OBJECT

private slots:
    // Waits for windows to go instead of checking once, because widgets deleted later disappear
    // only when the event loop runs. A window left over would otherwise reach into the next test.
    void cleanup() { QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty()); }

    void noticeGivesItsExcuseToTheDaysItCovers_data();
    void noticeGivesItsExcuseToTheDaysItCovers();
    void noticeEnteredAndWithdrawnLogged_data();
    void noticeEnteredAndWithdrawnLogged();
    void windowsShowTheNotice();
    void deskEntersNoticesStampedByTheServer();
};

// Six days on each of two back ends, twelve rows. The days sit on both sides of each end of the
// span (4 and 5, 11 and 12) and next to the weekend and the holiday, where a wrong day count would
// show.
void TestNotices::noticeGivesItsExcuseToTheDaysItCovers_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("day"); // of Rabi' al-Awwal 1447
    QTest::addColumn<bool>("covered");
    for (const char *backend : {"sqlite", "server"}) {
        // Puts the back end into the row's name, so a failure reads like "server: the day after
        // the notice".
        const auto row = [&](const char *what, int day, bool covered) {
            QTest::addRow("%s: %s", backend, what)
                << QString::fromLatin1(backend) << day << covered;
        };
        row("the day before the notice", 4, false);
        row("its first day, the Thursday before the weekend", 5, true);
        row("the Sunday after the weekend", 8, true);
        row("the Monday before the holiday", 9, true);
        row("its last day, the Wednesday after the holiday", 11, true);
        row("the day after the notice", 12, false);
    }
}

void TestNotices::noticeGivesItsExcuseToTheDaysItCovers()
{
    QFETCH(QString, backend);
    QFETCH(int, day);
    QFETCH(bool, covered);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QString error;
    std::unique_ptr<core::SchoolStore> store = openNoticeSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    core::stores::Notice notice = travelNotice();
    // The notice is passed by pointer because adding it fills in fields, here the id that a later
    // withdrawal needs.
    QVERIFY2(store->addNotice(&notice, &error), qPrintable(error));
    QVERIFY(notice.id > 0);
    // Never an absence row before the day.
    QVERIFY(rowsOf(*store, QStringLiteral("21")).isEmpty());

    // The roll of the day marks him only when the notice covers it.
    const core::stores::DayKey date{double(day), 3, 1447};
    core::roll::Roll roll;
    QVERIFY2(core::roll::buildRoll(*store, core::stores::RollScope{true, false, {}, {}}, date,
                                   &roll, &error),
             qPrintable(error));
    // The roll refers to students by their position in the roster, not by their number, so the
    // position of number 21 is found first. It stays -1 if he is missing, which the check after
    // the loop catches before it is used.
    int traveller = -1;
    for (int p = 0; p < roll.roster.size(); ++p) {
        if (roll.roster.at(p).number == QLatin1String("21"))
            traveller = p;
    }
    QVERIFY(traveller >= 0);
    QVERIFY(roll.present.contains(traveller)); // a notice is no absence
    QCOMPARE(roll.notices.contains(traveller), covered);
    // The size catches a mark on anyone else: one entry on a covered day, none otherwise.
    QCOMPARE(roll.notices.size(), covered ? 1 : 0);
    if (covered)
        QCOMPARE(roll.notices.value(traveller).reason, kReason);

    // The staff record both with no excuse and an illness; the notice's student takes
    // its excuse and reason on the days it covers, the other never.
    core::stores::AbsenceRow row;
    // Each value here differs from what the notice gives, so every column shows its source. On day
    // 5 the student under the notice must end with othr 1, the notice's reason and absent_dissent
    // 0; on day 4 he keeps 2, the illness and 3.
    row.day = QString::number(day);
    row.month = QStringLiteral("3");
    row.year = QStringLiteral("1447");
    row.othr = 2;
    row.term = 1.0;
    row.absentDissent = 3;
    row.remark = QStringLiteral("مرض");
    // Both students go in one call, so the notice has to be applied student by student and not to
    // the whole batch.
    QVERIFY2(
        store->recordAbsences({QStringLiteral("21"), QStringLiteral("22")}, row, nullptr, &error),
        qPrintable(error));
    const auto traveller21 = rowsOf(*store, QStringLiteral("21"));
    const auto other22 = rowsOf(*store, QStringLiteral("22"));
    // Exactly one row each: the notice must not add a second one beside the recording, and first()
    // below needs a row to exist.
    QCOMPARE(traveller21.size(), 1);
    QCOMPARE(other22.size(), 1);
    const QVariantMap &his = traveller21.first();
    QCOMPARE(his.value("othr").toString(), covered ? QStringLiteral("1") : QStringLiteral("2"));
    QCOMPARE(his.value("remark").toString(), covered ? kReason : QStringLiteral("مرض"));
    QCOMPARE(his.value("absent_dissent").toInt(), covered ? 0 : 3);
    QCOMPARE(his.value("term").toDouble(), 1.0); // the staff's other choices stay
    QCOMPARE(other22.first().value("othr").toString(), QStringLiteral("2"));
    QCOMPARE(other22.first().value("remark").toString(), QStringLiteral("مرض"));
}

void TestNotices::noticeEnteredAndWithdrawnLogged_data()
{
    fixture::addBackendRows();
}

void TestNotices::noticeEnteredAndWithdrawnLogged()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QString error;
    std::unique_ptr<core::SchoolStore> store = openNoticeSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    const bool onServer = backend == QLatin1String("server");

    // Arabic digits count as the digits they are.
    Run run = runCli(inst.dir(), onServer,
                     {QStringLiteral("--notice"), QStringLiteral("٢١"),
                      QStringLiteral("05/03/1447-11/03/1447"), QStringLiteral("--excused"),
                      QStringLiteral("--reason"), kReason});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QVector<core::stores::Notice> notices;
    QVERIFY2(store->readNotices(QStringLiteral("21"), &notices, &error), qPrintable(error));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().spanText(), QStringLiteral("05/03/1447-11/03/1447"));
    QCOMPARE(notices.first().excused, 1);
    QCOMPARE(notices.first().reason, kReason);
    // No desk is given on the command line, yet the stored notice must name one.
    QVERIFY(!notices.first().desk.isEmpty());
    // The output has to show the id, since that is what --withdraw-notice takes.
    QVERIFY(run.out.contains(QString::number(notices.first().id)));

    // Refused, changing nothing: a student the school does not have, no span, a span
    // that ends before it starts.
    for (const QStringList &refused :
         {QStringList{QStringLiteral("--notice"), QStringLiteral("99"),
                      QStringLiteral("05/03/1447-11/03/1447")},
          QStringList{QStringLiteral("--notice"), QStringLiteral("22")},
          QStringList{QStringLiteral("--notice"), QStringLiteral("22"),
                      QStringLiteral("11/03/1447-05/03/1447")}}) {
        run = runCli(inst.dir(), onServer, refused);
        QVERIFY2(run.code == 1, qPrintable(refused.join(' ')));
    }
    // Read without a student number, so a notice wrongly stored for 22 or 99 would raise the count
    // to 2.
    QVERIFY2(store->readNotices(QString(), &notices, &error), qPrintable(error));
    QCOMPARE(notices.size(), 1);

    const QString id = QString::number(notices.first().id);
    run = runCli(inst.dir(), onServer, {QStringLiteral("--withdraw-notice"), id});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    // A second withdrawal of the same id finds nothing to withdraw and must fail with 1.
    run = runCli(inst.dir(), onServer, {QStringLiteral("--withdraw-notice"), id});
    QCOMPARE(run.code, 1);
    QVERIFY2(store->readNotices(QString(), &notices, &error), qPrintable(error));
    QVERIFY(notices.isEmpty());

    // Both in the student's log, as --history shows it.
    run = runCli(inst.dir(), onServer, {QStringLiteral("--history"), QStringLiteral("21")});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList actions;
    // The first output line is skipped; each one after it has five cells separated by tabs, with
    // the action in the fourth and the details in the fifth. The withdrawal's line must carry the
    // reason too, though the notice itself is gone by then.
    for (const QString &line : lines.mid(1)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), 5);
        QVERIFY2(cells.at(4).contains(kReason), qPrintable(cells.at(4)));
        actions.append(cells.at(3));
    }
    // Entry first, then withdrawal, and nothing more: the failed second withdrawal must leave no
    // line.
    QCOMPARE(actions,
             (QStringList{QStringLiteral("إشعار غياب"), QStringLiteral("سحب إشعار غياب")}));

    // Withdrawn, the days take the staff's excuse again.
    core::stores::AbsenceRow row;
    // Sunday the 8th lay inside the withdrawn span, so a notice still in effect would turn this 2
    // into 1.
    row.day = QStringLiteral("8");
    row.month = QStringLiteral("3");
    row.year = QStringLiteral("1447");
    row.othr = 2;
    QVERIFY2(store->recordAbsences({QStringLiteral("21")}, row, nullptr, &error),
             qPrintable(error));
    QCOMPARE(rowsOf(*store, QStringLiteral("21")).first().value("othr").toString(),
             QStringLiteral("2"));
}

// The desk: the present list marks the student under a notice with its reason, and his
// report lists his notices.
void TestNotices::windowsShowTheNotice()
{
    fixture::Installation inst;
    QString error;
    std::unique_ptr<core::SchoolStore> store =
        openNoticeSchool(inst, QStringLiteral("sqlite"), &error);
    QVERIFY2(store, qPrintable(error));
    core::stores::Notice notice = travelNotice();
    QVERIFY2(store->addNotice(&notice, &error), qPrintable(error));
    // The store is released before the main window opens the same school by itself.
    store.reset();

    ErrorRecorder errors;
    gui::FrmMain window(inst.dir());
    QVERIFY(window.load());
    // Enters a date, loads it with the button and returns the tooltip of each student in the
    // present list, keyed by name.
    const auto tooltips = [&](int day) {
        window.Text1[0]->setText(QString::number(day));
        window.Text1[1]->setText(QStringLiteral("3"));
        window.Text1[2]->setText(QStringLiteral("1447"));
        window.Command3->click();
        QMap<QString, QString> shown;
        for (int r = 0; r < window.List7->count(); ++r)
            shown.insert(window.List7->text(r),
                         window.List7->model()->index(r, 0).data(Qt::ToolTipRole).toString());
        return shown;
    };
    QMap<QString, QString> shown = tooltips(9);
    // Both must be listed, because value() also gives an empty string for a name that is absent
    // and the check on the other student would then prove nothing.
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown.value(kTraveller).contains(kReason), qPrintable(shown.value(kTraveller)));
    QVERIFY(shown.value(kOther).isEmpty());
    // The same window moves from a covered day to the day after the notice, so a tooltip kept from
    // the earlier load would show here.
    shown = tooltips(12);
    QVERIFY(shown.value(kTraveller).isEmpty());

    // The report works on the main window's register, so reading that register later shows what
    // the report's dialog stored. The window must outlive the report, which the order of
    // declaration ensures.
    core::Register &reg = window.state();
    gui::Form1 report(reg);
    QVERIFY(report.load());
    report.show();
    // Returns nothing because QCOMPARE leaves its function with a plain return.
    const auto showStudent = [&](const QString &name) {
        const auto found = report.List1->findItems(name, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        report.List1->setCurrentItem(found.first());
        report.Command1->click();
    };
    showStudent(kTraveller);
    QCOMPARE(report.Notices->text(), QStringLiteral("إشعارات (1)"));
    QVERIFY2(report.Notices->toolTip().contains(QStringLiteral("05/03/1447-11/03/1447")) &&
                 report.Notices->toolTip().contains(kReason),
             qPrintable(report.Notices->toolTip()));
    showStudent(kOther);
    // With no notices the button shows its bare text, not a zero in brackets.
    QCOMPARE(report.Notices->text(), QStringLiteral("إشعارات"));
    QVERIFY(!report.Notices->toolTip().contains(kReason));

    // From the report window the other student gets a notice of his own, then it is
    // withdrawn; the button counts his notices.
    const auto inDialog = [&](const std::function<void(gui::NoticesDialog *)> &step) {
        bool ran = false;
        // Queued before the click, because the click does not return while the modal dialog is
        // open; the timer fires inside the dialog's own event loop. Rejecting the dialog then lets
        // the click return. If no such dialog is active, ran stays false and the caller's check
        // fails.
        QTimer::singleShot(0, &report, [&] {
            auto *dialog = qobject_cast<gui::NoticesDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            step(dialog);
            ran = true;
            dialog->reject();
        });
        report.Notices->click();
        return ran;
    };
    QVERIFY(inDialog([](gui::NoticesDialog *d) {
        d->NoticeSpan->setText(QStringLiteral("08/03/1447-09/03/1447"));
        d->NoticeReason->setCurrentText(QStringLiteral("موعد طبي"));
        d->NoticeExcused->setChecked(true);
        d->AddNotice->click();
    }));
    // The dialog was closed by reject, so adding must take effect at its own button and not on
    // accepting the dialog.
    QCOMPARE(report.Notices->text(), QStringLiteral("إشعارات (1)"));
    QVector<core::stores::Notice> his;
    QVERIFY2(reg.readNotices(QStringLiteral("22"), &his, &error), qPrintable(error));
    QCOMPARE(his.size(), 1);
    QCOMPARE(his.first().spanText(), QStringLiteral("08/03/1447-09/03/1447"));
    QCOMPARE(his.first().excused, 1);
    QCOMPARE(his.first().reason, QStringLiteral("موعد طبي"));
    QVERIFY(inDialog([](gui::NoticesDialog *d) {
        // The dialog is opened afresh and this student has a single notice, so row 0 is the one
        // just added.
        d->NoticeList->setCurrentRow(0);
        d->WithdrawNotice->click();
    }));
    QCOMPARE(report.Notices->text(), QStringLiteral("إشعارات"));
    QVERIFY2(reg.readNotices(QStringLiteral("22"), &his, &error), qPrintable(error));
    QVERIFY(his.isEmpty());
    report.close();
    // Checked last, so it covers errors from the main window, the report and the dialog alike.
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(QLatin1Char('\n'))));
}

// On a server a desk's login adds and withdraws notices through the register; the server
// stamps and logs them with that login, and a notice is never changed in place.
void TestNotices::deskEntersNoticesStampedByTheServer()
{
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation inst;
    // The school is written as a single file first and then moved; the move also fills the grants
    // from which the desk's login is made.
    QVERIFY(inst.writeSingle(noticeSchool()));
    QStringList grants;
    QString error;
    QVERIFY2(inst.moveToServer(&error, &grants), qPrintable(error));
    const QString login = QStringLiteral("desk_notices");
    std::unique_ptr<core::SchoolStore> desk = core::Installation::openSchool(
        core::StoreAddress::server(
            fixture::deskLogin(grants, core::stores::singleSchoolSchema(), login),
            core::stores::singleSchoolSchema()),
        core::Store::Mode::ReadWrite, &error);
    QVERIFY2(desk, qPrintable(error));
    core::stores::Notice notice = travelNotice();
    QVERIFY2(desk->addNotice(&notice, &error), qPrintable(error));
    // travelNotice leaves the desk unset, so the login found here was filled in by adding the
    // notice.
    QCOMPARE(notice.desk, login);
    QSqlQuery change(desk->connection().db());
    // Sent as plain SQL over the desk's own connection, past the store's methods, so the refusal
    // has to come from the database. A notice exists at this point, so there is a row the update
    // would touch.
    QVERIFY(!change.exec(QStringLiteral("UPDATE register_notices SET excused = 2")));
    core::stores::Notice removed;
    // The withdrawn notice is handed back, so its content is still known after it is gone.
    QVERIFY2(desk->withdrawNotice(notice.id, &removed, &error), qPrintable(error));
    QCOMPARE(removed.reason, kReason);
    const auto log = fixture::query(
        desk->connection(),
        QStringLiteral("SELECT action, desk, numberh FROM register_log ORDER BY id"));
    // The whole log is read, without a filter: one entry and one withdrawal, and nothing from the
    // refused update.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).value("action").toString(), core::stores::noticeAction());
    QCOMPARE(log.at(1).value("action").toString(), core::stores::withdrawNoticeAction());
    for (const QVariantMap &row : log) {
        QCOMPARE(row.value("desk").toString(), login);
        QCOMPARE(row.value("numberh").toString(), QStringLiteral("21"));
    }
}

// The class is declared in this source file, so its generated moc code has to be included here,
// after the class, for the slots to be found.
QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
