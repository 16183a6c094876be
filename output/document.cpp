#include "output/document.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace output {

namespace {

QFont paperFont(qreal points, bool bold = false)
{
    QFont font;
    // Naskh for reading; Noto Sans Arabic and DejaVu for whatever it lacks.
    font.setFamilies({QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QTextBlockFormat rightToLeft(Qt::Alignment alignment = Qt::AlignRight)
{
    QTextBlockFormat format;
    format.setLayoutDirection(Qt::RightToLeft);
    format.setAlignment(alignment | Qt::AlignAbsolute);
    return format;
}

void addLine(QTextCursor &cursor, const QString &text, const QFont &font, bool first,
             Qt::Alignment alignment = Qt::AlignRight)
{
    if (!first)
        cursor.insertBlock(rightToLeft(alignment));
    else
        cursor.setBlockFormat(rightToLeft(alignment));
    QTextCharFormat chars;
    chars.setFont(font);
    // A right-to-left mark after a label's colon keeps the colon with the label when a
    // number follows; Qt's print preview otherwise moves it to the line's other end.
    QString shown = text;
    shown.replace(QStringLiteral(": "), QStringLiteral(":\u200F "));
    cursor.insertText(shown, chars);
}

// The texts of the grouping columns of a row, as one caption.
QString groupCaption(const Document &d, const QStringList &row)
{
    QStringList parts;
    for (int c = 0; c < d.groupColumns && c < d.columns.size(); ++c)
        parts.append(d.columns.at(c) + QStringLiteral(": ") + row.value(c));
    return parts.join(QStringLiteral("   "));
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

namespace {

constexpr qreal kCellPadding = 3; // in pixels of a 96 dpi screen, as Qt's text layout counts
constexpr qreal kBorder = 1;

QTextDocument *newDocument()
{
    auto *doc = new QTextDocument;
    doc->setDefaultFont(paperFont(10));
    QTextOption option = doc->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WordWrap); // numbers and dates are never broken
    doc->setDefaultTextOption(option);
    doc->setDocumentMargin(0);
    return doc;
}

// One page: on the first, the title, lines and totals; then the headings and the rows
// [first, last) of the table, with the caption of each group (repeated at the top of a
// page that continues one). widths are the fixed widths of the shown columns, so that
// the columns of every page line up.
QTextDocument *pageDocument(const Document &d, int first, int last, bool preamble,
                            const QVector<qreal> &widths, QPagedPaintDevice *device, qreal width)
{
    QTextDocument *doc = newDocument();
    // Set up on the empty document, and filled in one edit block: laid out once.
    doc->documentLayout()->setPaintDevice(device);
    doc->setTextWidth(width);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    // The school on every page, so that a loose page still says whose it is.
    bool empty = true;
    for (const QString &line : d.pageHeading) {
        addLine(cursor, line, paperFont(11, true), empty);
        empty = false;
    }
    if (preamble) {
        addLine(cursor, d.title, paperFont(16, true), empty, Qt::AlignHCenter);
        for (const Document::Line &line : d.lines)
            addLine(cursor, line.text, paperFont(line.small ? 9 : 12), false);
        for (const auto &total : d.totals)
            addLine(cursor, total.first + QStringLiteral(": ") + total.second, paperFont(12, true),
                    false);
        cursor.insertBlock(rightToLeft());
    } else if (!empty) {
        cursor.insertBlock(rightToLeft());
    } else {
        cursor.setBlockFormat(rightToLeft());
    }
    const int shown = int(d.columns.size()) - d.groupColumns;
    if (shown <= 0 || first >= last) {
        cursor.endEditBlock();
        return doc;
    }

    QVector<int> captionRows; // table rows that hold a group's caption
    int tableRows = 1;
    QString caption;
    for (int i = first; i < last; ++i) {
        if (d.groupColumns > 0 && (i == first || groupCaption(d, d.rows.at(i)) != caption)) {
            caption = groupCaption(d, d.rows.at(i));
            captionRows.append(tableRows++);
        }
        ++tableRows;
    }
    // Qt lays a table's columns out left to right whatever its direction: the first
    // column is put last, so that it stands at the right as on an Arabic form.
    const auto at = [shown](int c) { return shown - 1 - c; };
    QTextTableFormat format;
    format.setLayoutDirection(Qt::RightToLeft);
    format.setHeaderRowCount(1);
    QVector<QTextLength> lengths(shown);
    for (int c = 0; c < shown; ++c)
        lengths[at(c)] = QTextLength(QTextLength::FixedLength, widths.at(c));
    format.setColumnWidthConstraints(lengths);
    format.setBorder(kBorder);
    format.setBorderBrush(Qt::black);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellPadding(kCellPadding);
    format.setCellSpacing(0);
    QTextTable *table = cursor.insertTable(tableRows, shown, format);

    const auto put = [&](int r, int c, const QString &text, const QFont &font,
                         const QColor &background) {
        QTextTableCell cell = table->cellAt(r, c);
        if (background.isValid()) {
            QTextCharFormat cellFormat = cell.format();
            cellFormat.setBackground(background);
            cell.setFormat(cellFormat);
        }
        QTextCursor at = cell.firstCursorPosition();
        at.setBlockFormat(rightToLeft());
        QTextCharFormat chars;
        chars.setFont(font);
        at.insertText(text, chars);
    };
    const QColor headingGrey(220, 220, 220), captionGrey(240, 240, 240);
    for (int c = 0; c < shown; ++c)
        put(0, at(c), d.columns.at(d.groupColumns + c), paperFont(11, true), headingGrey);
    int r = 1;
    for (int i = first; i < last; ++i) {
        if (captionRows.contains(r)) {
            table->mergeCells(r, 0, 1, shown);
            put(r, 0, groupCaption(d, d.rows.at(i)), paperFont(11, true), captionGrey);
            ++r;
        }
        for (int c = 0; c < shown; ++c)
            put(r, at(c), d.rows.at(i).value(d.groupColumns + c), paperFont(10), QColor());
        ++r;
    }
    cursor.endEditBlock();
    return doc;
}

// The widths of the shown columns in 96 dpi pixels, for a page of that width: each
// column as wide as its widest text (at most a third of the page), the wrapping column
// what is left (at least a fifth); all narrowed together when they do not fit.
QVector<qreal> fixedWidths(const Document &d, qreal pageWidth)
{
    const QFontMetricsF body(paperFont(10)), heading(paperFont(11, true));
    const qreal inner = 2 * kCellPadding + 2 * kBorder + 2;
    const int shown = int(d.columns.size()) - d.groupColumns;
    const int wrap = d.wrapColumn - d.groupColumns;
    QVector<qreal> widths(shown, 0);
    qreal others = 0;
    for (int c = 0; c < shown; ++c) {
        const int column = d.groupColumns + c;
        qreal widest = heading.horizontalAdvance(d.columns.at(column));
        if (c != wrap) {
            for (const QStringList &row : d.rows)
                widest = std::max(widest, body.horizontalAdvance(row.value(column)));
        }
        // Some room over the screen's measure: text laid out at the printer's resolution
        // comes out a little wider, and a name must not wrap for it.
        widths[c] = std::min(widest * 1.06 + inner, pageWidth / 3);
        if (c != wrap)
            others += widths.at(c);
    }
    if (wrap >= 0 && wrap < shown)
        widths[wrap] = std::max(pageWidth - others, pageWidth / 5);
    qreal sum = 0;
    for (qreal w : widths)
        sum += w;
    // The table's borders are drawn outside the columns' widths: half a border at each
    // end and between columns, so the columns leave room for them, or the right border
    // is cut at the page's margin.
    const qreal borders = (shown + 2) * kBorder + 2;
    const qreal scale = std::min<qreal>(1, (pageWidth - borders) / sum);
    for (qreal &w : widths)
        w *= scale;
    return widths;
}

// The height of each row in 96 dpi pixels, as the page's table will lay it out (a
// little more, never less): the most lines any of its cells wraps to.
QVector<qreal> rowHeights(const Document &d, const QVector<qreal> &widths)
{
    const QFontMetricsF body(paperFont(10));
    const qreal inner = 2 * kCellPadding + kBorder;
    QVector<qreal> heights;
    heights.reserve(d.rows.size());
    for (const QStringList &row : d.rows) {
        qreal tallest = body.lineSpacing();
        for (int c = 0; c < widths.size(); ++c) {
            const QString &text = row.value(d.groupColumns + c);
            const qreal room = widths.at(c) - inner - 1;
            if (body.horizontalAdvance(text) > room)
                tallest = std::max(
                    tallest,
                    body.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text).height());
        }
        heights.append(tallest + inner + 1);
    }
    return heights;
}

} // namespace

void print(const Document &document, QPagedPaintDevice *device)
{
    device->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4),
                    document.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    const QRect page = device->pageLayout().paintRectPixels(device->logicalDpiX());
    const qreal toDevice = device->logicalDpiY() / 96.0;
    const QVector<qreal> widths = fixedWidths(document, page.width() / toDevice);
    const qreal footer = page.height() * 0.04; // room for the page number
    const qreal usable = page.height() - footer;

    // Each page is a document of its own holding the rows that fit, cut where the row
    // heights say. One long table laid out by Qt's paginated printing takes seconds for
    // a school's list, as the layout of a table grows faster than its rows.
    using Page = std::shared_ptr<QTextDocument>;
    const auto make = [&](int first, int last, bool preamble) {
        return Page(pageDocument(document, first, last, preamble, widths, device, page.width()));
    };
    const QVector<qreal> heights = rowHeights(document, widths);
    const QFontMetricsF bold(paperFont(11, true));
    const qreal headingRow = (bold.lineSpacing() + 2 * kCellPadding + kBorder + 1) * toDevice;
    const qreal preambleHeight = make(0, 0, true)->size().height();
    // Later pages begin with the school's lines (and an empty line when there are none).
    const qreal pageTopHeight = make(0, 0, false)->size().height();
    QVector<Page> pages;
    const int rows = int(document.rows.size());
    int first = 0;
    do {
        const bool preamble = pages.isEmpty();
        qreal used = (preamble ? preambleHeight : pageTopHeight) + headingRow;
        int last = first;
        QString caption;
        while (last < rows) {
            qreal next = heights.at(last) * toDevice;
            const QString rowCaption = document.groupColumns > 0
                                           ? groupCaption(document, document.rows.at(last))
                                           : QString();
            if (document.groupColumns > 0 && (last == first || rowCaption != caption))
                next += headingRow;
            if (used + next > usable * 0.99 && last > first)
                break;
            used += next;
            caption = rowCaption;
            ++last;
        }
        Page doc = make(first, last, preamble);
        // Should the guess be short, fewer rows until they fit.
        while (doc->size().height() > usable && last - first > 1) {
            const int fit = int((last - first) * usable / doc->size().height());
            last = first + std::clamp(fit, 1, last - first - 1);
            doc = make(first, last, preamble);
        }
        pages.append(doc);
        first = last;
    } while (first < rows);

    QPainter painter(device);
    const QFont numberFont(paperFont(9));
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            device->newPage();
        pages.at(i)->drawContents(&painter, QRectF(0, 0, page.width(), usable));
        painter.setFont(numberFont);
        painter.drawText(QRectF(0, usable, page.width(), footer), Qt::AlignCenter,
                         QString::number(i + 1));
    }
}

bool writePdf(const Document &document, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = cannotWrite(path, file.errorString());
        return false;
    }
    {
        QPdfWriter pdf(&file);
        pdf.setTitle(document.title);
        pdf.setCreator(QStringLiteral("الغياب اليومي"));
        pdf.setResolution(300);
        print(document, &pdf);
    }
    if (!file.commit()) {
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
    lxw_workbook *book = workbook_new(QFile::encodeName(temporary).constData());
    if (!book) {
        *error = cannotWrite(path, QStringLiteral("libxlsxwriter"));
        return false;
    }
    // The sheet is named for the document (at most 31 characters, none of []:*?/\).
    QString sheetName = document.title;
    sheetName.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
    sheetName = sheetName.left(31).trimmed();
    lxw_worksheet *sheet = workbook_add_worksheet(
        book, sheetName.isEmpty() ? nullptr : sheetName.toUtf8().constData());
    worksheet_right_to_left(sheet);
    // Printed from the spreadsheet program: A4, as wide as the page, the column headings
    // on every page.
    worksheet_set_paper(sheet, 9); // A4
    if (document.landscape)
        worksheet_set_landscape(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
    worksheet_set_margins(sheet, 0.4, 0.4, 0.6, 0.6);
    lxw_format *percent = workbook_add_format(book);
    format_set_num_format(percent, "0.###%");
    lxw_format *wholePercent = workbook_add_format(book);
    format_set_num_format(wholePercent, "0%");
    lxw_format *number = workbook_add_format(book);
    format_set_align(number, LXW_ALIGN_CENTER);
    format_set_align(number, LXW_ALIGN_VERTICAL_TOP);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format *wrap = workbook_add_format(book);
    format_set_text_wrap(wrap);
    format_set_align(wrap, LXW_ALIGN_VERTICAL_TOP);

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
                failure = worksheet_write_number(
                    sheet, r, c, value,
                    std::round(value * 100) == value * 100 ? wholePercent : percent);
            else if (total && c == 1 && wholeNumber(text, &value))
                failure = worksheet_write_number(sheet, r, c, value, nullptr);
            else if (r > headingLine && document.numberColumns.contains(c) &&
                     wholeNumber(text, &value))
                failure = worksheet_write_number(sheet, r, c, value, number);
            else
                failure =
                    worksheet_write_string(sheet, r, c, text.toUtf8().constData(),
                                           heading ? bold : (r > headingLine ? wrap : nullptr));
        }
    }
    for (int c = 0; c < document.columns.size(); ++c)
        worksheet_set_column(sheet, c, c, sheetColumnWidth(document, c), nullptr);
    if (failure == LXW_NO_ERROR)
        failure = worksheet_repeat_rows(sheet, headingLine, headingLine);
    const lxw_error closed = workbook_close(book);
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        QFile::remove(temporary);
        *error = cannotWrite(path, QString::fromUtf8(lxw_strerror(failure)));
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

} // namespace output
