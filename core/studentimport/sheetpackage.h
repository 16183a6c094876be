#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// Part of the module of the sheet readers (sheetformats.cpp): it links libzip and
// liborcus, which the program itself never loads.
namespace core::studentimport {

enum class PackageKind { Xlsx, Ods };

// A workbook's zip package made ready for liborcus (orcus_xlsx or orcus_ods
// read_stream), from the file's bytes:
// - the package is opened with libzip and checked: a file that is no zip at all, a
//   zip cut short or damaged (its parts are unzipped once, each checked against its
//   CRC and the size the directory declares), encrypted parts, a compression liborcus
//   cannot read, and more than kMaxUnzippedBytes of XML are refused;
// - kind is what the package holds (an .ods saved as .xlsx is read as what it is);
// - for an .xlsx, two things liborcus 0.17 reads wrong are mended in memory: a
//   relationship whose target is an absolute part name (/xl/worksheets/sheet1.xml, as
//   openpyxl and many web exports write) is made relative to its source part, and a
//   cell whose text is stored in the cell (t="inlineStr", which liborcus drops) is made
//   a shared-string cell: the text's XML is moved as it is into the shared strings
//   part (made when missing), where liborcus reads it.
// package is left empty when nothing needed mending: liborcus reads the file's own
// bytes then. liborcus's XML parser may throw on a part it cannot parse. False with a
// whole Arabic
// sentence for the user in why (the file named by displayPath).
bool preparePackage(const QByteArray &file, const QString &displayPath, PackageKind *kind,
                    std::string *package, QString *why);

} // namespace core::studentimport
