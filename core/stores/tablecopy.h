#pragma once

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>


namespace core {

class Store;

// The SQL of stores written from another database: tables created with the source's
// names, rows added in the source's order, the register's indexes, and what a store
// already holds. Table and column names are quoted as identifiers; values are bound.
namespace stores {

struct Column
{
    QString name;
    QString sqlType; // INTEGER, REAL, NUMERIC, TEXT or BLOB
};

// name in double quotes, with every double quote inside doubled.
QString quoteIdentifier(const QString &name);

// Creates the table with these columns; with replace, a table of that name is dropped
// first (inside the caller's transaction, so a rollback brings it back).
bool createTable(Store &store, const QString &table, const QVector<Column> &columns, bool replace,
                 QString *error);

// Adds rows to one table through one prepared statement.
class RowWriter
{
public:
    bool prepare(Store &store, const QString &table, int columnCount, QString *error);
    // An invalid QVariant is written as Null, a QString as text (an empty one as the
    // empty text), a QByteArray as a BLOB.
    bool write(const QVector<QVariant> &values, QString *error);

private:
    QSqlQuery m_query;
};

// Adds the indexes the register's queries use, each one whose table and columns the
// store holds; their names go into added.
bool addRegisterIndexes(Store &store, QStringList *added, QString *error);

// Lets SQLite's planner learn the new tables.
bool analyze(Store &store, QString *error);

// The names of the store's tables; false when the store cannot be read.
bool tableNames(Store &store, QStringList *names, QString *error);

// The number of rows of st_gheyab; 0 when the store has no such table.
bool countAbsenceRows(Store &store, qint64 *count, QString *error);

// The rows of a table as key -> the row's values joined, for telling what a refresh
// changed. The key is the keyColumns' values joined (the whole row when a key column
// is missing). An empty result when the table does not exist.
bool keyedRows(Store &store, const QString &table, const QStringList &keyColumns,
               QHash<QString, QString> *rows, QString *error);

// The key and content texts keyedRows makes, for rows read elsewhere.
QString rowText(const QVector<QVariant> &values);

// The rows of an executed query of columnCount columns, as keyedRows gives them: the
// values of the columns at keys (the whole row when keys is empty) -> the whole row.
void collectKeyedRows(QSqlQuery &q, int columnCount, const QVector<int> &keys,
                      QHash<QString, QString> *rows);

} // namespace stores

} // namespace core
