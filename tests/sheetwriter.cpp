#include "sheetwriter.h"

#include <QFile>

#include <unicode/ucnv.h>
#include <xlsxwriter.h>

#include <vector>

namespace sheetwriter {

bool writeXlsx(const QString &path, const Rows &rows, const QString &sheetName)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    if (!book)
        return false;
    // A first sheet of another name, so that --sheet is needed to find the students.
    if (!sheetName.isEmpty())
        workbook_add_worksheet(book, "ملاحظات");
    const QByteArray name = sheetName.toUtf8();
    lxw_worksheet *sheet =
        workbook_add_worksheet(book, sheetName.isEmpty() ? nullptr : name.constData());
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QVariant &v = rows.at(r).at(c);
            if (v.typeId() == QMetaType::QString) {
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                       v.toString().toUtf8().constData(), nullptr);
            } else if (v.isValid()) {
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
            }
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

bool writeCsv(const QString &path, const Rows &rows, CsvEncoding encoding)
{
    QString text;
    for (const QVariantList &row : rows) {
        QStringList cells;
        for (const QVariant &v : row) {
            QString cell = v.toString();
            if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')))
                cell = QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                       QLatin1Char('"');
            cells << cell;
        }
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    QByteArray bytes;
    if (encoding == CsvEncoding::Windows1256) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter *conv = ucnv_open("windows-1256", &status);
        if (U_FAILURE(status))
            return false;
        std::vector<char> out(size_t(text.size()) * 4 + 4);
        const int32_t n = ucnv_fromUChars(conv, out.data(), int32_t(out.size()),
                                          reinterpret_cast<const UChar *>(text.utf16()),
                                          int32_t(text.size()), &status);
        ucnv_close(conv);
        if (U_FAILURE(status))
            return false;
        bytes = QByteArray(out.data(), n);
    } else {
        if (encoding == CsvEncoding::Utf8WithBom)
            bytes = "\xEF\xBB\xBF";
        bytes += text.toUtf8();
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace sheetwriter
