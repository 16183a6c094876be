#pragma once

#include "core/stores/schoolstore.h"
#include "core/stores/settingsstore.h"
#include "core/stores/store.h"
#include "core/stores/storeaddress.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace core {

// The system-wide settings shared by every account of the computer, so that the
// secretary and the deputy work on one register: /etc/daily-absence.conf, or the file
// that the environment variable DAILY_ABSENCE_CONF names. An INI file with the keys
// data-dir (the data folder) and server (a libpq connection string, no password).
QString systemSettingsPath();

// One installation of the register: the data folder with its files, or the PostgreSQL
// server that --server or the folder's server.conf names. It is the one place that
// lists the schools, maps a school to its store and opens it; the window's Register and
// every command-line action take their school from it.
class Installation
{
public:
    explicit Installation(const QString &dataDir);

    // The stores are those of the server of conninfo (a libpq connection string or
    // "service=NAME"), whatever the folder's server.conf says. Without this call,
    // server.conf decides, and without that file the folder's files are the stores.
    void useServer(const QString &conninfo);

    // Reads server.conf, unless a server was chosen; then onServer() tells where the
    // stores are. False with an Arabic message when the file or the server string is
    // refused.
    bool readServerChoice(QString *error);
    // readServerChoice(), then the schools of the settings
    // store (MAR1). False with an Arabic message when the server string is refused, the
    // settings store is missing ("هذا الملف غير موجود <path>") or cannot be read.
    bool open(QString *error);

    // The data folder, ending with a separator.
    QString dataDir() const { return m_dataDir; }
    // True when the stores are on a server (known after open()).
    bool onServer() const { return !m_server.isEmpty(); }
    // What an installation may be asked to do that depends on where its stores are.
    enum class Task {
        RestoreFileBackup, // put a backup file back in place of a school's file
        NewInstallation,   // write a new installation's files into the data folder
    };
    // True when this installation can do task (known after readServerChoice()); false
    // with the Arabic reason why not, so that a caller never asks which back end it has.
    bool can(Task task, QString *why) const;

    // The schools of MAR1; empty for an installation of one school.
    const QVector<School> &schools() const { return m_schools; }

    StoreAddress settingsAddress() const;
    // The single school's store.
    StoreAddress singleSchoolAddress() const;
    // The store of the school with this code in MAR1 (exactly as stored).
    StoreAddress schoolAddress(const QString &code) const;

    // The school asked for on a command line: the single school's, or that of the code
    // in MAR1 (the first school when code is empty). position is its place in
    // schools() (-1 for a single school). False with an Arabic message when there is no
    // such school, or its code cannot name a file or schema.
    bool findSchool(const QString &code, StoreAddress *address, int *position,
                    QString *error) const;

    // Opens the school store at address on its back end, with no check beyond the
    // file's format. False with the store's words when it cannot be opened.
    static std::unique_ptr<SchoolStore> openSchool(const StoreAddress &address, Store::Mode mode,
                                                   QString *error);

    // Why a school is opened: to be read only (no check that reads the whole store), or
    // to be written: it has then passed the checks of its opening (the whole store read
    // before this returns) and knows this installation's data folder for the day's
    // check and backup; a school that fails them is refused with their reason.
    enum class Purpose { Read, Write };
    std::unique_ptr<SchoolStore> openSchool(const StoreAddress &address, Purpose purpose,
                                            QString *error) const;

    // The register's own opening: for writing when the checks allow it, for reading only
    // when they do not (the store's health() says why); the check of the whole store
    // runs as whole says. Null with the store's words when it cannot be opened.
    std::unique_ptr<SchoolStore> openDesk(const StoreAddress &address,
                                          SchoolStore::WholeCheck whole, QString *error) const;

    // The school of this code (empty: the only school, or the first of the list) opened
    // as purpose says, the list of schools read first. Null with an Arabic message that
    // says what to do when it cannot be found, opened or (for writing) checked.
    std::unique_ptr<SchoolStore> openSchoolByCode(const QString &code, Purpose purpose,
                                                  QString *error);

    // A command for the user to run on this installation: the program's name, the
    // arguments, then --data-dir or --server when they are not the defaults, each
    // quoted for the shell where it needs it.
    QString commandLine(const QStringList &arguments) const;

    // The installation a command line names: --data-dir and --server when given, else
    // the computer's system-wide settings (systemSettingsPath()), else the default data
    // folder with its own server.conf. A --data-dir given alone sets the conf's server
    // aside too: the folder's own server.conf decides then. False with an Arabic message
    // when the settings file exists but cannot be read.
    static bool fromCommandLine(const QString *dataDir, const QString *server,
                                Installation *installation, QString *error);

private:
    static Store::Mode modeFor(Purpose purpose);
    // The checks of the opening for purpose; false with their reason when a school to be
    // written fails them.
    bool passesOpening(SchoolStore &store, Purpose purpose, QString *error) const;

    QString m_dataDir;
    QString m_server; // the server's connection string; empty for the folder's files
    bool m_serverChosen = false;
    QVector<School> m_schools;
};

} // namespace core
