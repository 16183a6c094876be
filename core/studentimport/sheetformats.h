#pragma once

#include "core/studentimport/sheetreader.h"

#include <QString>
#include <QStringList>

namespace core::sheetreader {

// The module that reads the four kinds of sheet (liborcus for .xlsx, .ods and .csv,
// FreeXL for .xls), and the one function it gives: readRows for a file whose existence
// and kind were checked.
constexpr const char *kSheetModule = "daily-absence-sheets.so";
constexpr const char *kReadSheetSymbol = "daily_absence_read_sheet";
using ReadSheet = bool (*)(const QString &path, const QString &sheetName, const RowSink &sink,
                           QString *error);

// Where the program looks for its modules, in that order.
QStringList moduleDirs();

} // namespace core::sheetreader
