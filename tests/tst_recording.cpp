// Recording and withdrawing absences through the main window, checked in the store.
#include "fixture.h"
#include "guitest.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>

#include <unistd.h>

using fixture::absence;

namespace {

// In Arabic alphabetical order these names run Ahmad, Badr, Ziad, Saad, Yousef. The expected lists
// in the tests follow that order, not the order of the student numbers, so a changed first name
// can move entries in many comparisons.
const QString kSaad = QStringLiteral("سعد علي فهد الحربي");
const QString kBadr = QStringLiteral("بدر علي فهد الحربي");
const QString kAhmad = QStringLiteral("أحمد خالد ناصر الشهري");
const QString kZiad = QStringLiteral("زياد عمر فهد الشهري");
const QString kYousef = QStringLiteral("يوسف عمر فهد الشهري");

// Class 1 of grade 1: Saad (101), Badr (102), Ahmad (103), Ziad (104), Yousef (105).
// Grade 2 class 1: a second Saad (201). The roll date is 10/2/1446.
sample::SchoolData school()
{
    // The basic school supplies whatever is not replaced below. Students and weeks are replaced
    // outright, so the counts the tests compare, such as five in the first class, depend only on
    // this function.
    sample::SchoolData d = fixture::basicSchool();
    d.students = {
        fixture::studentNamed(1, 1, kSaad, "101"),   fixture::studentNamed(1, 1, kBadr, "102"),
        fixture::studentNamed(1, 1, kAhmad, "103"),  fixture::studentNamed(1, 1, kZiad, "104"),
        fixture::studentNamed(1, 1, kYousef, "105"), fixture::studentNamed(2, 1, kSaad, "201")};
    // Week 2 runs from 8/2 to 12/2/1446, so the roll date 10/2 falls inside it and the window can
    // preset week, term and reason. Moving either end past the 10th would break the presets
    // checked in recordDetailsAsChosen.
    d.weeks = {fixture::week(2, 1446, 2, 8, 1446, 2, 12, QStringLiteral("1"), 1)};
    return d;
}

} // namespace

// Each test writes a school file, drives a real main window with clicks and typed text, then
// compares two views of the result: the lists and labels on screen, and the rows read straight
// from the file. Looking at both catches a window that shows a change it did not save, or saves
// one it does not show. A slot ending in _data runs before its namesake and supplies the rows that
// QFETCH reads there.
class TestRecording : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test and after each data row, also when a check failed half
    // way, so no window or school file carries over to the next case.
    void cleanup()
    {
        // The window goes first because it was opened on the directory that belongs to the
        // installation.
        m_window.reset();
        m_inst.reset();
    }
    void recordChecked();
    void recordNoCheckAndEmptyLists();
    void recordDetailsAsChosen();
    void recordTheRightTwin();
    void recordFailureSavesNothing_data();
    void recordFailureSavesNothing();
    void withdrawChecked();
    void withdrawTwins();
    void withdrawNothingChecked();
    void withdrawFailureRebuildsRoll();
    void withdrawSavedWhenTheRollCannotBeReadAgain();
    void storeRefusedForWritingInTheWindow();
    void reasonBoxStopsAtTheLimitAndSaysSo();
    void fileChangedUnderTheWindow_data();
    void fileChangedUnderTheWindow();
    void shortHolidaysAsked_data();
    void shortHolidaysAsked();

private:
    gui::FrmMain *open(const sample::SchoolData &data);
    // Reads the file by its path, not through the window, so the answer is what was really stored.
    // The condition is pasted into the SQL as it stands and needs its own WHERE; left out, the
    // whole table comes back. Ordering by rowid gives the positions used by checks such as
    // saad.at(0) a fixed meaning.
    QVector<QVariantMap> rows(const QString &where = QString()) const
    {
        return fixture::query(
            m_inst->singleSchoolPath(),
            QStringLiteral("SELECT * FROM st_gheyab %1 ORDER BY rowid").arg(where));
    }
    // Declared before the window so that, even without cleanup(), members are destroyed in the
    // right order: the window first, then the files under it.
    std::unique_ptr<fixture::Installation> m_inst;
    std::unique_ptr<gui::FrmMain> m_window;
};

// Writes the data, loads a window on it and builds the roll of 10/2/1446. A failure comes back as
// null, since QVERIFY can only return from a void function; each caller has to test the pointer
// before using it. The window stays owned by m_window, so the pointer is good until cleanup().
gui::FrmMain *TestRecording::open(const sample::SchoolData &data)
{
    m_inst = std::make_unique<fixture::Installation>();
    if (!m_inst->writeSingle(data))
        return nullptr;
    m_window = std::make_unique<gui::FrmMain>(m_inst->dir());
    if (!m_window->load())
        return nullptr;
    gui::FrmMain *w = m_window.get();
    // The three boxes take day, month and year in that order; Command3 then reads them and fills
    // List7 with the students present and List5 with those absent.
    w->Text1[0]->setText(QStringLiteral("10"));
    w->Text1[1]->setText(QStringLiteral("2"));
    w->Text1[2]->setText(QStringLiteral("1446"));
    w->Command3->click();
    return w;
}

void TestRecording::recordChecked()
{
    sample::SchoolData d = school();
    d.absences = {absence("102", 1.0, 10, 2, 1446)};
    // Made before the window opens, so the later check for no messages covers loading and the
    // first roll as well.
    ErrorRecorder errors;
    gui::FrmMain *w = open(d);
    QVERIFY(w);
    QCOMPARE(texts(w->List7), (QStringList{kAhmad, kZiad, kSaad, kYousef}));
    // The first and the third name, spread over the list.
    check(w->List7, kAhmad);
    check(w->List7, kSaad);
    // Checking names must have enabled the button by itself; a mouse click on a disabled button
    // would do nothing.
    QVERIFY(w->Command1->isEnabled());
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QVERIFY(errors.messages.isEmpty());
    QCOMPARE(texts(w->List7), (QStringList{kZiad, kYousef}));
    QCOMPARE(texts(w->List5), (QStringList{kAhmad, kBadr, kSaad}));
    // The names moved across must arrive unchecked, or the next click on the withdraw button would
    // take them along.
    for (int i = 0; i < w->List5->count(); ++i)
        QVERIFY(!w->List5->isChecked(i));
    // Present, absent, total and the share absent: Badr was absent already and two were added, so
    // 3 of 5 gives 60 %.
    QCOMPARE(labels(*w), (QStringList{"2", "3", "5", "60  %"}));
    // Badr's row came with the fixture and is filtered out. Both new rows carry mosalsal 1 because
    // it counts within one student, and neither Ahmad nor Saad had an earlier absence.
    const auto saved = rows(QStringLiteral("WHERE numberh IN ('101', '103')"));
    QCOMPARE(saved.size(), 2);
    for (const QVariantMap &r : saved) {
        QCOMPARE(r.value("mosalsal").toDouble(), 1.0);
        QCOMPARE(r.value("date1_d").toInt(), 10);
        QCOMPARE(r.value("date1_m").toInt(), 2);
        QCOMPARE(r.value("date1_y").toInt(), 1446);
    }
    // The next roll finds them absent.
    w->Command3->click();
    QCOMPARE(texts(w->List5), (QStringList{kAhmad, kBadr, kSaad}));
}

void TestRecording::recordNoCheckAndEmptyLists()
{
    ErrorRecorder errors;
    gui::FrmMain *w = open(school());
    QVERIFY(w);
    // click() does nothing on a disabled button, so it is enabled by hand to reach the recording
    // code with no name checked.
    w->Command1->setEnabled(true);
    w->Command1->click();
    QCOMPARE(rows().size(), 0);
    QCOMPARE(w->List7->count(), 5);
    QCOMPARE(labels(*w), (QStringList{"5", "0", "5", "0  %"}));

    // A grade without classes empties both lists; recording then shows 100 %.
    w->Combo1->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand to make the window react.
    emit w->Combo1->activated(2);
    QCOMPARE(w->List7->count() + w->List5->count(), 0);
    w->Command1->click();
    QCOMPARE(labels(*w), (QStringList{"0", "0", "0", "100  %"}));
    QVERIFY(errors.messages.isEmpty());
}

void TestRecording::recordDetailsAsChosen()
{
    ErrorRecorder errors;
    gui::FrmMain *w = open(school());
    QVERIFY(w);
    // The presets of week 2 (term 1, after a holiday): "لا" and reason 3.
    check(w->List7, kZiad);
    // Ziad is saved with the presets untouched. His row is read only at the end, which also shows
    // that the later recording for Ahmad did not alter it.
    w->Command1->click();
    // Then "نعم" with a typed reason, the second term and no day. An emptied month box
    // is refused first: a row without a month could never be shown or withdrawn.
    w->setCombo3(0, 0);
    // The effect of these choices is visible in Ahmad's row below: index 0 in the first box leaves
    // DayName null, index 1 in the term box gives term 2, and index 1 in the fourth box gives othr
    // 1.
    w->setCombo3(2, 1);
    w->setCombo3(3, 1);
    typeText(w->Combo3[4], QStringLiteral("موعد طبي"));
    // Kept so that the second attempt differs from the refused one in nothing but the month.
    const QString month = w->Text1[1]->text();
    w->Text1[1]->setText(QString());
    check(w->List7, kAhmad);
    w->Command1->setEnabled(true);
    w->Command1->click();
    QCOMPARE(errors.messages,
             QStringList{QStringLiteral("أدخل التاريخ كاملاً: اليوم والشهر والسنة")});
    QCOMPARE(rows(QStringLiteral("WHERE numberh = '103'")).size(), 0);
    // After the refusal Ahmad must still be listed as present, since the same name is recorded by
    // the second attempt.
    QVERIFY(texts(w->List7).contains(kAhmad));
    // Emptied so that the check after the second attempt sees only what that attempt said.
    errors.messages.clear();
    w->Text1[1]->setText(month);
    w->Command1->setEnabled(true);
    w->Command1->click();
    QVERIFY(errors.messages.isEmpty());

    const auto ziad = rows(QStringLiteral("WHERE numberh = '104'"));
    QCOMPARE(ziad.size(), 1);
    QCOMPARE(ziad.at(0).value("othr").toInt(), 2);
    QCOMPARE(ziad.at(0).value("term").toDouble(), 1.0);
    // A preset reason is stored with its number and its text. Ahmad's typed reason below has no
    // number, so his absent_dissent is 0 and only remark tells the reason.
    QCOMPARE(ziad.at(0).value("absent_dissent").toInt(), 3);
    QCOMPARE(ziad.at(0).value("remark").toString(),
             QStringLiteral("الغياب في الأسبوع الذي يلي الإجازة"));
    QCOMPARE(ziad.at(0).value("week_no").toInt(), 2);
    QCOMPARE(ziad.at(0).value("DayName").toInt(), 5); // 10 Safar 1446 was a Wednesday
    QCOMPARE(ziad.at(0).value("isPrinting").toInt(), 0);

    const auto ahmad = rows(QStringLiteral("WHERE numberh = '103'"));
    QCOMPARE(ahmad.size(), 1);
    QCOMPARE(ahmad.at(0).value("othr").toInt(), 1);
    QCOMPARE(ahmad.at(0).value("term").toDouble(), 2.0);
    QCOMPARE(ahmad.at(0).value("absent_dissent").toInt(), 0);
    QCOMPARE(ahmad.at(0).value("remark").toString(), QStringLiteral("موعد طبي"));
    // A day not chosen is stored as null, not as zero; toInt() alone would give 0 for both, hence
    // isNull().
    QVERIFY(ahmad.at(0).value("DayName").isNull());
    QCOMPARE(ahmad.at(0).value("date1_m").toInt(), 2);
    QCOMPARE(ahmad.at(0).value("date1_d").toInt(), 10);
}

void TestRecording::recordTheRightTwin()
{
    // Two students share one full name, so only the student number can tell whose absence is
    // saved. Matching by name would give 101 a second row and leave 201 without one.
    sample::SchoolData d = school();
    d.absences = {absence("101", 1.0, 10, 2, 1446)};
    ErrorRecorder errors;
    gui::FrmMain *w = open(d);
    QVERIFY(w);
    w->Check2->click(); // the whole school: Saad 101 absent, Saad 201 present
    QCOMPARE(texts(w->List5), QStringList{kSaad});
    // Saad 101 is in the other list already, so the only entry of this name in List7 is 201.
    check(w->List7, kSaad);
    w->Command1->click();
    QCOMPARE(rows(QStringLiteral("WHERE numberh = '201'")).size(), 1);
    // Still the one row from the fixture: the recording did not touch the namesake.
    QCOMPARE(rows(QStringLiteral("WHERE numberh = '101'")).size(), 1);
    w->Command3->click();
    QCOMPARE(texts(w->List5), (QStringList{kSaad, kSaad}));
    QVERIFY(!texts(w->List7).contains(kSaad));
}

void TestRecording::recordFailureSavesNothing_data()
{
    // Either an SQL statement run on the file, or the word read-only, which the test turns into a
    // change of file permissions.
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("nextStep"); // the line that says what to do; empty: none
    // Number 105 is Yousef, checked together with Ahmad. Ahmad's row is accepted before the
    // refusal, so the table stays empty only if both inserts are undone together.
    QTest::newRow("a trigger refuses the second row")
        << "CREATE TRIGGER refuse BEFORE INSERT ON st_gheyab WHEN NEW.numberh = '105'"
           " BEGIN SELECT RAISE(ABORT, 'refused by the store'); END"
        << QString();
    QTest::newRow("a missing field")
        << "ALTER TABLE st_gheyab DROP COLUMN remark" << QStringLiteral("ينقصه جدول أو حقل");
    QTest::newRow("read-only file") << "read-only" << QStringLiteral("للقراءة فقط");
}

void TestRecording::recordFailureSavesNothing()
{
    QFETCH(QString, breakage);
    QFETCH(QString, nextStep);
    ErrorRecorder errors;
    gui::FrmMain *w = open(school());
    // The damage is done after this point, so the window has loaded a sound file and meets the
    // trouble only when it writes.
    QVERIFY(w);
    w->setCombo3(3, 1);
    typeText(w->Combo3[4], QStringLiteral("سبب"));
    if (breakage == QStringLiteral("read-only")) {
        // For root the permission bits do not prevent writing, so the save would succeed and the
        // case would prove nothing.
        if (geteuid() == 0)
            QSKIP("root writes to read-only files");
        QFile::setPermissions(m_inst->singleSchoolPath(), QFile::ReadOwner);
    } else {
        fixture::query(m_inst->singleSchoolPath(), breakage);
    }
    check(w->List7, kAhmad);
    check(w->List7, kYousef);
    // Taken after checking and before the click, to compare the whole list afterwards: a failed
    // save must move nobody.
    const QStringList present = texts(w->List7);
    w->Command1->click();
    QCOMPARE(errors.messages.size(), 1);
    // What failed, what to do next when it is known, and the store's words when it spoke.
    const QStringList lines = errors.messages.at(0).split(QLatin1Char('\n'));
    // With no advice to give, the message has exactly two lines: what failed and the store's own
    // words. An extra line would be advice that does not fit the cause.
    if (nextStep.isEmpty())
        QCOMPARE(lines.size(), 2);
    else
        QVERIFY2(errors.messages.at(0).contains(nextStep), qPrintable(errors.messages.at(0)));
    QCOMPARE(rows().size(), 0);
    QCOMPARE(texts(w->List7), present);
    QCOMPARE(w->List5->count(), 0);
    QCOMPARE(labels(*w), (QStringList{"5", "0", "5", "0  %"}));
}

void TestRecording::withdrawChecked()
{
    sample::SchoolData d = school();
    // Each student covers one case. Saad has rows 1, 2, 3 on the 9th, 10th and 11th, so removing
    // the middle one must renumber the last. Badr has a single row. Ahmad has two on the same
    // date. Ziad's only row is numbered 4, so removal may not rely on the numbers being without
    // gaps.
    d.absences = {absence("101", 1.0, 9, 2, 1446),  absence("101", 2.0, 10, 2, 1446),
                  absence("101", 3.0, 11, 2, 1446), absence("102", 1.0, 10, 2, 1446),
                  absence("103", 1.0, 10, 2, 1446), absence("103", 2.0, 10, 2, 1446),
                  absence("104", 4.0, 10, 2, 1446)};
    ErrorRecorder errors;
    gui::FrmMain *w = open(d);
    QVERIFY(w);
    QCOMPARE(texts(w->List5), (QStringList{kAhmad, kBadr, kZiad, kSaad}));
    for (const QString &name : {kAhmad, kBadr, kZiad, kSaad})
        check(w->List5, name);
    QVERIFY(w->Command2->isEnabled());
    // "No" to the confirmation withdraws nothing; "yes" withdraws.
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    // No answer was set beforehand, and the confirmation then counts as no. The question is taken
    // out of the list so that the next count starts from zero.
    QCOMPARE(errors.messages.size(), 1);
    const QString question = errors.messages.takeFirst();
    for (const QString &name : {kAhmad, kBadr, kZiad, kSaad, QStringLiteral("10/02/1446")})
        QVERIFY2(question.contains(name), qPrintable(question));
    // All seven rows from the fixture are still there.
    QCOMPARE(rows().size(), 7);
    QCOMPARE(w->List5->count(), 4);
    // The names are not checked again: they stay checked after a no, so the second click asks
    // about the same four students.
    gui::widgets::setNextAnswer(true);
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    QCOMPARE(errors.messages.size(), 1);
    errors.messages.clear();
    // Ahmad had two rows on the date: one is left and he stays absent.
    QCOMPARE(texts(w->List5), QStringList{kAhmad});
    QCOMPARE(texts(w->List7), (QStringList{kBadr, kZiad, kSaad, kYousef}));
    // Four went in, three came out: 1 absent of 5 gives 20 %.
    QCOMPARE(labels(*w), (QStringList{"4", "1", "5", "20  %"}));

    const auto saad = rows(QStringLiteral("WHERE numberh = '101'"));
    QCOMPARE(saad.size(), 2);
    QCOMPARE(saad.at(0).value("date1_d").toInt(), 9);
    QCOMPARE(saad.at(0).value("mosalsal").toInt(), 1);
    QCOMPARE(saad.at(1).value("date1_d").toInt(), 11);
    // The row of the 11th was number 3 and moved down to 2 when the 10th was removed, so the
    // numbers run 1, 2 again.
    QCOMPARE(saad.at(1).value("mosalsal").toInt(), 2);
    QCOMPARE(rows(QStringLiteral("WHERE numberh IN ('102', '104')")).size(), 0);
    const auto ahmad = rows(QStringLiteral("WHERE numberh = '103'"));
    QCOMPARE(ahmad.size(), 1);
    // Whichever of the two rows was removed, the one left must be number 1.
    QCOMPARE(ahmad.at(0).value("mosalsal").toInt(), 1);
}

void TestRecording::withdrawTwins()
{
    sample::SchoolData d = school();
    // Both Saads are absent on the 10th and the 11th. The first date tests one copy, the second
    // both, and the rows of the 11th also show that withdrawing the 10th left other dates alone.
    d.absences = {absence("101", 1.0, 10, 2, 1446), absence("201", 1.0, 10, 2, 1446),
                  absence("101", 2.0, 11, 2, 1446), absence("201", 2.0, 11, 2, 1446)};
    ErrorRecorder errors;
    gui::FrmMain *w = open(d);
    QVERIFY(w);
    w->Check2->click();
    QCOMPARE(texts(w->List5), (QStringList{kSaad, kSaad}));
    // The second copy only: its own student is withdrawn, the other stays.
    const QString first = numberOf(w->List5, 0);
    const QString second = numberOf(w->List5, 1);
    // Which twin comes first in the list is not fixed, so the numbers are read from the list and
    // compared as a set.
    QCOMPARE(QSet<QString>({first, second}), QSet<QString>({"101", "201"}));
    check(w->List5, kSaad, 1);
    gui::widgets::setNextAnswer(true);
    w->Command2->click();
    QCOMPARE(texts(w->List5), QStringList{kSaad});
    QCOMPARE(numberOf(w->List5, 0), first);
    QCOMPARE(rows(QStringLiteral("WHERE date1_d = 10")).size(), 1);
    QCOMPARE(rows(QStringLiteral("WHERE date1_d = 10")).at(0).value("numberh").toString(), first);

    // Both copies checked: each withdraws its own student.
    w->Text1[0]->setText(QStringLiteral("11"));
    // Both have a row on the 11th whichever one was withdrawn before, so the new roll lists two
    // copies again.
    w->Command3->click();
    check(w->List5, kSaad, 0);
    check(w->List5, kSaad, 1);
    gui::widgets::setNextAnswer(true);
    w->Command2->click();
    QCOMPARE(w->List5->count(), 0);
    QCOMPARE(errors.messages.size(), 2); // a confirmation each time
    QCOMPARE(rows(QStringLiteral("WHERE date1_d = 11")).size(), 0);
}

void TestRecording::withdrawNothingChecked()
{
    sample::SchoolData d = school();
    d.absences = {absence("101", 1.0, 10, 2, 1446)};
    gui::FrmMain *w = open(d);
    QVERIFY(w);
    check(w->List7, kAhmad); // a check elsewhere is cleared by the rebuild
    // Enabled by hand, as click() would otherwise be ignored with nothing checked in the absent
    // list.
    w->Command2->setEnabled(true);
    w->Command2->click();
    QCOMPARE(rows().size(), 1);
    // Entry 0 is Ahmad, the first name in the alphabet and the one checked above.
    QVERIFY(!w->List7->isChecked(0));
    QCOMPARE(texts(w->List5), QStringList{kSaad});
}

void TestRecording::withdrawFailureRebuildsRoll()
{
    sample::SchoolData d = school();
    // Both students need a later absence: deleting number 1 makes number 2 move down to 1, and
    // that UPDATE is what the trigger below refuses for Ziad. With a single row there would be
    // nothing to renumber and no failure.
    d.absences = {absence("102", 1.0, 10, 2, 1446), absence("102", 2.0, 12, 2, 1446),
                  absence("104", 1.0, 10, 2, 1446), absence("104", 2.0, 11, 2, 1446)};
    ErrorRecorder errors;
    gui::FrmMain *w = open(d);
    QVERIFY(w);
    // Ziad's renumbering is refused after his row was deleted: nothing of the click changes.
    fixture::query(m_inst->singleSchoolPath(),
                   "CREATE TRIGGER refuse BEFORE UPDATE ON st_gheyab WHEN OLD.numberh = '104'"
                   " BEGIN SELECT RAISE(ABORT, 'refused by the store'); END");
    check(w->List5, kBadr);
    check(w->List5, kZiad);
    gui::widgets::setNextAnswer(true);
    w->Command2->click();
    QCOMPARE(errors.messages.size(), 2); // the confirmation, then the refusal
    QVERIFY(errors.messages.at(1).contains(QStringLiteral("refused by the store")));
    QVERIFY(errors.messages.at(1).contains(QStringLiteral("لم يُحذف شيء")));
    // The click's students go together: Badr, handled first, keeps his rows as Ziad does;
    // the lists show both absent still.
    QCOMPARE(rows(QStringLiteral("WHERE numberh = '102'")).size(), 2);
    QCOMPARE(rows(QStringLiteral("WHERE numberh = '104'")).size(), 2);
    QCOMPARE(texts(w->List5), (QStringList{kBadr, kZiad}));
    QVERIFY(!texts(w->List7).contains(kBadr));
}

// The withdrawal is saved, then the roll cannot be read again (here a student's number is
// gone, which the roll refuses): the message says the change was saved, never that nothing
// was.
void TestRecording::withdrawSavedWhenTheRollCannotBeReadAgain()
{
    sample::SchoolData d = school();
    d.absences = {absence("102", 1.0, 10, 2, 1446)};
    ErrorRecorder errors;
    gui::FrmMain *w = open(d);
    QVERIFY(w);
    // The trigger runs as part of the withdrawal itself, so Saad's number vanishes in the same
    // change that removes Badr's row. The roll was readable at opening and is unreadable only when
    // the window rebuilds its lists.
    fixture::query(m_inst->singleSchoolPath(),
                   "CREATE TRIGGER unreadable AFTER DELETE ON st_gheyab"
                   " BEGIN UPDATE st_student SET numberh = NULL WHERE numberh = '101'; END");
    check(w->List5, kBadr);
    gui::widgets::setNextAnswer(true);
    w->Command2->click();
    QCOMPARE(errors.messages.size(), 2); // the confirmation, then what happened
    const QString told = errors.messages.at(1);
    // The message has to open by saying that the change was saved, and the next check bars both
    // phrases for nothing saved and nothing deleted. A user told otherwise might repeat a
    // withdrawal that is already done.
    QVERIFY2(told.startsWith(QStringLiteral("حُفظ التغيير")), qPrintable(told));
    QVERIFY2(!told.contains(QStringLiteral("لم يُحفظ")) && !told.contains(QStringLiteral("لم يُحذف")),
             qPrintable(told));
    QCOMPARE(rows(QStringLiteral("WHERE numberh = '102'")).size(), 0);
}

void TestRecording::storeRefusedForWritingInTheWindow()
{
    // Date columns of text: recordings would never show in the roll. The window says so
    // when it opens the file, shows the roll, and saves nothing.
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = school();
    d.absences = {absence("102", 1.0, 10, 2, 1446)};
    QVERIFY(m_inst->writeSingle(d));
    const QString path = m_inst->singleSchoolPath();
    fixture::query(path, "ALTER TABLE st_gheyab RENAME TO old");
    // The copy below uses SELECT *, which matches columns by position, so these must stand in the
    // same order and number as in the table they replace. The TEXT type turns the day 10 into the
    // text '10'.
    fixture::query(path, "CREATE TABLE st_gheyab (numberh TEXT, mosalsal REAL, date1_d TEXT,"
                         " date1_m TEXT, date1_y TEXT, othr NUMERIC, isPrinting INTEGER,"
                         " term REAL, absent_dissent INTEGER, remark TEXT, week_no INTEGER,"
                         " DayName INTEGER)");
    fixture::query(path, "INSERT INTO st_gheyab SELECT * FROM old");
    ErrorRecorder errors;
    m_window = std::make_unique<gui::FrmMain>(m_inst->dir());
    QVERIFY(m_window->load());
    gui::FrmMain *w = m_window.get();
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages.at(0).contains(QStringLiteral("date1_d")),
             qPrintable(errors.messages.at(0)));
    // The school as its users know it, not its file's internal name.
    QVERIFY2(errors.messages.at(0).contains(QStringLiteral("ملف المدرسة")) &&
                 !errors.messages.at(0).contains(QStringLiteral("maTIBR.mdb")),
             qPrintable(errors.messages.at(0)));
    w->Text1[0]->setText(QStringLiteral("10"));
    w->Text1[1]->setText(QStringLiteral("2"));
    w->Text1[2]->setText(QStringLiteral("1446"));
    w->Command3->click();
    QCOMPARE(errors.messages.size(), 1); // told once
    check(w->List7, kAhmad);
    // Recording is refused with the very message shown at loading, and the name stays among those
    // present.
    w->Command1->click();
    QCOMPARE(errors.messages.size(), 2);
    QCOMPARE(errors.messages.at(1), errors.messages.at(0));
    QVERIFY(texts(w->List7).contains(kAhmad));
    // Only Badr's row, copied over from the old table.
    QCOMPARE(rows().size(), 1);
}

void TestRecording::reasonBoxStopsAtTheLimitAndSaysSo()
{
    ErrorRecorder errors;
    m_inst = std::make_unique<fixture::Installation>();
    QVERIFY(m_inst->writeSingle(school()));
    // A file that keeps 20 characters of a reason.
    const QString path = m_inst->singleSchoolPath();
    fixture::query(path, "DROP TABLE st_gheyab");
    // SQLite does not enforce the length in VARCHAR(20), so a longer reason would be stored whole.
    // The limit holds only because the window reads it from the column type, which is why the
    // table is rebuilt before the window loads.
    fixture::query(path, "CREATE TABLE st_gheyab (numberh TEXT, mosalsal REAL, date1_d INTEGER,"
                         " date1_m INTEGER, date1_y INTEGER, othr NUMERIC, isPrinting INTEGER,"
                         " term REAL, absent_dissent INTEGER, remark VARCHAR(20),"
                         " week_no INTEGER, DayName INTEGER)");
    m_window = std::make_unique<gui::FrmMain>(m_inst->dir());
    QVERIFY(m_window->load());
    gui::FrmMain *w = m_window.get();
    w->Text1[0]->setText(QStringLiteral("10"));
    w->Text1[1]->setText(QStringLiteral("2"));
    w->Text1[2]->setText(QStringLiteral("1446"));
    w->Command3->click();
    w->setCombo3(3, 2); // "لا": the reason box is filled and editable
    w->Combo3[4]->lineEdit()->setFocus();
    typeText(w->Combo3[4]->lineEdit(), QStringLiteral("غياب بسبب موعد في المستشفى"));
    // The typed sentence has 26 characters. The first 20 end after the two letters that begin the
    // last word, so the other six are dropped as they are typed.
    QCOMPARE(w->Combo3[4]->currentText(), QStringLiteral("غياب بسبب موعد في ال"));
    QVERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains(QStringLiteral("20")), qPrintable(QToolTip::text()));
    check(w->List7, kAhmad);
    w->Command1->click();
    QVERIFY(errors.messages.isEmpty());
    const auto saved = rows();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.at(0).value("remark").toString(), QStringLiteral("غياب بسبب موعد في ال"));
    // The tooltip belongs to the whole application, not to this window, so it is put away before
    // the next test.
    QToolTip::hideText();
}

void TestRecording::fileChangedUnderTheWindow_data()
{
    QTest::addColumn<bool>("replaced"); // else deleted
    QTest::newRow("replaced by another file") << true;
    QTest::newRow("deleted") << false;
}

void TestRecording::fileChangedUnderTheWindow()
{
    QFETCH(bool, replaced);
    ErrorRecorder errors;
    gui::FrmMain *w = open(school());
    QVERIFY(w);
    const QString path = m_inst->singleSchoolPath();
    if (replaced) {
        // Another copy of the school, in which Badr is absent on the day.
        const QString other = m_inst->dir() + QStringLiteral("other.mdb");
        // The copy is made in the same directory because rename() cannot move a file across file
        // systems.
        QVERIFY(QFile::copy(path, other));
        fixture::query(other, "INSERT INTO st_gheyab (numberh, mosalsal, date1_d, date1_m,"
                              " date1_y) VALUES ('102', 1, 10, 2, 1446)");
        // The system call is used because QFile::rename() refuses a target that exists. It puts
        // the new file in place in one step, so the path leads to a different file from the one
        // the window loaded.
        QVERIFY(::rename(QFile::encodeName(other).constData(),
                         QFile::encodeName(path).constData()) == 0);
    } else {
        QVERIFY(QFile::remove(path));
    }
    check(w->List7, kAhmad);
    w->Command1->click();
    QCOMPARE(errors.messages.size(), 1);
    if (replaced) {
        QVERIFY2(errors.messages.at(0).contains(QStringLiteral("استُبدل")),
                 qPrintable(errors.messages.at(0)));
        // The roll of the new file, and nothing saved.
        QCOMPARE(texts(w->List5), QStringList{kBadr});
        QVERIFY(texts(w->List7).contains(kAhmad));
        // The one row is Badr's, inserted into the copy; Ahmad's click was not carried over to a
        // file the user had not yet seen.
        QCOMPARE(rows().size(), 1);
        // The next click saves into the new file.
        check(w->List7, kAhmad);
        // Ahmad had to be checked again since the lists were rebuilt. The message count stays at
        // one: the window has accepted the new file and does not warn twice.
        w->Command1->click();
        QCOMPARE(errors.messages.size(), 1);
        QCOMPARE(rows(QStringLiteral("WHERE numberh = '103'")).size(), 1);
    } else {
        QVERIFY2(errors.messages.at(0).contains(QStringLiteral("لم يعد في مكانه")),
                 qPrintable(errors.messages.at(0)));
        // No roll of a file that is gone.
        QCOMPARE(w->List7->count() + w->List5->count(), 0);
        QVERIFY(!w->Command1->isEnabled());
        // SQLite can create an empty database when it opens a missing path, so this shows that the
        // click did not leave a blank school file behind.
        QVERIFY(!QFileInfo::exists(path));
    }
}

void TestRecording::shortHolidaysAsked_data()
{
    QTest::addColumn<QString>("date");  // d/m/1447
    QTest::addColumn<QString>("asked"); // what the question names; empty: no question
    QTest::addColumn<int>("week");      // the week preset, as week_code gives it
    // The preset is kept apart from the question: 10/3 and 15/3 are holidays and still have weeks
    // 2 and 3, while the plain Friday has 0.
    QTest::newRow("a school day") << "9/3" << QString() << 2;
    QTest::newRow("the one-day holiday on a Tuesday")
        << "10/3" << QStringLiteral("في إجازة يوم 10/03/1447") << 2;
    QTest::newRow("the two-day holiday joined to a weekend")
        << "15/3" << QStringLiteral("في إجازة من 15/03/1447 إلى 16/03/1447") << 3;
    QTest::newRow("a plain Friday")
        << "13/3" << QStringLiteral("يوم الجمعة، عطلة نهاية الأسبوع") << 0;
    QTest::newRow("the Tuesday after the term's Monday")
        << "24/3" << QStringLiteral("بين الفصلين الدراسيين") << 4;
}

// On fixture's calendar of short holidays, recording on a holiday asks first, naming
// the holiday's dates, a plain weekend is said to be one, and the week presets stay
// those of week_code. Answered no, nothing is written; a school day is not asked about.
void TestRecording::shortHolidaysAsked()
{
    QFETCH(QString, date);
    QFETCH(QString, asked);
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = school();
    // The calendar written below supplies the weeks, so the one of 1446 must not stand beside
    // them.
    d.weeks.clear();
    QVERIFY(m_inst->writeSingle(d));
    QString error;
    QVERIFY2(fixture::writeShortHolidayCalendar(m_inst->singleSchoolPath(), &error),
             qPrintable(error));
    m_window = std::make_unique<gui::FrmMain>(m_inst->dir());
    QVERIFY(m_window->load());
    gui::FrmMain *w = m_window.get();
    w->Text1[0]->setText(date.section(QLatin1Char('/'), 0, 0));
    w->Text1[1]->setText(date.section(QLatin1Char('/'), 1, 1));
    w->Text1[2]->setText(QStringLiteral("1447"));
    w->Command3->click();
    // QTEST compares with the value of the named column in the current data row. It comes before
    // any recording because the presets are set by the roll alone.
    QTEST(w->Combo3[1]->currentIndex(), "week");
    ErrorRecorder errors;
    check(w->List7, kAhmad);
    // The answer is no in every row. On a school day the absence is saved all the same, which
    // shows that nothing was asked.
    gui::widgets::setNextAnswer(false);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    if (asked.isEmpty()) {
        QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(QLatin1Char('\n'))));
        QCOMPARE(rows(QStringLiteral("WHERE numberh = '103'")).size(), 1);
        return;
    }
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages.at(0).contains(asked), qPrintable(errors.messages.at(0)));
    // This general wording, a holiday between weeks of study, must not appear where the message
    // can name the exact dates or the weekend.
    QVERIFY(!errors.messages.at(0).contains(QStringLiteral("إجازة بين أسابيع الدراسة")));
    QVERIFY(rows(QStringLiteral("WHERE numberh = '103'")).isEmpty());
    QVERIFY(texts(w->List5).isEmpty());
}

// The macro supplies main() with the application object that widgets need. The generated moc file
// is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
