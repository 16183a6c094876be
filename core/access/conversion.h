#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QTextStream;

namespace core {

class Installation;
class Store;

// Bringing an Access installation over to SQLite stores, and refreshing the tables that
// other programs keep in Access. Every step either does all its work or changes nothing.
namespace access {

struct TableCount
{
    QString file;
    QString table;
    qint64 rows = 0;
};

struct ImportReport
{
    QStringList files;           // the stores written, by name
    QVector<TableCount> tables;  // every table copied, with its rows
    QStringList notConverted;    // "file: table.column (type): reason"
    QStringList indexes;         // "file: index"
    QString originalsDir;        // where the Access files, or copies of them, went
    bool originalsMoved = false; // moved (a conversion in place) or copied
    QStringList replaced;        // files of the data folder that were set aside
};

// Copies every table of the Access file source into a new SQLite store at target (which
// must not exist), rows streamed in the file's order, and adds the register's indexes.
// On failure no file is left at target.
bool convertFile(const QString &source, const QString &target, ImportReport *report,
                 QString *error);

// Converts every Access .mdb of sourceDir into an SQLite store of the same name in
// dataDir. The Access files are moved into dataDir/access-originals/<date-time>/ when
// sourceDir is dataDir; from another folder they are copied there (each copy read back)
// and sourceDir is left as it was. All files or none: each is written under a temporary
// name first. Refused, with nothing changed, when REP3.mdb names a school file that is
// missing, a school file (maTIBR.mdb, m<code>TIBR.mdb) lacks the register's tables (the
// message names them), a file is damaged or of another format, or dataDir already
// holds stores with absence rows.
// progress, when given, is told before each file: how many are done, of how many, and
// the name of the one that comes next.
using Progress = std::function<void(int done, int total, const QString &file)>;
bool importInstallation(const QString &sourceDir, const QString &dataDir, ImportReport *report,
                        QString *error, const Progress &progress = {});

struct TableChange
{
    QString file;
    QString table;
    int added = 0;
    int removed = 0;
    int changed = 0;
    int total = 0;
};

// A table a refresh replaces, and the columns that tell its rows apart.
struct RefreshedTable
{
    QString name;
    QStringList keys;
};

// Inside the caller's write transaction on store: replaces each of tables with the
// rows of the Access file source (its layout too), keeps every other table, and adds
// one change per table to changes. False when the file or a table cannot be read.
// On a server (the store's schema) the table itself is kept, with the rights granted on
// it and the column types the move gave it: its columns become those of the Access table
// (added, or dropped), its rows are replaced, each value in its column's type.
bool refreshStore(const QString &source, Store &store, const QVector<RefreshedTable> &tables,
                  QVector<TableChange> *changes, QString *error);

// Replaces MAR1, st_sofoof, st_fosool, st_student and week_code of the stores in dataDir
// with those of the Access files in sourceDir, one transaction per store, all committed
// only when every store is ready. st_gheyab is never touched. changes tells, per table,
// the rows added, removed and changed (students by numberh, classes by grade and number,
// grades by number, weeks by id, schools by code).
bool refreshInstallation(const QString &sourceDir, const QString &dataDir,
                         QVector<TableChange> *changes, QString *error);

// The same refresh on the server of conninfo: the schemas REP3 and each school's take
// the place of the files, all in one transaction, committed only when every table is
// ready. Refused, with nothing changed, for a login that does not own the schemas (a
// desk's), and when a school's schema is missing.
bool refreshServer(const QString &sourceDir, const QString &conninfo, QVector<TableChange> *changes,
                   QString *error);

// The refresh of the installation's stores, wherever they are: its data folder's files,
// or its server's schemas.
bool refreshInstallation(const QString &sourceDir, Installation &installation,
                         QVector<TableChange> *changes, QString *error);

// What an import or a refresh did, in Arabic, one line per table.
QString importSummary(const ImportReport &report, const QString &dataDir);
QString refreshSummary(const QVector<TableChange> &changes, const QString &sourceDir);

} // namespace access

} // namespace core
