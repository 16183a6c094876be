#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace core {

// Reads the rows of one sheet of a spreadsheet file, one row at a time, as the texts of
// its cells: .xlsx, .ods and .csv through liborcus, .xls through FreeXL. A number cell
// becomes its text without exponent ("1234567890", never "1.23457e+09"); a text cell
// keeps its text exactly (leading zeros kept). A CSV file may be UTF-8, with or without a
// byte-order mark, or Windows-1256; its separator is a comma, or a semicolon when the
// first line has semicolons and no comma.
namespace studentimport {

// What a sheet may hold: far more than any school's list of students, and little enough
// that a file made to fill the memory (a zip bomb, a sheet of a million rows) is refused
// before the memory grows. The file itself; the XML of a zipped workbook (.xlsx, .ods)
// once unzipped, as its zip directory declares it; the number of the last row read; the
// cells read.
constexpr qint64 kMaxFileBytes = 50LL * 1024 * 1024;
constexpr qint64 kMaxUnzippedBytes = 50LL * 1024 * 1024;
constexpr int kMaxRows = 200000;
constexpr qint64 kMaxCells = 10000000;

// rowNumber counts from 1 as a spreadsheet program shows it; empty rows are skipped.
using RowSink = std::function<void(int rowNumber, const QStringList &cells)>;

// The first sheet, or the sheet named sheetName when it is not empty. False with an
// Arabic message when the file cannot be read, is empty or larger than the limits
// above, its kind is not one of the four or its content is not what its name says, or
// it has no such sheet. Rows may have been handed to the sink before a refusal.
// sheets, when not null, gets the names of the file's sheets in their order (none for a
// CSV file), also when the sheet asked for is not among them.
bool readRows(const QString &path, const QString &sheetName, const RowSink &sink, QString *error,
              QStringList *sheets = nullptr);

// The names of the file's sheets in their order, read without their cells; none for a
// CSV file. False with readRows's reason when the file cannot be read.
bool sheetNames(const QString &path, QStringList *names, QString *error);

// The text of a CSV file's bytes: UTF-16 when they start with its byte-order mark, UTF-8
// (a byte-order mark removed) when they are valid UTF-8, else Windows-1256. False with
// the reason when they are UTF-16 without a byte-order mark (every other byte NUL),
// whose byte order cannot be known.
bool decodeCsv(const QByteArray &bytes, QString *text, QString *why);

// The text of a number cell: whole numbers with all their digits, others as written
// by the shortest form that reads back.
QString numberText(double value);

} // namespace studentimport

} // namespace core
