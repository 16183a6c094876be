#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace core {

// Moving an installation of SQLite stores onto a PostgreSQL server: the settings store
// and each school database become schemas of one database, named as their files are
// without ".mdb" (REP3, maTIBR, m<code>TIBR).
namespace installation {

// The desk role of one school: a group role (NOLOGIN) of its own, named from the
// database and the school's schema, "daily_absence_desk.<database>.<schema>". A schema
// holds no dot, so two schools never share a name; a name longer than the server's 63
// bytes keeps its first bytes (whole characters) and ends with "~" and 10 hexadecimal
// digits of the whole name's SHA-1. A desk's login is made a member of it:
// CREATE ROLE name LOGIN IN ROLE "<role>".
QString deskRole(const QString &database, const QString &schema);

// The one role every school's desks shared before each school had its own. Where it
// still exists, the printed script takes its rights on the register's schemas away; in an
// installation of one school it becomes a member of that school's role, so the desks made
// before keep working as they did.
QString sharedDeskRole();

// The server column type that keeps the register's comparisons for a column of an
// SQLite table, from its name, its declared type and how many of its values are
// integers, reals, texts and blobs. numberh is always text (compared as text), the
// date fields, term and mosalsal are double precision (compared with bare numbers),
// othr is text (it holds the empty text beside 1 and 2). Empty when the column mixes
// blobs with other values.
QString serverType(const QString &column, const QString &declaredType, qint64 integers,
                   qint64 reals, qint64 texts, qint64 blobs);

// A value read from a file (SQLite or Access) as a server column of type (text, bytea,
// bigint or double precision) takes it: a number for a text column in its shortest
// form, a text for a number column read as a number. False when a text is no number.
bool serverValue(const QVariant &value, const QString &type, QVariant *out);

struct MovedTable
{
    QString schema;
    QString table; // as created on the server (lower case)
    qint64 rows = 0;
};

// A school of the server as the grants script names it.
struct DeskSchool
{
    QString schema;
    QString name;             // the school's name in MAR1; empty for the single school
    QString role;             // deskRole(database, schema)
    bool undoFunction = true; // its schema has register_undo_withdrawal (moved by this version)
    QStringList tables;       // the tables of its schema, lower case
};

// What the printed script grants: the database, its settings schema and the schools.
struct GrantPlan
{
    QString database;
    QVector<DeskSchool> schools;
    bool singleSchool = false; // an installation of one school (no MAR1 list)
};

// The statements of the grants script in order, each whole (a DO block is one): first
// the desk roles made where missing, then the owner's grants. Run by the owner of the
// schemas, a role with CREATEROLE; every statement may be run again.
QStringList grantStatements(const GrantPlan &plan);
// The script as printed: comment lines ("-- ") saying what it does, then the statements
// in one transaction. psql runs it as it is: psql -v ON_ERROR_STOP=1 -f FILE.
QString grantsScript(const GrantPlan &plan);

// The grant plan of the installation already on the server of conninfo: the schools of
// its settings schema (REP3), each checked to be on the server. False with an Arabic
// message when the server or a school's schema cannot be read.
bool readGrantPlan(const QString &conninfo, GrantPlan *plan, QString *error);

struct MoveResult
{
    QVector<MovedTable> tables;
    GrantPlan plan;
    QStringList grants; // grantStatements(plan)
};

// Copies every table of the data folder's stores into new schemas of the server of
// conninfo, adds the register's indexes, each school's log triggers and its function
// that puts a withdrawal back (owned by the login that moves), all in one transaction: on
// any failure the server is left as it was. Refuses a server that already holds one of
// the schemas, and a school whose code cannot name a schema. result->plan and
// result->grants are the grants script of the schools moved.
bool moveToServer(const QString &dataDir, const QString &conninfo, MoveResult *result,
                  QString *error);

} // namespace installation

} // namespace core
