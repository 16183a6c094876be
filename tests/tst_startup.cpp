// Start-up, the scope choices and the roll, through the real main window.
#include "fixture.h"
#include "guitest.h"

#include "core/details/detailcodes.h"
#include "core/stores/datadir.h"
#include "gui/newschool/startchoice.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

using fixture::absence;
using fixture::student;

namespace {

const QString kSaad = QStringLiteral("سعد علي فهد الحربي");
const QString kBadr = QStringLiteral("بدر علي فهد الحربي");
const QString kAhmad = QStringLiteral("أحمد خالد ناصر الشهري");
const QString kZiad = QStringLiteral("زياد عمر فهد الشهري");

// Grade 1 class 1: Saad, Badr, Ahmad; grade 1 class 2: Ziad; grade 2 class 1: a twin
// of Saad. Badr is absent today, Saad yesterday.
sample::SchoolData school()
{
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, kSaad, QStringLiteral("101")),
                  fixture::studentNamed(1, 1, kBadr, QStringLiteral("102")),
                  fixture::studentNamed(1, 1, kAhmad, QStringLiteral("103")),
                  fixture::studentNamed(1, 2, kZiad, QStringLiteral("104")),
                  fixture::studentNamed(2, 1, kSaad, QStringLiteral("201"))};
    const core::details::Date t = core::details::today();
    d.absences = {absence(QStringLiteral("102"), 1.0, t.day, t.month, t.year),
                  absence(QStringLiteral("101"), 1.0, t.day == 1 ? 2 : t.day - 1, t.month, t.year)};
    return d;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void singleSchool();
    void threeSchools();
    void missingSettings();
    void schoolWithoutGrades();
    void firstGradeWithoutClasses();
    void startupFailuresEndTheProgram_data();
    void startupFailuresEndTheProgram();
    void gradeCascades();
    void scopeCheckBoxes();
    void rollCases();
    void schoolChoice();
    void schoolThatCannotBeOpened();
    void storeFailureKeepsWindow();
};

void TestStartup::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().cbegin(),
                             QApplication::topLevelWidgets().cend(),
                             [](QWidget *w) { return w->isVisible(); }));
}

void TestStartup::singleSchool()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    ErrorRecorder errors;
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    QVERIFY(errors.messages.isEmpty());
    QCOMPARE(w.windowTitle(), QStringLiteral("الغياب اليومي"));
    QCOMPARE(w.layoutDirection(), Qt::RightToLeft);
    QVERIFY(w.Combo4->isHidden());
    QVERIFY(w.Label1[14]->isHidden());
    QCOMPARE(w.SchoolDbPath(), inst.singleSchoolPath());
    QCOMPARE(texts(w.Combo1), (QStringList{"الأول", "الثاني", "الثالث"}));
    QCOMPARE(w.List1.items(), (QStringList{"1", "2", "3"}));
    QCOMPARE(w.Combo1->currentIndex(), 0);
    QCOMPARE(w.List1.currentRow(), 0);
    QCOMPARE(texts(w.Combo2), (QStringList{"أ", "ب"}));
    QCOMPARE(w.List2.currentRow(), 0);

    // Today's date, the day from it, the weeks without a choice, the first term.
    QCOMPARE(w.Text1[0]->text(), todayDay());
    QCOMPARE(w.Text1[1]->text(), todayMonth());
    QCOMPARE(w.Text1[2]->text(), todayYear());
    QCOMPARE(w.Combo3[0]->currentIndex(),
             core::details::dayPositionForDateTexts(todayDay(), todayMonth(), todayYear()));
    QCOMPARE(w.Combo3[1]->count(), 21);
    QCOMPARE(w.Combo3[1]->currentIndex(), -1);
    QCOMPARE(w.Combo3[2]->currentIndex(), 0);
    QCOMPARE(w.Combo3[3]->currentIndex(), -1);
    QCOMPARE(w.Combo3[4]->currentText(), QString());

    // The roll of the first class for today, sorted, with numbers on the items.
    QCOMPARE(texts(w.List7), (QStringList{kAhmad, kSaad}));
    QCOMPARE(texts(w.List5), QStringList{kBadr});
    QCOMPARE(numberOf(w.List5, 0), QStringLiteral("102"));
    QCOMPARE(labels(w), (QStringList{"2", "1", "3", "33.333  %"}));
    QCOMPARE(w.List4.items(), (QStringList{kSaad, kBadr, kAhmad}));
    QCOMPARE(w.List3.items(), (QStringList{"101", "102", "103"}));
    QVERIFY(w.Check1->isEnabled());
    QVERIFY(w.Combo2->isEnabled());

    // Gated until the refresh button is pressed.
    for (QWidget *c : {static_cast<QWidget *>(w.List5), static_cast<QWidget *>(w.List7),
                       static_cast<QWidget *>(w.Command1), static_cast<QWidget *>(w.Command2)})
        QVERIFY(!c->isEnabled());
    QVERIFY(w.Command3->isEnabled());
}

void TestStartup::threeSchools()
{
    fixture::Installation inst;
    sample::SchoolData second = school();
    second.grades = {fixture::grade(QStringLiteral("غير مقروء"), 5)};
    QVERIFY(inst.write({{QStringLiteral("الأولى"), QStringLiteral("7")},
                        {QStringLiteral("الثانية"), QStringLiteral("X8")},
                        {QStringLiteral("الثالثة"), QStringLiteral("9")}},
                       {school(), second, school()}));
    ErrorRecorder errors;
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    QVERIFY(errors.messages.isEmpty());
    QVERIFY(!w.Combo4->isHidden());
    QCOMPARE(texts(w.Combo4), (QStringList{"الأولى", "الثانية", "الثالثة"}));
    QCOMPARE(w.Combo4->currentIndex(), 0);
    QCOMPARE(w.List6.items(), (QStringList{"7", "X8", "9"}));
    QCOMPARE(w.List6.currentRow(), 0);
    QCOMPARE(w.SchoolDbPath(), inst.dir() + QStringLiteral("m7TIBR.mdb"));
    QCOMPARE(texts(w.Combo1), (QStringList{"الأول", "الثاني", "الثالث"}));
    QCOMPARE(texts(w.List5), QStringList{kBadr});
}

void TestStartup::missingSettings()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    QVERIFY(QFile::remove(core::stores::settingsPath(inst.dir())));
    ErrorRecorder errors;
    // Without the settings file the user is asked what to do; closing opens nothing and
    // writes nothing.
    int asked = 0;
    gui::newschool::setStartChooser([&asked](bool) {
        ++asked;
        return gui::newschool::StartChoice::Close;
    });
    gui::FrmMain w(inst.dir());
    QVERIFY(!w.load());
    gui::newschool::setStartChooser({});
    QCOMPARE(asked, 1);
    QVERIFY(errors.messages.isEmpty());
    QVERIFY(!QFileInfo::exists(core::stores::settingsPath(inst.dir())));
    QCOMPARE(w.Combo1->count(), 0);

    // A folder of that name is no settings file either.
    QDir(inst.dir()).mkdir(QStringLiteral("REP3.mdb"));
    gui::FrmMain again(inst.dir());
    QVERIFY(!again.load());
    QCOMPARE(errors.messages.size(), 1);
}

void TestStartup::schoolWithoutGrades()
{
    fixture::Installation inst;
    sample::SchoolData d = school();
    d.grades.clear();
    QVERIFY(inst.writeSingle(d));
    ErrorRecorder errors;
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    QVERIFY(errors.messages.isEmpty());
    QCOMPARE(w.Text1[0]->text(), QStringLiteral("Text1"));
    QCOMPARE(w.Combo3[0]->currentIndex(), -1);
    QCOMPARE(w.Combo3[1]->count(), 0);
    QCOMPARE(w.Combo3[2]->currentIndex(), -1);
    QCOMPARE(w.List7->count() + w.List5->count(), 0);
    QCOMPARE(labels(w), (QStringList{"0", "0", "0", "0"}));
    QVERIFY(w.List7->isEnabled()); // no date was written, so nothing was gated
}

void TestStartup::firstGradeWithoutClasses()
{
    fixture::Installation inst;
    sample::SchoolData d = school();
    d.grades.prepend(fixture::grade(QStringLiteral("التمهيدي"), 0));
    d.students.append(fixture::studentNamed(0, 0, kZiad, QStringLiteral("900")));
    QVERIFY(inst.writeSingle(d));
    ErrorRecorder errors;
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    QVERIFY(errors.messages.isEmpty());
    QCOMPARE(w.Combo1->currentIndex(), 0);
    QCOMPARE(w.Combo2->count(), 0);
    QCOMPARE(w.List2.currentRow(), -1);
    // The roll is built with no class chosen: grade 0, class 0.
    QCOMPARE(texts(w.List7), QStringList{kZiad});
    QCOMPARE(w.List3.items(), QStringList{"900"});
}

void TestStartup::startupFailuresEndTheProgram_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("inMessage");
    QTest::newRow("no MAR1") << "settings:DROP TABLE MAR1"
                             << "MAR1";
    QTest::newRow("null school code") << "settings:INSERT INTO MAR1 VALUES ('x', NULL)"
                                      << "Null";
    QTest::newRow("no st_sofoof") << "school:DROP TABLE st_sofoof"
                                  << "st_sofoof";
    QTest::newRow("null grade name") << "school:INSERT INTO st_sofoof VALUES (NULL, 4)"
                                     << "Null";
    QTest::newRow("null student number")
        << "school:INSERT INTO st_student VALUES (1, 1, 'a', 'b', 'c', 'd', NULL)"
        << "numberh";
    // Named as users know it, not by the file's name.
    QTest::newRow("missing school file") << "remove-school"
                                         << "تعذر فتح ملف المدرسة";
}

void TestStartup::startupFailuresEndTheProgram()
{
    QFETCH(QString, breakage);
    QFETCH(QString, inMessage);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    if (breakage == QStringLiteral("remove-school")) {
        QVERIFY(QFile::remove(inst.singleSchoolPath()));
    } else {
        const bool settings = breakage.startsWith(QStringLiteral("settings:"));
        const QString sql = breakage.mid(breakage.indexOf(QLatin1Char(':')) + 1);
        const QString path =
            settings ? core::stores::settingsPath(inst.dir()) : inst.singleSchoolPath();
        fixture::query(path, sql);
    }
    ErrorRecorder errors;
    gui::FrmMain w(inst.dir());
    QVERIFY(!w.load());
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages.at(0).contains(inMessage), qPrintable(errors.messages.at(0)));
    if (breakage == QStringLiteral("remove-school"))
        QVERIFY(!QFile::exists(inst.singleSchoolPath()));
}

void TestStartup::gradeCascades()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    ErrorRecorder errors;
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Second class of the first grade, chosen with the keyboard.
    w.Combo2->setFocus();
    QTest::keyClick(w.Combo2, Qt::Key_Down);
    QCOMPARE(w.List2.currentRow(), 1);
    QCOMPARE(texts(w.List7), QStringList{kZiad});
    QCOMPARE(labels(w), (QStringList{"1", "0", "1", "0  %"}));

    // The second grade: its class is loaded and chosen, its roll built.
    w.Combo1->setFocus();
    QTest::keyClick(w.Combo1, Qt::Key_Down);
    QCOMPARE(w.List1.currentRow(), 1);
    QCOMPARE(texts(w.Combo2), QStringList{"ج"});
    QCOMPARE(w.Combo2->currentIndex(), 0);
    QCOMPARE(texts(w.List7), QStringList{kSaad});
    QCOMPARE(w.List3.items(), QStringList{"201"});

    // The third grade has no class: lists emptied, classes kept, and the counts those
    // of the empty lists shown.
    QTest::keyClick(w.Combo1, Qt::Key_Down);
    QCOMPARE(w.List1.currentRow(), 2);
    QCOMPARE(w.List7->count() + w.List5->count(), 0);
    QCOMPARE(texts(w.Combo2), QStringList{"ج"});
    QCOMPARE(labels(w), (QStringList{"0", "0", "0", "100  %"}));
    QVERIFY(errors.messages.isEmpty());
    w.close();
}

void TestStartup::scopeCheckBoxes()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QTest::mouseClick(w.Check1, Qt::LeftButton, {},
                      QPoint(w.Check1->width() - 8, w.Check1->height() / 2));
    QVERIFY(w.Check1->isChecked());
    QCOMPARE(w.List4.count(), 4); // the whole first grade
    QVERIFY(w.Check1->isEnabled());
    QVERIFY(!w.Combo2->isEnabled());

    QTest::mouseClick(w.Check2, Qt::LeftButton, {},
                      QPoint(w.Check2->width() - 8, w.Check2->height() / 2));
    QVERIFY(w.Check2->isChecked());
    QCOMPARE(w.List4.count(), 5); // the whole school
    QVERIFY(!w.Check1->isEnabled());
    QVERIFY(!w.Combo2->isEnabled());
    QCOMPARE(texts(w.List7), (QStringList{kAhmad, kZiad, kSaad, kSaad}));

    // Another grade keeps the whole school's roll but reloads the classes.
    w.Combo1->setFocus();
    QTest::keyClick(w.Combo1, Qt::Key_Down);
    QCOMPARE(texts(w.Combo2), QStringList{"ج"});
    QCOMPARE(w.List4.count(), 5);

    QTest::mouseClick(w.Check2, Qt::LeftButton, {},
                      QPoint(w.Check2->width() - 8, w.Check2->height() / 2));
    QVERIFY(!w.Check2->isChecked());
    QCOMPARE(w.List4.count(), 1); // whole second grade (Check1 still checked)
    QVERIFY(w.Check1->isEnabled());
    QVERIFY(!w.Combo2->isEnabled());
    w.close();
}

void TestStartup::rollCases()
{
    fixture::Installation inst;
    sample::SchoolData d = school();
    const core::details::Date t = core::details::today();
    // Everybody of class 1 absent today, Badr twice.
    d.absences.append(absence(QStringLiteral("101"), 2.0, t.day, t.month, t.year));
    d.absences.append(absence(QStringLiteral("103"), 1.0, t.day, t.month, t.year));
    d.absences.append(absence(QStringLiteral("102"), 2.0, t.day, t.month, t.year));
    QVERIFY(inst.writeSingle(d));
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    QCOMPARE(w.List7->count(), 0);
    QCOMPARE(texts(w.List5), (QStringList{kAhmad, kBadr, kSaad}));
    QCOMPARE(labels(w), (QStringList{"0", "3", "3", "100  %"}));

    // The whole school: Saad's twin of grade 2 is present, Saad himself absent.
    w.Check2->click();
    QCOMPARE(texts(w.List7), (QStringList{kZiad, kSaad}));
    QCOMPARE(numberOf(w.List7, 1), QStringLiteral("201"));
    QCOMPARE(texts(w.List5), (QStringList{kAhmad, kBadr, kSaad}));
    QCOMPARE(numberOf(w.List5, 2), QStringLiteral("101"));
    QCOMPARE(labels(w), (QStringList{"2", "3", "5", "60  %"}));
}

void TestStartup::schoolChoice()
{
    fixture::Installation inst;
    sample::SchoolData second;
    second.grades = {fixture::grade(QStringLiteral("لا يقرأ"), 1)};
    second.classes = {fixture::schoolClass(1, 1, QStringLiteral("س")),
                      fixture::schoolClass(1, 2, QStringLiteral("ص"))};
    second.students = {fixture::studentNamed(1, 1, kZiad, QStringLiteral("501"))};
    QVERIFY(inst.write({{QStringLiteral("الأولى"), QStringLiteral("1")},
                        {QStringLiteral("الثانية"), QStringLiteral("2")}},
                       {school(), second}));
    ErrorRecorder errors;
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Combo1->setFocus();
    QTest::keyClick(w.Combo1, Qt::Key_Down); // the second grade first

    w.Combo4->setFocus();
    QTest::keyClick(w.Combo4, Qt::Key_Down);
    QVERIFY(errors.messages.isEmpty());
    QCOMPARE(w.SchoolDbPath(), inst.dir() + QStringLiteral("m2TIBR.mdb"));
    // The grades read at start-up stay; the first grade of the new school is shown.
    QCOMPARE(texts(w.Combo1), (QStringList{"الأول", "الثاني", "الثالث"}));
    QCOMPARE(w.Combo1->currentIndex(), 0);
    QCOMPARE(w.List1.currentRow(), 0);
    QCOMPARE(texts(w.Combo2), (QStringList{"س", "ص"}));
    QCOMPARE(texts(w.List7), QStringList{kZiad});
    QCOMPARE(w.List3.items(), QStringList{"501"});
    w.close();
}

void TestStartup::schoolThatCannotBeOpened()
{
    fixture::Installation inst;
    QVERIFY(inst.write({{QStringLiteral("الأولى"), QStringLiteral("1")},
                        {QStringLiteral("المفقودة"), QStringLiteral("2")},
                        {QStringLiteral("الخارجة"), QStringLiteral("../1")}},
                       {school()}));
    ErrorRecorder errors;
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    const QStringList before = texts(w.List7);
    const QString path = w.SchoolDbPath();

    for (int position : {1, 2}) {
        w.Combo4->setCurrentIndex(position);
        emit w.Combo4->activated(position);
        QCOMPARE(errors.messages.size(), position);
        QVERIFY(errors.messages.last().contains(w.Combo4->itemText(position)));
        QCOMPARE(w.Combo4->currentIndex(), 0); // the window as it was
        QCOMPARE(w.SchoolDbPath(), path);
        QCOMPARE(texts(w.List7), before);
    }
    QVERIFY(!QFile::exists(inst.dir() + QStringLiteral("m2TIBR.mdb")));
    QVERIFY(errors.messages.at(1).contains(QStringLiteral("../1")));
}

void TestStartup::storeFailureKeepsWindow()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    ErrorRecorder errors;
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    const QStringList present = texts(w.List7), absent = texts(w.List5);
    const QStringList stats = labels(w);
    fixture::query(inst.singleSchoolPath(), QStringLiteral("DROP TABLE st_fosool"));
    w.Combo1->setCurrentIndex(1);
    emit w.Combo1->activated(1);
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY(errors.messages.at(0).contains(QStringLiteral("st_fosool")));
    QCOMPARE(w.Combo1->currentIndex(), 0);
    QCOMPARE(w.List1.currentRow(), 0);
    QCOMPARE(texts(w.List7), present);

    fixture::query(inst.singleSchoolPath(), QStringLiteral("DROP TABLE st_student"));
    w.Check1->click();
    QCOMPARE(errors.messages.size(), 2);
    QVERIFY(errors.messages.at(1).contains(QStringLiteral("st_student")));
    QCOMPARE(texts(w.List7), present);
    QCOMPARE(texts(w.List5), absent);
    QCOMPARE(labels(w), stats);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
