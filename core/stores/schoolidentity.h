#pragma once

#include <QString>

namespace core {

class Store;

// Which school a school database belongs to: a random id and the school's code, kept in
// a table of the register's own, register_identity (one row), written the first time the
// register writes anything to the file. A copy of the file carries it, so a restore can
// tell a copy of this school from another school's file of the same name. A file
// written before the table existed has none until its next write.
namespace stores {

struct SchoolIdentity
{
    QString id;   // empty when the store has no identity
    QString code; // the school's code, empty for the school of a one-school installation
    bool isEmpty() const { return id.isEmpty(); }
};

// The table's name, for moving a school to a server.
QString schoolIdentityTable();

// The school code a school file's name gives: "7" for m7TIBR.mdb; empty for maTIBR.mdb
// and for any other name.
QString schoolCodeOfFile(const QString &path);

// The identity kept in the store; empty when it has none (no table or no row).
bool readSchoolIdentity(Store &store, SchoolIdentity *identity, QString *error);

// Inside the caller's write transaction: gives the store an identity (a new random id and
// code) when it has none; one it has is kept as it is.
bool makeSchoolIdentity(Store &store, const QString &code, QString *error);

// The same in a write transaction of its own, taken only when the store has none yet.
bool keepSchoolIdentity(Store &store, const QString &code, QString *error);

// "«name» (code 7, id 1a2b3c4d)" as a restore names a school; name may be empty.
QString describeSchool(const SchoolIdentity &identity, const QString &name);

} // namespace stores

} // namespace core
