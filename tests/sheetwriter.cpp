/*
 * Turns rows of QVariants into spreadsheet and CSV files, and packs or unpacks plain zip packages.
 * The sheet writers share one reading of a cell: the type of the QVariant, not its text, decides
 * between a text cell and a number cell, and an invalid one leaves a gap. The workbook formats go
 * through a library, a Perl script or the zip command, while CSV and zip are built in memory
 * first. Failures come back as false, or as an empty list when reading, so a caller has to check
 * the result before it uses the file.
 */
#include "sheetwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <unicode/ucnv.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <vector>

namespace sheetwriter {

// Rows and columns keep their indexes from the lists, so a skipped cell leaves a hole and does not
// shift its neighbours. Nothing is reported until the workbook is closed, since that is when
// libxlsxwriter assembles the file.
bool writeXlsx(const QString &path, const Rows &rows, const QString &sheetName)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    if (!book)
        return false;
    // A first sheet of another name, so that --sheet is needed to find the students.
    if (!sheetName.isEmpty())
        workbook_add_worksheet(book, "ملاحظات");
    const QByteArray name = sheetName.toUtf8();
    // A null name lets libxlsxwriter pick its default sheet name.
    lxw_worksheet *sheet =
        workbook_add_worksheet(book, sheetName.isEmpty() ? nullptr : name.constData());
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QVariant &v = rows.at(r).at(c);
            if (v.typeId() == QMetaType::QString) {
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                       v.toString().toUtf8().constData(), nullptr);
            } else if (v.isValid()) {
                // An invalid QVariant reaches neither branch, so the sheet has no cell there at
                // all, which differs from a cell with empty text.
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
            }
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

// Hands the rows to the script on its standard input: one line a row, cells split by tabs, each
// marked s for text or n for a number. The row ("A", 12, nothing) becomes "sA", tab, "n12", tab
// and an empty field. Tabs and line breaks are not escaped, so a text cell must hold neither.
bool writeXls(const QString &path, const Rows &rows, const QString &sheetName)
{
    QByteArray input;
    for (const QVariantList &row : rows) {
        QStringList cells;
        for (const QVariant &v : row) {
            if (v.typeId() == QMetaType::QString)
                cells << QLatin1Char('s') + v.toString();
            else if (v.isValid())
                cells << QLatin1Char('n') + QString::number(v.toDouble(), 'g', 17);
            else
                cells << QString();
        }
        input += cells.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    QProcess perl;
    QStringList arguments{QStringLiteral(XLS_WRITER), path};
    if (!sheetName.isEmpty())
        arguments << sheetName;
    perl.start(QStringLiteral("perl"), arguments);
    if (!perl.waitForStarted(30000))
        return false;
    perl.write(input);
    // Closing the channel gives the script its end of input; a script that reads to the end would
    // otherwise wait until the timeout below.
    perl.closeWriteChannel();
    if (!perl.waitForFinished(30000) || perl.exitStatus() != QProcess::NormalExit ||
        perl.exitCode() != 0) {
        qWarning("write_xls.pl: %s", perl.readAllStandardError().constData());
        return false;
    }
    // A missing file has size 0 here too, so an exit code of 0 without any output still counts as
    // failure.
    return QFileInfo(path).size() > 0;
}

// Builds the whole text first and encodes it once at the end, so the encodings differ in bytes but
// not in content. A cell with a comma or a quote is wrapped in quotes and its own quotes doubled:
// a"b becomes "a""b". An invalid cell becomes an empty field.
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
        // Windows-1256 needs one byte a character, so four bytes for each UTF-16 unit leave ample
        // room.
        std::vector<char> out(size_t(text.size()) * 4 + 4);
        const int32_t n = ucnv_fromUChars(conv, out.data(), int32_t(out.size()),
                                          reinterpret_cast<const UChar *>(text.utf16()),
                                          int32_t(text.size()), &status);
        ucnv_close(conv);
        if (U_FAILURE(status))
            return false;
        bytes = QByteArray(out.data(), n);
    } else if (encoding == CsvEncoding::Utf16WithBom || encoding == CsvEncoding::Utf16) {
        if (encoding == CsvEncoding::Utf16WithBom)
            bytes = "\xFF\xFE";
        // This encoder writes no byte-order mark by itself, so the two UTF-16 variants differ just
        // by the bytes set above.
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        bytes += QByteArray(encoder(text));
    } else {
        if (encoding == CsvEncoding::Utf8WithBom)
            bytes = "\xEF\xBB\xBF";
        bytes += text.toUtf8();
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeOds(const QString &path, const Rows &rows)
{
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so its content is on disk before the zip command
    // reads it.
    const auto put = [&dir](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QString table;
    for (const QVariantList &row : rows) {
        table += QStringLiteral("<table:table-row>");
        if (row.isEmpty())
            table += QStringLiteral("<table:table-cell/>"); // a row holds at least one cell
        for (const QVariant &v : row) {
            if (!v.isValid()) {
                table += QStringLiteral("<table:table-cell/>");
            } else if (v.typeId() == QMetaType::QString) {
                table += QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1"
                                        "</text:p></table:table-cell>")
                             .arg(v.toString().toHtmlEscaped());
            } else {
                // No decimals are written: 1446.0 becomes "1446".
                table += QStringLiteral("<table:table-cell office:value-type=\"float\" "
                                        "office:value=\"%1\"/>")
                             .arg(QString::number(v.toDouble(), 'f', 0));
            }
        }
        table += QStringLiteral("</table:table-row>");
    }
    const QString content =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<office:document-content"
            " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
            " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
            " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
            "<office:body><office:spreadsheet><table:table table:name=\"الطلاب\">%1</table:table>"
            "</office:spreadsheet></office:body></office:document-content>")
            .arg(table);
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
        " manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\""
        " manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    if (!QDir(dir.path()).mkdir(QStringLiteral("META-INF")) ||
        !put(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet") ||
        !put(QStringLiteral("content.xml"), content.toUtf8()) ||
        !put(QStringLiteral("META-INF/manifest.xml"), manifest))
        return false;
    // The zip command runs inside the temporary folder, so a relative target would land there and
    // vanish with it.
    const QString target = QFileInfo(path).absoluteFilePath();
    // The mimetype first and stored, as the format asks.
    for (const QStringList &args :
         {QStringList{QStringLiteral("-X0q"), target, QStringLiteral("mimetype")},
          QStringList{QStringLiteral("-Xrq"), target, QStringLiteral("content.xml"),
                      QStringLiteral("META-INF")}}) {
        QProcess zip;
        zip.setWorkingDirectory(dir.path());
        zip.start(QStringLiteral("zip"), args);
        // The second run adds to the archive that the first one made, so the two must run one
        // after the other.
        if (!zip.waitForFinished(30000) || zip.exitStatus() != QProcess::NormalExit ||
            zip.exitCode() != 0)
            return false;
    }
    return true;
}

bool writeZip(const QString &path, const Parts &parts)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    for (const auto &[name, bytes] : parts) {
        // The last argument 0 leaves the bytes in the caller's hands: libzip neither copies nor
        // frees them.
        zip_source_t *source =
            zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        // Once added, the source belongs to the archive; only after a failure must it be freed
        // here.
        if (!source || zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0; // the parts are read here, while they are alive
}

// All or nothing: one entry that cannot be read clears the list, so a caller never gets part of a
// package.
Parts readZip(const QString &path)
{
    Parts parts;
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &stat) != 0 || !file) {
            parts.clear();
            break;
        }
        QByteArray bytes(qsizetype(stat.size), '\0');
        // A short read counts as a failure, since the buffer was sized from the entry's
        // uncompressed length.
        const bool read = zip_fread(file, bytes.data(), stat.size) == zip_int64_t(stat.size);
        zip_fclose(file);
        if (!read) {
            parts.clear();
            break;
        }
        parts.append({QString::fromUtf8(stat.name), bytes});
    }
    zip_close(zip);
    return parts;
}

} // namespace sheetwriter
