#pragma once

#include <QString>

class QTextStream;

namespace core {
class Installation;
} // namespace core

// The command-line actions that convert and move whole installations. Each prints its
// summary on out, or an Arabic reason on err, and returns the exit code: 0 when done,
// 1 when it failed (nothing changed then).
namespace cli {

// --import-access SRC_DIR: converts the Access files of the folder into the data folder.
int runImport(const QString &sourceDir, const QString &dataDir, QTextStream &out, QTextStream &err);
// --refresh-from-access SRC_DIR: replaces the schools, grades, classes, students and weeks
// of the installation's stores: its data folder's files, or its server's schemas (the owner
// of the schemas only).
int runRefresh(const QString &sourceDir, core::Installation &installation, QTextStream &out,
               QTextStream &err);
// The same for the installation of the data folder (its server.conf decides where).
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
