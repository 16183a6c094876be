#pragma once

#include <QString>

class QTextStream;

// The command-line actions that convert and move whole installations. Each prints its
// summary on out, or an Arabic reason on err, and returns the exit code: 0 when done,
// 1 when it failed (nothing changed then).
namespace cli {

// --import-access SRC_DIR: converts the Access files of the folder into the data folder.
int runImport(const QString &sourceDir, const QString &dataDir, QTextStream &out, QTextStream &err);
// --refresh-from-access SRC_DIR: replaces the schools, grades, classes, students and weeks.
int runRefresh(const QString &sourceDir, const QString &dataDir, QTextStream &out,
               QTextStream &err);
// --move-to-server CONNINFO: moves the data folder's stores to new schemas of the server and
// prints the tables copied (as comments) and the script of the desks' roles and rights:
// the whole output is one script psql runs as it is.
int runMove(const QString &dataDir, const QString &conninfo, QTextStream &out, QTextStream &err);
// --print-grants: the schools of the installation on the server of conninfo (as comments)
// and the same script for them, to be run again at any time.
int runPrintGrants(const QString &conninfo, QTextStream &out, QTextStream &err);

} // namespace cli
