/*
 * Opens one SQLite file under a connection name of its own, and wraps the transaction statements
 * run on it. open() drops any earlier connection, checks the file, connects, probes the schema and
 * last records the file's identity, which fileReplaced() later compares with what stands at the
 * path. Failures come back as false with a text in error, which may be null. A write runs from
 * beginWrite() to commit() or rollback(), with savepoints nested inside; a failed commit() or
 * release() has already undone its own work.
 */
#include "stores/store.h"

#include "access/fileformat.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
QAtomicInt g_connectionCounter;

// What tells one file from another at the same path; empty when there is no file.
QByteArray fileIdentity(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info;
    // A stat that fails for another reason, such as a folder without access, also gives the empty
    // answer, which fileReplaced() reports as replaced.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(info.st_dev)) + ':' +
           QByteArray::number(qulonglong(info.st_ino));
#else
    const QFileInfo info(path);
    if (!info.exists())
        return QByteArray();
    return info.fileTime(QFileDevice::FileBirthTime).toString(Qt::ISODateWithMs).toUtf8();
#endif
}
} // namespace

QString storeErrorText(const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    // "database is locked" with the driver's "Unable to fetch row" becomes "Unable to fetch row:
    // database is locked"; the contains test keeps the driver's part from appearing twice.
    if (!error.driverText().isEmpty() && !text.contains(error.driverText()))
        text = error.driverText() + QStringLiteral(": ") + text;
    return text;
}

Store::~Store()
{
    close();
}

bool Store::open(const QString &path, Mode mode, QString *error)
{
    close();
    m_path = path;
    if (mode == Mode::Create) {
        if (QFileInfo::exists(path)) {
            if (error)
                *error = QStringLiteral("الملف %1 موجود من قبل").arg(path);
            return false;
        }
    } else {
        // A missing file is left to SQLite, which words it as before.
        const accessdb::FileFormat format = accessdb::detectFormat(path);
        if (format != accessdb::FileFormat::Missing &&
            !accessdb::refusalText(format, path).isEmpty()) {
            if (error)
                *error = accessdb::refusalText(format, path);
            return false;
        }
    }
    // The counter moves on at each attempt, so reopening a Store takes a new name too.
    m_connectionName = QStringLiteral("store-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // A file: URI with mode=rw or mode=ro makes SQLite refuse a missing file
    // instead of creating an empty database there.
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(mode == Mode::ReadOnly ? QStringLiteral("mode=ro")
                 : mode == Mode::Create ? QStringLiteral("mode=rwc")
                                        : QStringLiteral("mode=rw"));
    // Full encoding keeps a "?", "#" or "%" in a file name from being read as part of the URI's
    // syntax.
    m_db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    QString options =
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (mode == Mode::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    m_db.setConnectOptions(options);
    if (!m_db.open()) {
        if (error)
            *error = storeErrorText(m_db.lastError());
        close();
        return false;
    }
    // SQLite opens lazily: read the schema now so that a file that is not a
    // database fails here rather than in the first query.
    QSqlQuery probe(m_db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        if (error)
            *error = storeErrorText(probe.lastError());
        // The query holds the connection, so it is let go before close() removes it.
        probe = QSqlQuery();
        close();
        return false;
    }
    m_fileIdentity = fileIdentity(path);
    return true;
}

bool Store::fileReplaced() const
{
    const QByteArray now = fileIdentity(m_path);
    return now.isEmpty() || now != m_fileIdentity;
}

void Store::close()
{
    // An empty name means nothing is registered, so closing twice, or in the destructor after
    // close(), does nothing.
    if (m_connectionName.isEmpty())
        return;
    m_db.close();
    // Qt wants no live handle on a connection when it is removed, so the member is emptied first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

bool Store::beginWrite(QString *error)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        if (error)
            *error = storeErrorText(q.lastError());
        return false;
    }
    return true;
}

bool Store::commit(QString *error)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        if (error)
            *error = storeErrorText(q.lastError());
        // A COMMIT refused as busy leaves the transaction open, and the next BEGIN would fail
        // inside it.
        rollback();
        return false;
    }
    return true;
}

void Store::rollback()
{
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("ROLLBACK"));
}

bool Store::savepoint(const QString &name, QString *error)
{
    // The name joins the SQL unquoted, so it must be a plain identifier.
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SAVEPOINT ") + name)) {
        if (error)
            *error = storeErrorText(q.lastError());
        return false;
    }
    return true;
}

bool Store::release(const QString &name, QString *error)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("RELEASE ") + name)) {
        if (error)
            *error = storeErrorText(q.lastError());
        rollbackTo(name);
        return false;
    }
    return true;
}

void Store::rollbackTo(const QString &name)
{
    QSqlQuery q(m_db);
    // ROLLBACK TO undoes the changes but keeps the savepoint on the stack; RELEASE then takes it
    // off, and ends the transaction if it was the outermost.
    q.exec(QStringLiteral("ROLLBACK TO ") + name);
    q.exec(QStringLiteral("RELEASE ") + name);
}
