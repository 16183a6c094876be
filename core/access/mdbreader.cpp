/*
 * Reads the tables of an Access file through libmdb and turns each row into Qt values that suit
 * SQLite column types. open() checks the file's format and size, then lists its user tables;
 * readTable() describes one of them, and readRows() takes that description back and hands the rows
 * to a sink one at a time. The reading steps share the open handle and the path used in error
 * texts, so open() must succeed before the other two can. Any line libmdb writes to standard error
 * during a step makes that step fail, as does a row count that differs from the table's
 * definition.
 */
#include "core/access/mdbreader.h"

#include "core/stores/numbers.h"

#include "core/stores/fileformat.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

// libmdb 1.0.0's header opens extern "C" before it includes glib, so glib and iconv
// come first.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include <cmath>
#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace core {

// Wraps the raw libmdb handle. The reader owns it: openFile() creates it once mdb_open has
// succeeded, and close() closes the handle and deletes the holder.
struct MdbHandleHolder
{
    MdbHandle *mdb = nullptr;
};

namespace access {

namespace {

// Keeps the low 13 bits of a row's start, 0 to 8191, which covers every offset in a 4096-byte
// page; the higher bits are not part of the position.
constexpr int kOffsetMask = 0x1fff;
constexpr size_t kTextBindSize = 16384;
// mdb_ole_read copies up to this much into the bound buffer at once.
constexpr size_t kOleBufferSize = 16384 * 64;

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

struct TypeInfo
{
    int mdbType;
    const char *accessName;
    const char *sqlType; // nullptr: not converted
};

// readTable() looks column types up here by libmdb's number. A type with no entry is treated like
// one whose sqlType is nullptr: its column is described, but its values are left out of the rows.
const TypeInfo kTypes[] = {
    {MDB_BOOL, "Yes/No", "INTEGER"},
    {MDB_BYTE, "Byte", "INTEGER"},
    {MDB_INT, "Integer", "INTEGER"},
    {MDB_LONGINT, "Long Integer", "INTEGER"},
    {MDB_MONEY, "Currency", "REAL"},
    {MDB_FLOAT, "Single", "REAL"},
    {MDB_DOUBLE, "Double", "REAL"},
    {MDB_DATETIME, "Date/Time", "TEXT"},
    {MDB_BINARY, "Binary", "BLOB"},
    {MDB_TEXT, "Text", "TEXT"},
    {MDB_OLE, "OLE Object", "BLOB"},
    {MDB_MEMO, "Memo", "TEXT"},
    {MDB_REPID, "Replication ID", "TEXT"},
    {MDB_NUMERIC, "Decimal", "NUMERIC"},
    {MDB_COMPLEX, "Attachment or multi-valued field", nullptr},
};

// A string of libmdb's, freed with g_free.
QString takeText(char *text)
{
    // A null pointer from libmdb becomes empty text; g_free accepts null as well.
    QString s = QString::fromUtf8(text ? text : "");
    g_free(text);
    if (s.isNull())
        s = QStringLiteral(""); // the empty text, never Null
    return s;
}

// libmdb reports what it finds wrong in a file with English lines on standard error.
// While it works they are written into a file of their own instead, so that they never
// reach the user, and read back to decide whether the file is sound.
class LibmdbMessages
{
public:
    // Redirects descriptor 2 itself, because libmdb writes through C stdio. The redirection covers
    // the whole process, so lines other threads write to standard error meanwhile are collected
    // too. The flush sends text already buffered to the real standard error first.
    LibmdbMessages()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = m_file ? dup(2) : -1;
        if (m_saved >= 0 && dup2(fileno(m_file), 2) < 0) {
            close(m_saved);
            m_saved = -1;
        }
    }
    // Covers the early returns: a function that leaves before calling take() still gets standard
    // error back.
    ~LibmdbMessages() { take(); }
    LibmdbMessages(const LibmdbMessages &) = delete;
    LibmdbMessages &operator=(const LibmdbMessages &) = delete;

    // Puts standard error back and returns the lines libmdb wrote meanwhile.
    QStringList take()
    {
        QStringList lines;
        // m_saved is -1 when no redirection is in force, so a second call, such as the
        // destructor's after an explicit take(), restores nothing and returns an empty list.
        if (m_saved >= 0) {
            // Flushed before descriptor 2 is switched back; otherwise buffered lines would go to
            // the real standard error and be missing from the file read below.
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
            std::rewind(m_file);
            QByteArray text;
            char buffer[4096];
            size_t n = 0;
            // Stops collecting at 65536 bytes, so a badly damaged file that draws endless messages
            // cannot fill memory. Callers only ask whether there are lines at all.
            while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0 && text.size() < 65536)
                text.append(buffer, int(n));
            lines = QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        if (m_file) {
            std::fclose(m_file);
            m_file = nullptr;
        }
        return lines;
    }

private:
    std::FILE *m_file = nullptr;
    int m_saved = -1;
};

// Every line libmdb writes while it reads a file tells of a page, a table or a value it
// could not read as it should; it then goes on with fewer rows, or none, or wrong values.
QString damagedText(const QString &path)
{
    return QStringLiteral("الملف %1 تالف: وجدت مكتبة قراءة Access (libmdb) خللاً في صفحاته "
                          "أو جداوله، فلا يُحوَّل منه شيء")
        .arg(fileName(path));
}

} // namespace

MdbReader::MdbReader() = default;

MdbReader::~MdbReader()
{
    close();
}

// May be called repeatedly and on a reader that never opened anything. m_path is kept, so later
// error texts can still name the file.
void MdbReader::close()
{
    if (m_handle) {
        if (m_handle->mdb)
            mdb_close(m_handle->mdb);
        delete m_handle;
        m_handle = nullptr;
    }
    m_tables.clear();
}

bool MdbReader::open(const QString &path, QString *error)
{
    // Nothing of a file opened before stays: a file refused here has no tables, and no
    // table of the earlier file can be read through it.
    close();
    m_path = path;
    // openFile() can fail after it has stored the handle, so closing here releases whatever it had
    // reached.
    if (!openFile(path, error)) {
        close();
        return false;
    }
    return true;
}

bool MdbReader::openFile(const QString &path, QString *error)
{
    const stores::FileFormat format = stores::detectFormat(path);
    if (!stores::isJet(format)) {
        *error = stores::refusalText(format, path);
        if (error->isEmpty())
            *error =
                QStringLiteral("الملف %1 ليس بصيغة Access").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // A Jet file is whole pages; a copy cut short is not.
    const qint64 pageSize = format == stores::FileFormat::Jet3 ? 2048 : 4096;
    // At least two whole pages are required. With 4096-byte pages, 8192 bytes pass, while 10000
    // are refused because 1808 are left over.
    const qint64 size = QFileInfo(path).size();
    if (size < 2 * pageSize || size % pageSize != 0) {
        *error = QStringLiteral("الملف %1 ناقص أو تالف (حجمه %2 بايت ليس صفحات كاملة)")
                     .arg(fileName(path))
                     .arg(size);
        return false;
    }
    const QByteArray local = QFile::encodeName(path);
    // Created before mdb_open, so that complaints about opening the file count as well as those
    // about its catalog.
    LibmdbMessages messages;
    MdbHandle *mdb = mdb_open(local.constData(), MDB_NOFLAGS);
    if (!mdb) {
        *error = QStringLiteral("تعذر فتح ملف Access %1").arg(fileName(path));
        return false;
    }
    // Stored at once, so that the failures below need no cleanup of their own: open() calls
    // close().
    m_handle = new MdbHandleHolder{mdb};
    const bool catalogRead = mdb_read_catalog(mdb, MDB_TABLE) != nullptr;
    if (!catalogRead) {
        *error =
            QStringLiteral("تعذر قراءة فهرس الجداول في الملف %1؛ الملف تالف").arg(fileName(path));
        return false;
    }
    if (!messages.take().isEmpty()) {
        *error = damagedText(path);
        return false;
    }
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        // The catalog also holds Access's own system tables; only user tables are listed, and
        // readTable() refuses any name not in this list.
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            m_tables.append(QString::fromUtf8(entry->object_name));
    }
    return true;
}

bool MdbReader::readTable(const QString &name, SourceTable *table, QString *error)
{
    *table = SourceTable();
    if (!m_handle || !m_tables.contains(name)) {
        *error = QStringLiteral("الجدول %1 غير موجود في الملف %2").arg(name, fileName(m_path));
        return false;
    }
    // A named buffer, because libmdb takes a non-const char pointer that must stay valid during
    // the call.
    QByteArray utf8 = name.toUtf8();
    LibmdbMessages messages;
    MdbTableDef *def = mdb_read_table_by_name(m_handle->mdb, utf8.data(), MDB_TABLE);
    if (!def || !mdb_read_columns(def)) {
        if (def)
            mdb_free_tabledef(def);
        *error = QStringLiteral("تعذر قراءة تعريف الجدول %1 في الملف %2؛ الملف تالف")
                     .arg(name, fileName(m_path));
        return false;
    }
    table->name = name;
    // The count the table's definition claims. readRows() compares it with the rows really read to
    // detect a truncated table.
    table->rowCount = def->num_rows;
    for (unsigned int i = 0; i < def->num_cols; ++i) {
        const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(def->columns, i));
        SourceColumn c;
        c.name = QString::fromUtf8(col->name);
        c.mdbType = col->col_type;
        // Fallback for a type missing from kTypes: it is named by its number, and sqlType stays
        // empty, which marks the column as not converted.
        c.accessType = QStringLiteral("type %1").arg(col->col_type);
        for (const TypeInfo &t : kTypes) {
            if (t.mdbType == col->col_type) {
                c.accessType = QString::fromLatin1(t.accessName);
                c.sqlType = t.sqlType ? QString::fromLatin1(t.sqlType) : QString();
            }
        }
        table->columns.append(c);
    }
    mdb_free_tabledef(def);
    if (!messages.take().isEmpty()) {
        *error = damagedText(m_path);
        return false;
    }
    return true;
}

// Turns an Access date, days since 1899-12-30 with the time as a fraction, into "yyyy-MM-dd
// hh:mm:ss". For example, 2.5 gives 1900-01-01 12:00:00.
QString MdbReader::dateText(double value)
{
    // Values that are not finite or lie beyond three million days are kept as a plain number; 17
    // significant digits preserve a double exactly, and the conversion to whole days below stays
    // in range.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return QString::number(value, 'g', 17);
    double whole = std::trunc(value);
    // The fraction counts forward from midnight even for negative dates, hence trunc and fabs:
    // -1.25 is day -1 plus 21600 seconds, 1899-12-29 06:00:00.
    qint64 seconds = std::llround(std::fabs(value - whole) * 86400.0);
    qint64 days = qint64(whole);
    if (seconds >= 86400) { // the time rounds up to midnight: the next day
        seconds -= 86400;
        ++days;
    }
    const QDate date = QDate(1899, 12, 30).addDays(days);
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Rows reach the sink before the final checks are made, so a false result can come after many
// rows, or all of them, were delivered. The caller must then discard what the sink stored.
bool MdbReader::readRows(const SourceTable &table, const RowSink &sink, qint64 *rows,
                         QString *error)
{
    *rows = 0;
    LibmdbMessages messages;
    QByteArray utf8 = table.name.toUtf8();
    MdbHandle *mdb = m_handle ? m_handle->mdb : nullptr;
    MdbTableDef *def = mdb ? mdb_read_table_by_name(mdb, utf8.data(), MDB_TABLE) : nullptr;
    // The column count must equal that of the description passed in, since the code below uses the
    // same index for both.
    if (!def || !mdb_read_columns(def) || def->num_cols != unsigned(table.columns.size())) {
        if (def)
            mdb_free_tabledef(def);
        *error = QStringLiteral("تعذر قراءة الجدول %1 في الملف %2؛ الملف تالف")
                     .arg(table.name, fileName(m_path));
        return false;
    }
    // Declared after messages, so on an early return the definition is freed while standard error
    // is still redirected.
    std::unique_ptr<MdbTableDef, void (*)(MdbTableDef *)> guard(def, mdb_free_tabledef);
    const int columnCount = int(def->num_cols);
    // OLE values are read through a bound buffer; nothing else is bound, so libmdb
    // formats no text of its own.
    std::vector<std::unique_ptr<char[]>> oleBuffers(columnCount);
    for (int i = 0; i < columnCount; ++i) {
        if (table.columns.at(i).mdbType == MDB_OLE) {
            oleBuffers[i].reset(new char[kOleBufferSize * 2]());
            mdb_bind_column(def, i + 1, oleBuffers[i].get(), nullptr);
        }
    }
    mdb_rewind_table(def);
    std::vector<MdbField> fields(columnCount);
    std::vector<QVariant> byColumn(columnCount);
    QVector<QVariant> values;
    // Remembered because long texts raise the handle's bind size for a single value and then put
    // this one back.
    const size_t defaultBindSize = mdb->bind_size;
    while (mdb_fetch_row(def)) {
        int start = 0;
        size_t length = 0;
        // mdb_fetch_row has already moved cur_row past the row it delivered, hence the minus one.
        if (mdb_find_row(mdb, int(def->cur_row) - 1, &start, &length) != 0 ||
            mdb_crack_row(def, start & kOffsetMask, length, fields.data()) < 0) {
            *error = QStringLiteral("تعذر قراءة السجل %1 من الجدول %2 في الملف %3؛ الملف تالف")
                         .arg(*rows + 1)
                         .arg(table.name, fileName(m_path));
            return false;
        }
        // Cleared for each row, so a column that gets no value is Null instead of repeating the
        // previous row's.
        std::fill(byColumn.begin(), byColumn.end(), QVariant());
        for (int i = 0; i < columnCount; ++i) {
            const MdbField &field = fields[i];
            // Values are filed under the field's own column number, not its position in fields, so
            // the output follows the order of table.columns.
            const int c = field.colnum;
            if (c < 0 || c >= columnCount || table.columns.at(c).sqlType.isEmpty())
                continue;
            auto *col = static_cast<MdbColumn *>(g_ptr_array_index(def->columns, c));
            const unsigned char *page = mdb->pg_buf;
            const int at = field.start;
            QVariant value;
            // Tested before the general Null case, so an unset Yes/No becomes 0 and never Null.
            if (col->col_type == MDB_BOOL) {
                value = qint64(field.is_null ? 0 : 1); // Yes/No lives in the null bit
            } else if (field.is_null) {
                value = QVariant();
            } else {
                switch (col->col_type) {
                case MDB_BYTE:
                    value = qint64(page[at]);
                    break;
                case MDB_INT:
                    // Read bytewise as little-endian, since a field can start at any offset in the
                    // page and Access stores its numbers in that order on every platform.
                    value = qint64(qFromLittleEndian<qint16>(page + at));
                    break;
                case MDB_LONGINT:
                    value = qint64(qFromLittleEndian<qint32>(page + at));
                    break;
                case MDB_MONEY:
                    // Currency is stored as an integer of ten-thousandths: 125000 becomes 12.5.
                    value = double(qFromLittleEndian<qint64>(page + at)) / 10000.0;
                    break;
                case MDB_FLOAT:
                    value = double(qFromLittleEndian<float>(page + at));
                    break;
                case MDB_DOUBLE:
                    value = qFromLittleEndian<double>(page + at);
                    break;
                case MDB_DATETIME:
                    value = dateText(qFromLittleEndian<double>(page + at));
                    break;
                case MDB_BINARY:
                    value = QByteArray(reinterpret_cast<const char *>(page + at), field.siz);
                    break;
                case MDB_REPID:
                    value = takeText(mdb_uuid_to_string(mdb->pg_buf, at));
                    break;
                case MDB_NUMERIC:
                    value = takeText(mdb_numeric_to_string(mdb, at, col->col_scale, col->col_prec));
                    break;
                case MDB_TEXT:
                case MDB_MEMO: {
                    // The byte length of the text, used to size the conversion buffer. A memo
                    // field of 12 bytes or more carries it in the low 30 bits of its first four
                    // bytes, as the text may lie elsewhere: 10000 stored bytes ask for 30016,
                    // while 100 keep the 16384 minimum.
                    qint64 stored = field.siz;
                    if (col->col_type == MDB_MEMO && field.siz >= 12)
                        stored = qFromLittleEndian<quint32>(page + at) & 0x3fffffff;
                    // Empty text is stored as "" and not as Null, so the two stay distinct.
                    if (field.siz == 0 || stored == 0) {
                        value = QStringLiteral("");
                        break;
                    }
                    // Each stored byte becomes at most three bytes of UTF-8.
                    mdb_set_bind_size(mdb, qMax<size_t>(kTextBindSize, size_t(stored) * 3 + 16));
                    value =
                        takeText(mdb_col_to_string(mdb, mdb->pg_buf, at, col->col_type, field.siz));
                    mdb_set_bind_size(mdb, defaultBindSize);
                    break;
                }
                case MDB_OLE: {
                    size_t size = 0;
                    // Returns the whole value in memory from malloc, so it is released with free,
                    // unlike the texts in takeText(). QByteArray takes its own copy first.
                    void *data = mdb_ole_read_full(mdb, col, &size);
                    value = QByteArray(static_cast<const char *>(data), int(size));
                    free(data);
                    break;
                }
                default:
                    break;
                }
            }
            byColumn[c] = value;
        }
        values.clear();
        // Columns without an SQL type are squeezed out: with the second of three unconvertible,
        // the sink gets two values, the first and the third.
        for (int c = 0; c < columnCount; ++c) {
            if (!table.columns.at(c).sqlType.isEmpty())
                values.append(byColumn[c]);
        }
        // Counted before the sink runs, so a row the sink refuses is included in the count. The
        // sink supplies the error text itself.
        ++*rows;
        if (!sink(values, error))
            return false;
    }
    if (!messages.take().isEmpty()) {
        *error = damagedText(m_path);
        return false;
    }
    // Catches rows that went missing without a message from libmdb.
    if (*rows != table.rowCount) {
        *error = QStringLiteral("في الجدول %1 من الملف %2 %3 حسب فهرسه، وقُرئ منه %4؛ الملف "
                                "ناقص أو تالف")
                     .arg(table.name, fileName(m_path),
                          stores::counted(table.rowCount, stores::recordNoun()),
                          stores::counted(*rows, stores::recordNoun()));
        return false;
    }
    return true;
}

} // namespace access

} // namespace core
