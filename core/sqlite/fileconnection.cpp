#include "core/stores/fileformat.h"
#include "core/stores/storecheck.h"
#include "core/stores/store.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace core {

// What only a store in a file has: opening the file (never an Access file, never
// creating one by mistake), telling whether the file was replaced under the connection,
// and SQLite's own handle (read-only or not, interrupting a long check).

namespace {

// What tells one file from another at the same path; empty when there is no file.
QByteArray fileIdentity(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info;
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

bool Store::open(const QString &path, Mode mode, QString *error)
{
    close();
    m_address = StoreAddress::file(path);
    if (mode == Mode::Create) {
        if (QFileInfo::exists(path)) {
            if (error)
                *error = QStringLiteral("الملف %1 موجود من قبل").arg(path);
            return false;
        }
    } else {
        // A missing file is left to SQLite, which words it as before.
        const stores::FileFormat format = stores::detectFormat(path);
        if (format != stores::FileFormat::Missing && !stores::refusalText(format, path).isEmpty()) {
            if (error)
                *error = stores::refusalText(format, path);
            return false;
        }
    }
    m_connectionName = nextConnectionName();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // A file: URI with mode=rw or mode=ro makes SQLite refuse a missing file
    // instead of creating an empty database there.
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(mode == Mode::ReadOnly ? QStringLiteral("mode=ro")
                 : mode == Mode::Create ? QStringLiteral("mode=rwc")
                                        : QStringLiteral("mode=rw"));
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
        probe = QSqlQuery();
        close();
        return false;
    }
    m_fileIdentity = fileIdentity(path);
    return true;
}

bool Store::fileReplaced() const
{
    if (m_address.kind != StoreAddress::Kind::File)
        return false; // a server's schema is not a file that can be swapped under us
    const QByteArray now = fileIdentity(m_address.path);
    return now.isEmpty() || now != m_fileIdentity;
}

bool stores::connectionIsReadOnly(Store &store)
{
    const QVariant handle = store.db().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    return db && sqlite3_db_readonly(db, "main") == 1;
}

void stores::Interrupter::attach(Store &store)
{
    const QVariant handle = store.db().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_db = *static_cast<sqlite3 *const *>(handle.constData());
    // SQLite forgets an interruption once no statement runs: one asked before the
    // connection was attached is kept by a handler that stops every later statement.
    if (m_interrupted && m_db)
        sqlite3_progress_handler(
            m_db, 1, [](void *) { return 1; }, nullptr);
}

void stores::Interrupter::detach()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_db = nullptr;
}

void stores::Interrupter::interrupt()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_interrupted = true;
    if (m_db) {
        // The interruption first: it takes no lock, while setting the handler waits for
        // the connection's running step, which the interruption ends.
        sqlite3_interrupt(m_db);
        sqlite3_progress_handler(
            m_db, 1, [](void *) { return 1; }, nullptr);
    }
}

bool stores::Interrupter::interrupted() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_interrupted;
}

} // namespace core
