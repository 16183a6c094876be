#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace core {

// Moving an installation of SQLite stores onto a PostgreSQL server: the settings store
// and each school database become schemas of one database, named as their files are
// without ".mdb" (REP3, maTIBR, m<code>TIBR).
namespace installation {

// The role the printed GRANT statements are for: the desks' own login roles are made
// members of it.
QString deskRole();

// The server column type that keeps the register's comparisons for a column of an
// SQLite table, from its name, its declared type and how many of its values are
// integers, reals, texts and blobs. numberh is always text (compared as text), the
// date fields, term and mosalsal are double precision (compared with bare numbers),
// othr is text (it holds the empty text beside 1 and 2). Empty when the column mixes
// blobs with other values.
QString serverType(const QString &column, const QString &declaredType, qint64 integers,
                   qint64 reals, qint64 texts, qint64 blobs);

struct MovedTable
{
    QString schema;
    QString table; // as created on the server (lower case)
    qint64 rows = 0;
};

struct MoveResult
{
    QVector<MovedTable> tables;
    QStringList grants; // the statements for the desk role, in order
};

// Copies every table of the data folder's stores into new schemas of the server of
// conninfo, adds the register's indexes, all in one transaction: on any failure the
// server is left as it was. Refuses a server that already holds one of the schemas,
// and a school whose code cannot name a schema.
bool moveToServer(const QString &dataDir, const QString &conninfo, MoveResult *result,
                  QString *error);

} // namespace installation

} // namespace core
