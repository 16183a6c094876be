// Paper and files: the day's absence list and the student report as PDF, CSV and XLSX,
// read back with pdftotext, a CSV parser and the sheet's XML, and the command-line forms.
#include "fixture.h"

#include "cli/actions.h"
#include "core/installation/installation.h"
#include "output/documents.h"
#include "output/findabletext.h"
#include "core/session/register.h"

#include <QPaintEngine>
#include <QPrintEngine>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <cmath>
#include <numeric>

using fixture::absence;
using fixture::studentNamed;

namespace {

const QString kSaad = QStringLiteral("سعد علي فهد الحربي");
const QString kBadr = QStringLiteral("بدر علي فهد الحربي");
const QString kFahd = QStringLiteral("فهد عمر ناصر الشهري");
const QString kMajed = QStringLiteral("ماجد عمر ناصر الشهري");
// A reason typed with a comma, quotes and a line break: CSV must quote it.
const QString kRemark = QStringLiteral("موعد \"طبي\"، مستشفى, الرياض\nصباحاً");

// Grade 1 (classes أ and ب) and grade 2 (class ج); absences on 10/2/1446.
sample::SchoolData school()
{
    sample::SchoolData d = fixture::basicSchool();
    d.students = {studentNamed(1, 1, kSaad, "101"), studentNamed(1, 2, kBadr, "102"),
                  studentNamed(2, 1, kFahd, "201"), studentNamed(2, 1, kMajed, "202")};
    d.absences = {absence("101", 1.0, 10, 2, 1446,
                          {{"othr", 1}, {"remark", kRemark}, {"week_no", 2}, {"DayName", 5}}),
                  absence("102", 1.0, 10, 2, 1446,
                          {{"othr", 2}, {"absent_dissent", 3}, {"week_no", 2}, {"DayName", 5}}),
                  absence("201", 1.0, 10, 2, 1446, {{"othr", 2}, {"absent_dissent", 1}}),
                  absence("201", 2.0, 11, 2, 1446)};
    // A student with many rows, for a report of several pages.
    for (int i = 0; i < 120; ++i)
        d.absences.append(absence("202", double(i + 1), i % 29 + 1, i / 29 + 1, 1445,
                                  {{"term", 1.0}, {"othr", 2}, {"absent_dissent", 1}}));
    return d;
}

QStringList parseCsv(const QByteArray &bytes)
{
    // One record per line, fields split by commas, quoted fields with "" inside.
    QStringList lines;
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields.append(field);
            field.clear();
        } else if (c == QLatin1Char('\r')) {
        } else if (c == QLatin1Char('\n')) {
            fields.append(field);
            lines.append(fields.join(QChar(0x1F)));
            fields.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return lines;
}

using fixture::pdfText;

// A word on a PDF page with its place in points: left edge, right edge, top.
struct PdfWord
{
    QString text;
    double left = 0, right = 0, top = 0;
    double middle() const { return (left + right) / 2; }
};

// The words of one page, read with pdftotext -bbox. Qt writes an Arabic word glyph by
// glyph, so touching glyphs on one line are joined back into words, read right to left
// (an Arabic word's first letter is its rightmost glyph).
QVector<PdfWord> pdfWords(const QString &pdf, int page)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
             QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                                                 "xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)<"));
    QVector<PdfWord> glyphs;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        glyphs.append({m.captured(4), m.captured(1).toDouble(), m.captured(3).toDouble(),
                       m.captured(2).toDouble()});
    }
    std::sort(glyphs.begin(), glyphs.end(), [](const PdfWord &a, const PdfWord &b) {
        return std::abs(a.top - b.top) > 0.5 ? a.top < b.top : a.right > b.right;
    });
    QVector<PdfWord> words;
    for (PdfWord g : glyphs) {
        // A glyph of several right-to-left letters (a lam-alef) lists them last first, as
        // poppler reads a right-to-left ligature.
        if (g.text.size() > 1 && g.text.at(0).direction() == QChar::DirAL)
            std::reverse(g.text.begin(), g.text.end());
        const bool joins = !words.isEmpty() && std::abs(words.last().top - g.top) <= 0.5 &&
                           words.last().left - g.right < 0.5;
        if (joins) {
            words.last().text += g.text;
            words.last().left = g.left;
        } else {
            words.append(g);
        }
    }
    for (PdfWord &w : words) {
        w.text.remove(
            QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
    }
    return words;
}

// A text as compared on the page: without spaces.
QString folded(const QString &text)
{
    QString f = text;
    f.remove(QRegularExpression(QStringLiteral("\\s")));
    return f;
}

// The middle of each phrase on the first line of the page that holds them all, or an
// empty list. Longer phrases are placed first and each takes the rightmost words that
// are still free, so that "الطالب" and "رقم الطالب" find their own cells.
QVector<double> phrasePlaces(const QVector<PdfWord> &words, const QStringList &phrases)
{
    QMap<double, QVector<PdfWord>> lines;
    for (const PdfWord &w : words)
        lines[std::round(w.top * 2) / 2].append(w); // already right to left
    QVector<int> order(phrases.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return phrases.at(a).count(QLatin1Char(' ')) > phrases.at(b).count(QLatin1Char(' '));
    });
    for (const QVector<PdfWord> &line : lines) {
        QVector<bool> used(line.size(), false);
        QVector<double> places(phrases.size(), -1);
        bool all = true;
        for (int p : order) {
            const QString wanted = folded(phrases.at(p));
            int from = -1, to = -1;
            for (int i = 0; i < line.size() && from < 0; ++i) {
                QString joined;
                for (int j = i; j < line.size() && !used.at(j) && joined.size() < wanted.size();
                     ++j) {
                    joined += folded(line.at(j).text);
                    if (joined == wanted) {
                        from = i;
                        to = j;
                    }
                }
            }
            if (from < 0) {
                all = false;
                break;
            }
            for (int k = from; k <= to; ++k)
                used[k] = true;
            places[p] = (line.at(from).right + line.at(to).left) / 2;
        }
        if (all)
            return places;
    }
    return {};
}

int pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString unzipped(const QString &xlsx, const QString &member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, member});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A printer that is not a PDF, as the print preview's is: its engine keeps every text
// item it is handed and whether the item still carries its letters. The preview records
// each page as a picture, and a picture keeps such an item's letters and lays them out
// again, left to right, when it shows the page.
class RecordingEngine : public QPaintEngine, public QPrintEngine
{
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    QStringList withLetters; // the texts of items a picture would lay out again
    int placedGlyphs = 0;    // items of glyphs already shaped and placed

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawRects(const QRectF *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override
    {
        if (item.text().isEmpty())
            ++placedGlyphs;
        else
            withLetters.append(item.text());
    }
    Type type() const override { return QPaintEngine::User; }

    void setProperty(PrintEnginePropertyKey key, const QVariant &value) override
    {
        m_properties.insert(key, value);
    }
    QVariant property(PrintEnginePropertyKey key) const override
    {
        if (key == PPK_QPageLayout && !m_properties.contains(key))
            return QVariant::fromValue(
                QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        return m_properties.value(key);
    }
    bool newPage() override { return true; }
    bool abort() override { return false; }
    int metric(QPaintDevice::PaintDeviceMetric metric) const override
    {
        constexpr int kDpi = 300;
        const QRect full = property(PPK_QPageLayout).value<QPageLayout>().fullRectPixels(kDpi);
        switch (metric) {
        case QPaintDevice::PdmWidth:
            return full.width();
        case QPaintDevice::PdmHeight:
            return full.height();
        case QPaintDevice::PdmWidthMM:
            return 210;
        case QPaintDevice::PdmHeightMM:
            return 297;
        case QPaintDevice::PdmDpiX:
        case QPaintDevice::PdmDpiY:
        case QPaintDevice::PdmPhysicalDpiX:
        case QPaintDevice::PdmPhysicalDpiY:
            return kDpi;
        case QPaintDevice::PdmDepth:
            return 32;
        case QPaintDevice::PdmNumColors:
            return INT_MAX;
        case QPaintDevice::PdmDevicePixelRatio:
            return 1;
        case QPaintDevice::PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }
    QPrinter::PrinterState printerState() const override { return QPrinter::Idle; }

private:
    QHash<PrintEnginePropertyKey, QVariant> m_properties;
};

class RecordingPrinter : public QPrinter
{
public:
    RecordingPrinter() { setEngines(&engine, &engine); }
    RecordingEngine engine;
};

} // namespace

class TestOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dayListAgreesWithTheStore();
    void dayListFiles();
    void dayListOfAGradeWithoutClasses();
    void dayListFindsClassesByNumber();
    void reportOverSeveralPages();
    void csvCellsAreNeverFormulas_data();
    void csvCellsAreNeverFormulas();
    void outputsUseTheWindowsWords();
    void tablesRunRightToLeft_data();
    void tablesRunRightToLeft();
    void commands_data();
    void commands();
    void spreadsheetsPrint_data();
    void spreadsheetsPrint();
    void schoolHeadingOnEveryPage_data() { fixture::addBackendRows(); }
    void schoolHeadingOnEveryPage();
    void safeFileNames_data();
    void safeFileNames();
    void fileNamesSayWhatTheyHold_data();
    void fileNamesSayWhatTheyHold();
    void pdfWordsAsTyped_data();
    void pdfWordsAsTyped();
    void pdfNotAsQtWritesItIsKept_data();
    void pdfNotAsQtWritesItIsKept();
    void previewGetsTheGlyphsAsPlaced();

private:
    fixture::Installation m_inst;
    QTemporaryDir m_out;
    bool dayListOf(const core::stores::DayKey &date, output::Document *document);
};

void TestOutput::initTestCase()
{
    QVERIFY(m_inst.write({{QStringLiteral("ثانوية الفيصل"), QStringLiteral("5")}}, {school()}));
}

bool TestOutput::dayListOf(const core::stores::DayKey &date, output::Document *document)
{
    core::Register reg(m_inst.dir());
    QString error;
    core::stores::SchoolHeading school;
    const bool ok = reg.openInstallation(&error) && reg.chooseSchool(0, date, &error) &&
                    reg.readGrades(&error) && reg.chooseScope(-1, false, true, date, &error) &&
                    reg.readSchoolHeading(&school, &error) &&
                    output::dayList(reg, school, document, &error);
    if (!ok)
        qWarning() << error;
    return ok;
}

void TestOutput::dayListAgreesWithTheStore()
{
    output::Document d;
    QVERIFY(dayListOf({10, 2, 1446}, &d));
    QCOMPARE(d.columns.size(), 8);
    // Grouped by grade, then class; the details of each student's row of the day.
    const QVector<QStringList> expected = {
        {"الأول", "أ", kSaad, "101", "الأربعاء", "2", "نعم", kRemark},
        {"الأول", "ب", kBadr, "102", "الأربعاء", "2", "لا", "الغياب في الأسبوع الذي يلي الإجازة"},
        {"الثاني", "ج", kFahd, "201", "", "", "لا", "تكرر الغياب"}};
    QCOMPARE(d.rows, expected);
    QCOMPARE(d.totals.at(0).second, QStringLiteral("4"));
    QCOMPARE(d.totals.at(2).second, QStringLiteral("3"));
    QCOMPARE(d.totals.at(3).second, QStringLiteral("75 %"));
    // The school of the list of schools, when its database keeps no name of its own.
    QCOMPARE(d.pageHeading, QStringList{QStringLiteral("المدرسة: ثانوية الفيصل")});
    QVERIFY(d.lines.at(0).text.contains(QStringLiteral("10/02/1446")));
    QVERIFY(d.lines.at(1).small); // 10/2/1446 is 14 August 2024
    QVERIFY(d.lines.at(1).text.contains(QStringLiteral("14/08/2024")));
}

void TestOutput::dayListFiles()
{
    output::Document d;
    QVERIFY(dayListOf({10, 2, 1446}, &d));
    QString error;

    // CSV: a byte-order mark, and the table read back cell for cell.
    const QString csv = m_out.filePath(QStringLiteral("day.csv"));
    QVERIFY2(output::write(d, csv, &error), qPrintable(error));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = parseCsv(bytes);
    const int heading = int(lines.indexOf(d.columns.join(QChar(0x1F))));
    QVERIFY(heading > 0);
    for (int r = 0; r < d.rows.size(); ++r)
        QCOMPARE(lines.at(heading + 1 + r), d.rows.at(r).join(QChar(0x1F)));
    QVERIFY(lines.contains(QStringLiteral("عدد الغياب") + QChar(0x1F) + QStringLiteral("3")));

    // XLSX: a right-to-left sheet holding the same texts.
    const QString xlsx = m_out.filePath(QStringLiteral("day.xlsx"));
    QVERIFY2(output::write(d, xlsx, &error), qPrintable(error));
    QVERIFY(unzipped(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"))
                .contains(QStringLiteral("rightToLeft=\"1\"")));
    const QString strings = unzipped(xlsx, QStringLiteral("xl/sharedStrings.xml"));
    for (const QString &text : {kSaad, kBadr, kFahd, QStringLiteral("201"),
                                QStringLiteral("الغياب في الأسبوع الذي يلي الإجازة")})
        QVERIFY2(strings.contains(text), qPrintable(text));
    QVERIFY(strings.contains(QStringLiteral("موعد &quot;طبي&quot;")) ||
            strings.contains(QStringLiteral("موعد \"طبي\"")));

    // PDF: the names, the dates and the counts are on the page.
    const QString pdf = m_out.filePath(QStringLiteral("day.pdf"));
    QVERIFY2(output::write(d, pdf, &error), qPrintable(error));
    const QString text = pdfText(pdf);
    for (const QString &s : {kSaad, kBadr, kFahd, QStringLiteral("10/02/1446"),
                             QStringLiteral("14/08/2024"), QStringLiteral("ثانوية الفيصل")})
        QVERIFY2(text.contains(s), qPrintable(s));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("نسبة الغياب.*75"))));
    QVERIFY(!text.contains(kMajed)); // present that day

    // An unknown extension writes nothing.
    QVERIFY(!output::write(d, m_out.filePath(QStringLiteral("day.txt")), &error));
    QVERIFY(!QFile::exists(m_out.filePath(QStringLiteral("day.txt"))));
}

void TestOutput::dayListOfAGradeWithoutClasses()
{
    // The class list still holds the first grade's classes; the list names none of them.
    core::Register reg(m_inst.dir());
    QString error;
    const core::stores::DayKey date{10, 2, 1446};
    QVERIFY(reg.openInstallation(&error) && reg.chooseSchool(0, date, &error) &&
            reg.readGrades(&error) && reg.chooseGrade(0, date, &error) &&
            reg.chooseGrade(2, date, &error));
    QVERIFY(!reg.classes().isEmpty());
    output::Document d;
    QVERIFY2(output::dayList(reg, {}, &d, &error), qPrintable(error));
    QCOMPARE(d.lines.at(2).text, QStringLiteral("الصف: الثالث، الفصل: جميع الفصول"));
    QVERIFY(d.rows.isEmpty());
    // No students, no rate: "-", never 100 %.
    QCOMPARE(d.totals.first(), qMakePair(QStringLiteral("عدد الطلاب"), QStringLiteral("0")));
    QCOMPARE(d.totals.last(), qMakePair(QStringLiteral("نسبة الغياب"), QStringLiteral("-")));
}

void TestOutput::dayListFindsClassesByNumber()
{
    // Classes in the order of their numbers, whatever the order of st_fosool; two rows
    // of st_fosool with the same numbers (the first by name names the class), a student
    // of a class st_fosool does not have (listed last, with the number as his class),
    // and a student with two rows on the day (the first row's details, by serial).
    sample::SchoolData data;
    data.grades = {fixture::grade(QStringLiteral("الأول"), 1)};
    data.classes = {fixture::schoolClass(1, 2, QStringLiteral("ب")),
                    fixture::schoolClass(1, 1, QStringLiteral("أ")),
                    fixture::schoolClass(1, 1, QStringLiteral("مكرر"))};
    data.students = {
        fixture::studentNamed(1, 9, kMajed, "104"), fixture::studentNamed(1, 1, kSaad, "101"),
        fixture::studentNamed(1, 2, kBadr, "102"), fixture::studentNamed(1, 1, kFahd, "103")};
    data.absences = {fixture::absence("101", 1.0, 10, 2, 1446, {{"othr", 1}, {"remark", "أول"}}),
                     fixture::absence("101", 2.0, 10, 2, 1446, {{"othr", 1}, {"remark", "ثان"}}),
                     fixture::absence("102", 1.0, 10, 2, 1446),
                     fixture::absence("103", 1.0, 10, 2, 1446),
                     fixture::absence("104", 1.0, 10, 2, 1446)};
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(data));
    core::Register reg(inst.dir());
    QString error;
    const core::stores::DayKey date{10, 2, 1446};
    QVERIFY2(reg.openInstallation(&error) && reg.readGrades(&error) &&
                 reg.chooseScope(-1, false, true, date, &error),
             qPrintable(error));
    output::Document d;
    QVERIFY2(output::dayList(reg, {}, &d, &error), qPrintable(error));
    QStringList classes, names, reasons;
    for (const QStringList &row : std::as_const(d.rows)) {
        classes << row.at(1);
        names << row.at(2);
        reasons << row.at(7);
    }
    QCOMPARE(classes, (QStringList{"أ", "أ", "ب", "9"}));
    QCOMPARE(names, (QStringList{kSaad, kFahd, kBadr, kMajed}));
    QCOMPARE(reasons.at(0), QStringLiteral("أول"));
}

void TestOutput::reportOverSeveralPages()
{
    core::Register reg(m_inst.dir());
    QString error;
    QVector<core::report::Cells> rows;
    QVERIFY(reg.openInstallation(&error) && reg.chooseSchool(0, {}, &error));
    QVERIFY(reg.readReport(QStringLiteral("202"), 1, &rows, &error));
    QCOMPARE(rows.size(), 120);
    const output::Document d = output::studentReport(
        {QStringLiteral("ثانوية الفيصل"), QStringLiteral("مكتب تعليم الشمال")}, kMajed,
        QStringLiteral("202"), 1, rows);
    const QString pdf = m_out.filePath(QStringLiteral("report.pdf"));
    QVERIFY2(output::write(d, pdf, &error), qPrintable(error));
    const int pages = pdfPages(pdf);
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(pdf, page);
        QVERIFY2(text.contains(QStringLiteral("التاريخ")) && text.contains(QStringLiteral("السبب")),
                 qPrintable(QStringLiteral("headings missing on page %1").arg(page)));
        // A loose page still says whose it is.
        QVERIFY2(text.contains(QStringLiteral("ثانوية الفيصل")) &&
                     text.contains(QStringLiteral("مكتب تعليم الشمال")),
                 qPrintable(QStringLiteral("school missing on page %1").arg(page)));
    }
    // The totals are on the first page, the last row (the 120th: 4/5/1445) on the last.
    const QString first = pdfText(pdf, 1);
    QVERIFY(first.contains(QRegularExpression(QStringLiteral("مجموع أيام الغياب.*120"))));
    QVERIFY(!first.contains(QStringLiteral("1445/5/4")));
    QVERIFY(pdfText(pdf, pages).contains(QStringLiteral("1445/5/4")));
}

void TestOutput::csvCellsAreNeverFormulas_data()
{
    // A reason or a name as typed, and the cell a spreadsheet program reads from the file.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cell");
    QTest::newRow("equals") << QStringLiteral("=HYPERLINK(\"http://x\",\"مرض\")")
                            << QStringLiteral("'=HYPERLINK(\"http://x\",\"مرض\")");
    QTest::newRow("plus") << QStringLiteral("+1+cmd|' /C calc'!A0")
                          << QStringLiteral("'+1+cmd|' /C calc'!A0");
    QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
    QTest::newRow("at") << QStringLiteral("@SUM(A1:A9)") << QStringLiteral("'@SUM(A1:A9)");
    QTest::newRow("tab") << QStringLiteral("\t=1+1") << QStringLiteral("'\t=1+1");
    QTest::newRow("carriage return") << QStringLiteral("\r=1+1") << QStringLiteral("'\r=1+1");
    QTest::newRow("no choice") << QStringLiteral("-") << QStringLiteral("-");
    QTest::newRow("inside the text") << QStringLiteral("مرض = حمى") << QStringLiteral("مرض = حمى");
    QTest::newRow("plain") << QStringLiteral("مراجعة المستشفى")
                           << QStringLiteral("مراجعة المستشفى");
}

void TestOutput::csvCellsAreNeverFormulas()
{
    QFETCH(QString, typed);
    QFETCH(QString, cell);
    output::Document d;
    d.title = typed;
    d.columns = {QStringLiteral("الاسم"), QStringLiteral("السبب")};
    d.rows = {{typed, typed}};
    d.totals = {{typed, typed}};
    const QString csv = m_out.filePath(QStringLiteral("cells.csv"));
    QString error;
    QVERIFY2(output::write(d, csv, &error), qPrintable(error));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = parseCsv(file.readAll());
    QCOMPARE(lines.first(), cell);
    QVERIFY(lines.contains(cell + QChar(0x1F) + cell));
    // XLSX writes text cells, which are never formulas: the text stays as typed there.
    const QString xlsx = m_out.filePath(QStringLiteral("cells.xlsx"));
    QVERIFY2(output::write(d, xlsx, &error), qPrintable(error));
    QVERIFY(!unzipped(xlsx, QStringLiteral("xl/sharedStrings.xml"))
                 .contains(QLatin1Char('\'') + typed.left(1)));
}

// Monday is "الاثنين" in the main window's day list; the report window keeps its own
// "الأثنين", but paper and files say what the main window says.
void TestOutput::outputsUseTheWindowsWords()
{
    core::stores::ReportRecord monday;
    monday.year = 1446;
    monday.month = 2;
    monday.day = 8;
    monday.dayName = 3;
    monday.othr = 1;
    const core::report::Cells cells = core::report::cellsOf(monday);
    QCOMPARE(cells[core::report::Day], QStringLiteral("الأثنين")); // the report window's grid
    const output::Document d = output::studentReport({}, kSaad, QStringLiteral("101"), 0, {cells});
    QString error;
    const QString csv = m_out.filePath(QStringLiteral("monday.csv"));
    QVERIFY2(output::write(d, csv, &error), qPrintable(error));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains(QStringLiteral("الاثنين")));
    QVERIFY(!text.contains(QStringLiteral("الأثنين")));
}

void TestOutput::tablesRunRightToLeft_data()
{
    // Each row's phrases, as they must stand on one printed line from right to left.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("row");
    QTest::newRow("day list") << "day" << QStringList{"الطالب",  "رقم الطالب",  "اليوم",
                                                      "الأسبوع", "العذر مقبول", "السبب"}
                              << QStringList{kBadr, "102", "الأربعاء", "2"};
    QTest::newRow("student report")
        << "report"
        << QStringList{"التاريخ", "اليوم", "الأسبوع", "الفصل الدراسي", "العذر مقبول", "السبب"}
        << QStringList{"1446/2/10", "تكرر الغياب"};
}

void TestOutput::tablesRunRightToLeft()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, row);
    output::Document d;
    QString error;
    if (kind == QLatin1String("day")) {
        QVERIFY(dayListOf({10, 2, 1446}, &d));
    } else {
        core::Register reg(m_inst.dir());
        QVector<core::report::Cells> rows;
        QVERIFY(reg.openInstallation(&error) && reg.chooseSchool(0, {}, &error));
        QVERIFY(reg.readReport(QStringLiteral("201"), 0, &rows, &error));
        d = output::studentReport({}, kFahd, QStringLiteral("201"), 0, rows);
    }
    const QString pdf = m_out.filePath(kind + QStringLiteral("-rtl.pdf"));
    QVERIFY2(output::write(d, pdf, &error), qPrintable(error));
    const QVector<PdfWord> words = pdfWords(pdf, 1);
    for (const QStringList &phrases : {headings, row}) {
        const QVector<double> places = phrasePlaces(words, phrases);
        QVERIFY2(!places.isEmpty(), qPrintable(phrases.join(QLatin1Char('|'))));
        for (int i = 1; i < places.size(); ++i)
            QVERIFY2(
                places.at(i - 1) > places.at(i),
                qPrintable(
                    QStringLiteral("%1 stands left of %2").arg(phrases.at(i - 1), phrases.at(i))));
    }
}

void TestOutput::commands_data()
{
    QTest::addColumn<QStringList>("args"); // kind, then its values
    QTest::addColumn<int>("exitCode");
    QTest::newRow("report") << QStringList{"report", "201", "0", "r.csv"} << 0;
    QTest::newRow("report of a term") << QStringList{"report", "202", "2", "r.xlsx"} << 0;
    QTest::newRow("unknown student") << QStringList{"report", "999", "0", "x.pdf"} << 1;
    QTest::newRow("bad term") << QStringList{"report", "201", "3", "x.pdf"} << 1;
    QTest::newRow("unknown format") << QStringList{"report", "201", "0", "x.doc"} << 1;
    QTest::newRow("whole school") << QStringList{"absences", "10/2/1446", "", "", "a.pdf"} << 0;
    QTest::newRow("one class") << QStringList{"absences", "10/2/1446", "1", "2", "c.csv"} << 0;
    QTest::newRow("date not in the calendar")
        << QStringList{"absences", "30/8/1446", "", "", "x.pdf"} << 1;
    QTest::newRow("date badly written")
        << QStringList{"absences", "10-2-1446", "", "", "x.pdf"} << 1;
    QTest::newRow("unknown grade") << QStringList{"absences", "10/2/1446", "9", "", "x.pdf"} << 1;
    QTest::newRow("class of a grade without classes")
        << QStringList{"absences", "10/2/1446", "3", "1", "x.pdf"} << 1;
    QTest::newRow("unknown school")
        << QStringList{"absences", "10/2/1446", "", "", "x.pdf", "7"} << 1;
}

void TestOutput::commands()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    core::Installation installation(m_inst.dir());
    const bool report = args.at(0) == QLatin1String("report");
    const QString outPath = m_out.filePath(args.at(report ? 3 : 4));
    QStringList line{QStringLiteral("--") + args.at(0), args.at(1)};
    const auto add = [&line](const char *name, const QString &value) {
        if (!value.isEmpty())
            line << QStringLiteral("--") + QLatin1String(name) << value;
    };
    if (report) {
        add("term", args.at(2));
    } else {
        add("grade", args.at(2));
        add("class", args.at(3));
    }
    add("out", outPath);
    add("school", args.value(5));
    QFile::remove(outPath);
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QCOMPARE(cli::run(line, installation, out, err), exitCode);
    err.flush();
    // A grade or class the school does not have is refused with those it has.
    if (QByteArray(QTest::currentDataTag()) == "unknown grade")
        QVERIFY2(errText.contains(QStringLiteral("صفوف المدرسة: 1 الأول")), qPrintable(errText));
    if (QByteArray(QTest::currentDataTag()) == "class of a grade without classes")
        QVERIFY2(errText.contains(QStringLiteral("فصول الصف: لا شيء")), qPrintable(errText));
    QCOMPARE(QFile::exists(outPath), exitCode == 0);
    if (args == QStringList{"absences", "10/2/1446", "1", "2", "c.csv"}) {
        QFile file(outPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(kBadr));
        QVERIFY(!text.contains(kSaad)); // another class
    }
}

void TestOutput::spreadsheetsPrint_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("numberColumn"); // the sheet's column of weeks
    QTest::addColumn<QString>("lastTotal");    // the value of the last total, as stored
    QTest::newRow("day's list") << QStringLiteral("day") << QStringLiteral("F")
                                << QStringLiteral("0.75");
    QTest::newRow("student report")
        << QStringLiteral("report") << QStringLiteral("C") << QStringLiteral("1");
}

// A spreadsheet prints on A4 as wide as the page with the headings on every page, keeps
// the weeks, the counts and the rate as numbers, and its first column is wide enough for
// the totals' labels.
void TestOutput::spreadsheetsPrint()
{
    QFETCH(QString, kind);
    QFETCH(QString, numberColumn);
    QFETCH(QString, lastTotal);
    output::Document d;
    if (kind == QLatin1String("day")) {
        QVERIFY(dayListOf({10, 2, 1446}, &d));
    } else {
        core::report::Cells row{QStringLiteral("1446/2/10"), QStringLiteral("الأحد"),
                                QStringLiteral("7"),         QStringLiteral("1"),
                                QStringLiteral("لا"),        QString()};
        core::report::Cells other = row;
        other[core::report::Excuse] = QStringLiteral("نعم");
        d = output::studentReport({QStringLiteral("ثانوية الفيصل"), QString()}, kMajed,
                                  QStringLiteral("202"), 0, {row, other});
    }
    QString error;
    const QString xlsx = m_out.filePath(kind + QStringLiteral("-print.xlsx"));
    QVERIFY2(output::write(d, xlsx, &error), qPrintable(error));
    const QString sheet = unzipped(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString book = unzipped(xlsx, QStringLiteral("xl/workbook.xml"));
    QVERIFY(sheet.contains(QStringLiteral("rightToLeft=\"1\"")));
    QVERIFY2(sheet.contains(QStringLiteral("paperSize=\"9\"")), qPrintable(sheet));
    QVERIFY(sheet.contains(QStringLiteral("fitToPage=\"1\"")));
    QVERIFY(sheet.contains(QStringLiteral("fitToHeight=\"0\"")));

    // The heading row is the line after the empty one that follows the totals.
    const int headingRow = 1 + 1 + int(d.pageHeading.size() + d.lines.size() + d.totals.size()) + 1;
    QVERIFY2(book.contains(QStringLiteral("_xlnm.Print_Titles")) &&
                 book.contains(QStringLiteral("$%1:$%1").arg(headingRow)),
             qPrintable(book));

    // Every week under the headings is a number, none a shared string.
    const QRegularExpression weekCell(
        QStringLiteral("<c r=\"%1(\\d+)\"([^>]*)>(.*?)</c>").arg(numberColumn));
    int weeks = 0;
    for (auto it = weekCell.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).toInt() <= headingRow || m.captured(3).isEmpty())
            continue;
        const bool isString = m.captured(2).contains(QStringLiteral("t=\"s\""));
        if (!isString)
            ++weeks;
        else
            QVERIFY2(false, qPrintable(m.captured(0))); // a week kept as text
    }
    QVERIFY(weeks > 0);
    // The last total (the rate, or the days without excuse) is a number.
    const int lastTotalRow = headingRow - 2;
    QVERIFY2(
        sheet.contains(QRegularExpression(
            QStringLiteral("<c r=\"B%1\"[^>]*><v>%2</v></c>").arg(lastTotalRow).arg(lastTotal))),
        qPrintable(sheet));

    // The first column holds each total's label whole.
    const QRegularExpression firstColumn(
        QStringLiteral("<col min=\"1\" max=\"1\" width=\"([0-9.]+)\""));
    const QRegularExpressionMatch width = firstColumn.match(sheet);
    QVERIFY2(width.hasMatch(), qPrintable(sheet));
    for (const auto &total : d.totals)
        QVERIFY2(width.captured(1).toDouble() >= total.first.size() + 2,
                 qPrintable(total.first + QLatin1Char(' ') + width.captured(1)));
}

// --set-school-name keeps the school's name and office in its database, on a file or on
// the server the school was moved to; every page of a report then carries them, and a
// second setting replaces the first.
void TestOutput::schoolHeadingOnEveryPage()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    d.students = {fixture::studentNamed(1, 1, kMajed, QStringLiteral("11"))};
    for (int i = 0; i < 90; ++i)
        d.absences.append(
            fixture::absence(QStringLiteral("11"), double(i + 1), i % 29 + 1, i / 29 + 1, 1446));
    QVERIFY(inst.writeSingle(d));
    core::Installation installation(inst.dir());
    if (backend == QLatin1String("server")) {
        QString error;
        QVERIFY2(inst.moveToServer(&error), qPrintable(error));
        installation.useServer(fixture::serverConnInfo());
    }
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // No name: refused, nothing kept.
    const auto setName = [&](const QString &name, const QString &office) {
        QStringList line{QStringLiteral("--set-school-name"), name};
        if (!office.isEmpty())
            line << QStringLiteral("--office") << office;
        return cli::run(line, installation, out, err);
    };
    QCOMPARE(setName(QStringLiteral("  "), {}), 1);
    QVERIFY(!errText.isEmpty());
    QCOMPARE(setName(QStringLiteral("مدرسة قديمة"), QStringLiteral("مكتب قديم")), 0);
    QCOMPARE(setName(QStringLiteral("ثانوية الفيصل"), QStringLiteral("مكتب تعليم الشمال")), 0);
    QVERIFY2(outText.contains(QStringLiteral("ثانوية الفيصل")), qPrintable(outText + errText));

    const QString reportPath = m_out.filePath(backend + QStringLiteral("-heading.pdf"));
    QCOMPARE(cli::run({QStringLiteral("--report"), QStringLiteral("11"), QStringLiteral("--term"),
                       QStringLiteral("0"), QStringLiteral("--out"), reportPath},
                      installation, out, err),
             0);
    const int pages = pdfPages(reportPath);
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(reportPath, page);
        QVERIFY2(text.contains(QStringLiteral("ثانوية الفيصل")) &&
                     text.contains(QStringLiteral("مكتب تعليم الشمال")),
                 qPrintable(QStringLiteral("school missing on page %1").arg(page)));
        QVERIFY(!text.contains(QStringLiteral("قديم")));
        // pdftotext may lose the space between a number and the word after it.
        QVERIFY2(QString(text)
                     .remove(QLatin1Char(' '))
                     .contains(QStringLiteral("صفحة%1من%2").arg(page).arg(pages)),
                 qPrintable(text));
    }
    // The report says where the student studies.
    // (pdftotext moves the colon before its space.)
    QVERIFY2(
        pdfText(reportPath, 1)
            .contains(QRegularExpression(QStringLiteral("الصف\\s*:[^\\n]*،\\s*الفصل\\s*:\\s*أ"))),
        qPrintable(pdfText(reportPath, 1)));

    // A day's list of many pages carries its day on each, and each page its number.
    sample::SchoolData many = fixture::basicSchool();
    many.students.clear();
    many.absences.clear();
    for (int n = 0; n < 120; ++n) {
        const QString number = QString::number(1000 + n);
        many.students.append(
            fixture::studentNamed(1, 1, QStringLiteral("طالب رقم %1").arg(n), number));
        many.absences.append(fixture::absence(number, 1, 10, 2, 1446));
    }
    fixture::Installation big;
    QVERIFY(big.writeSingle(many));
    core::Installation bigInstallation(big.dir());
    const QString listPath = m_out.filePath(backend + QStringLiteral("-day.pdf"));
    QCOMPARE(cli::run({QStringLiteral("--absences"), QStringLiteral("10/2/1446"),
                       QStringLiteral("--out"), listPath},
                      bigInstallation, out, err),
             0);
    const int listPages = pdfPages(listPath);
    QVERIFY2(listPages >= 2, qPrintable(QString::number(listPages)));
    for (int page = 1; page <= listPages; ++page) {
        const QString text = pdfText(listPath, page);
        QVERIFY2(text.contains(QStringLiteral("10/02/1446")) &&
                     QString(text)
                         .remove(QLatin1Char(' '))
                         .contains(QStringLiteral("صفحة%1من%2").arg(page).arg(listPages)),
                 qPrintable(QStringLiteral("page %1: %2").arg(page).arg(text)));
    }
}

void TestOutput::safeFileNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Arabic as it is")
        << QStringLiteral("غياب طالب - سعد") << QStringLiteral("غياب طالب - سعد");
    QTest::newRow("a Hijri date with slashes")
        << QStringLiteral("الغياب 10/2/1446") << QStringLiteral("الغياب 10-2-1446");
    QTest::newRow("every forbidden character")
        << QStringLiteral("a\\b/c:d*e?f\"g<h>i|j") << QStringLiteral("a-b-c-d-e-f-g-h-i-j");
    QTest::newRow("control characters")
        << QStringLiteral("a\u0001b\u007Fc") << QStringLiteral("a-b-c");
    QTest::newRow("line breaks and runs of spaces")
        << QStringLiteral("سعد\n\tعلي   فهد ") << QStringLiteral("سعد علي فهد");
    QTest::newRow("leading and trailing dots")
        << QStringLiteral("..سعد..") << QStringLiteral("سعد");
    QTest::newRow("nothing left") << QStringLiteral(" . ") << QString();
    // 200 bytes at most: 100 Arabic letters of two bytes each.
    QTest::newRow("too long for a file name")
        << QString(150, QChar(0x0639)) << QString(100, QChar(0x0639));
}

void TestOutput::safeFileNames()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(output::safeFileName(text), expected);
}

void TestOutput::fileNamesSayWhatTheyHold_data()
{
    QTest::addColumn<int>("scope"); // the day's list: 0 the whole school, 1 a class,
                                    // 2 a whole grade; 3 a student's report
    QTest::addColumn<QString>("student");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the whole school")
        << 0 << QString() << QStringLiteral("الغياب اليومي 10-2-1446 - جميع طلاب المدرسة");
    QTest::newRow("a class") << 1 << QString()
                             << QStringLiteral("الغياب اليومي 10-2-1446 - الأول - ب");
    QTest::newRow("a whole grade")
        << 2 << QString() << QStringLiteral("الغياب اليومي 10-2-1446 - الأول - جميع الفصول");
    QTest::newRow("a student") << 3 << kSaad << QStringLiteral("غياب طالب - %1 - 101").arg(kSaad);
    QTest::newRow("a student whose name holds a slash")
        << 3 << QStringLiteral("سعد/علي: \"الحربي\"")
        << QStringLiteral("غياب طالب - سعد-علي- -الحربي- - 101");
}

// The name a saved file is offered under holds the day and scope of the list, or the
// student's name and number, and nothing a file name may not hold.
void TestOutput::fileNamesSayWhatTheyHold()
{
    QFETCH(int, scope);
    QFETCH(QString, student);
    QFETCH(QString, expected);
    output::Document d;
    if (scope == 3) {
        d = output::studentReport({}, student, QStringLiteral("101"), 0, {});
    } else {
        core::Register reg(m_inst.dir());
        QString error;
        const core::stores::DayKey date{10, 2, 1446};
        QVERIFY2(reg.openInstallation(&error) && reg.chooseSchool(0, date, &error) &&
                     reg.readGrades(&error) && reg.chooseGrade(0, date, &error) &&
                     reg.chooseScope(1, scope == 2, scope == 0, date, &error),
                 qPrintable(error));
        QVERIFY2(output::dayList(reg, {}, &d, &error), qPrintable(error));
    }
    QCOMPARE(d.fileName, expected);
}

// A reader's search finds the PDF's words as they were typed: every lam-alef, hamza and
// the word of God, not presentation forms and not letters left out or swapped.
void TestOutput::pdfWordsAsTyped_data()
{
    QTest::addColumn<QStringList>("command"); // "OUT" stands for the PDF's path
    QTest::addColumn<QStringList>("words");
    const QString school = QStringLiteral("ثانوية الإمام الأول");
    const QString abdullah = QStringLiteral("عبدالله سلامة لافي الأنصاري");
    const QString ibrahim = QStringLiteral("إبراهيم آدم ضياء الإمام");
    const QString mustafa = QStringLiteral("مصطفى علاء الآلوسي");
    QTest::newRow("day's list") << QStringList{"--absences", "10/2/1446", "--out", "OUT"}
                                << QStringList{school, abdullah, ibrahim, mustafa,
                                               QStringLiteral("الأسبوع")};
    QTest::newRow("report") << QStringList{"--report", "301", "--out", "OUT"}
                            << QStringList{school, abdullah, QStringLiteral("الأسبوع")};
    QTest::newRow("report of a name with hamza and madda")
        << QStringList{"--report", "302", "--out", "OUT"} << QStringList{school, ibrahim};
    QTest::newRow("report of alef maqsura and lam-alef-madda")
        << QStringList{"--report", "303", "--out", "OUT"} << QStringList{school, mustafa};
}

void TestOutput::pdfWordsAsTyped()
{
    QFETCH(QStringList, command);
    QFETCH(QStringList, words);
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    d.students = {studentNamed(1, 1, QStringLiteral("عبدالله سلامة لافي الأنصاري"), "301"),
                  studentNamed(1, 2, QStringLiteral("إبراهيم آدم ضياء الإمام"), "302"),
                  studentNamed(2, 1, QStringLiteral("مصطفى علاء الآلوسي"), "303")};
    for (const char *number : {"301", "302", "303"})
        d.absences.append(absence(number, 1.0, 10, 2, 1446));
    QVERIFY(inst.writeSingle(d));
    core::Installation installation(inst.dir());
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QCOMPARE(cli::run({QStringLiteral("--set-school-name"), QStringLiteral("ثانوية الإمام الأول")},
                      installation, out, err),
             0);
    const QString pdf = m_out.filePath(QStringLiteral("typed.pdf"));
    command.replace(command.indexOf(QStringLiteral("OUT")), pdf);
    QCOMPARE(cli::run(command, installation, out, err), 0);
    const QString text = pdfText(pdf);
    for (const QString &word : words)
        QVERIFY2(text.contains(word), qPrintable(word + QStringLiteral("\n---\n") + text));
    // Nothing of the text layer is a presentation form.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[\\x{FB50}-\\x{FDFF}\\x{FE70}-"
                                                              "\\x{FEFF}]"))),
             qPrintable(text));
}

// The text layer is mended only in a PDF laid out as Qt writes it; anything else, a cut
// file included, comes back byte for byte rather than broken further.
void TestOutput::pdfNotAsQtWritesItIsKept_data()
{
    QTest::addColumn<int>("keep"); // bytes kept of the day's list, -1 all of them
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing") << 0 << QByteArray();
    QTest::newRow("not a PDF") << 0 << QByteArray("startxref\n12\n%%EOF\nxref");
    QTest::newRow("cut in the middle") << 2 << QByteArray();
    QTest::newRow("without its table") << 3 << QByteArray();
}

void TestOutput::pdfNotAsQtWritesItIsKept()
{
    QFETCH(int, keep);
    QFETCH(QByteArray, bytes);
    if (keep > 1) {
        output::Document d;
        QVERIFY(dayListOf({10, 2, 1446}, &d));
        const QString pdf = m_out.filePath(QStringLiteral("kept.pdf"));
        QString error;
        QVERIFY2(output::write(d, pdf, &error), qPrintable(error));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        bytes = keep == 2 ? whole.left(whole.size() / 2)
                          : whole.left(whole.lastIndexOf("xref")) + "startxref\n9\n%%EOF\n";
    }
    QCOMPARE(output::withFindableText(bytes), bytes);
}

// The print preview showed "عدد الطلاب:40" where the PDF has "عدد الطلاب: 40": its
// picture of the page laid each text out again, left to right, which moved the space
// after the label's colon to the label's other side. A device other than a PDF now gets
// the glyphs as shaped and placed for the page, so the preview shows the page the PDF
// has; the PDF still gets the letters (pdfWordsAsTyped reads them back).
void TestOutput::previewGetsTheGlyphsAsPlaced()
{
    output::Document document;
    QVERIFY(dayListOf({10, 2, 1446}, &document));
    QVERIFY(!document.totals.isEmpty());
    RecordingPrinter printer;
    output::print(document, &printer);
    QVERIFY(printer.engine.placedGlyphs > 0); // the page was drawn
    QVERIFY2(printer.engine.withLetters.isEmpty(),
             qPrintable(printer.engine.withLetters.join(QLatin1Char('|'))));
}

QTEST_MAIN(TestOutput)
#include "tst_output.moc"
