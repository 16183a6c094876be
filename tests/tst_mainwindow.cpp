// The main window as a whole: its layout against the window's tables, the tab order,
// the exit paths, and a day's work end to end on a sample installation.
#include "fixture.h"
#include "guitest.h"

#include "gui/followup/followupwindow.h"
#include "gui/report/form1.h"
#include "gui/report/reportgrid.h"
#include "gui/widgets/cuttext.h"
#include "gui/widgets/usersettings.h"
#include "core/background/background.h"
#include "core/stores/datadir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QPromise>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

namespace {

struct Place
{
    const char *name;
    int left, top, width, height;
};

// Every visible control of the main window, in twips.
const Place kMainPlaces[] = {
    {"Combo4", 4680, 120, 3975, 315},      {"Combo1", 6840, 600, 1935, 315},
    {"Combo2", 4080, 600, 1455, 315},      {"Check1", 2400, 600, 1455, 315},
    {"Check2", 240, 600, 1935, 315},       {"List7", 7080, 1680, 2895, 4785},
    {"List5", 360, 1680, 2895, 4785},      {"Text1(0)", 5280, 1440, 495, 315},
    {"Text1(1)", 4800, 1440, 495, 315},    {"Text1(2)", 4080, 1440, 735, 315},
    {"Command3", 3480, 1440, 495, 495},    {"Combo3(0)", 3480, 2040, 1695, 315},
    {"Combo3(1)", 3480, 2520, 1695, 315},  {"Combo3(2)", 3480, 3000, 1695, 315},
    {"Combo3(3)", 3480, 3480, 1695, 315},  {"Combo3(4)", 3480, 4320, 3375, 315},
    {"Command1", 7200, 6720, 2775, 615},   {"Command4", 5280, 6720, 1695, 615},
    {"Command5", 3480, 6720, 1695, 615},   {"Command2", 360, 6720, 2895, 615},
    {"Shape1", 3360, 1200, 3615, 5295},    {"Label1(14)", 8760, 120, 1110, 315},
    {"Label1(0)", 8760, 600, 1110, 315},   {"Label1(1)", 5520, 600, 1110, 315},
    {"Label1(8)", 7080, 1200, 2910, 435},  {"Label1(9)", 360, 1200, 2910, 435},
    {"Label1(2)", 5760, 1440, 1110, 315},  {"Label1(3)", 5280, 2040, 1590, 315},
    {"Label1(4)", 5280, 2520, 1590, 315},  {"Label1(5)", 5280, 3000, 1590, 315},
    {"Label1(6)", 5280, 3480, 1590, 315},  {"Label1(7)", 5280, 3960, 1590, 315},
    {"Label1(12)", 5040, 4800, 1590, 315}, {"Label2(2)", 3600, 4800, 1335, 315},
    {"Label1(10)", 5040, 5160, 1590, 315}, {"Label2(0)", 3600, 5160, 1335, 315},
    {"Label1(11)", 5040, 5520, 1590, 315}, {"Label2(1)", 3600, 5520, 1335, 315},
    {"Label1(13)", 5040, 5880, 1590, 315}, {"Label2(3)", 3600, 5880, 1335, 315},
};

const Place kReportPlaces[] = {
    {"Label1(0)", 9360, 120, 2790, 315},   {"List1", 9360, 480, 2775, 4545},
    {"Label1(1)", 7440, 120, 1590, 315},   {"Combo1", 5400, 120, 1935, 315},
    {"Command1", 3240, 120, 1815, 375},    {"Command2", 1080, 120, 1815, 375},
    {"Picture1", 120, 960, 9015, 4095},    {"VScroll1", 9120, 960, 255, 4095},
    {"Label1(8)", 9000, 5280, 2190, 315},  {"Label8(0)", 7920, 5280, 975, 315},
    {"Label1(9)", 5400, 5280, 2190, 315},  {"Label8(1)", 4320, 5280, 975, 315},
    {"Label1(10)", 1680, 5280, 2190, 315}, {"Label8(2)", 600, 5280, 975, 315},
    {"Label1(2)", 7920, 600, 1110, 315},   {"Label1(3)", 6360, 600, 1590, 315},
    {"Label1(4)", 4800, 600, 1590, 315},   {"Label1(5)", 3240, 600, 1590, 315},
    {"Label1(6)", 1680, 600, 1590, 315},   {"Label1(7)", 120, 600, 1590, 315},
};

QRect pixels(const Place &p)
{
    const auto px = [](int twips) { return qRound(twips / 15.0); };
    return QRect(px(p.left), px(p.top), px(p.width), px(p.height));
}

void compareLayout(QWidget *window, const Place *begin, const Place *end)
{
    for (const Place *p = begin; p != end; ++p) {
        auto *w = window->findChild<QWidget *>(QString::fromLatin1(p->name));
        QVERIFY2(w, p->name);
        QVERIFY2(w->parentWidget() == window, p->name);
        QCOMPARE(w->geometry(), pixels(*p));
    }
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { m_inst.reset(); }
    void layout();
    void reportLayout();
    void longChoiceDrawnSmaller_data();
    void longChoiceDrawnSmaller();
    void tabOrder();
    void followUpHasItsOwnButton();
    void exitButtonAndCloseBox();
    void dayOfWorkEndToEnd();
    void dayOfWorkOnSecondSchool();
    void unreadRollStaysGreyUntilRefresh();
    void openingSize_data();
    void openingSize();
    void enlargedWindowsGrowAndAreRemembered();
    void dropDownsOpenWideEnough();
    void cutTextsShowWhole_data();
    void cutTextsShowWhole();
    void searchPresent_data();
    void searchPresent();
    void fittedCaptions_data();
    void fittedCaptions();
    void headingsDrawnWithoutStyleSheets_data();
    void headingsDrawnWithoutStyleSheets();
    void waitForTheDaysBackupIsShown_data();
    void waitForTheDaysBackupIsShown();

private:
    void dayOfWork(gui::FrmMain &w);
    std::unique_ptr<fixture::Installation> m_inst;
};

void TestMainWindow::layout()
{
    m_inst = std::make_unique<fixture::Installation>();
    QVERIFY(m_inst->write({{QStringLiteral("أ"), QStringLiteral("1")}}, {fixture::basicSchool()}));
    gui::FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(677, 500)); // 10155 x 7500 twips
    // The default size is the smallest; the user may enlarge the window.
    QCOMPARE(w.minimumSize(), w.size());
    QVERIFY(w.maximumSize().width() > w.width() && w.maximumSize().height() > w.height());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(w.palette().color(QPalette::Window), QColor(224, 224, 224));
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(!w.Command3->icon().isNull());
    QCOMPARE(w.Command3->text(), QString());
    compareLayout(&w, std::begin(kMainPlaces), std::end(kMainPlaces));
    for (const Place &p : kMainPlaces)
        QVERIFY2(w.findChild<QWidget *>(QString::fromLatin1(p.name))->isVisible(), p.name);
    QCOMPARE(w.Command1->text(), QStringLiteral("إضافة المحدد إلي الغياب"));
    QCOMPARE(w.Command2->text(), QStringLiteral("إضافة المحدد إلى الحضور"));
    QCOMPARE(w.Command4->text(), QStringLiteral("خروج"));
    QCOMPARE(w.Command5->text(), QStringLiteral("عرض غياب طالب"));
    QCOMPARE(w.Label1[8]->text(), QStringLiteral("الحضور"));
    QCOMPARE(w.Label1[9]->text(), QStringLiteral("الغياب"));
    QCOMPARE(w.Check2->text(), QStringLiteral("جميع طلاب المدرسة"));
    // Right to left: the present list right of the frame, the absent list left of it.
    QVERIFY(w.List7->geometry().left() > w.Shape1->geometry().right());
    QVERIFY(w.List5->geometry().right() < w.Shape1->geometry().left());
    for (QWidget *c : w.findChildren<QWidget *>())
        QCOMPARE(c->layoutDirection(), Qt::RightToLeft);
    w.close();
}

void TestMainWindow::reportLayout()
{
    ClassRegister school;
    QString error;
    QVERIFY2(school.open({}, {QStringLiteral("أحمد")}, {QStringLiteral("1")}, &error),
             qPrintable(error));
    gui::Form1 f(school.reg);
    QVERIFY(f.load());
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.size(), QSize(818, 385)); // 12270 x 5775 twips
    QCOMPARE(f.minimumSize(), f.size());
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(f.windowFlags() & Qt::WindowMinimizeButtonHint));
    compareLayout(&f, std::begin(kReportPlaces), std::end(kReportPlaces));
    QCOMPARE(f.Picture1->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(f.Picture1->cellRect(0, 0), QRect(520, 0, 74, 17)); // the date cell
    QCOMPARE(f.Picture1->cellRect(1, 5), QRect(0, 17, 105, 17)); // the reason cell
    f.close();
}

void TestMainWindow::tabOrder()
{
    m_inst = std::make_unique<fixture::Installation>();
    QVERIFY(m_inst->writeSingle(fixture::basicSchool()));
    gui::FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY(w.Combo1->hasFocus());
    // Combo4 is hidden (one school); the roll lists and move buttons are disabled
    // until a refresh.
    QStringList order;
    for (int i = 0; i < 16; ++i) {
        order.append(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"Combo1", "Combo2", "Check1", "Check2", "Text1(0)", "Text1(1)",
                                 "Text1(2)", "Combo3(0)", "Combo3(1)", "Combo3(2)", "Combo3(3)",
                                 "Combo3(4)", "Command3", "Command4", "Command5", "Combo1"}));
    // After a refresh the lists take part; the tab goes from the present list to the
    // day box and from the reason box to the absent list.
    w.Command3->click();
    w.List7->setFocus();
    QTest::keyClick(w.List7, Qt::Key_Tab);
    QVERIFY(w.Text1[0]->hasFocus());
    w.Combo3[4]->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(w.List5->hasFocus());
    w.close();
}

void TestMainWindow::exitButtonAndCloseBox()
{
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::student(1, 1, "أحمد", "علي", "فهد", "الحربي", "1")};
    QVERIFY(m_inst->writeSingle(d));
    gui::FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    w.show();
    QSignalSpy ended(&w, &gui::FrmMain::programEnded);
    w.Command3->click();
    check(w.List7, QStringLiteral("أحمد علي فهد الحربي"));
    QTest::mouseClick(w.Command4, Qt::LeftButton);
    QCOMPARE(ended.count(), 1);
    QVERIFY(fixture::query(m_inst->singleSchoolPath(), "SELECT * FROM st_gheyab").isEmpty());
    w.close();
    QCOMPARE(ended.count(), 2);
}

// A roll that could not be read greys the lists and both buttons; a change of scope
// shows a roll again but leaves them grey, and only the refresh makes them usable.
void TestMainWindow::unreadRollStaysGreyUntilRefresh()
{
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::student(1, 1, "أحمد", "علي", "فهد", "الحربي", "1")};
    QVERIFY(m_inst->writeSingle(d));
    gui::FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    w.show();
    ErrorRecorder errors;
    const auto usable = [&w] {
        return QVector<bool>{w.List7->isEnabled(), w.List5->isEnabled(), w.Command1->isEnabled(),
                             w.Command2->isEnabled()};
    };
    w.Command3->click();
    // Nothing checked in the present list; the empty absent list leaves its button on.
    QCOMPARE(usable(), (QVector<bool>{true, true, false, true}));

    const QString path = m_inst->singleSchoolPath();
    fixture::query(path, QStringLiteral("ALTER TABLE st_gheyab RENAME TO st_gheyab_away"));
    w.Command3->click();
    QCOMPARE(errors.messages.size(), 1);
    QCOMPARE(w.List7->count(), 0);
    QCOMPARE(w.Label2[gui::FrmMain::StudentCount]->text(), QStringLiteral("0"));
    QCOMPARE(usable(), (QVector<bool>{false, false, false, false}));

    fixture::query(path, QStringLiteral("ALTER TABLE st_gheyab_away RENAME TO st_gheyab"));
    w.Check1->click(); // the whole grade
    QCOMPARE(texts(w.List7), QStringList{QStringLiteral("أحمد علي فهد الحربي")});
    QCOMPARE(w.Label2[gui::FrmMain::StudentCount]->text(), QStringLiteral("1"));
    QVERIFY(!w.Combo2->isEnabled());
    QCOMPARE(usable(), (QVector<bool>{false, false, false, false}));

    w.Command3->click();
    QCOMPARE(errors.messages.size(), 1);
    QCOMPARE(usable(), (QVector<bool>{true, true, false, true}));
    w.close();
}

void TestMainWindow::dayOfWork(gui::FrmMain &w)
{
    ErrorRecorder errors;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    QVERIFY(w.List7->count() >= 2);
    const int absentBefore = w.List5->count();
    const QString first = w.List7->text(0);
    const QString second = w.List7->text(1);
    const QString firstNumber = numberOf(w.List7, 0);
    const QString secondNumber = numberOf(w.List7, 1);
    w.List7->setChecked(0, true);
    w.List7->setChecked(1, true);
    // Today may be a Thursday or a Friday, on which recording is confirmed first.
    gui::widgets::setNextAnswer(true);
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    gui::widgets::setNextAnswer(false);
    QVERIFY(errors.messages.size() <= 1);
    if (!errors.messages.isEmpty()) {
        QVERIFY2(errors.messages.at(0).contains(QStringLiteral("عطلة نهاية الأسبوع")),
                 qPrintable(errors.messages.at(0)));
        errors.messages.clear();
    }
    QCOMPARE(w.List5->count(), absentBefore + 2);
    QVERIFY(texts(w.List5).contains(first) && texts(w.List5).contains(second));

    const auto rowsOf = [&](const QString &number) {
        return fixture::query(w.SchoolDbPath(),
                              QStringLiteral("SELECT * FROM st_gheyab WHERE numberh = '%1'"
                                             " ORDER BY rowid")
                                  .arg(number));
    };
    const auto firstRows = rowsOf(firstNumber);
    QVERIFY(!firstRows.isEmpty());
    const QVariantMap added = firstRows.last();
    QCOMPARE(added.value("date1_d").toString(), w.Text1[0]->text());
    QCOMPARE(added.value("mosalsal").toInt(), firstRows.size());

    // The report shows the new row.
    QStringList reportDates;
    QTimer::singleShot(0, &w, [&] {
        auto *f = qobject_cast<gui::Form1 *>(QApplication::activeModalWidget());
        if (!f)
            return;
        for (int i = 0; i < f->List1->count(); ++i) {
            if (numberOf(f->List1->item(i)) == firstNumber)
                f->List1->setCurrentRow(i);
        }
        f->Command1->click();
        for (int r = 0; r < f->Picture1->rowCount(); ++r)
            reportDates.append(f->Picture1->cells(r)[core::report::Date]);
        QTest::mouseClick(f->Command2, Qt::LeftButton);
    });
    QTest::mouseClick(w.Command5, Qt::LeftButton);
    QVERIFY(
        reportDates.contains(QStringLiteral("%1/%2/%3")
                                 .arg(w.Text1[2]->text(), w.Text1[1]->text(), w.Text1[0]->text())));
    QCOMPARE(reportDates.size(), firstRows.size());

    // Withdraw the first: its row goes, its serials run 1..n.
    for (int i = 0; i < w.List5->count(); ++i) {
        if (numberOf(w.List5, i) == firstNumber)
            w.List5->setChecked(i, true);
    }
    gui::widgets::setNextAnswer(true);
    QTest::mouseClick(w.Command2, Qt::LeftButton);
    QCOMPARE(errors.messages.size(), 1); // the confirmation names him
    QVERIFY(errors.messages.takeFirst().contains(first));
    const auto left = rowsOf(firstNumber);
    QCOMPARE(left.size(), firstRows.size() - 1);
    for (int i = 0; i < left.size(); ++i)
        QCOMPARE(left.at(i).value("mosalsal").toInt(), i + 1);
    QVERIFY(texts(w.List7).contains(first));
    QCOMPARE(rowsOf(secondNumber).size() >= 1, true);
    QVERIFY(errors.messages.isEmpty());
    w.close();
}

void TestMainWindow::dayOfWorkEndToEnd()
{
    m_inst = std::make_unique<fixture::Installation>();
    sample::Options options;
    options.students = 60;
    options.days = 10;
    QString error;
    QVERIFY2(sample::writeInstallation(m_inst->dir(), options, &error), qPrintable(error));
    gui::FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    QVERIFY(w.Combo4->isHidden());
    dayOfWork(w);
}

void TestMainWindow::dayOfWorkOnSecondSchool()
{
    m_inst = std::make_unique<fixture::Installation>();
    sample::Options options;
    options.schools = 2;
    options.students = 40;
    options.days = 5;
    QString error;
    QVERIFY2(sample::writeInstallation(m_inst->dir(), options, &error), qPrintable(error));
    gui::FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    QCOMPARE(w.Combo4->count(), 2);
    w.Combo4->setCurrentIndex(1);
    emit w.Combo4->activated(1);
    QCOMPARE(w.SchoolDbPath(), core::stores::schoolPath(m_inst->dir(), QStringLiteral("102")));
    dayOfWork(w);
}

namespace {

// A window of either kind on the installation, not yet shown; the report window on reg,
// opened on the installation's first class.
std::unique_ptr<QWidget> openWindow(const QString &kind, const fixture::Installation &inst,
                                    core::Register &reg)
{
    if (kind == QLatin1String("FrmMain")) {
        auto w = std::make_unique<gui::FrmMain>(inst.dir());
        return w->load() ? std::move(w) : nullptr;
    }
    QString error;
    if (!openFirstClass(reg, &error))
        return nullptr;
    auto f = std::make_unique<gui::Form1>(reg);
    return f->load() ? std::move(f) : nullptr;
}

QRect placeOf(QWidget *window, const char *name)
{
    auto *w = window->findChild<QWidget *>(QString::fromLatin1(name));
    return w ? w->geometry() : QRect();
}

} // namespace

// The size a window opens at: the one it was left at, never smaller than its default in
// either direction, and the default when nothing (or nothing readable) was kept.
void TestMainWindow::openingSize_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("remembered");
    QTest::addColumn<QSize>("expected");
    for (const auto &[kind, normal] : {std::pair{QStringLiteral("FrmMain"), QSize(677, 500)},
                                       std::pair{QStringLiteral("Form1"), QSize(818, 385)}}) {
        const QByteArray k = kind.toLatin1();
        QTest::newRow(k + ", nothing kept") << kind << QVariant() << normal;
        QTest::newRow(k + ", larger") << kind << QVariant(QSize(900, 640)) << QSize(900, 640);
        QTest::newRow(k + ", smaller") << kind << QVariant(QSize(300, 200)) << normal;
        QTest::newRow(k + ", wider but lower")
            << kind << QVariant(QSize(900, 100)) << QSize(900, normal.height());
        QTest::newRow(k + ", not a size") << kind << QVariant(QStringLiteral("x")) << normal;
    }
}

void TestMainWindow::openingSize()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, remembered);
    QFETCH(QSize, expected);
    const QString key = kind + QStringLiteral("/size");
    if (remembered.isValid())
        gui::widgets::userSettings().setValue(key, remembered);
    else
        gui::widgets::userSettings().remove(key);
    m_inst = std::make_unique<fixture::Installation>();
    QVERIFY(m_inst->writeSingle(fixture::basicSchool()));
    core::Register reg(m_inst->dir());
    std::unique_ptr<QWidget> w = openWindow(kind, *m_inst, reg);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->size(), expected);
    w->close();
    w.reset();
    gui::widgets::userSettings().remove(key);
}

// Enlarged, the lists and the grid grow, the middle column and the buttons keep their
// size, and the grid's headings stay over their columns; the size is there again at the
// next opening.
void TestMainWindow::enlargedWindowsGrowAndAreRemembered()
{
    m_inst = std::make_unique<fixture::Installation>();
    QVERIFY(m_inst->writeSingle(fixture::basicSchool()));
    {
        gui::FrmMain w(m_inst->dir());
        QVERIFY(w.load());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto before = [&w](const char *name) { return placeOf(&w, name); };
        QMap<QString, QRect> at;
        for (const Place &p : kMainPlaces)
            at[QString::fromLatin1(p.name)] = before(p.name);
        const QRect status = w.StatusLine->geometry();
        const QList<QPushButton *> top = {w.ImportStudents, w.MakeCalendar, w.ShowPicture};
        QList<QSize> topSizes;
        for (const QPushButton *button : top)
            topSizes << button->size();
        const int search = w.SearchPresent->width();
        w.resize(w.width() + 200, w.height() + 120);
        QTRY_COMPARE(w.List7->width(), at["List7"].width() + 100);
        // No button of the top corner takes the extra width; the present list's search box
        // takes its heading's share beside the centred caption.
        for (int i = 0; i < top.size(); ++i)
            QCOMPARE(top.at(i)->size(), topSizes.at(i));
        QCOMPARE(w.SearchPresent->width(), search + 50);
        // Each list takes half the width and all the height.
        QCOMPARE(w.List7->height(), at["List7"].height() + 120);
        QCOMPARE(w.List5->geometry(), at["List5"].adjusted(0, 0, 100, 120));
        QCOMPARE(w.List7->geometry().right(), at["List7"].right() + 200);
        // The middle column between them, as large as before, its frame as high as the lists.
        QCOMPARE(w.Shape1->geometry(), at["Shape1"].adjusted(100, 0, 100, 120));
        for (const char *name : {"Text1(0)", "Combo3(4)", "Label2(3)", "Command3"})
            QCOMPARE(placeOf(&w, name), at[name].translated(100, 0));
        // The buttons under the lists move down, the middle ones keep their size.
        QCOMPARE(placeOf(&w, "Command4"), at["Command4"].translated(100, 120));
        QCOMPARE(placeOf(&w, "Command1"), at["Command1"].adjusted(100, 120, 200, 120));
        // The captions on the right stay at the window's right edge.
        QCOMPARE(placeOf(&w, "Label1(14)"), at["Label1(14)"].translated(200, 0));
        // The status line stays at the foot of the middle frame.
        QCOMPARE(w.StatusLine->geometry(), status.translated(100, 120));
        w.close();
    }
    {
        gui::FrmMain w(m_inst->dir());
        QVERIFY(w.load());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), QSize(877, 620));
        QCOMPARE(w.List5->width(), gui::widgets::tw(2895) + 100);
        w.close();
    }

    // The report: the reason column takes two thirds of the extra width, the student
    // list one third; every heading stays over its column.
    core::Register reg(m_inst->dir());
    QString error;
    QVERIFY2(openFirstClass(reg, &error), qPrintable(error));
    for (int opening = 0; opening < 2; ++opening) {
        gui::Form1 f(reg);
        QVERIFY(f.load());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const auto offsets = [&f] {
            QVector<QPair<int, int>> o;
            for (int c = 0; c < 6; ++c) {
                const QRect cell =
                    f.Picture1->cellRect(0, c).translated(f.Picture1->geometry().topLeft());
                const QRect heading = f.Label1[2 + c]->geometry();
                o.append({heading.left() - cell.left(), heading.right() - cell.right()});
            }
            return o;
        };
        if (opening == 1) { // remembered from the first opening
            QCOMPARE(f.size(), QSize(818 + 300, 385 + 90));
            break;
        }
        const auto aligned = offsets();
        const QRect list = f.List1->geometry(), grid = f.Picture1->geometry();
        const QRect reason = f.Picture1->cellRect(0, core::report::Reason);
        const int search = f.SearchStudents->width();
        f.resize(f.width() + 300, f.height() + 90);
        QTRY_COMPARE(f.Picture1->width(), grid.width() + 200);
        // All the list's extra width: the caption stays beside the notices button.
        QCOMPARE(f.SearchStudents->width(), search + 100);
        QCOMPARE(f.Picture1->height(), grid.height() + 90);
        QCOMPARE(f.List1->geometry(), list.adjusted(200, 0, 300, 90));
        QCOMPARE(f.Picture1->cellRect(0, core::report::Reason).width(), reason.width() + 200);
        QCOMPARE(offsets(), aligned);
        // The totals move down under the grid and keep their size.
        QCOMPARE(f.Label8[2]->size(), QSize(gui::widgets::tw(975), gui::widgets::tw(315)));
        QCOMPARE(f.Label8[2]->geometry().top(), gui::widgets::tw(5280) + 90);
        f.close();
    }
    gui::widgets::userSettings().remove(QStringLiteral("FrmMain/size"));
    gui::widgets::userSettings().remove(QStringLiteral("Form1/size"));
}

// Every drop-down of both windows opens from its right edge, at least as wide as its
// longest item needs.
void TestMainWindow::dropDownsOpenWideEnough()
{
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = fixture::basicSchool();
    d.grades.append(
        fixture::grade(QStringLiteral("الصف الأول المتوسط - برنامج التربية الخاصة"), 4));
    QVERIFY(m_inst->write({{QStringLiteral("متوسطة الرواد بحي النسيم الشرقي"), QStringLiteral("1")},
                           {QStringLiteral("ب"), QStringLiteral("2")}},
                          {d, d}));
    gui::FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    core::Register reg(m_inst->dir());
    QString error;
    QVERIFY2(openFirstClass(reg, &error), qPrintable(error));
    gui::Form1 f(reg, &w);
    QVERIFY(f.load());
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QList<QComboBox *> combos = {w.Combo4, w.Combo1, w.Combo2, f.Combo1};
    for (QComboBox *c : w.Combo3)
        combos.append(c);
    w.setCombo3(core::details::ExcuseDetail,
                core::details::kExcuseNo); // the reasons to choose from
    QVERIFY(w.Combo3[core::details::ReasonDetail]->count() > 0);
    for (QComboBox *combo : combos) {
        const QString name = combo->objectName();
        QVERIFY2(combo->count() > 0, qPrintable(name));
        combo->window()->activateWindow();
        combo->showPopup();
        QWidget *popup = combo->view()->window();
        QTRY_VERIFY2(popup->isVisible(), qPrintable(name));
        QAbstractItemView *view = combo->view();
        for (int i = 0; i < combo->count(); ++i) {
            const QModelIndex index = view->model()->index(i, 0);
            QVERIFY2(view->viewport()->width() >= view->sizeHintForIndex(index).width(),
                     qPrintable(name + QLatin1Char(' ') + combo->itemText(i)));
            QVERIFY2(view->viewport()->width() >=
                         view->fontMetrics().horizontalAdvance(combo->itemText(i)),
                     qPrintable(name + QLatin1Char(' ') + combo->itemText(i)));
        }
        // Right to left: the popup's right edge is the box's.
        QCOMPARE(popup->geometry().right(), combo->mapToGlobal(QPoint(combo->width() - 1, 0)).x());
        combo->hidePopup();
        QTRY_VERIFY(!popup->isVisible());
    }
    f.close();
    w.close();
}

void TestMainWindow::cutTextsShowWhole_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("cut");
    for (const char *where : {"present list", "absent list", "grade box", "reason box"}) {
        QTest::newRow(QByteArray(where) + ", cut") << QString::fromLatin1(where) << true;
        QTest::newRow(QByteArray(where) + ", whole") << QString::fromLatin1(where) << false;
    }
}

// A cut name, grade or reason shows whole in its tooltip; a text shown whole has none of
// its own (the reason box keeps its hint about the length). A name is cut only when it
// does not fit the list even in the smallest type.
void TestMainWindow::cutTextsShowWhole()
{
    QFETCH(QString, where);
    QFETCH(bool, cut);
    const QString longName =
        QStringLiteral("عبدالرحمن عبدالمحسن عبدالعزيز آل عبداللطيف الشهراني القحطاني الدوسري "
                       "العتيبي الزهراني الغامدي");
    const QString shortName = QStringLiteral("سعد علي");
    const QString longGrade = QStringLiteral("الصف الأول المتوسط - برنامج التربية الخاصة");
    const QString longReason =
        QStringLiteral("مراجعة طبية في مستشفى الملك فهد التخصصي بالدمام مع ولي الأمر");
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = fixture::basicSchool();
    d.grades[0] = fixture::grade(cut ? longGrade : QStringLiteral("الأول"), 1);
    // The words after the third are the family name.
    const auto named = [](const QString &name, const QString &number) {
        QStringList p = name.split(QLatin1Char(' '));
        while (p.size() < 4)
            p.append(QString());
        return fixture::student(1, 1, p.at(0), p.at(1), p.at(2), p.mid(3).join(QLatin1Char(' ')),
                                number);
    };
    d.students = {named(cut ? longName : shortName, "1"),
                  named(cut ? longName + QStringLiteral(" ب") : shortName, "2")};
    d.absences = {fixture::absence("2", 1.0, todayDay(), todayMonth(), todayYear())};
    QVERIFY(m_inst->writeSingle(d));
    gui::FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Command3->click();
    QCOMPARE(w.List7->count(), 1);
    QCOMPARE(w.List5->count(), 1);
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());

    QWidget *target = nullptr;
    QPoint point;
    QString whole;
    if (where.endsWith(QLatin1String("list"))) {
        gui::RollList *list = where.startsWith(QLatin1String("present")) ? w.List7 : w.List5;
        target = list->viewport();
        point = list->rowRect(0).center();
        whole = list->text(0);
    } else if (where == QLatin1String("grade box")) {
        target = w.Combo1;
        point = w.Combo1->rect().center();
        whole = w.Combo1->currentText();
    } else {
        QComboBox *reason = w.Combo3[core::details::ReasonDetail];
        reason->setEditText(cut ? longReason : QStringLiteral("موعد"));
        target = reason;
        point = reason->rect().center();
        whole = reason->currentText();
    }
    QHelpEvent help(QEvent::ToolTip, point, target->mapToGlobal(point));
    QApplication::sendEvent(target, &help);
    if (cut) {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text().section(QLatin1Char('\n'), 0, 0), whole);
        if (where == QLatin1String("reason box")) // and the box's own hint after it
            QCOMPARE(QToolTip::text().section(QLatin1Char('\n'), 1),
                     w.Combo3[core::details::ReasonDetail]->toolTip());
    } else {
        QTest::qWait(50);
        QVERIFY2(!QToolTip::isVisible() || !QToolTip::text().contains(whole),
                 qPrintable(QToolTip::text()));
    }
    QToolTip::hideText();
    w.close();
}

void TestMainWindow::searchPresent_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{"أحمد علي فهد الحربي", "بدر سالم ناصر العتيبي", "يوسف علي سعد الغامدي"};
    QTest::newRow("nothing typed") << QString() << all;
    QTest::newRow("part of a name")
        << QStringLiteral("علي") << QStringList{"أحمد علي فهد الحربي", "يوسف علي سعد الغامدي"};
    QTest::newRow("part of a number")
        << QStringLiteral("77") << QStringList{"بدر سالم ناصر العتيبي"};
    QTest::newRow("Arabic digits") << QStringLiteral("٧٧") << QStringList{"بدر سالم ناصر العتيبي"};
    QTest::newRow("spaces around")
        << QStringLiteral("  بدر ") << QStringList{"بدر سالم ناصر العتيبي"};
    QTest::newRow("only an absent student") << QStringLiteral("خالد") << QStringList{};
    // Numbers as schools write them, typed or kept (يوسف's as an older import kept it).
    QTest::newRow("a whole number's float text")
        << QStringLiteral("2771.0") << QStringList{"بدر سالم ناصر العتيبي"};
    QTest::newRow("a leading apostrophe")
        << QStringLiteral("'2771") << QStringList{"بدر سالم ناصر العتيبي"};
    QTest::newRow("kept in Arabic digits, typed in Western ones")
        << QStringLiteral("3101") << QStringList{"يوسف علي سعد الغامدي"};
}

// The box above the present list hides the present students who do not match, by name
// or number, also in the roll of a later refresh, and shows them all again when emptied;
// the absent list is not filtered. It is reached by Ctrl+F.
void TestMainWindow::searchPresent()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = fixture::basicSchool();
    d.students = {
        fixture::studentNamed(1, 1, QStringLiteral("يوسف علي سعد الغامدي"), QStringLiteral("٣١٠١")),
        fixture::studentNamed(1, 1, QStringLiteral("أحمد علي فهد الحربي"), "1102"),
        fixture::studentNamed(1, 1, QStringLiteral("خالد فهد ناصر الشهري"), "4001"),
        fixture::studentNamed(1, 1, QStringLiteral("بدر سالم ناصر العتيبي"), "2771")};
    d.absences = {fixture::absence("4001", 1.0, todayDay(), todayMonth(), todayYear())};
    QVERIFY(m_inst->writeSingle(d));
    gui::FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Command3->click();
    const QStringList all{"أحمد علي فهد الحربي", "بدر سالم ناصر العتيبي", "يوسف علي سعد الغامدي"};
    QCOMPARE(visibleTexts(w.List7), all);

    w.List7->setFocus();
    QTest::keyClick(w.List7, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(w.SearchPresent->hasFocus());
    w.SearchPresent->insert(typed); // as typed: Arabic letters have no key codes in QTest
    QCOMPARE(visibleTexts(w.List7), shown);
    QCOMPARE(texts(w.List7), all); // filtered, not removed
    QCOMPARE(visibleTexts(w.List5), QStringList{QStringLiteral("خالد فهد ناصر الشهري")});

    // A refresh reads a new roll: the text typed still filters it.
    w.Command3->click();
    QCOMPARE(w.SearchPresent->text(), typed);
    QCOMPARE(visibleTexts(w.List7), shown);

    w.SearchPresent->clear();
    QCOMPARE(visibleTexts(w.List7), all);
}

// The follow-up has a button of its own right above the report button, shown at the
// default size, over no other control and out of the tab order; it opens the follow-up.
// The count on the report button's corner lets the mouse through to the button, whose
// tooltip says what the count is.
void TestMainWindow::followUpHasItsOwnButton()
{
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, QStringLiteral("سعد علي فهد الحربي"), "1")};
    QVERIFY(m_inst->writeSingle(d));
    gui::FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QPushButton *button = w.ShowFollowUp;
    QVERIFY(button->isVisible());
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    const QRect at = button->geometry(), report = w.Command5->geometry();
    QVERIFY(at.left() >= report.left() && at.right() <= report.right());
    QVERIFY(at.bottom() < report.top() && report.top() - at.bottom() <= 4);
    for (QWidget *other : w.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other != button && other->isVisible() && other != w.Shape1)
            QVERIFY2(!other->geometry().intersects(at), qPrintable(other->objectName()));
    }
    QVERIFY(!w.Shape1->geometry().intersects(at));

    bool opened = false;
    QTimer::singleShot(0, &w, [&opened] {
        if (auto *window = qobject_cast<gui::FollowUpWindow *>(QApplication::activeModalWidget())) {
            opened = true;
            window->reject();
        }
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(opened);

    // The count, as the background count shows it.
    w.showFollowUpCount(3);
    QVERIFY(w.FollowUpCount->isVisible());
    const QPoint onCount = w.Command5->mapFromParent(w.FollowUpCount->geometry().center());
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, onCount, w.Command5->mapToGlobal(onCount));
    QApplication::sendEvent(w.Command5, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains(QStringLiteral("3")) &&
                 QToolTip::text().contains(QStringLiteral("خطاب")),
             qPrintable(QToolTip::text()));
    QToolTip::hideText();
    w.showFollowUpCount(0);
    w.close();
}

// A caption's fitted size is kept once found: a size found for one room or font must
// never be taken for another. Each step fits the text in its room, in a font of its
// size and weight, after the steps before it; the size given must be the largest (in
// half points, down to 7) in which the text fits.
struct FitStep
{
    qreal points;
    bool bold;
    int room;
};
Q_DECLARE_METATYPE(QVector<FitStep>)

void TestMainWindow::fittedCaptions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<FitStep>>("steps");
    QTest::newRow("rooms wide, narrow, middle, wide")
        << QStringLiteral("الفصل الدراسي")
        << QVector<FitStep>{{12, true, 400}, {12, true, 60}, {12, true, 90}, {12, true, 400}};
    QTest::newRow("same room, other weight and size")
        << QStringLiteral("نسبة الغياب")
        << QVector<FitStep>{{12, true, 70}, {12, false, 70}, {14.25, false, 70}, {12, true, 70}};
    QTest::newRow("too long for any size")
        << QStringLiteral("إضافة المحدد إلى الحضور إضافة المحدد إلى الحضور")
        << QVector<FitStep>{{9.75, false, 20}, {9.75, false, 2000}};
}

void TestMainWindow::fittedCaptions()
{
    QFETCH(QString, text);
    QFETCH(QVector<FitStep>, steps);
    const auto width = [&text](QFont font, qreal points) {
        font.setPointSizeF(points);
        return QFontMetricsF(font).horizontalAdvance(text);
    };
    for (const FitStep &step : steps) {
        QFont base = gui::widgets::msSansSerif975();
        base.setPointSizeF(step.points);
        base.setBold(step.bold);
        const qreal got = gui::widgets::fontToFit(base, text, step.room).pointSizeF();
        const QString where = QStringLiteral("%1 pt%2 in %3 px: %4 pt")
                                  .arg(step.points)
                                  .arg(step.bold ? QStringLiteral(" bold") : QString())
                                  .arg(step.room)
                                  .arg(got);
        QVERIFY2(got >= 7 && got <= step.points, qPrintable(where));
        if (width(base, step.points) <= step.room) {
            QVERIFY2(got == step.points, qPrintable(where));
            continue;
        }
        QVERIFY2(got == 7 || width(base, got) <= step.room, qPrintable(where));
        QVERIFY2(got + 0.5 >= step.points || width(base, got + 0.5) > step.room, qPrintable(where));
    }
}

// The headings are white on dark teal, the bordered ones inside a black line, drawn by
// their palettes and not by style sheets of their own.
void TestMainWindow::headingsDrawnWithoutStyleSheets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bordered");
    QTest::newRow("school, no border") << QStringLiteral("Label1(14)") << false;
    QTest::newRow("grade, no border") << QStringLiteral("Label1(0)") << false;
    QTest::newRow("day, bordered") << QStringLiteral("Label1(3)") << true;
    QTest::newRow("absence share, bordered") << QStringLiteral("Label1(13)") << true;
}

void TestMainWindow::headingsDrawnWithoutStyleSheets()
{
    QFETCH(QString, name);
    QFETCH(bool, bordered);
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::student(1, 1, "أحمد", "علي", "فهد", "الحربي", "1")};
    QVERIFY(m_inst->writeSingle(d));
    gui::FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (QWidget *child : w.findChildren<QWidget *>())
        QVERIFY2(child->styleSheet().isEmpty(), qPrintable(child->objectName()));
    auto *label = w.findChild<QLabel *>(name);
    QVERIFY(label);
    const QImage image = label->grab().toImage();
    const QColor teal(0, 64, 64);
    const QColor edge = bordered ? QColor(Qt::black) : teal;
    const int right = image.width() - 1, bottom = image.height() - 1;
    for (const QPoint &p : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom),
                            QPoint(right, bottom), QPoint(right / 2, 0)})
        QCOMPARE(image.pixelColor(p), edge);
    QCOMPARE(image.pixelColor(1, 1), teal);
    QCOMPARE(image.pixelColor(right - 1, bottom - 1), teal);
    // The caption is drawn in white somewhere on it.
    bool white = false;
    for (int y = 0; y < image.height() && !white; ++y) {
        for (int x = 0; x < image.width() && !white; ++x)
            white = image.pixelColor(x, y) == QColor(Qt::white);
    }
    QVERIFY(white);
    w.close();
}

// While a change waits for the file's check and the day's backup, the status line says
// so and the cursor is busy; the window keeps drawing. Once the wait ends the line shows
// what it showed before (the hint of a roll not read yet, or the refresh's note) and the
// cursor is the usual one.
void TestMainWindow::waitForTheDaysBackupIsShown_data()
{
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("roll not read yet") << false;
    QTest::newRow("roll read") << true;
}

void TestMainWindow::waitForTheDaysBackupIsShown()
{
    QFETCH(bool, refreshed);
    m_inst = std::make_unique<fixture::Installation>();
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::student(1, 1, "أحمد", "علي", "فهد", "الحربي", "1")};
    QVERIFY(m_inst->writeSingle(d));
    gui::FrmMain w(m_inst->dir());
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (refreshed)
        w.Command3->click();
    QCoreApplication::processEvents();
    const QString before = w.StatusLine->toolTip();
    QVERIFY(!before.contains(QStringLiteral("نسخة اليوم")));
    QVERIFY(!QApplication::overrideCursor());

    // Counts the status line's paintings while the wait lasts.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    w.StatusLine->installEventFilter(&counter);

    QPromise<void> work;
    work.start();
    QString during;
    bool busy = false;
    int paintsDuring = 0;
    QTimer::singleShot(100, &w, [&] {
        during = w.StatusLine->toolTip();
        busy = QApplication::overrideCursor() &&
               QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        paintsDuring = counter.paints;
        work.finish();
    });
    core::background::waitDrawing(work.future());
    QVERIFY2(during.contains(QStringLiteral("نسخة اليوم")), qPrintable(during));
    QVERIFY(busy);
    QVERIFY(paintsDuring > 0);

    QCOMPARE(w.StatusLine->toolTip(), before);
    QVERIFY(!QApplication::overrideCursor());
    w.StatusLine->removeEventFilter(&counter);
    w.close();
}

// A drop-down's current text a little too long for its box ("الصف الأول المتوسط" read
// "الصف الأول المتوسه") is drawn in smaller type, down to a fifth smaller; one much too
// long keeps the type and shows whole as a tooltip. The opened list keeps the type.
void TestMainWindow::longChoiceDrawnSmaller_data()
{
    QTest::addColumn<int>("lacking"); // the part of the text the box lacks, in percent
    QTest::addColumn<bool>("smaller");
    QTest::newRow("a little too long") << 5 << true;
    QTest::newRow("much too long") << 50 << false;
    QTest::newRow("just fits") << 0 << false;
}

void TestMainWindow::longChoiceDrawnSmaller()
{
    QFETCH(int, lacking);
    QFETCH(bool, smaller);
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *combo = new QComboBox(&window);
    const QString text = QStringLiteral("الصف الأول المتوسط");
    combo->addItem(text);
    const QFont own = combo->font();
    const auto room = [combo] {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.frame = combo->hasFrame();
        option.currentText = combo->currentText();
        option.subControls = QStyle::SC_All;
        // The style draws the text one pixel inside the field on each side.
        return combo->style()
                   ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                    combo)
                   .width() -
               2;
    };
    combo->setGeometry(0, 0, 300, 24);
    const int frame = combo->width() - room();
    const int needed = combo->fontMetrics().horizontalAdvance(text);
    combo->setGeometry(0, 0, needed - needed * lacking / 100 + frame, 24);
    gui::widgets::fitDropDown(combo);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(combo->font().pointSizeF() < own.pointSizeF(), smaller);
    if (lacking < 20)
        QVERIFY2(combo->fontMetrics().horizontalAdvance(text) <= room(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(combo->fontMetrics().horizontalAdvance(text))
                                .arg(room())));
    QCOMPARE(combo->view()->font().pointSizeF(), own.pointSizeF());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
