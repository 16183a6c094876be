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

    static StoreAddress file(const QString &path);
    static StoreAddress server(const QString &conninfo, const QString &schema);

    bool isNull() const { return kind == Kind::None; }
    // How messages name the store: the file's name, or the schema "on the server".
    QString displayName() const;
    // Where it is, for messages that show a place: the file's path in the system's
    // notation, or the schema "on the server".
    QString location() const;

    bool operator==(const StoreAddress &other) const;
    bool operator!=(const StoreAddress &other) const { return !(*this == other); }
};

} // namespace core
