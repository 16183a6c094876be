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
// prints the tables copied and the GRANT statements for the desks.
int runMove(const QString &dataDir, const QString &conninfo, QTextStream &out, QTextStream &err);

} // namespace cli
