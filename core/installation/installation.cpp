/*
 * Works out where an installation keeps its stores, in a data folder or on a PostgreSQL server,
 * and turns a school code into an open store. fromCommandLine builds the object from arguments or
 * the system settings; open then settles the server choice and loads the school list. That order
 * matters: the address methods read m_server and schoolAddress and findSchool also read m_schools,
 * so before open they see only what was set so far. findSchool yields an address, and the
 * openSchool overloads turn it into a file or server store, checked according to the purpose.
 * openSchoolByCode runs the whole chain.
 */
#include "core/installation/installation.h"

#include "core/safekeeping/messages.h"
#include "core/server/serverstore.h"
#include "core/sqlite/sqliteschoolstore.h"
#include "core/stores/datadir.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace core {

QString systemSettingsPath()
{
    const QString path = qEnvironmentVariable("DAILY_ABSENCE_CONF");
    // A variable set to an empty text counts as unset.
    return path.isEmpty() ? QStringLiteral("/etc/daily-absence.conf") : path;
}

bool Installation::fromCommandLine(const QString *dataDir, const QString *server,
                                   Installation *installation, QString *error)
{
    QString folder = dataDir ? *dataDir : QString();
    QString conninfo = server ? *server : QString();
    const QString path = systemSettingsPath();
    // Only the folder argument bypasses this file. With a server argument alone, data-dir is still
    // taken from here. A file that does not exist is no error.
    if (!dataDir && QFileInfo::exists(path)) {
        QSettings settings(path, QSettings::IniFormat);
        if (settings.status() != QSettings::NoError) {
            *error =
                QStringLiteral("تعذرت قراءة ملف الإعدادات %1").arg(QDir::toNativeSeparators(path));
            return false;
        }
        folder = settings.value(QStringLiteral("data-dir")).toString();
        if (!server)
            conninfo = settings.value(QStringLiteral("server")).toString();
    }
    *installation = Installation(folder.isEmpty() ? stores::defaultDataDir() : folder);
    // A server argument counts even when its text is empty: the choice is then marked as made, so
    // server.conf is not read and the folder's files are the stores. An empty server key in the
    // settings file leaves the choice to server.conf.
    if (server || !conninfo.isEmpty())
        installation->useServer(conninfo);
    return true;
}

Installation::Installation(const QString &dataDir) : m_dataDir(stores::withSeparator(dataDir)) {}

void Installation::useServer(const QString &conninfo)
{
    m_server = conninfo;
    // Kept apart from m_server because an empty string alone cannot tell "files were chosen" from
    // "nothing chosen yet".
    m_serverChosen = true;
}

bool Installation::readServerChoice(QString *error)
{
    if (!m_serverChosen && !stores::readServerSettings(m_dataDir, &m_server, error))
        return false;
    // An empty string means the folder's files, so there is no connection string to check.
    return m_server.isEmpty() || checkConnInfo(m_server, error);
}

bool Installation::open(QString *error)
{
    if (!readServerChoice(error))
        return false;
    const StoreAddress settings = settingsAddress();
    // Only a file can be looked for beforehand; a server that cannot be reached shows up when the
    // store is opened below.
    if (!onServer() && !stores::regularFileExists(settings.path)) {
        *error = QStringLiteral("هذا الملف غير موجود ") + settings.location();
        return false;
    }
    // Filled locally and assigned only on success, so a failed call leaves the previous m_schools
    // in place.
    QVector<School> schools;
    QString storeWords;
    Store store;
    if (!store.open(settings, Store::Mode::ReadOnly, &storeWords) ||
        !readSchools(store, &schools, &storeWords)) {
        *error = QStringLiteral("تعذر قراءة قائمة المدارس من ملف %1\n%2")
                     .arg(settings.displayName(), storeWords);
        return false;
    }
    m_schools = schools;
    return true;
}

bool Installation::can(Task task, QString *why) const
{
    // With file stores every task is possible, and why is left untouched.
    if (!onServer())
        return true;
    switch (task) {
    case Task::RestoreFileBackup:
        *why = QStringLiteral("هذا التثبيت على خادم PostgreSQL، والنسخ الاحتياطية للخادم يحفظها "
                              "الخادم نفسه ويسترجعها مسؤوله (pg_dump وpg_restore)؛ لا يُسترجع "
                              "ملف في مكان مخطط على الخادم، فلم يتغير شيء");
        break;
    case Task::NewInstallation:
        *why = QStringLiteral("التثبيت الجديد يُكتب في مجلد بيانات: اذكر المجلد بالخيار "
                              "--data-dir، ثم انقله إلى الخادم بالأمر --move-to-server");
        break;
    }
    return false;
}

StoreAddress Installation::settingsAddress() const
{
    return onServer() ? StoreAddress::server(m_server, stores::settingsSchema())
                      : StoreAddress::file(stores::settingsPath(m_dataDir));
}

StoreAddress Installation::singleSchoolAddress() const
{
    StoreAddress address = onServer() ? StoreAddress::server(m_server, stores::singleSchoolSchema())
                                      : StoreAddress::file(stores::singleSchoolPath(m_dataDir));
    address.school = StoreAddress::schoolWords(QString(), QString());
    return address;
}

StoreAddress Installation::schoolAddress(const QString &code) const
{
    StoreAddress address = onServer() ? StoreAddress::server(m_server, stores::schoolSchema(code))
                                      : StoreAddress::file(stores::schoolPath(m_dataDir, code));
    // Stays empty when the code is not in m_schools; the address is still built from the code
    // alone.
    QString name;
    for (const School &school : m_schools) {
        if (school.code == code) {
            name = school.name;
            break;
        }
    }
    address.school = StoreAddress::schoolWords(name, code);
    return address;
}

bool Installation::findSchool(const QString &code, StoreAddress *address, int *position,
                              QString *error) const
{
    *position = -1;
    // An empty list means an installation of one school, which has no code: asking for one is an
    // error, and position stays -1 on success.
    if (m_schools.isEmpty()) {
        if (!code.isEmpty()) {
            *error =
                QStringLiteral("هذا التثبيت لمدرسة واحدة، ولا توجد فيه مدرسة برمز %1").arg(code);
            return false;
        }
        *address = singleSchoolAddress();
        return true;
    }
    // Stops at the first match, since setting position ends the loop. With codes 10 and 20, asking
    // for 20 gives position 1, while an empty code matches at once and gives 0.
    for (int i = 0; i < m_schools.size() && *position < 0; ++i) {
        if (code.isEmpty() || m_schools.at(i).code == code)
            *position = i;
    }
    if (*position < 0) {
        *error = QStringLiteral("لا توجد مدرسة برمز %1 في REP3.mdb").arg(code);
        return false;
    }
    const School &school = m_schools.at(*position);
    // The code comes from the stored list and becomes part of a file or schema name, so it is
    // checked before any address is made. The identifier rule applies only on a server.
    if (!stores::isSafeSchoolCode(school.code) ||
        (onServer() && !isSafeIdentifier(stores::schoolSchema(school.code)))) {
        *error = QStringLiteral("تعذر فتح ملف المدرسة «%1»: رمز المدرسة «%2» غير صالح")
                     .arg(school.name, school.code);
        *position = -1;
        return false;
    }
    *address = schoolAddress(school.code);
    return true;
}

std::unique_ptr<SchoolStore> Installation::openSchool(const StoreAddress &address, Store::Mode mode,
                                                      QString *error)
{
    auto store = std::make_unique<Store>();
    if (!store->open(address, mode, error))
        return nullptr;
    // The back end follows the address, not this installation's own setting. The wrapper takes
    // ownership of the opened store.
    if (address.kind == StoreAddress::Kind::Server)
        return std::make_unique<ServerSchoolStore>(std::move(store));
    return std::make_unique<SqliteSchoolStore>(std::move(store));
}

std::unique_ptr<SchoolStore> Installation::openSchool(const StoreAddress &address, Purpose purpose,
                                                      QString *error) const
{
    std::unique_ptr<SchoolStore> store = openSchool(address, modeFor(purpose), error);
    // The null test comes first because passesOpening needs a real store. A store that fails its
    // checks is destroyed on return, and the caller gets null with the reason in error.
    return store && passesOpening(*store, purpose, error) ? std::move(store) : nullptr;
}

Store::Mode Installation::modeFor(Purpose purpose)
{
    return purpose == Purpose::Read ? Store::Mode::ReadOnly : Store::Mode::ReadWrite;
}

bool Installation::passesOpening(SchoolStore &store, Purpose purpose, QString *error) const
{
    // The checks run for reading too, but without the pass over the whole store, and their verdict
    // can refuse only a writer.
    const StoreHealth &health =
        store.checkOpening(m_dataDir, purpose == Purpose::Read ? SchoolStore::WholeCheck::Skip
                                                               : SchoolStore::WholeCheck::Now);
    if (purpose == Purpose::Write && !health.writable) {
        *error = health.reason;
        return false;
    }
    return true;
}

std::unique_ptr<SchoolStore> Installation::openDesk(const StoreAddress &address,
                                                    SchoolStore::WholeCheck whole,
                                                    QString *error) const
{
    // Opened for writing whatever the checks will say. Their result does not make this call fail,
    // so the caller must consult the store's health before writing.
    std::unique_ptr<SchoolStore> store = openSchool(address, Store::Mode::ReadWrite, error);
    if (store)
        store->checkOpening(m_dataDir, whole);
    return store;
}

std::unique_ptr<SchoolStore> Installation::openSchoolByCode(const QString &code, Purpose purpose,
                                                            QString *error)
{
    StoreAddress address;
    int position = -1;
    // open must come first: it fills the list that findSchool searches and settles which back end
    // the address points to.
    if (!open(error) || !findSchool(code, &address, &position, error))
        return nullptr;
    QString words;
    // The overload taking a mode is used so that a failure to open can be wrapped in the fuller
    // message below, while a failed check keeps its own reason.
    std::unique_ptr<SchoolStore> store = openSchool(address, modeFor(purpose), &words);
    if (!store) {
        *error = safekeeping::failure(QStringLiteral("تعذر فتح ملف %1"), address, words, m_dataDir);
        return nullptr;
    }
    return passesOpening(*store, purpose, error) ? std::move(store) : nullptr;
}

QString Installation::commandLine(const QStringList &arguments) const
{
    QStringList words = arguments;
    // A server found through server.conf is not repeated, because the data folder already leads to
    // it.
    if (m_serverChosen && !m_server.isEmpty())
        words << QStringLiteral("--server") << m_server;
    words << stores::dataDirArguments(m_dataDir);
    return stores::commandLine(words);
}

} // namespace core
