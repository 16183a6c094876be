#pragma once

#include <QString>

namespace core {

// Where a store lives: a database file, or a schema of a PostgreSQL database. A small
// value passed around in place of a path; only the store folders and the installation
// look at its kind.
struct StoreAddress
{
    enum class Kind { None, File, Server };

    Kind kind = Kind::None;
    QString path;     // File: the database file
    QString conninfo; // Server: the libpq connection string (never a password)
    QString schema;   // Server: the store's schema
    // How messages name the school whose store this is (schoolWords); empty for a store
    // that is not a school's, or whose school is not known. Not part of the address: two
    // addresses of one store are equal whatever they call it.
    QString school;

    static StoreAddress file(const QString &path);
    static StoreAddress server(const QString &conninfo, const QString &schema);

    bool isNull() const { return kind == Kind::None; }
    // The store's own name: the file's name, or the schema "on the server".
    QString displayName() const;
    // How messages to the user name the store, after "ملف" or "في": the school
    // (schoolWords) when it is known, else displayName(). The file's internal name
    // (maTIBR.mdb) is not the user's name for a school.
    QString shownName() const;
    // A school as its users know it: "المدرسة «name»"; "المدرسة برمز code" when it has no
    // name; "المدرسة" when neither is known (the one school of an installation).
    static QString schoolWords(const QString &name, const QString &code);
    // Where it is, for messages that show a place: the file's path in the system's
    // notation, or the schema "on the server".
    QString location() const;

    bool operator==(const StoreAddress &other) const;
    bool operator!=(const StoreAddress &other) const { return !(*this == other); }
};

} // namespace core
