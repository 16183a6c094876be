// The readers of the four spreadsheet kinds, built as a module of their own that the
// program opens the first time a sheet is read: liborcus and the Boost libraries it
// brings took longer to load at every start-up than the rest of the program's own
// libraries, for an import made once a year.
#include "core/studentimport/sheetformats.h"

#include "core/studentimport/sheetpackage.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>
#include <orcus/csv_parser.hpp>
#include <orcus/exception.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/sax_parser_base.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/zip_archive.hpp>

#include <exception>
#include <map>
#include <memory>
#include <vector>

namespace core::studentimport {

namespace {

namespace iface = orcus::spreadsheet::iface;
using orcus::spreadsheet::col_t;
using orcus::spreadsheet::row_t;

// Thrown by the row collector, from inside liborcus's reading, when a sheet passes a
// limit of sheetreader.h; caught where the reading began. Not a std::exception, so that
// no handler of liborcus's takes it for one of its own.
struct SheetTooLarge
{
    bool rows; // else cells
};

// The flag carried by the exception picks the wording, so each limit is explained with its own
// number.
QString tooLargeReason(const QString &path, const SheetTooLarge &limit)
{
    return limit.rows ? QStringLiteral("في الملف %1 أكثر من %2 سطر، وقائمة طلاب المدرسة أقل من "
                                       "ذلك بكثير؛ فلعله ليس قائمة الطلاب، أو فيه سطور فارغة "
                                       "كثيرة مكتوب فيها شيء")
                            .arg(nativePath(path))
                            .arg(kMaxRows)
                      : QStringLiteral("في الملف %1 أكثر من %2 خلية، وقائمة طلاب المدرسة أقل من "
                                       "ذلك بكثير؛ فلعله ليس قائمة الطلاب")
                            .arg(nativePath(path))
                            .arg(kMaxCells);
}

// Gathers the cells of one row at a time and hands each finished row to the sink.
class RowCollector
{
public:
    // Keeps a reference to the sink, not a copy, so the sink must outlive the collector.
    explicit RowCollector(const RowSink &sink) : m_sink(sink) {}
    // Cells must come grouped by row. A change of row number hands over the row before it, so a
    // row that came back later would reach the sink a second time as a separate piece.
    void set(long row, long col, const QString &text)
    {
        // Rows count from 0 here, so the last one accepted is kMaxRows - 1, which makes kMaxRows
        // rows in all.
        if (row >= kMaxRows)
            throw SheetTooLarge{true};
        // Counted before the column test, so empty cells and cells far to the right use up the
        // limit as well. That bounds the work done for a sheet, not only the text kept from it.
        if (++m_cellCount > kMaxCells)
            throw SheetTooLarge{false};
        if (row != m_row)
            flush();
        m_row = row;
        // Columns past index 1000 are dropped without an error, which bounds the width of m_cells.
        // The row before has been flushed by now, so dropping a cell does not mix two rows.
        if (col < 0 || col > 1000)
            return;
        // Fills gaps with empty texts: column 3 as the first cell of a row makes a list of four,
        // the first three empty. A row's list ends at its last cell, so rows can differ in length.
        if (m_cells.size() <= col)
            m_cells.resize(col + 1);
        m_cells[col] = text;
    }
    // Hands over the row in hand. It must also be called once after the last cell, since no later
    // row comes to push the last one out; a second call does nothing because m_row is then -1.
    void flush()
    {
        if (m_row >= 0) {
            bool empty = true;
            for (const QString &c : m_cells)
                empty = empty && c.trimmed().isEmpty();
            // The sink gets row numbers as a spreadsheet shows them, from 1. Blank rows are
            // skipped but still numbered: with index 2 blank, the sink gets 2 and then 4.
            if (!empty)
                m_sink(int(m_row) + 1, m_cells);
        }
        m_cells.clear();
        m_row = -1;
    }

private:
    const RowSink &m_sink;
    long m_row = -1;
    qint64 m_cellCount = 0;
    QStringList m_cells;
};

// The table of texts that cells refer to by number. The number is the order of arrival from 0, so
// a text that is repeated must still take its own place.
class SharedStrings : public iface::import_shared_strings
{
public:
    size_t append(std::string_view s) override
    {
        m_strings.push_back(QString::fromUtf8(s.data(), qsizetype(s.size())));
        return m_strings.size() - 1;
    }
    size_t add(std::string_view s) override { return append(s); }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                                orcus::spreadsheet::color_elem_t,
                                orcus::spreadsheet::color_elem_t) override
    {}
    // A text in several formatted pieces arrives piece by piece. The bytes are joined first and
    // decoded once in commit_segments, which gives the whole text one number: "ab" and "cd" become
    // the one entry "abcd".
    void append_segment(std::string_view s) override { m_segments.append(s.data(), int(s.size())); }
    size_t commit_segments() override
    {
        const size_t index = append(std::string_view(m_segments.constData(), m_segments.size()));
        m_segments.clear();
        return index;
    }
    QString at(size_t index) const
    {
        // A number outside the table reads as an empty cell instead of failing the whole import.
        return index < m_strings.size() ? m_strings[index] : QString();
    }

private:
    std::vector<QString> m_strings;
    QByteArray m_segments;
};

// The sheet that is read: each cell goes straight to the row collector.
class Sheet : public iface::import_sheet
{
public:
    Sheet(RowCollector *rows, const SharedStrings *strings) : m_rows(rows), m_strings(strings) {}
    void set_auto(row_t row, col_t col, std::string_view s) override
    {
        m_rows->set(row, col, QString::fromUtf8(s.data(), qsizetype(s.size())));
    }
    void set_string(row_t row, col_t col, orcus::spreadsheet::string_id_t index) override
    {
        // The text is looked up at once, not at the end, so it must already be in the table when
        // the cell arrives.
        m_rows->set(row, col, m_strings->at(index));
    }
    void set_value(row_t row, col_t col, double value) override
    {
        m_rows->set(row, col, numberText(value));
    }
    void set_bool(row_t row, col_t col, bool value) override
    {
        m_rows->set(row, col, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void set_date_time(row_t row, col_t col, int year, int month, int day, int, int,
                       double) override
    {
        // The parts are not padded and the time of day is dropped: 5 March 2012 at 10:30 becomes
        // "2012-3-5". Whoever reads the date must accept single digits.
        m_rows->set(row, col, QStringLiteral("%1-%2-%3").arg(year).arg(month).arg(day));
    }
    void set_format(row_t, col_t, size_t) override {}
    void set_format(row_t, col_t, row_t, col_t, size_t) override {}
    // Not called by liborcus 0.17 for an .ods row repeated (table:number-rows-repeated):
    // such a row is given once, and the rows after it are numbered past the repeats.
    void fill_down_cells(row_t, col_t, row_t) override {}
    // The full size of an .xlsx sheet, given as rows and columns. It is only what liborcus is
    // told; the limits that hold for the import are those in RowCollector::set.
    orcus::spreadsheet::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

private:
    RowCollector *m_rows;
    const SharedStrings *m_strings;
};

// Every other sheet: its cells are dropped.
class IgnoredSheet : public iface::import_sheet
{
public:
    void set_auto(row_t, col_t, std::string_view) override {}
    void set_string(row_t, col_t, orcus::spreadsheet::string_id_t) override {}
    void set_value(row_t, col_t, double) override {}
    void set_bool(row_t, col_t, bool) override {}
    void set_date_time(row_t, col_t, int, int, int, int, int, double) override {}
    void set_format(row_t, col_t, size_t) override {}
    void set_format(row_t, col_t, row_t, col_t, size_t) override {}
    void fill_down_cells(row_t, col_t, row_t) override {}
    orcus::spreadsheet::range_size_t get_sheet_size() const override { return {1048576, 16384}; }
};

// Reads the A1 addresses an .xlsx file gives for its sheet's size and merged cells.
class A1Resolver : public iface::import_reference_resolver
{
public:
    // Letters count in base 26 with A as 1, and the result is turned to count from 0: "AB12" gives
    // 1 * 26 + 2 = 28, so column 27, and row 11. Other characters are passed over, so "$B$3" reads
    // as "B3".
    orcus::spreadsheet::src_address_t resolve_address(std::string_view text) override
    {
        orcus::spreadsheet::src_address_t a{0, 0, 0};
        long col = 0, row = 0;
        for (char ch : text) {
            if (ch >= 'A' && ch <= 'Z')
                col = col * 26 + (ch - 'A' + 1);
            else if (ch >= 'a' && ch <= 'z')
                col = col * 26 + (ch - 'a' + 1);
            else if (ch >= '0' && ch <= '9')
                row = row * 10 + (ch - '0');
            // Stopping here keeps the numbers from overflowing even where long has 32 bits: a row
            // of at most 100000000 can grow by one more digit only, to 1000000009 at most.
            if (col > 1000000 || row > 100000000)
                break;
        }
        // A missing part counts as the first: "C" alone gives column 2, row 0.
        a.column = orcus::spreadsheet::col_t(col > 0 ? col - 1 : 0);
        a.row = orcus::spreadsheet::row_t(row > 0 ? row - 1 : 0);
        return a;
    }
    orcus::spreadsheet::src_range_t resolve_range(std::string_view text) override
    {
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            const auto a = resolve_address(text);
            // A single cell is a range that starts and ends at itself.
            return {a, a};
        }
        return {resolve_address(text.substr(0, colon)), resolve_address(text.substr(colon + 1))};
    }
};

// Gives liborcus the objects it writes into. As each sheet is announced its name is noted, and it
// gets either the sheet that feeds the row collector or the one that drops its cells. The names
// are complete only after the whole workbook has been read. m_sheet holds the address of
// m_strings, so a Factory must not be copied or moved.
class Factory : public iface::import_factory
{
public:
    Factory(const QString &sheetName, RowCollector *rows)
        : m_sheetName(sheetName), m_sheet(rows, &m_strings)
    {}
    iface::import_shared_strings *get_shared_strings() override { return &m_strings; }
    iface::import_reference_resolver *
    get_reference_resolver(orcus::spreadsheet::formula_ref_context_t) override
    {
        return &m_resolver;
    }
    iface::import_sheet *append_sheet(orcus::spreadsheet::sheet_t index,
                                      std::string_view name) override
    {
        m_names << QString::fromUtf8(name.data(), qsizetype(name.size()));
        // With no name asked for, the first sheet is taken. Names must match exactly, including
        // case and blanks.
        const bool wanted = m_sheetName.isEmpty() ? index == 0 : m_names.last() == m_sheetName;
        // Only the first match is read. A second sheet feeding the same collector would mix its
        // rows with those of the first.
        if (wanted && !m_found) {
            m_found = true;
            m_wantedIndex = index;
            return &m_sheet;
        }
        return &m_ignored;
    }
    iface::import_sheet *get_sheet(std::string_view name) override
    {
        const QString n = QString::fromUtf8(name.data(), qsizetype(name.size()));
        const qsizetype i = m_names.indexOf(n);
        // The cast selects the overload by number. The position in m_names serves as the sheet's
        // number, so names must be noted in the order of the sheets.
        return i < 0 ? nullptr : get_sheet(orcus::spreadsheet::sheet_t(i));
    }
    iface::import_sheet *get_sheet(orcus::spreadsheet::sheet_t index) override
    {
        if (index < 0 || index >= m_names.size())
            return nullptr;
        // Must answer with the same object that append_sheet gave for this number, or cells of an
        // unwanted sheet would reach the sink.
        return m_found && index == m_wantedIndex ? static_cast<iface::import_sheet *>(&m_sheet)
                                                 : &m_ignored;
    }
    void finalize() override {}
    bool found() const { return m_found; }
    const QStringList &names() const { return m_names; }

private:
    QString m_sheetName;
    SharedStrings m_strings;
    A1Resolver m_resolver;
    Sheet m_sheet;
    IgnoredSheet m_ignored;
    QStringList m_names;
    bool m_found = false;
    orcus::spreadsheet::sheet_t m_wantedIndex = -1;
};

// Returns false so that callers can set the error and fail in one statement. The texts go in with
// a single arg call, so a "%2" inside a sheet's name is left as it is.
bool noSheet(const QString &path, const QString &sheetName, const QStringList &names,
             QString *error)
{
    *error = sheetName.isEmpty()
                 ? QStringLiteral("لا توجد ورقة في الملف %1").arg(nativePath(path))
                 : QStringLiteral("لا توجد ورقة باسم «%1» في الملف %2؛ أوراقه: %3")
                       .arg(sheetName, nativePath(path), names.join(QStringLiteral("، ")));
    return false;
}

// Why liborcus could not read a workbook, in words for the user: its own words name
// parts of its parser, which tell the user nothing.
QString unreadableWorkbook(const QString &path, PackageKind kind, const std::exception &e)
{
    const QString name =
        kind == PackageKind::Xlsx ? QStringLiteral("‎.xlsx") : QStringLiteral("‎.ods");
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("الملف %1 أكبر مما تتسع له ذاكرة الجهاز").arg(nativePath(path));
    if (dynamic_cast<const orcus::zip_error *>(&e))
        return QStringLiteral("الملف %1 تالف: حزمته المضغوطة (zip) لا تُقرأ كما يُقرأ ملف %2؛ "
                              "افتحه في برنامج الجداول واحفظه مرة أخرى")
            .arg(nativePath(path), name);
    if (dynamic_cast<const orcus::parse_error *>(&e) ||
        dynamic_cast<const orcus::xml_structure_error *>(&e))
        return QStringLiteral("الملف %1 تالف أو ليس ملف %2 سليماً: نصوص XML التي فيه ليست على "
                              "ما يكون في ملف %2؛ افتحه في برنامج الجداول واحفظه مرة أخرى")
            .arg(nativePath(path), name);
    // What is left: any other standard exception raised while the package was prepared or read.
    return QStringLiteral("الملف %1 ليس ملف %2 سليماً: في محتواه ما لا يكون في ملف %2؛ افتحه في "
                          "برنامج الجداول واحفظه مرة أخرى")
        .arg(nativePath(path), name);
}

// An .xlsx or .ods file: its package checked and mended (sheetpackage.h), then read by
// liborcus from memory.
bool readPackage(const QString &path, PackageKind kind, const QString &sheetName,
                 const RowSink &sink, QString *error, QStringList *sheets)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("تعذر فتح الملف %1: %2").arg(nativePath(path), file.errorString());
        return false;
    }
    QByteArray bytes = file.readAll();
    RowCollector rows(sink);
    // The collector and the factory are declared outside the try block because both are needed
    // after the reading: the collector's last row and the factory's names.
    Factory factory(sheetName, &rows);
    try {
        std::string mended;
        // kind goes in by its address, and the choice of filter and the error's wording use what
        // the call leaves in it. An empty mended means that the file's own bytes are read.
        if (!preparePackage(bytes, path, &kind, &mended, error))
            return false;
        if (!mended.empty())
            bytes = QByteArray(); // liborcus reads the mended copy alone
        // Only a view: bytes or mended owns the memory and must stay unchanged until read_stream
        // is done.
        const std::string_view package =
            mended.empty() ? std::string_view(bytes.constData(), size_t(bytes.size())) : mended;
        if (kind == PackageKind::Xlsx) {
            orcus::orcus_xlsx filter(&factory);
            filter.read_stream(package);
        } else {
            orcus::orcus_ods filter(&factory);
            filter.read_stream(package);
        }
        // The last row is still in the collector at this point, as nothing in the filter's calls
        // tells it that the sheet has ended.
        rows.flush();
    } catch (const SheetTooLarge &limit) {
        *error = tooLargeReason(path, limit);
        return false;
    } catch (const std::exception &e) {
        *error = unreadableWorkbook(path, kind, e);
        return false;
    }
    // Given before the test for the sheet, so a caller that asked for a wrong name still gets the
    // names to choose from.
    if (sheets)
        *sheets = factory.names();
    if (!factory.found())
        return noSheet(path, sheetName, factory.names(), error);
    return true;
}

// What orcus::csv_parser calls as it reads: begin_row, a cell call for each cell, end_row, and
// end_parse at the end, which hands over the last row.
struct CsvHandler
{
    explicit CsvHandler(const RowSink &sink) : rows(sink) {}
    void begin_parse() {}
    void end_parse() { rows.flush(); }
    void begin_row() { col = 0; }
    // Counts records, not lines of text: a quoted cell with a line break inside keeps its record
    // one row, so later row numbers can be lower than a text editor's line numbers.
    void end_row() { ++row; }
    void cell(const char *p, size_t n, bool)
    {
        // The text is copied here, so p need not stay valid after the call.
        rows.set(row, col++, QString::fromUtf8(p, qsizetype(n)));
    }
    RowCollector rows;
    long row = 0;
    long col = 0;
};

bool readCsv(const QString &path, const QString &sheetName, const RowSink &sink, QString *error)
{
    // Refused before the file is opened, rather than reading the file as if the name had been
    // found.
    if (!sheetName.isEmpty()) {
        *error = QStringLiteral("ملف CSV ليس فيه أوراق، فلا يُذكر معه --sheet");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("تعذر فتح الملف %1: %2").arg(nativePath(path), file.errorString());
        return false;
    }
    QString decoded, why;
    if (!decodeCsv(file.readAll(), &decoded, &why)) {
        *error = QStringLiteral("تعذر قراءة الملف %1: %2").arg(nativePath(path), why);
        return false;
    }
    // Cells are decoded as UTF-8 in CsvHandler::cell, so whatever encoding the file had, the
    // parser must be given UTF-8.
    const QByteArray text = decoded.toUtf8();
    decoded.clear();
    const QByteArray firstLine = text.left(text.indexOf('\n'));
    orcus::csv::parser_config config;
    // A semicolon is the separator only when the first line has one and no comma: a heading
    // "name;class" is split at ";", while "name,class;room" is split at ",".
    config.delimiters = firstLine.contains(';') && !firstLine.contains(',') ? ";" : ",";
    config.text_qualifier = '"';
    // Blanks around a cell's text are kept, so the sink sees the text as the file has it.
    config.trim_cell_value = false;
    const QString openQuote =
        QStringLiteral("تعذر قراءة الملف %1: فيه علامة تنصيص (\") لم تُغلق، فلا يُعرف أين تنتهي "
                       "الخلية؛ صحّحه أو احفظه من برنامج الجداول مرة أخرى")
            .arg(nativePath(path));
    // A quote inside a quoted cell is written twice, so a sound file has an even number of
    // them. liborcus 0.17 reads a quoted cell left open past the end of the text.
    if (text.count('"') % 2 != 0) {
        *error = openQuote;
        return false;
    }
    // The parser works on this handler directly, so it must outlive the parser.
    CsvHandler handler(sink);
    try {
        orcus::csv_parser<CsvHandler> parser(text.constData(), size_t(text.size()), handler,
                                             config);
        parser.parse();
    } catch (const SheetTooLarge &limit) {
        *error = tooLargeReason(path, limit);
        return false;
    } catch (const std::exception &) {
        *error = openQuote; // what liborcus's CSV parser stops at
        return false;
    }
    return true;
}

// The cells of the selected sheet of an open .xls file, row by row.
void readXlsCells(const void *handle, unsigned int rowCount, unsigned short colCount,
                  RowCollector *rows)
{
    // Row by row, as the collector needs; going down the columns first would break each row into
    // pieces.
    for (unsigned int r = 0; r < rowCount; ++r) {
        for (unsigned short c = 0; c < colCount; ++c) {
            FreeXL_CellValue value;
            // A cell that cannot be read is left as a gap, and the rest of the sheet is still
            // read.
            if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK)
                continue;
            QString text;
            switch (value.type) {
            case FREEXL_CELL_INT:
                text = QString::number(value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = numberText(value.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // FreeXL gives dates and times as text, so they take the same way as strings and not
            // that of numbers.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(value.value.text_value);
                break;
            // Empty cells and other types are not passed on, so they do not count towards
            // kMaxCells. The dimensions of a sheet can cover many such cells.
            default:
                continue;
            }
            rows->set(long(r), long(c), text);
        }
    }
}

bool readXls(const QString &path, const QString &sheetName, const RowSink &sink, QString *error,
             QStringList *sheets)
{
    const void *handle = nullptr;
    // FreeXL can say it opened a file and give no handle (it does so for a text cell
    // holding an empty string, which some exporters write): that is a file it cannot
    // read, not a file without sheets.
    const auto unreadable = [&] {
        *error = QStringLiteral(
                     "تعذر قراءة الملف %1: ليس ملف Excel 97-2003 سليماً، أو فيه ما "
                     "لا تقرؤه مكتبة ملفات ‎.xls. احفظه من برنامج "
                     "الجداول "
                     "بصيغة "
                     "‎.xlsx ثم أعد المحاولة")
                     .arg(nativePath(path));
        return false;
    };
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK || !handle) {
        // A handle can be set even though opening failed, and it must be closed then as well.
        if (handle)
            freexl_close(handle);
        return unreadable();
    }
    // From here every return goes through done, which closes the handle once. Its argument is
    // worked out before the close, so messages are built while the file is still open.
    const auto done = [&](bool ok) {
        freexl_close(handle);
        return ok;
    };
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return done(unreadable());
    int wanted = -1;
    QStringList names;
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) == FREEXL_OK)
            names << QString::fromUtf8(name);
        else
            names << QString();
        // The first match is kept. The empty place of an unreadable name cannot match, since
        // sheetName is not empty in that branch.
        if (wanted < 0 && (sheetName.isEmpty() ? i == 0 : names.last() == sheetName))
            wanted = int(i);
    }
    if (sheets)
        *sheets = names;
    if (wanted < 0)
        return done(noSheet(path, sheetName, names, error));
    unsigned int rowCount = 0;
    unsigned short colCount = 0;
    // The order matters: the dimensions and the cells read later are those of the active sheet, so
    // it must be selected first.
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(wanted)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rowCount, &colCount) != FREEXL_OK) {
        *error = QStringLiteral("تعذر قراءة أوراق الملف %1").arg(nativePath(path));
        return done(false);
    }
    if (rowCount > unsigned(kMaxRows)) { // never in a file of Excel 97-2003 (65,536 rows)
        *error = tooLargeReason(path, SheetTooLarge{true});
        return done(false);
    }
    RowCollector rows(sink);
    try {
        readXlsCells(handle, rowCount, colCount, &rows);
    } catch (const SheetTooLarge &limit) {
        *error = tooLargeReason(path, limit);
        return done(false);
    }
    // Hands over the last row, which no following row pushes out.
    rows.flush();
    return done(true);
}

} // namespace

} // namespace core::studentimport

// C linkage keeps the function's name unmangled, so it can be looked up by that name in the loaded
// module.
extern "C" Q_DECL_EXPORT const char *daily_absence_module_version()
{
    return DAILY_ABSENCE_VERSION;
}

// The suffix alone picks the reader. Rows go to the sink while the file is being read, so false
// can come after some rows were handed over, and the caller must then discard them. C linkage
// covers only the name: the parameters are C++ and Qt types, so both sides need compatible builds.
extern "C" Q_DECL_EXPORT bool daily_absence_read_sheet(const QString &path,
                                                       const QString &sheetName,
                                                       const core::studentimport::RowSink &sink,
                                                       QString *error, QStringList *sheets)
{
    using namespace core::studentimport;
    // Cleared first, so no names from an earlier call remain when the file is CSV or fails early.
    if (sheets)
        sheets->clear();
    // Only the part after the last dot counts, in any case: "list.new.XLSX" gives "xlsx".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return readPackage(path, PackageKind::Xlsx, sheetName, sink, error, sheets);
    if (suffix == QLatin1String("ods"))
        return readPackage(path, PackageKind::Ods, sheetName, sink, error, sheets);
    if (suffix == QLatin1String("csv"))
        return readCsv(path, sheetName, sink, error);
    // Any other suffix, or none, is tried as .xls, and FreeXL's refusal becomes the message for a
    // file of an unknown kind.
    return readXls(path, sheetName, sink, error, sheets);
}
