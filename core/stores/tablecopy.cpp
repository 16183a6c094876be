/*
 * Writes tables, rows and indexes into an SQLite store and reads its rows back as comparable
 * texts. A copy goes from createTable to RowWriter, then to the indexes and the planner's
 * statistics, which are of use only once the rows are in. Nothing here begins or commits a
 * transaction, so grouping the steps is left to the caller. Failed statements return false with
 * the engine's words in error.
 */
#include "core/stores/tablecopy.h"

#include "core/stores/schoolstore.h"
#include "core/stores/store.h"

#include <QSqlError>
#include <QSqlRecord>

namespace core::stores {

namespace {

bool run(Store &store, const QString &sql, QString *error)
{
    QSqlQuery q(store.db());
    if (!q.exec(sql)) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    return true;
}

// The column names of a table, in their order; empty when there is no such table.
bool columnsOf(Store &store, const QString &table, QStringList *columns, QString *error)
{
    columns->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"))) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    q.addBindValue(table);
    if (!q.exec()) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    while (q.next())
        columns->append(q.value(0).toString());
    return true;
}

} // namespace

// The inner quotes are doubled before the outer pair is added: a"b becomes "a""b". The other order
// would double the outer pair too.
QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Only the names are quoted. sqlType goes into the statement as it stands, so it must be a plain
// type word and not text from a source.
bool createTable(Store &store, const QString &table, const QVector<Column> &columns, bool replace,
                 QString *error)
{
    if (replace &&
        !run(store, QStringLiteral("DROP TABLE IF EXISTS ") + quoteIdentifier(table), error))
        return false;
    QStringList definitions;
    for (const Column &c : columns)
        definitions.append(quoteIdentifier(c.name) + QLatin1Char(' ') + c.sqlType);
    return run(store,
               QStringLiteral("CREATE TABLE %1 (%2)")
                   .arg(quoteIdentifier(table), definitions.join(QStringLiteral(", "))),
               error);
}

// For three columns this prepares VALUES (?,?,?). The statement names no columns, so columnCount
// must equal the table's own count and the values follow the table's column order.
bool RowWriter::prepare(Store &store, const QString &table, int columnCount, QString *error)
{
    QStringList marks;
    for (int i = 0; i < columnCount; ++i)
        marks.append(QStringLiteral("?"));
    m_query = QSqlQuery(store.db());
    if (!m_query.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                             .arg(quoteIdentifier(table), marks.join(QLatin1Char(','))))) {
        *error = storeErrorText(m_query.lastError());
        return false;
    }
    return true;
}

// Needs a prepare() that succeeded. Values are bound by position, so each call must give as many
// as columnCount.
bool RowWriter::write(const QVector<QVariant> &values, QString *error)
{
    for (int i = 0; i < values.size(); ++i)
        m_query.bindValue(i, values.at(i));
    if (!m_query.exec()) {
        *error = storeErrorText(m_query.lastError());
        return false;
    }
    return true;
}

bool addRegisterIndexes(Store &store, QStringList *added, QString *error)
{
    added->clear();
    for (const stores::IndexDefinition &index : stores::registerIndexes()) {
        QStringList columns;
        if (!columnsOf(store, index.table, &columns, error))
            return false;
        // A missing table has no columns, so it starts as incomplete and its index is passed over
        // without an error.
        bool complete = !columns.isEmpty();
        QStringList quoted;
        for (const QString &c : index.columns) {
            complete = complete && columns.contains(c);
            quoted.append(quoteIdentifier(c));
        }
        if (!complete)
            continue;
        if (!run(store,
                 QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                     .arg(quoteIdentifier(index.name), quoteIdentifier(index.table),
                          quoted.join(QStringLiteral(", "))),
                 error))
            return false;
        // An index that was there before is listed too, since IF NOT EXISTS succeeds for it.
        added->append(index.name);
    }
    return true;
}

bool analyze(Store &store, QString *error)
{
    return run(store, QStringLiteral("ANALYZE"), error);
}

bool tableNames(Store &store, QStringList *names, QString *error)
{
    names->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    // In LIKE a bare underscore matches any character. Escaped, it leaves out SQLite's own tables,
    // such as sqlite_sequence, but keeps one named "sqlitex1".
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                               "NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"))) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    while (q.next())
        names->append(q.value(0).toString());
    return true;
}

bool countAbsenceRows(Store &store, qint64 *count, QString *error)
{
    *count = 0;
    QStringList columns;
    if (!columnsOf(store, QStringLiteral("st_gheyab"), &columns, error))
        return false;
    if (columns.isEmpty())
        return true;
    QSqlQuery q(store.db());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM st_gheyab")) || !q.next()) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    *count = q.value(0).toLongLong();
    return true;
}

QString rowText(const QVector<QVariant> &values)
{
    QStringList parts;
    for (const QVariant &v : values) {
        // Null gets a mark of its own, so that a change between Null and the empty text shows as a
        // change.
        if (!v.isValid() || v.isNull())
            parts.append(QStringLiteral("\x01null"));
        else if (v.typeId() == QMetaType::Double)
            parts.append(QString::number(v.toDouble(), 'g', 17));
        else
            parts.append(v.toString());
    }
    // The separator keeps the borders between values: "a","bc" and "ab","c" would otherwise join
    // to the same text.
    return parts.join(QChar(0x1f));
}

// Reads q to its end without looking at its error, which the caller must check. The positions in
// keys must be below columnCount.
void collectKeyedRows(QSqlQuery &q, int columnCount, const QVector<int> &keys,
                      QHash<QString, QString> *rows)
{
    while (q.next()) {
        QVector<QVariant> values;
        for (int i = 0; i < columnCount; ++i)
            values.append(q.value(i));
        QVector<QVariant> key;
        for (int k : keys)
            key.append(values.at(k));
        const QString content = rowText(values);
        // Rows with the same key leave one entry, that of the last row read.
        rows->insert(keys.isEmpty() ? content : rowText(key), content);
    }
}

bool keyedRows(Store &store, const QString &table, const QStringList &keyColumns,
               QHash<QString, QString> *rows, QString *error)
{
    rows->clear();
    QStringList columns;
    if (!columnsOf(store, table, &columns, error))
        return false;
    if (columns.isEmpty())
        return true;
    QVector<int> keys;
    for (const QString &k : keyColumns) {
        if (!columns.contains(k)) {
            // A part of the key could match several rows, so one missing column drops the whole
            // key and the entire row serves instead.
            keys.clear();
            break;
        }
        keys.append(columns.indexOf(k));
    }
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM %1").arg(quoteIdentifier(table)))) {
        *error = storeErrorText(q.lastError());
        return false;
    }
    collectKeyedRows(q, int(columns.size()), keys, rows);
    if (q.lastError().isValid()) {
        *error = storeErrorText(q.lastError());
        rows->clear();
        return false;
    }
    return true;
}

} // namespace core::stores
