#include "output/document.h"
#include "output/findabletext.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace output {

namespace {

// libxlsxwriter is opened the first time a sheet is written, not linked: loading it with
// the libraries it brings cost every start-up of the window a few milliseconds, for an
// action some schools never take.
struct LibXlsx
{
    decltype(&::workbook_new) workbookNew = nullptr;
    decltype(&::workbook_add_worksheet) addWorksheet = nullptr;
    decltype(&::workbook_add_format) addFormat = nullptr;
    decltype(&::workbook_close) close = nullptr;
    decltype(&::worksheet_right_to_left) rightToLeft = nullptr;
    decltype(&::worksheet_set_paper) setPaper = nullptr;
    decltype(&::worksheet_set_landscape) setLandscape = nullptr;
    decltype(&::worksheet_fit_to_pages) fitToPages = nullptr;
    decltype(&::worksheet_set_margins) setMargins = nullptr;
    decltype(&::worksheet_write_number) writeNumber = nullptr;
    decltype(&::worksheet_write_string) writeString = nullptr;
    decltype(&::worksheet_set_column) setColumn = nullptr;
    decltype(&::worksheet_repeat_rows) repeatRows = nullptr;
    decltype(&::format_set_num_format) setNumFormat = nullptr;
    decltype(&::format_set_align) setAlign = nullptr;
    decltype(&::format_set_bold) setBold = nullptr;
    decltype(&::format_set_text_wrap) setTextWrap = nullptr;
    decltype(&::lxw_strerror) strerror = nullptr;
};

// libxlsxwriter's functions, or nullptr when it cannot be opened. Opened once, kept open.
const LibXlsx *libxlsx()
{
    static const LibXlsx *const functions = []() -> const LibXlsx * {
        static QLibrary library(QStringLiteral("xlsxwriter"), QStringLiteral(LXW_SOVERSION));
        if (!library.load())
            return nullptr;
        static LibXlsx f;
        bool complete = true;
        const auto resolve = [&](auto *function, const char *name) {
            *function =
                reinterpret_cast<std::remove_pointer_t<decltype(function)>>(library.resolve(name));
            complete = complete && *function;
        };
        resolve(&f.workbookNew, "workbook_new");
        resolve(&f.addWorksheet, "workbook_add_worksheet");
        resolve(&f.addFormat, "workbook_add_format");
        resolve(&f.close, "workbook_close");
        resolve(&f.rightToLeft, "worksheet_right_to_left");
        resolve(&f.setPaper, "worksheet_set_paper");
        resolve(&f.setLandscape, "worksheet_set_landscape");
        resolve(&f.fitToPages, "worksheet_fit_to_pages");
        resolve(&f.setMargins, "worksheet_set_margins");
        resolve(&f.writeNumber, "worksheet_write_number");
        resolve(&f.writeString, "worksheet_write_string");
        resolve(&f.setColumn, "worksheet_set_column");
        resolve(&f.repeatRows, "worksheet_repeat_rows");
        resolve(&f.setNumFormat, "format_set_num_format");
        resolve(&f.setAlign, "format_set_align");
        resolve(&f.setBold, "format_set_bold");
        resolve(&f.setTextWrap, "format_set_text_wrap");
        resolve(&f.strerror, "lxw_strerror");
        return complete ? &f : nullptr;
    }();
    return functions;
}

// The width of a sheet's column in characters: its longest text, heading included,
// within bounds (a long reason wraps in its cell). The first column also holds the
// totals' labels, and the second their values, which are never cut: Arabic letters
// with their marks take a little more than a character's width each.
double sheetColumnWidth(const Document &d, int column)
{
    int longest = int(d.columns.value(column).size());
    for (const QStringList &row : d.rows)
        longest = std::max(longest, int(row.value(column).size()));
    double width = std::clamp(longest, 8, 50) + 2;
    for (const auto &total : d.totals) {
        const QString &text = column == 0 ? total.first : column == 1 ? total.second : QString();
        width = std::max(width, text.size() * 1.2 + 3);
    }
    return width;
}

// A whole number written as one (Western or Arabic digits), for a number column.
bool wholeNumber(const QString &text, double *value)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (ok)
        *value = double(n);
    return ok && !text.trimmed().isEmpty();
}

// A rate "75 %" or "33.333  %" as the fraction it is (0.75); false for any other text.
bool rateValue(const QString &text, double *fraction)
{
    QString number = text.simplified();
    if (!number.endsWith(QLatin1Char('%')))
        return false;
    number.chop(1);
    bool ok = false;
    const double percent = number.trimmed().toDouble(&ok);
    if (ok)
        *fraction = percent / 100.0;
    return ok;
}

// A cell that a spreadsheet program would read as a formula (= + - @, or a tab or a
// carriage return that some programs drop before reading one) is written with a leading
// apostrophe, which shows it as the text it is. A lone "-" (no choice) is no formula.
QString csvField(const QString &cell)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    QString text = cell;
    if (!text.isEmpty() && formulaStarts.contains(text.front()) && text != QLatin1String("-"))
        text.prepend(QLatin1Char('\''));
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The lines of a file version, top to bottom, each a list of cells.
QVector<QStringList> fileLines(const Document &d, int *headingLine)
{
    QVector<QStringList> lines;
    lines.append({d.title});
    for (const QString &line : d.pageHeading)
        lines.append({line});
    for (const Document::Line &line : d.lines)
        lines.append({line.text});
    for (const auto &total : d.totals)
        lines.append({total.first, total.second});
    lines.append(QStringList());
    *headingLine = int(lines.size());
    lines.append(d.columns);
    for (const QStringList &row : d.rows)
        lines.append(row);
    return lines;
}

QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("تعذر حفظ الملف %1\n%2").arg(path, why);
}

} // namespace

bool writePdf(const Document &document, const QString &path, QString *error)
{
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&written);
        pdf.setTitle(document.title);
        pdf.setCreator(QStringLiteral("الغياب اليومي"));
        pdf.setResolution(300);
        print(document, &pdf);
    }
    const QByteArray bytes = withFindableText(written.data());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = cannotWrite(path, file.errorString());
        return false;
    }
    return true;
}

bool writeCsv(const Document &document, const QString &path, QString *error)
{
    int headingLine = 0;
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QStringList &line : fileLines(document, &headingLine)) {
        QStringList fields;
        for (const QString &cell : line)
            fields.append(csvField(cell));
        bytes += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = cannotWrite(path, file.errorString());
        return false;
    }
    return true;
}

bool writeXlsx(const Document &document, const QString &path, QString *error)
{
    // Written beside the target and moved into place, so that a failure leaves no half
    // file under the name asked for.
    const QString temporary = path + QStringLiteral(".part");
    const LibXlsx *x = libxlsx();
    if (!x) {
        *error = cannotWrite(path, QStringLiteral("تعذر تحميل مكتبة ملفات Excel (libxlsxwriter): "
                                                  "ثبّت الحزمة libxlsxwriter4"));
        return false;
    }
    lxw_workbook *book = x->workbookNew(QFile::encodeName(temporary).constData());
    if (!book) {
        *error = cannotWrite(path, QStringLiteral("libxlsxwriter"));
        return false;
    }
    // The sheet is named for the document (at most 31 characters, none of []:*?/\).
    QString sheetName = document.title;
    sheetName.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
    sheetName = sheetName.left(31).trimmed();
    lxw_worksheet *sheet =
        x->addWorksheet(book, sheetName.isEmpty() ? nullptr : sheetName.toUtf8().constData());
    x->rightToLeft(sheet);
    // Printed from the spreadsheet program: A4, as wide as the page, the column headings
    // on every page.
    x->setPaper(sheet, 9); // A4
    if (document.landscape)
        x->setLandscape(sheet);
    x->fitToPages(sheet, 1, 0);
    x->setMargins(sheet, 0.4, 0.4, 0.6, 0.6);
    lxw_format *percent = x->addFormat(book);
    x->setNumFormat(percent, "0.###%");
    lxw_format *wholePercent = x->addFormat(book);
    x->setNumFormat(wholePercent, "0%");
    lxw_format *number = x->addFormat(book);
    x->setAlign(number, LXW_ALIGN_CENTER);
    x->setAlign(number, LXW_ALIGN_VERTICAL_TOP);
    lxw_format *bold = x->addFormat(book);
    x->setBold(bold);
    lxw_format *wrap = x->addFormat(book);
    x->setTextWrap(wrap);
    x->setAlign(wrap, LXW_ALIGN_VERTICAL_TOP);

    int headingLine = 0;
    const QVector<QStringList> lines = fileLines(document, &headingLine);
    lxw_error failure = LXW_NO_ERROR;
    for (int r = 0; r < lines.size() && failure == LXW_NO_ERROR; ++r) {
        const bool heading = r == 0 || r == headingLine;
        // The totals follow the title, the school's lines and the other lines.
        const int totalsFrom = 1 + int(document.pageHeading.size()) + int(document.lines.size());
        const bool total = r >= totalsFrom && r < headingLine - 1;
        for (int c = 0; c < lines.at(r).size() && failure == LXW_NO_ERROR; ++c) {
            const QString &text = lines.at(r).at(c);
            double value = 0;
            if (total && c == 1 && rateValue(text, &value))
                failure =
                    x->writeNumber(sheet, r, c, value,
                                   std::round(value * 100) == value * 100 ? wholePercent : percent);
            else if (total && c == 1 && wholeNumber(text, &value))
                failure = x->writeNumber(sheet, r, c, value, nullptr);
            else if (r > headingLine && document.numberColumns.contains(c) &&
                     wholeNumber(text, &value))
                failure = x->writeNumber(sheet, r, c, value, number);
            else
                failure = x->writeString(sheet, r, c, text.toUtf8().constData(),
                                         heading ? bold : (r > headingLine ? wrap : nullptr));
        }
    }
    for (int c = 0; c < document.columns.size(); ++c)
        x->setColumn(sheet, c, c, sheetColumnWidth(document, c), nullptr);
    if (failure == LXW_NO_ERROR)
        failure = x->repeatRows(sheet, headingLine, headingLine);
    const lxw_error closed = x->close(book);
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        QFile::remove(temporary);
        *error = cannotWrite(path, QString::fromUtf8(x->strerror(failure)));
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        *error = cannotWrite(path, QStringLiteral("rename"));
        return false;
    }
    return true;
}

QStringList extensions()
{
    return {QStringLiteral("pdf"), QStringLiteral("csv"), QStringLiteral("xlsx")};
}

bool write(const Document &document, const QString &path, QString *error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return writePdf(document, path, error);
    if (suffix == QLatin1String("csv"))
        return writeCsv(document, path, error);
    if (suffix == QLatin1String("xlsx"))
        return writeXlsx(document, path, error);
    *error = QStringLiteral("لا يُحفظ إلا بصيغة PDF أو CSV أو XLSX: %1").arg(path);
    return false;
}

QString safeFileName(const QString &text)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString name;
    bool space = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            space = true;
            continue;
        }
        if (space && !name.isEmpty())
            name += QLatin1Char(' ');
        space = false;
        name +=
            forbidden.contains(c) || c.category() == QChar::Other_Control ? QLatin1Char('-') : c;
    }
    const auto trimmable = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(' '); };
    while (!name.isEmpty() && trimmable(name.front()))
        name.remove(0, 1);
    // Cut to the byte limit between characters (a surrogate pair stays whole).
    constexpr int kMaxBytes = 200;
    while (name.toUtf8().size() > kMaxBytes)
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    while (!name.isEmpty() && trimmable(name.back()))
        name.chop(1);
    return name;
}

} // namespace output
