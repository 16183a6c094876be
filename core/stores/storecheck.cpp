/*
 * Runs SQLite's checks on an open store, lists the columns of a table and copies the whole
 * database into another file. Each function makes its own query on the store's connection, returns
 * false with the engine's words in error when a statement fails, and needs the store open
 * beforehand. Findings about a damaged file are a result, not a failure.
 */
#include "core/stores/storecheck.h"

#include "core/stores/store.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace core::stores {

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
        // A sound file gives the single line "ok"; dropping it leaves problems empty.
        if (line != QLatin1String("ok"))
            problems->append(line);
    }
    // next() returns false at the end and on an error alike, so the error is asked for afterwards.
    if (q.lastError().isValid()) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    return true;
}

bool columnsOf(Store &store, const QString &table, QVector<DeclaredColumn> *columns, QString *error)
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
        // The catalogue compares names exactly, so "St_Gheyab" must be asked for as "st_gheyab".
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
        // A list cut short by an error would pass for a smaller table.
        columns->clear();
        *error = storeErrorText(q.lastError());
        return false;
    }
    return true;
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

} // namespace core::stores
