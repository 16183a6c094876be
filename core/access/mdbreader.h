#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

namespace core {

// The handle of libmdb, kept out of this header so that its C headers stay in one file.
struct MdbHandleHolder;

// Reads an Access (Jet 3 or Jet 4) file through libmdb. The file is opened read-only
// and never written.
namespace access {

struct SourceColumn
{
    QString name;
    QString accessType; // the type's name in Access, for messages
    QString sqlType;    // the SQLite type it becomes; empty when it is not converted
    int mdbType = 0;
};

struct SourceTable
{
    QString name;
    QVector<SourceColumn> columns; // every column, converted or not
    qint64 rowCount = 0;           // as the table's definition records it
};

class MdbReader
{
public:
    MdbReader();
    ~MdbReader();
    MdbReader(const MdbReader &) = delete;
    MdbReader &operator=(const MdbReader &) = delete;

    // Opens a Jet 3 or Jet 4 file, closing the one opened before. False (with an Arabic
    // error) when the file is of another format, truncated, or its catalog cannot be
    // read; the reader then holds no file and no tables.
    bool open(const QString &path, QString *error);
    void close();

    // The user tables (no system tables) in the order of the catalog.
    QStringList tableNames() const { return m_tables; }

    // The columns and recorded row count of a table; false when there is no such table.
    bool readTable(const QString &name, SourceTable *table, QString *error);

    // Calls sink with each row of the table in the file's order: the values of the
    // converted columns (sqlType not empty), in column order. Null stays an invalid
    // QVariant, the empty text an empty QString; whole numbers come as qint64, Yes/No
    // as 0 or 1, Double, Single and Currency as double (exactly as stored), dates as
    // "yyyy-MM-dd HH:mm:ss" text, Decimal as exact decimal text, binary as QByteArray.
    // False when a row cannot be read, fewer or more rows come than the table records
    // (a damaged file), or sink returns false (its error is kept).
    using RowSink = std::function<bool(const QVector<QVariant> &row, QString *error)>;
    bool readRows(const SourceTable &table, const RowSink &sink, qint64 *rows, QString *error);

    // The date of an Access Date/Time value (days since 1899-12-30, the fraction the
    // time of day, also for days before it) as "yyyy-MM-dd HH:mm:ss".
    static QString dateText(double value);

private:
    bool openFile(const QString &path, QString *error);

    MdbHandleHolder *m_handle = nullptr;
    QString m_path;
    QStringList m_tables;
};

} // namespace access

} // namespace core
