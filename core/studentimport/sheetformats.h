#pragma once

#include "core/studentimport/sheetreader.h"

#include <QString>
#include <QStringList>

namespace core::studentimport {

// The module that reads the four kinds of sheet (liborcus for .xlsx, .ods and .csv,
// FreeXL for .xls), and the one function it gives: readRows for a file whose existence
// and kind were checked.
constexpr const char *kSheetModule = "daily-absence-sheets.so";
constexpr const char *kReadSheetSymbol = "daily_absence_read_sheet";
// sheets, when not null, gets the names of the workbook's sheets in their order (none
// for a CSV file), also when the sheet asked for is not among them.
using ReadSheet = bool (*)(const QString &path, const QString &sheetName, const RowSink &sink,
                           QString *error, QStringList *sheets);
// The module's version, which must be the program's: a module of another build is not
// called, since its function may take other arguments.
constexpr const char *kModuleVersionSymbol = "daily_absence_module_version";
using ModuleVersion = const char *(*)();

// A file's path as messages show it (the system's separators); in sheettext.cpp, which
// both the program and the module are built with.
QString nativePath(const QString &path);

} // namespace core::studentimport
