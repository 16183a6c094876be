#include "core/stores/storecheck.h"

#include "core/stores/store.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace core::storecheck {

bool runCheck(Store &store, bool full, QStringList *problems, QString *error)
{
    problems->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(full ? QStringLiteral("PRAGMA integrity_check(10)")
                     : QStringLiteral("PRAGMA quick_check(10)"))) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok"))
            problems->append(line);
    }
    if (q.lastError().isValid()) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    return true;
}

bool columnsOf(Store &store, const QString &table, QVector<Column> *columns, QString *error)
{
    columns->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    const bool server = store.address().kind == StoreAddress::Kind::Server;
    // SQLite's table-valued form takes the table's name as a bound value; a server's
    // tables, moved there in lower case, are listed in its catalogue.
    if (!q.prepare(server ? QStringLiteral("SELECT column_name, data_type FROM"
                                           " information_schema.columns WHERE table_schema = ?"
                                           " AND table_name = ? ORDER BY ordinal_position")
                          : QStringLiteral("SELECT name, type FROM pragma_table_info(?)"))) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    if (server) {
        q.addBindValue(store.address().schema);
        q.addBindValue(table.toLower());
    } else {
        q.addBindValue(table);
    }
    if (!q.exec()) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    while (q.next())
        columns->append({q.value(0).toString(), q.value(1).toString()});
    if (q.lastError().isValid()) {
        columns->clear();
        *error = storeErrorText(q.lastError());
        return false;
    }
    return true;
}

bool connectionIsReadOnly(Store &store)
{
    const QVariant handle = store.db().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    return db && sqlite3_db_readonly(db, "main") == 1;
}

void Interrupter::attach(Store &store)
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

void Interrupter::detach()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_db = nullptr;
}

void Interrupter::interrupt()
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

bool Interrupter::interrupted() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_interrupted;
}

bool copyInto(Store &store, const QString &path, QString *error)
{
    QSqlQuery q(store.db());
    if (!q.prepare(QStringLiteral("VACUUM INTO ?"))) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    q.addBindValue(path);
    if (!q.exec()) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    return true;
}

} // namespace core::storecheck
