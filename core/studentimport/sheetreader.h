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
namespace sheetreader {

// rowNumber counts from 1 as a spreadsheet program shows it; empty rows are skipped.
using RowSink = std::function<void(int rowNumber, const QStringList &cells)>;

// The first sheet, or the sheet named sheetName when it is not empty. False with an
// Arabic message when the file cannot be read, its kind is not one of the four, or it
// has no such sheet.
bool readRows(const QString &path, const QString &sheetName, const RowSink &sink, QString *error);

// The text of a CSV file's bytes: UTF-8 (a byte-order mark removed) when they are valid
// UTF-8, else Windows-1256.
QString decodeCsv(const QByteArray &bytes);

// The text of a number cell: whole numbers with all their digits, others as written
// by the shortest form that reads back.
QString numberText(double value);

} // namespace sheetreader

} // namespace core
