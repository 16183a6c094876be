#include "output/document.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <xlsxwriter.h>

#include <algorithm>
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
    cursor.insertText(text, chars);
}

// The texts of the grouping columns of a row, as one caption.
QString groupCaption(const Document &d, const QStringList &row)
{
    QStringList parts;
    for (int c = 0; c < d.groupColumns && c < d.columns.size(); ++c)
        parts.append(d.columns.at(c) + QStringLiteral(": ") + row.value(c));
    return parts.join(QStringLiteral("   "));
}

// Column widths in percent of the page, from the longest text of each column (long
// reasons wrap inside their share instead of being cut).
QVector<QTextLength> columnWidths(const Document &d)
{
    QVector<int> weights;
    for (int c = d.groupColumns; c < d.columns.size(); ++c) {
        int longest = int(d.columns.at(c).size());
        bool digits = true; // digits are wider than the average Arabic letter
        for (const QStringList &row : d.rows) {
            longest = std::max(longest, int(row.value(c).size()));
            for (const QChar ch : row.value(c))
                digits = digits && ch.isDigit();
        }
        weights.append(std::clamp(digits ? longest * 3 / 2 : longest, 6, 30) + 5);
    }
    int sum = 0;
    for (int w : weights)
        sum += w;
    QVector<QTextLength> widths;
    for (int w : weights)
        widths.append(QTextLength(QTextLength::PercentageLength, 100.0 * w / sum));
    return widths;
}

QString csvField(const QString &text)
{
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

QTextDocument *textDocument(const Document &d)
{
    auto *doc = new QTextDocument;
    doc->setDefaultFont(paperFont(11));
    QTextOption option = doc->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WordWrap); // numbers and dates are never broken
    doc->setDefaultTextOption(option);
    doc->setDocumentMargin(0);

    QTextCursor cursor(doc);
    addLine(cursor, d.title, paperFont(16, true), true, Qt::AlignHCenter);
    for (const Document::Line &line : d.lines)
        addLine(cursor, line.text, paperFont(line.small ? 9 : 12), false);
    // The totals stand above the table, so that the table ends the last page.
    for (const auto &total : d.totals)
        addLine(cursor, total.first + QStringLiteral(": ") + total.second, paperFont(12, true),
                false);
    cursor.insertBlock(rightToLeft());

    const int shown = int(d.columns.size()) - d.groupColumns;
    if (shown > 0) {
        // Rows: the headings, then per group its caption and its rows.
        QVector<int> captionRows;
        int tableRows = 1;
        QString caption;
        for (const QStringList &row : d.rows) {
            if (d.groupColumns > 0 && (tableRows == 1 || groupCaption(d, row) != caption)) {
                caption = groupCaption(d, row);
                captionRows.append(tableRows++);
            }
            ++tableRows;
        }
        QTextTableFormat format;
        format.setLayoutDirection(Qt::RightToLeft);
        format.setHeaderRowCount(1); // repeated at the top of every page
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Columns as wide as their texts need; the wrapping column what is left (Qt gives
        // a share column the room the others leave).
        QVector<QTextLength> widths(shown, QTextLength(QTextLength::VariableLength, 0));
        for (int c = 0; c < shown; ++c) {
            if (c + d.groupColumns == d.wrapColumn)
                widths[c] = QTextLength(QTextLength::PercentageLength, 30);
        }
        format.setColumnWidthConstraints(widths);
        format.setBorder(1);
        format.setBorderBrush(Qt::black);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellPadding(3);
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
            put(0, c, d.columns.at(d.groupColumns + c), paperFont(11, true), headingGrey);
        int r = 1;
        caption.clear();
        for (const QStringList &row : d.rows) {
            if (captionRows.contains(r)) {
                caption = groupCaption(d, row);
                table->mergeCells(r, 0, 1, shown);
                put(r, 0, caption, paperFont(11, true), captionGrey);
                ++r;
            }
            for (int c = 0; c < shown; ++c)
                put(r, c, row.value(d.groupColumns + c), paperFont(10), QColor());
            ++r;
        }
        cursor.movePosition(QTextCursor::End);
    }
    return doc;
}

void print(const Document &document, QPagedPaintDevice *device)
{
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    const std::unique_ptr<QTextDocument> doc(textDocument(document));
    doc->print(device);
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
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    worksheet_right_to_left(sheet);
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
        const bool total = r > int(document.lines.size()) && r < headingLine - 1;
        for (int c = 0; c < lines.at(r).size() && failure == LXW_NO_ERROR; ++c) {
            const QString &text = lines.at(r).at(c);
            bool isNumber = false;
            const double value = text.toDouble(&isNumber);
            if (total && c == 1 && isNumber)
                failure = worksheet_write_number(sheet, r, c, value, nullptr);
            else
                failure =
                    worksheet_write_string(sheet, r, c, text.toUtf8().constData(),
                                           heading ? bold : (r > headingLine ? wrap : nullptr));
        }
    }
    const QVector<QTextLength> widths = columnWidths(document);
    for (int c = 0; c < document.columns.size(); ++c) {
        const double width =
            c < document.groupColumns
                ? 18
                : std::max(10.0, widths.value(c - document.groupColumns).rawValue() * 1.2);
        worksheet_set_column(sheet, c, c, width, nullptr);
    }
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
