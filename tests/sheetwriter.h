#pragma once

#include <QString>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <QVector>

// Writes the student sheets of the import tests, so that every format holds the same
// rows: .xlsx through libxlsxwriter, .xls through a Perl script, .ods as its XML, and .csv
// as UTF-8 with or without a byte-order mark, or as Windows-1256. A QString is a text
// cell, a number a number cell, an invalid QVariant no cell at all.
namespace sheetwriter {

using Rows = QVector<QVariantList>;

// UTF-16 is little-endian, as Windows writes it.
enum class CsvEncoding { Utf8, Utf8WithBom, Windows1256, Utf16WithBom, Utf16 };

bool writeXlsx(const QString &path, const Rows &rows, const QString &sheetName = QString());
bool writeCsv(const QString &path, const Rows &rows, CsvEncoding encoding);
// An Excel 97-2003 workbook (.xls), written by the Perl module Spreadsheet::WriteExcel
// (tests/write_xls.pl); with a sheet name, a first sheet of another name comes before it.
bool writeXls(const QString &path, const Rows &rows, const QString &sheetName = QString());
// An OpenDocument spreadsheet of one sheet, zipped by the zip command.
bool writeOds(const QString &path, const Rows &rows);

// A zip package of the parts given, in their order, each compressed (deflate), written
// with libzip: the workbooks that no spreadsheet program writes.
using Parts = QVector<QPair<QString, QByteArray>>;
bool writeZip(const QString &path, const Parts &parts);
// The parts of a zip package, in their order; empty when it cannot be read.
Parts readZip(const QString &path);

} // namespace sheetwriter
