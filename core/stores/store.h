#pragma once

#include "core/stores/storeaddress.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>

class QSqlDriver;
class QSqlQuery;

namespace core {

// One open connection to a store: an SQLite database file, or a schema of a PostgreSQL
// database. This class holds what both back ends share; what only a file has is defined
// in core/sqlite (fileconnection.cpp), what only a server has in core/server
// (serverconnection.*: libpq, the commit-status protocol, the server's timeouts). Opening never
// creates the file (a missing file is an error), except in Create mode. The file's header is read
// first, so an Access file is refused with its own message and never reaches SQLite. A schema that
// the server does not hold is missing like a file. Each Store has its own connection name, so
// windows and tests can hold several at once; the connection is removed with the Store.
class Store
{
public:
    // Create makes a new, empty database; the file must not exist yet. Not for a server.
    enum class Mode { ReadWrite, ReadOnly, Create };

    Store() = default;
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Opens the store at address. Returns false and sets error when the file or schema
    // is missing, unreadable, in another format (Access) or not a database, or the
    // server cannot be reached.
    bool open(const StoreAddress &address, Mode mode, QString *error);
    // Opens the database file at path.
    bool open(const QString &path, Mode mode, QString *error);
    // Opens a connection to the server of conninfo (checked with checkConnInfo) with
    // the schema as the only one searched; an empty schema searches none (for making
    // schemas).
    bool openServer(const QString &conninfo, const QString &schema, Mode mode, QString *error);
    void close();

    bool isOpen() const { return m_db.isOpen(); }
    // True when the file at path() is no longer the file that was opened: it was
    // deleted, moved away, or replaced by another file (a restore, an outside tool).
    // The connection still reads and writes the old one then.
    bool fileReplaced() const;
    // Where the store was opened.
    const StoreAddress &address() const { return m_address; }
    // The database file opened; empty for a store on a server.
    QString path() const { return m_address.path; }
    QSqlDatabase &db() { return m_db; }

    // True when the store is on a server whose connection has broken (the server
    // stopped or the network went away): it must be opened again.
    bool connectionLost() const;
    // Starts a write transaction: on SQLite BEGIN IMMEDIATE (takes the write lock at
    // once, so a count followed by an insert cannot interleave with another program);
    // on the server BEGIN, with each student's rows guarded by a lock of their own
    // (schooldb). Then COMMIT or ROLLBACK.
    bool beginWrite(QString *error);
    // On a server, a COMMIT whose answer was lost with the connection leaves its outcome
    // unknown: false with unknownCommitText() in error, and unknownCommit() holds the
    // transaction's number to ask a new connection about (commitStatus).
    bool commit(QString *error);
    void rollback();
    // The number of the last transaction whose COMMIT was sent to the server when the
    // connection broke; empty when the last commit's outcome is known.
    QString unknownCommit() const { return m_unknownCommit; }

    // What the server says became of a transaction, by its number.
    enum class CommitStatus { Committed, Aborted, InProgress, Unknown };
    bool commitStatus(const QString &xid, CommitStatus *status, QString *error);

    // A nested unit inside (or, alone, as) a transaction: released, it keeps its
    // changes for the enclosing commit; rolled back, it undoes only its own.
    bool savepoint(const QString &name, QString *error);
    bool release(const QString &name, QString *error);
    void rollbackTo(const QString &name);

private:
    // A connection name of its own for each Store.
    static QString nextConnectionName();
    bool commitOnServer(QString *error);

    QSqlDatabase m_db;
    QString m_connectionName;
    StoreAddress m_address;
    QByteArray m_fileIdentity; // device and inode of the file opened
    QString m_unknownCommit;
};

// The message of a commit whose outcome is unknown (the connection broke after COMMIT was
// sent): neither saved nor not saved, and that the register asks once it is back.
QString unknownCommitText();

// The message of a failed store call, as the database engine words it.
QString storeErrorText(const QSqlError &error);

// The first line of a message about a step that failed because the server's connection
// broke: nothing of it was saved, try again later.
QString lostServerText();

// True for a server connection that has broken; false for a file's.
bool serverConnectionBroken(const QSqlDriver *driver);

// The message of a failed query: the engine's words, after an Arabic line when the
// server's connection broke, so a desk knows to try again later.
QString queryErrorText(const QSqlQuery &query);

// False (with an Arabic reason) for a connection string that libpq cannot read, that
// holds a password (those belong in ~/.pgpass), or a character the driver would change.
bool checkConnInfo(const QString &conninfo, QString *error);

// True for a schema name the register makes: letters, digits and '_', at most 63 bytes
// (PostgreSQL's limit; a longer name would be cut and could meet another).
bool isSafeIdentifier(const QString &name);

// How long a connection waits for another program's lock before it fails.
constexpr int kBusyTimeoutMs = 5000;
// On a server: the longest a statement may run, and the longest a transaction may stay
// open with nothing asked of it, before the server ends it.
constexpr int kServerStatementTimeoutMs = 60000;
constexpr int kServerIdleTimeoutMs = 60000;

} // namespace core
