/*
 * Carries a database connection from opening through transactions to closing, for a local file or
 * a server. open() picks the backend from the kind of address, and the kind held in m_address
 * later decides how beginWrite() and commit() work. A write runs beginWrite(), any savepoint() and
 * release() pairs, then commit() or rollback(). Failed statements get their message from
 * queryErrorText().
 */
#include "core/stores/store.h"

#include "core/stores/fileformat.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace core {

// The parts of Store that only a file has (opening it, telling whether it was replaced)
// are in core/sqlite/fileconnection.cpp; those that only a server has (opening it, the
// commit whose answer may be lost, libpq itself) in core/server/serverconnection.cpp.
// This file holds what both share.

namespace {
QAtomicInt g_connectionCounter;
} // namespace

QString Store::nextConnectionName()
{
    // Only uniqueness matters here, so relaxed ordering is enough: the first calls give store-0,
    // then store-1.
    return QStringLiteral("store-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
}

bool isSafeIdentifier(const QString &name)
{
    // The limit counts UTF-8 bytes, not characters, matching PostgreSQL's usual identifier length.
    // Arabic letters take two bytes each, so 31 of them (62) pass and 32 (64) do not.
    if (name.isEmpty() || name.toUtf8().size() > 63)
        return false;
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

QString lostServerText()
{
    return QStringLiteral("انقطع الاتصال بخادم قاعدة البيانات، ولم يُحفظ شيء من هذه الخطوة. "
                          "أعد المحاولة حين يعود الخادم.\n");
}

QString queryErrorText(const QSqlQuery &query)
{
    const QString words = storeErrorText(query.lastError());
    return serverConnectionBroken(query.driver()) ? lostServerText() + words : words;
}

QString storeErrorText(const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    // The driver's text goes in front unless already included: "Unable to fetch row" and "no such
    // table" give "Unable to fetch row: no such table".
    if (!error.driverText().isEmpty() && !text.contains(error.driverText()))
        text = error.driverText() + QStringLiteral(": ") + text;
    return text;
}

Store::~Store()
{
    close();
}

bool Store::open(const StoreAddress &address, Mode mode, QString *error)
{
    bool opened = false;
    switch (address.kind) {
    case StoreAddress::Kind::File:
        opened = open(address.path, mode, error);
        break;
    case StoreAddress::Kind::Server:
        if (address.schema.isEmpty()) {
            if (error)
                *error = QStringLiteral("مخزن على الخادم بلا مخطط");
            return false;
        }
        opened = openServer(address.conninfo, address.schema, mode, error);
        break;
    case StoreAddress::Kind::None:
        if (error)
            *error = QStringLiteral("لم يُحدد مكان المخزن");
        return false;
    }
    // The store's messages name its school as the address does.
    if (opened)
        m_address.school = address.school;
    return opened;
}

void Store::close()
{
    // An empty name means nothing is open, so the destructor can follow an explicit close().
    if (m_connectionName.isEmpty())
        return;
    m_db.close();
    // Qt expects no QSqlDatabase copy to hold the connection when removeDatabase() runs, so the
    // member lets go first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
    m_address.kind = StoreAddress::Kind::None;
}

bool Store::beginWrite(QString *error)
{
    QSqlQuery q(m_db);
    // In SQLite, IMMEDIATE takes the write lock now, so a competing writer shows up here and not
    // at a later statement.
    if (!q.exec(m_address.kind == StoreAddress::Kind::Server ? QStringLiteral("BEGIN")
                                                             : QStringLiteral("BEGIN IMMEDIATE"))) {
        if (error)
            *error = queryErrorText(q);
        return false;
    }
    return true;
}

QString unknownCommitText()
{
    return QStringLiteral("انقطع الاتصال بخادم قاعدة البيانات في أثناء حفظ هذه الخطوة، بعد أن "
                          "أُرسلت إليه، فلا يُعرف بعدُ أحُفظت أم لا. لا تُعدها الآن: سيسأل "
                          "البرنامج الخادم عنها حين يعود الاتصال ويخبرك بما حدث.");
}

bool Store::commit(QString *error)
{
    if (m_address.kind == StoreAddress::Kind::Server)
        return commitOnServer(error);
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        if (error)
            *error = queryErrorText(q);
        // A failed COMMIT can leave the SQLite transaction open, which would make the next BEGIN
        // fail. The error text is taken before this.
        rollback();
        return false;
    }
    return true;
}

void Store::rollback()
{
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("ROLLBACK"));
}

bool Store::savepoint(const QString &name, QString *error)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SAVEPOINT ") + name)) {
        if (error)
            *error = queryErrorText(q);
        return false;
    }
    return true;
}

bool Store::release(const QString &name, QString *error)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("RELEASE ") + name)) {
        if (error)
            *error = queryErrorText(q);
        // The caller gets false with the work since the savepoint already undone; the enclosing
        // transaction is left for it to end.
        rollbackTo(name);
        return false;
    }
    return true;
}

void Store::rollbackTo(const QString &name)
{
    QSqlQuery q(m_db);
    // ROLLBACK TO undoes the work but keeps the savepoint itself, so RELEASE must follow to remove
    // it.
    q.exec(QStringLiteral("ROLLBACK TO ") + name);
    q.exec(QStringLiteral("RELEASE ") + name);
}

} // namespace core
