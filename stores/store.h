#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// One open connection to an SQLite database file. Opening never creates the file (a
// missing file is an error), except in Create mode. The file's header is read first,
// so an Access file is refused with its own message and never reaches SQLite. Each
// Store has its own connection name, so windows and tests can hold several at once;
// the connection is removed with the Store.
class Store
{
public:
    // Create makes a new, empty database; the file must not exist yet.
    enum class Mode { ReadWrite, ReadOnly, Create };

    Store() = default;
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Opens the file at path. Returns false and sets error when the file is
    // missing, unreadable, in another format (Access) or not a database.
    bool open(const QString &path, Mode mode, QString *error);
    void close();

    bool isOpen() const { return m_db.isOpen(); }
    // True when the file at path() is no longer the file that was opened: it was
    // deleted, moved away, or replaced by another file (a restore, an outside tool).
    // The connection still reads and writes the old one then.
    bool fileReplaced() const;
    QString path() const { return m_path; }
    QSqlDatabase &db() { return m_db; }

    // Runs BEGIN IMMEDIATE (takes the write lock at once, so a count followed by
    // an insert cannot interleave with another program), COMMIT or ROLLBACK.
    bool beginWrite(QString *error);
    bool commit(QString *error);
    void rollback();

    // A nested unit inside (or, alone, as) a transaction: released, it keeps its
    // changes for the enclosing commit; rolled back, it undoes only its own.
    bool savepoint(const QString &name, QString *error);
    bool release(const QString &name, QString *error);
    void rollbackTo(const QString &name);

private:
    QSqlDatabase m_db;
    QString m_connectionName;
    QString m_path;
    QByteArray m_fileIdentity; // device and inode of the file opened
};

// The message of a failed store call, as the database engine words it.
QString storeErrorText(const QSqlError &error);

// How long a connection waits for another program's lock before it fails.
constexpr int kBusyTimeoutMs = 5000;
