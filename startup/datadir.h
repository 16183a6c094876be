#pragma once

#include <QString>

// Where the stores live and how the school database's file name is formed.
namespace datadir {

// C:\wardix\ on Windows, ~/wardix/ elsewhere; always ends with a separator.
QString defaultDataDir();

// The folder made to end with a separator, so that file names can be appended.
QString withSeparator(const QString &dir);

QString settingsPath(const QString &dataDir);     // <dir>REP3.mdb
QString singleSchoolPath(const QString &dataDir); // <dir>maTIBR.mdb
// <dir>m<code>TIBR.mdb, the code exactly as stored.
QString schoolPath(const QString &dataDir, const QString &code);

// False for a school code that would lead out of the data folder: a path separator,
// "..", a drive colon or a control character.
bool isSafeSchoolCode(const QString &code);

// True when an ordinary, visible file exists at path.
bool regularFileExists(const QString &path);

} // namespace datadir
