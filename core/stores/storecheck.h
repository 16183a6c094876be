#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <mutex>

struct sqlite3;

namespace core {

class Store;

// The SQL that checks a store and copies it: SQLite's own checks, the declared columns
// of a table, and a consistent copy of the whole database into another file.
namespace stores {

// PRAGMA quick_check (full = false) or PRAGMA integrity_check (full = true). True when
// the check could run; problems is then empty for a sound file, or holds the check's
// first findings (at most ten) in SQLite's words. False when the check itself failed
// (a file that is not a database at all), with the store's words in error.
bool runCheck(Store &store, bool full, QStringList *problems, QString *error);

struct DeclaredColumn
{
    QString name;
    QString declaredType; // as written in CREATE TABLE; empty when none
};

// The columns of a table in their order; empty when the store has no such table.
bool columnsOf(Store &store, const QString &table, QVector<DeclaredColumn> *columns,
               QString *error);

// True when the connection was opened read-only or fell back to read-only because the
// file cannot be written.
bool connectionIsReadOnly(Store &store);
// Stops the statements of a connection that works in another thread (a long check that
// nobody waits for any more): they end at once with an "interrupted" error.
class Interrupter
{
public:
    // On the working thread, once the connection is open and before it closes.
    void attach(Store &store);
    void detach();
    // From any thread: stops what the attached connection runs, and whatever it runs
    // after attaching later.
    void interrupt();
    bool interrupted() const;

private:
    mutable std::mutex m_mutex;
    sqlite3 *m_db = nullptr;
    bool m_interrupted = false;
};

// Writes a consistent copy of the whole database into a new file at path (VACUUM INTO;
// the file must not exist). Runs outside any transaction of the connection.
bool copyInto(Store &store, const QString &path, QString *error);

} // namespace stores

} // namespace core
