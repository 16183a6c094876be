#pragma once

#include <QString>

namespace core {

// What a database file is, told from its first bytes and never from its name.
namespace stores {

enum class FileFormat {
    Missing, // no such file, or not a readable file
    Empty,   // a file of no bytes (SQLite takes it as an empty database)
    Sqlite,  // "SQLite format 3"
    Jet3,    // "Standard Jet DB", version 0 (Access 97)
    Jet4,    // "Standard Jet DB", version 1 (Access 2000 to 2003)
    Ace,     // "Standard ACE DB" (Access 2007 and later), which is not converted
    Unknown  // none of these
};

FileFormat detectFormat(const QString &path);

inline bool isJet(FileFormat format)
{
    return format == FileFormat::Jet3 || format == FileFormat::Jet4;
}

// The Arabic reason why a file of this format cannot be opened as a store, naming the
// file; empty for the formats a store can open (SQLite, an empty file).
QString refusalText(FileFormat format, const QString &path);

} // namespace stores

} // namespace core
