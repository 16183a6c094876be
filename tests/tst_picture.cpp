// The school's absence picture: the rates of classes and weeks against a small calendar
// counted by hand (on both back ends), the chart files read back (PNG size, PDF text),
// the command line's refusals, and the window opened from the main window.
#include "fixture.h"
#include "guitest.h"

#include "cli/actions.h"
#include "core/absencerates/absencerates.h"
#include "core/details/hijricalendar.h"
#include "core/installation/installation.h"
#include "gui/picture/absencechart.h"
#include "gui/picture/absencepicture.h"
#include "gui/widgets/outputmenu.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLineSeries>
#include <QLegend>
#include <QLegendMarker>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using fixture::absence;
using fixture::student;

namespace {

// The Sunday that starts the calendar below: the first Sunday of Rabi' al-Awwal 1447.
long firstSunday()
{
    long day = 0;
    core::details::dayCountFromParts(1447, 3, 1, &day);
    while (core::details::weekday(day) != 1)
        ++day;
    return day;
}

sample::Row weekOf(int id, long first, long last, const QString &term)
{
    const core::details::Date s = core::details::dateOf(first), e = core::details::dateOf(last);
    return fixture::week(id, s.year, s.month, s.day, e.year, e.month, e.day, term, 0);
}

sample::Row absenceOn(const QString &number, long day)
{
    const core::details::Date d = core::details::dateOf(day);
    return absence(number, 1.0, d.day, d.month, d.year);
}

// Four weeks from the Sunday s: term 1 weeks 1 (s..s+4, Sunday to Thursday), 2
// (s+7..s+13, Sunday to Saturday: its Friday and Saturday are no school days), a
// holiday week that week_code skips, week 3 (s+21..s+25); term 2 week 1 (s+28..s+32).
// Classes 1/1 (students 1 and 2) and 1/2 (student 3); number 9 is no student.
// Today is s+22, the Monday of week 3: term 1 has 5 + 5 + 2 = 12 school days so far.
// Counted absences: student 1 on s, s+1 (two rows) and s+9; student 2 on s+22;
// student 3 on s+4. Inside the calendar but on no counted school day: 1 on the Friday
// s+12, 2 in the holiday (s+15) and after today (s+23), 3 on 31/3/1447 (no real date)
// and in term 2 (s+29). Not read at all: 3's row with no day, 1's row of the year before.
sample::SchoolData calendarSchool(long s)
{
    sample::SchoolData d = fixture::basicSchool();
    d.students = {student(1, 1, "أحمد", "علي", "فهد", "الحربي", "1"),
                  student(1, 1, "بدر", "علي", "فهد", "الحربي", "2"),
                  student(1, 2, "سعد", "عمر", "ناصر", "الشهري", "3")};
    d.weeks = {weekOf(1, s, s + 4, "1"), weekOf(2, s + 7, s + 13, "1"),
               weekOf(3, s + 21, s + 25, "1"), weekOf(1, s + 28, s + 32, "2")};
    d.absences = {absenceOn("1", s),
                  absenceOn("1", s + 1),
                  absenceOn("1", s + 1),
                  absenceOn("1", s + 9),
                  absenceOn("2", s + 22),
                  absenceOn("3", s + 4),
                  absenceOn("1", s + 12),
                  absenceOn("2", s + 15),
                  absenceOn("2", s + 23),
                  absence("3", 1.0, QVariant(), 3, 1447),
                  absence("3", 1.0, 31, 3, 1447),
                  absenceOn("3", s + 29),
                  absenceOn("9", s),
                  absenceOn("1", s - 354)};
    return d;
}

// "id:days:absent" for each week, "-" for a holiday.
QString weeksText(const core::absencerates::Picture &p)
{
    QStringList out;
    for (const core::absencerates::WeekRate &w : p.weeks) {
        out << (w.holiday
                    ? QStringLiteral("-")
                    : QStringLiteral("%1:%2:%3").arg(w.id).arg(w.schoolDays).arg(w.absentDays));
    }
    return out.join(QLatin1Char(' '));
}

// "grade/class:students:absent" for each class.
QString classesText(const core::absencerates::Picture &p)
{
    QStringList out;
    for (const core::absencerates::ClassRate &c : p.classes)
        out << QStringLiteral("%1/%2:%3:%4")
                   .arg(c.grade, c.klass)
                   .arg(c.students)
                   .arg(c.absentDays);
    return out.join(QLatin1Char(' '));
}

using fixture::pdfText;

long todayCount()
{
    const core::details::Date t = core::details::today();
    long day = 0;
    core::details::dayCountFromParts(t.year, t.month, t.day, &day);
    return day;
}

} // namespace

class TestPicture : public QObject
{
    Q_OBJECT

private slots:
    void rates_data();
    void rates();
    void ratesOverShortHolidays_data();
    void ratesOverShortHolidays();
    void refusedCalendars_data();
    void refusedCalendars();
    void chartFiles_data();
    void chartFiles();
    void commandLine_data();
    void commandLine();
    void windowFromMainWindow();
    void termWithoutWeeksKeepsTheChart();
    void schoolWithoutStudentsHasNoRate();
    void weekLabelsReadWhole_data();
    void weekLabelsReadWhole();
};

void TestPicture::rates_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("term");
    QTest::addColumn<int>("schoolDays");
    QTest::addColumn<qint64>("absentDays");
    QTest::addColumn<QString>("classes");
    QTest::addColumn<QString>("weeks");
    QTest::addColumn<double>("firstClassRate");
    QTest::addColumn<double>("schoolRate");
    for (const QString &backend : {QStringLiteral("sqlite"), QStringLiteral("server")}) {
        const QByteArray b = backend.toUtf8();
        // 4 absent days / (2 students x 12 days); the school 5 / (3 x 12).
        QTest::newRow(b + " term 1") << backend << 1 << 12 << qint64(5) << "1/1:2:4 1/2:1:1"
                                     << "1:5:3 2:5:1 - 3:2:1" << 100.0 * 4 / 24 << 100.0 * 5 / 36;
        // Both terms: the same days (term 2 has not begun), the holiday and term 2's
        // week after it.
        QTest::newRow(b + " both terms")
            << backend << 0 << 12 << qint64(5) << "1/1:2:4 1/2:1:1"
            << "1:5:3 2:5:1 - 3:2:1 1:0:0" << 100.0 * 4 / 24 << 100.0 * 5 / 36;
        // Term 2 has no school day yet: nothing counted, no division by zero.
        QTest::newRow(b + " term 2") << backend << 2 << 0 << qint64(0) << "1/1:2:0 1/2:1:0"
                                     << "1:0:0" << 0.0 << 0.0;
    }
}

void TestPicture::rates()
{
    QFETCH(QString, backend);
    QFETCH(int, term);
    SKIP_WITHOUT_SERVER(backend);
    const long s = firstSunday();
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(calendarSchool(s)));
    QString error;
    auto store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    core::absencerates::Picture picture;
    QVERIFY2(core::absencerates::compute(*store, term, s + 22, &picture, &error),
             qPrintable(error));
    QTEST(picture.schoolDays, "schoolDays");
    QTEST(picture.absentDays, "absentDays");
    QTEST(classesText(picture), "classes");
    QTEST(weeksText(picture), "weeks");
    QCOMPARE(picture.students, qint64(3));
    // Friday, holiday, after today (twice), no real date.
    QCOMPARE(picture.uncountedDays, qint64(5));
    QFETCH(double, firstClassRate);
    QFETCH(double, schoolRate);
    QVERIFY(qAbs(picture.classes.at(0).rate - firstClassRate) < 1e-9);
    QVERIFY(qAbs(picture.rate() - schoolRate) < 1e-9);
    QCOMPARE(picture.classes.at(0).gradeName, QStringLiteral("الأول"));
    QCOMPARE(picture.classes.at(1).className, QStringLiteral("ب"));
    // The holiday week is the Sunday after week 2's.
    const int holiday = term == 2 ? -1 : 2;
    if (holiday >= 0) {
        const core::details::Date h = core::details::dateOf(s + 14);
        QCOMPARE(picture.weeks.at(holiday).start.day, h.day);
        QCOMPARE(picture.weeks.at(holiday).start.month, h.month);
    }
}

void TestPicture::ratesOverShortHolidays_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("asEntered"); // the terms and holidays kept beside the weeks
    QTest::addColumn<int>("schoolDays");
    QTest::addColumn<qint64>("absentDays");
    QTest::addColumn<qint64>("uncounted");
    QTest::addColumn<QString>("weeks");
    for (const QString &backend : {QStringLiteral("sqlite"), QStringLiteral("server")}) {
        const QByteArray b = backend.toUtf8();
        // Term 1 up to 30/03: 5 + 4 (Tuesday 10/03 a holiday) + 3 (15/03 and 16/03) + 2
        // (the term ends on Monday 23/03) school days. Student 1's rows on the holiday and
        // after the term's end are counted in no rate.
        QTest::newRow(b + " as entered")
            << backend << true << 14 << qint64(1) << qint64(2) << "1:5:0 2:4:1 3:3:0 4:2:0";
        // A school that keeps only its weeks counts every Sunday to Thursday of them.
        QTest::newRow(b + " weeks only")
            << backend << false << 20 << qint64(3) << qint64(0) << "1:5:0 2:5:2 3:5:0 4:5:1";
    }
}

// The denominators of the rates and the school days of each week in the chart, over a
// one-day holiday on a Tuesday, a two-day holiday joined to a weekend and a term that
// ends on a Monday.
void TestPicture::ratesOverShortHolidays()
{
    QFETCH(QString, backend);
    QFETCH(bool, asEntered);
    QFETCH(int, schoolDays);
    QFETCH(qint64, absentDays);
    SKIP_WITHOUT_SERVER(backend);
    sample::SchoolData d = fixture::basicSchool();
    d.students = {student(1, 1, "أحمد", "علي", "فهد", "الحربي", "1"),
                  student(1, 1, "بدر", "علي", "فهد", "الحربي", "2"),
                  student(1, 2, "سعد", "عمر", "ناصر", "الشهري", "3")};
    d.absences = {absence("1", 1.0, 9, 3, 1447), absence("1", 1.0, 10, 3, 1447),
                  absence("1", 1.0, 24, 3, 1447)};
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(d));
    QString error;
    if (asEntered) {
        QVERIFY2(fixture::writeShortHolidayCalendar(inst.singleSchoolPath(), &error),
                 qPrintable(error));
    } else {
        auto file =
            fixture::openFile(inst.singleSchoolPath(), core::Store::Mode::ReadWrite, &error);
        QVERIFY2(file && file->replaceWeeks(fixture::shortHolidayWeeks(), &error),
                 qPrintable(error));
    }
    auto store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    long today = 0;
    QVERIFY(core::details::dayCountFromParts(1447, 3, 30, &today));
    core::absencerates::Picture picture;
    QVERIFY2(core::absencerates::compute(*store, 1, today, &picture, &error), qPrintable(error));
    QCOMPARE(picture.schoolDays, schoolDays);
    QCOMPARE(picture.absentDays, absentDays);
    QTEST(picture.uncountedDays, "uncounted");
    QTEST(weeksText(picture), "weeks");
    // Class 1/1: its two students over the counted days.
    QCOMPARE(picture.classes.at(0).absentDays, absentDays);
    QVERIFY(qAbs(picture.classes.at(0).rate - 100.0 * double(absentDays) / (2.0 * schoolDays)) <
            1e-9);
}

void TestPicture::refusedCalendars_data()
{
    QTest::addColumn<QVector<sample::Row>>("weeks");
    QTest::addColumn<int>("term");
    QTest::addColumn<QString>("message");
    const long s = firstSunday();
    QTest::newRow("a week's last day is no real date")
        << QVector<sample::Row>{weekOf(1, s, s + 4, "1"),
                                fixture::week(7, 1447, 1, 31, 1447, 2, 4, "1", 0)}
        << 0 << QStringLiteral("الأسبوع 7");
    QTest::newRow("a week with no first day")
        << QVector<sample::Row>{fixture::week(4, QVariant(), 3, 1, 1447, 3, 5, "1", 0)} << 1
        << QStringLiteral("الأسبوع 4");
    QTest::newRow("no week of the term") << QVector<sample::Row>{weekOf(1, s, s + 4, "1")} << 2
                                         << QStringLiteral("الفصل الدراسي الثاني");
    QTest::newRow("no calendar") << QVector<sample::Row>{} << 0 << QStringLiteral("ليس فيه أسابيع");
}

void TestPicture::refusedCalendars()
{
    QFETCH(QVector<sample::Row>, weeks);
    QFETCH(int, term);
    QFETCH(QString, message);
    sample::SchoolData d = calendarSchool(firstSunday());
    d.weeks = weeks;
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(d));
    QString error;
    auto store = fixture::openSchool(inst, QStringLiteral("sqlite"), &error);
    QVERIFY2(store, qPrintable(error));
    core::absencerates::Picture picture;
    QVERIFY(!core::absencerates::compute(*store, term, firstSunday() + 22, &picture, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestPicture::chartFiles_data()
{
    QTest::addColumn<gui::picture::ChartKind>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::newRow("classes png") << gui::picture::ChartKind::Classes << "classes.png"
                                 << QSize(1100, 480);
    QTest::newRow("weeks png, upper case")
        << gui::picture::ChartKind::Weeks << "weeks.PNG" << QSize(1100, 560);
    QTest::newRow("classes pdf") << gui::picture::ChartKind::Classes << "classes.pdf"
                                 << QSize(1100, 480);
    QTest::newRow("weeks pdf") << gui::picture::ChartKind::Weeks << "weeks.pdf" << QSize(1100, 560);
    QTest::newRow("jpg refused") << gui::picture::ChartKind::Weeks << "weeks.jpg" << QSize();
}

void TestPicture::chartFiles()
{
    QFETCH(gui::picture::ChartKind, kind);
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const long s = firstSunday();
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(calendarSchool(s)));
    QString error;
    auto store = fixture::openSchool(inst, QStringLiteral("sqlite"), &error);
    QVERIFY2(store, qPrintable(error));
    core::absencerates::Picture picture;
    QVERIFY2(core::absencerates::compute(*store, 0, s + 22, &picture, &error), qPrintable(error));
    const QString path = inst.dir() + file;
    const bool saved =
        gui::picture::saveChart(kind, picture, QStringLiteral("متوسطة النور"), path, &error);
    if (!size.isValid()) {
        QVERIFY(!saved);
        QVERIFY2(error.contains(QStringLiteral("PNG أو PDF")), qPrintable(error));
        QVERIFY(!QFile::exists(path));
        return;
    }
    QVERIFY2(saved, qPrintable(error));
    if (file.endsWith(QLatin1String(".pdf"))) {
        const QString text = pdfText(path);
        QVERIFY2(text.contains(gui::picture::chartTitle(kind)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("متوسطة النور")), qPrintable(text));
        if (kind == gui::picture::ChartKind::Weeks)
            QVERIFY2(text.contains(QStringLiteral("إجازة")), qPrintable(text));
        else
            QVERIFY2(text.contains(QStringLiteral("16.7%")), qPrintable(text));
        return;
    }
    QImage image;
    QVERIFY(image.load(path, "PNG"));
    QCOMPARE(image.size(), size);
    // Drawn, not blank: the bars' red or the line's blue is there.
    const QColor drawn = kind == gui::picture::ChartKind::Classes ? QColor(0xc0, 0x39, 0x2b)
                                                                  : QColor(0x1f, 0x6f, 0x8b);
    bool found = false;
    for (int y = 0; y < image.height() && !found; y += 2) {
        for (int x = 0; x < image.width() && !found; x += 2)
            found = image.pixelColor(x, y) == drawn;
    }
    QVERIFY(found);
}

void TestPicture::commandLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("classes") << "classes"
                             << ""
                             << "c.png" << 0;
    QTest::newRow("weeks of term 1 as pdf") << "weeks"
                                            << "1"
                                            << "w.pdf" << 0;
    QTest::newRow("unknown chart") << "students"
                                   << ""
                                   << "c.png" << 1;
    QTest::newRow("term 3") << "classes"
                            << "3"
                            << "c.png" << 1;
    QTest::newRow("no file") << "classes"
                             << ""
                             << "" << 1;
    QTest::newRow("a spreadsheet") << "classes"
                                   << ""
                                   << "c.xlsx" << 1;
}

void TestPicture::commandLine()
{
    QFETCH(QString, kind);
    QFETCH(QString, term);
    QFETCH(QString, out);
    QFETCH(int, exitCode);
    // The calendar around today: three weeks before this one and this one.
    const long today = todayCount();
    const long s = today - (core::details::weekday(today) - 1) - 21;
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(calendarSchool(s)));
    core::Installation installation(inst.dir());
    const QString path = out.isEmpty() ? QString() : inst.dir() + out;
    QStringList line{QStringLiteral("--chart"), kind};
    if (!term.isEmpty())
        line << QStringLiteral("--term") << term;
    if (!path.isEmpty())
        line << QStringLiteral("--out") << path;
    QString outText, errText;
    QTextStream outStream(&outText), errStream(&errText);
    QCOMPARE(cli::run(line, installation, outStream, errStream), exitCode);
    QCOMPARE(errText.isEmpty(), exitCode == 0);
    if (!path.isEmpty())
        QCOMPARE(QFile::exists(path), exitCode == 0);
}

void TestPicture::windowFromMainWindow()
{
    const long today = todayCount();
    const long s = today - (core::details::weekday(today) - 1) - 21;
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(calendarSchool(s)));
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    w.show();
    QVERIFY(w.ShowPicture->focusPolicy() == Qt::NoFocus);
    QString saved = inst.dir() + QStringLiteral("picture.pdf");
    gui::widgets::setFileChooser([&](const QString &, const QString &) { return saved; });
    QStringList categories;
    QStringList weekCategories;
    QStringList holidayLegend;
    QString title;
    bool opened = false;
    QTimer::singleShot(0, &w, [&] {
        auto *p = qobject_cast<gui::AbsencePicture *>(QApplication::activeModalWidget());
        if (!p)
            return;
        opened = true;
        title = p->windowTitle();
        const auto axisLabels = [p] {
            const auto axes = p->ChartView->chart()->axes();
            for (QAbstractAxis *axis : axes) {
                if (auto *c = qobject_cast<QBarCategoryAxis *>(axis))
                    return c->categories();
            }
            return QStringList();
        };
        categories = axisLabels();
        p->ChartKind->setCurrentIndex(1);
        emit p->ChartKind->activated(1);
        p->ChartTerm->setCurrentIndex(1);
        emit p->ChartTerm->activated(1);
        weekCategories = axisLabels();
        // The holiday's grey band is named in the legend, whole.
        for (QLegendMarker *marker : p->ChartView->chart()->legend()->markers()) {
            if (marker->isVisible() && p->ChartView->chart()->legend()->isVisible())
                holidayLegend << marker->label();
        }
        p->SaveChart->click();
        p->CloseChart->click();
    });
    w.ShowPicture->click();
    gui::widgets::setFileChooser({});
    QVERIFY(opened);
    QCOMPARE(title, QStringLiteral("صورة الغياب"));
    // The first class on top: the bars are stacked from the bottom.
    QCOMPARE(categories, (QStringList{QStringLiteral("الأول - ب"), QStringLiteral("الأول - أ")}));
    // Term 1's weeks, the first on the right (listed last), the holiday between 2 and 3.
    for (QString &c : weekCategories)
        c.remove(QChar(0x200B));
    QCOMPARE(weekCategories, (QStringList{"3", "", "2", "1"}));
    QCOMPARE(holidayLegend, QStringList{QStringLiteral("إجازة")});
    QVERIFY2(pdfText(saved).contains(QStringLiteral("نسبة غياب المدرسة في كل أسبوع دراسي")),
             qPrintable(pdfText(saved)));
    w.close();
}

void TestPicture::termWithoutWeeksKeepsTheChart()
{
    const long today = todayCount();
    const long s = today - (core::details::weekday(today) - 1) - 21;
    sample::SchoolData d = calendarSchool(s);
    d.weeks.removeLast(); // term 2 has no week
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(d));
    gui::FrmMain w(inst.dir());
    QVERIFY(w.load());
    gui::AbsencePicture picture(w.state());
    QString error;
    QVERIFY2(picture.load(&error), qPrintable(error));
    const qint64 absent = picture.picture().absentDays;
    QChart *shown = picture.ChartView->chart();
    ErrorRecorder errors;
    picture.ChartTerm->setCurrentIndex(2);
    emit picture.ChartTerm->activated(2);
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages.at(0).contains(QStringLiteral("الفصل الدراسي الثاني")),
             qPrintable(errors.messages.at(0)));
    // The term list goes back to the term whose chart is still shown.
    QCOMPARE(picture.ChartTerm->currentIndex(), 0);
    QCOMPARE(picture.picture().term, 0);
    QCOMPARE(picture.picture().absentDays, absent);
    QCOMPARE(picture.ChartView->chart(), shown);
}

// A school without students has no rate to show: its chart's title says "-".
void TestPicture::schoolWithoutStudentsHasNoRate()
{
    core::absencerates::Picture empty;
    QVERIFY(empty.students == 0);
    for (const gui::picture::ChartKind kind :
         {gui::picture::ChartKind::Classes, gui::picture::ChartKind::Weeks}) {
        std::unique_ptr<QChart> chart(gui::picture::makeChart(kind, empty, QString()));
        QVERIFY2(chart->title().contains(QStringLiteral("نسبة غياب المدرسة -")),
                 qPrintable(chart->title()));
    }
}

// The chart of the weeks tells every week apart (both terms number their weeks from 1),
// names the holidays' band whole, and no label of it runs into another or is cut, in a
// saved chart and in the window's smallest chart alike.
void TestPicture::weekLabelsReadWhole_data()
{
    QTest::addColumn<int>("term");  // 0: both
    QTest::addColumn<int>("weeks"); // of each term, a holiday week in the middle of each
    QTest::addColumn<QSize>("size");
    QTest::newRow("one term, saved") << 1 << 5 << QSize(1100, 560);
    // The window's chart is at least as large as a saved one.
    QTest::newRow("both terms, saved") << 0 << 20 << QSize(1100, 560);
}

void TestPicture::weekLabelsReadWhole()
{
    QFETCH(int, term);
    QFETCH(int, weeks);
    QFETCH(QSize, size);
    core::absencerates::Picture picture;
    picture.term = term;
    picture.students = 600;
    picture.today = {20, 8, 1447};
    for (int t = term == 0 ? 1 : term; t <= (term == 0 ? 2 : term); ++t) {
        for (int id = 1; id <= weeks; ++id) {
            if (id == weeks / 2 + 1)
                picture.weeks.append({true, 0, 0, {}, 0, 0, 0, 0});
            // Rates close to each other, as a school's weeks are ("0.2%0.2%").
            picture.weeks.append({false, id, t, {}, 5, 6 + id % 3, 0, (6 + id % 3) / 30.0});
        }
    }
    QChartView view(gui::picture::makeChart(gui::picture::ChartKind::Weeks, picture,
                                            QStringLiteral("متوسطة النور")));
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QChart *chart = view.chart();
    QApplication::processEvents();
    // With DAILY_ABSENCE_SHOTS naming a folder, the chart is saved there, to be looked at.
    if (const QString dir = qEnvironmentVariable("DAILY_ABSENCE_SHOTS"); !dir.isEmpty()) {
        view.grab().save(QDir(dir).filePath(
            QStringLiteral("weeks-%1.png")
                .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'))));
    }

    // Every school week its own label.
    QStringList labels;
    for (QAbstractAxis *axis : chart->axes()) {
        if (auto *c = qobject_cast<QBarCategoryAxis *>(axis))
            labels = c->categories();
    }
    QSet<QString> seen;
    for (QString label : std::as_const(labels)) {
        label.remove(QChar(0x200B));
        if (label.isEmpty())
            continue; // a holiday: named in the legend
        QVERIFY2(!seen.contains(label), qPrintable(label + QStringLiteral(" twice")));
        seen.insert(label);
    }
    QCOMPARE(seen.size(), term == 0 ? 2 * weeks : weeks);
    QStringList legend;
    for (QLegendMarker *marker : chart->legend()->markers()) {
        if (marker->isVisible())
            legend << marker->label();
    }
    QVERIFY(chart->legend()->isVisible());
    QCOMPARE(legend, QStringList{QStringLiteral("إجازة")});

    // The texts drawn: none cut short, none over another.
    QList<QGraphicsTextItem *> texts;
    for (QGraphicsItem *item : chart->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (text && text->isVisible() && !text->toPlainText().isEmpty())
            texts << text;
    }
    // Every week's label drawn as it is, not shortened ("إ..." for "إجازة").
    QStringList drawn;
    for (const QGraphicsTextItem *text : std::as_const(texts))
        drawn << text->toPlainText().remove(QChar(0x200B));
    for (const QString &label : std::as_const(seen))
        QVERIFY2(drawn.contains(label), qPrintable(label + QStringLiteral(" not drawn whole")));
    for (int i = 0; i < texts.size(); ++i) {
        const QString a = texts.at(i)->toPlainText();
        for (int j = i + 1; j < texts.size(); ++j) {
            QVERIFY2(!texts.at(i)->sceneBoundingRect().intersects(texts.at(j)->sceneBoundingRect()),
                     qPrintable(a + QStringLiteral(" | ") + texts.at(j)->toPlainText()));
        }
    }
    // The rates over the points: shown only where each has room beside the next.
    for (QAbstractSeries *series : chart->series()) {
        auto *line = qobject_cast<QLineSeries *>(series);
        if (!line || !line->pointLabelsVisible())
            continue;
        const QFontMetricsF metrics(line->pointLabelsFont());
        const QList<QPointF> points = line->points();
        for (int i = 1; i < points.size(); ++i) {
            const qreal apart = qAbs(chart->mapToPosition(points.at(i), line).x() -
                                     chart->mapToPosition(points.at(i - 1), line).x());
            const qreal half =
                (metrics.horizontalAdvance(QString::number(points.at(i).y()) + '%') +
                 metrics.horizontalAdvance(QString::number(points.at(i - 1).y()) + '%')) /
                2;
            QVERIFY2(apart >= half, qPrintable(QStringLiteral("%1 apart").arg(apart)));
        }
    }
}

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
