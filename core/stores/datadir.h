#pragma once

#include <QString>
#include <QStringList>

namespace core {

// Where the stores live and how the school database's file name is formed.
namespace stores {

// C:\wardix\ on Windows, ~/wardix/ elsewhere; always ends with a separator.
QString defaultDataDir();

// The folder made to end with a separator, so that file names can be appended.
QString withSeparator(const QString &dir);

QString settingsPath(const QString &dataDir);     // <dir>REP3.mdb
QString singleSchoolPath(const QString &dataDir); // <dir>maTIBR.mdb
// <dir>m<code>TIBR.mdb, the code exactly as stored.
QString schoolPath(const QString &dataDir, const QString &code);

// The schemas of the stores of an installation on a server: the file names without
// ".mdb" (REP3, maTIBR, m<code>TIBR).
QString settingsSchema();
QString singleSchoolSchema();
QString schoolSchema(const QString &code);

// The file in the data folder that names the server of a server installation:
// <dir>server.conf.
QString serverSettingsPath(const QString &dataDir);
// The connection string of server.conf: its first line that is neither empty nor a
// comment (#). An empty conninfo and true when there is no such file (the stores are
// the folder's files); false with a message when the file cannot be read or names no
// server.
bool readServerSettings(const QString &dataDir, QString *conninfo, QString *error);

// False for a school code that would lead out of the data folder: a path separator,
// "..", a drive colon or a control character.
bool isSafeSchoolCode(const QString &code);

// True when an ordinary, visible file exists at path.
bool regularFileExists(const QString &path);

// Makes a file or folder the program has just made in a folder shared by a group (a
// setgid folder, as the shared setting of an installation is made) readable and writable
// by that group, whatever the umask of the account that made it, and of that group; a
// folder keeps the setgid bit for what is made in it. Nothing changes in a folder that is
// not shared, so one account's files stay its own.
void shareWithFolder(const QString &path);
// Gives the file at path the mode and group of the file at model (a school file put back
// in place of another keeps what the one it replaces had).
void takeModeAndGroup(const QString &path, const QString &model);

} // namespace stores

namespace stores {

// "daily-absence" and the arguments, each quoted for the shell where it needs it (in
// single quotes, a quote inside written as '\''), so that the line runs as printed.
QString commandLine(const QStringList &arguments);

// The arguments that name the data folder on a command line: --data-dir and the folder's
// absolute path, the default folder too, so that a printed command runs as printed from
// any folder and for any account.
QStringList dataDirArguments(const QString &dataDir);

} // namespace stores

} // namespace core
