#include "core/server/serverconnection.h"

#include <QLibrary>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVarLengthArray>

#include <libpq-fe.h>

#include <memory>
#include <type_traits>

namespace core {

// What only a server connection has: libpq itself, a connection string read as libpq
// reads it, the server's timeouts, rows read without Qt's driver, and a COMMIT whose
// answer may be lost with the connection (the commit-status protocol).

namespace {

// libpq is opened the first time a server is used, not linked: a school kept in a file
// never needs it, and loading it with the TLS, Kerberos and LDAP libraries it brings
// took longer at every start-up than all the rest of the program's own loading.
struct LibPq
{
    decltype(&::PQconninfoParse) conninfoParse = nullptr;
    decltype(&::PQconninfoFree) conninfoFree = nullptr;
    decltype(&::PQfreemem) freemem = nullptr;
    decltype(&::PQstatus) status = nullptr;
    decltype(&::PQtransactionStatus) transactionStatus = nullptr;
    decltype(&::PQsendQuery) sendQuery = nullptr;
    decltype(&::PQerrorMessage) errorMessage = nullptr;
    decltype(&::PQsocket) socket = nullptr;
    decltype(&::PQgetResult) getResult = nullptr;
    decltype(&::PQresultStatus) resultStatus = nullptr;
    decltype(&::PQcmdStatus) cmdStatus = nullptr;
    decltype(&::PQresultErrorMessage) resultErrorMessage = nullptr;
    decltype(&::PQclear) clear = nullptr;
    decltype(&::PQexecParams) execParams = nullptr;
    decltype(&::PQntuples) ntuples = nullptr;
    decltype(&::PQnfields) nfields = nullptr;
    decltype(&::PQfname) fname = nullptr;
    decltype(&::PQftype) ftype = nullptr;
    decltype(&::PQgetisnull) getisnull = nullptr;
    decltype(&::PQgetvalue) getvalue = nullptr;
    decltype(&::PQgetlength) getlength = nullptr;
};

// libpq's functions, or nullptr when it cannot be opened. Opened once and kept open.
const LibPq *libpq()
{
    static const LibPq *const functions = []() -> const LibPq * {
        static QLibrary library(QStringLiteral("pq"), 5);
        if (!library.load())
            return nullptr;
        static LibPq f;
        bool complete = true;
        const auto resolve = [&](auto *function, const char *name) {
            *function =
                reinterpret_cast<std::remove_pointer_t<decltype(function)>>(library.resolve(name));
            complete = complete && *function;
        };
        resolve(&f.conninfoParse, "PQconninfoParse");
        resolve(&f.conninfoFree, "PQconninfoFree");
        resolve(&f.freemem, "PQfreemem");
        resolve(&f.status, "PQstatus");
        resolve(&f.transactionStatus, "PQtransactionStatus");
        resolve(&f.sendQuery, "PQsendQuery");
        resolve(&f.errorMessage, "PQerrorMessage");
        resolve(&f.socket, "PQsocket");
        resolve(&f.getResult, "PQgetResult");
        resolve(&f.resultStatus, "PQresultStatus");
        resolve(&f.cmdStatus, "PQcmdStatus");
        resolve(&f.resultErrorMessage, "PQresultErrorMessage");
        resolve(&f.clear, "PQclear");
        resolve(&f.execParams, "PQexecParams");
        resolve(&f.ntuples, "PQntuples");
        resolve(&f.nfields, "PQnfields");
        resolve(&f.fname, "PQfname");
        resolve(&f.ftype, "PQftype");
        resolve(&f.getisnull, "PQgetisnull");
        resolve(&f.getvalue, "PQgetvalue");
        resolve(&f.getlength, "PQgetlength");
        return complete ? &f : nullptr;
    }();
    return functions;
}

// A server connection's libpq handle; nullptr for SQLite (and, were libpq not to be
// found, for a server too: Qt's driver has it open for every server connection).
PGconn *serverHandle(const QSqlDriver *driver)
{
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        return nullptr;
    if (!libpq())
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// The functions of a loaded libpq: for a connection serverHandle gave.
const LibPq &pq()
{
    return *libpq();
}

// The connection string rebuilt from libpq's own reading of it, every value quoted, so
// that what the driver passes on is exactly what was checked.
bool normalisedConnInfo(const QString &conninfo, QString *out, QString *error)
{
    if (!libpq()) {
        if (error)
            *error = QStringLiteral("تعذر تحميل مكتبة PostgreSQL (libpq) اللازمة للاتصال "
                                    "بالخادم: ثبّت الحزمة libpq5");
        return false;
    }
    char *parseError = nullptr;
    const QByteArray utf8 = conninfo.toUtf8();
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption *)> options(
        pq().conninfoParse(utf8.constData(), &parseError), pq().conninfoFree);
    if (!options) {
        // Neither the string nor libpq's words about it are shown: a password typed into
        // it by mistake would be on the screen.
        if (error)
            *error = QStringLiteral("تعذرت قراءة عنوان الخادم: اكتبه بالصورة "
                                    "host=... dbname=... user=... أو service=NAME");
        pq().freemem(parseError);
        return false;
    }
    QStringList parts;
    bool timeout = false;
    for (PQconninfoOption *o = options.get(); o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString keyword = QString::fromUtf8(o->keyword);
        if (keyword == QLatin1String("password")) {
            if (error)
                *error = QStringLiteral("لا تُكتب كلمة المرور في عنوان الخادم: ضعها في الملف "
                                        "~/.pgpass أو في ملف الخدمة (pg_service.conf)");
            return false;
        }
        timeout = timeout || keyword == QLatin1String("connect_timeout");
        QString value = QString::fromUtf8(o->val);
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
        parts.append(keyword + QStringLiteral("='") + value + QLatin1Char('\''));
    }
    // A desk should not hang on a server that does not answer.
    if (!timeout)
        parts.append(QStringLiteral("connect_timeout=10"));
    *out = parts.join(QLatin1Char(' '));
    return true;
}

// The server's words about a failed statement, after an Arabic line when the
// connection broke.
QString serverErrorText(PGconn *connection, const QString &words)
{
    if (!connection || pq().status(connection) != CONNECTION_BAD)
        return words;
    return lostServerText() + words;
}

} // namespace

bool serverConnectionBroken(const QSqlDriver *driver)
{
    PGconn *connection = serverHandle(driver);
    return connection && pq().status(connection) == CONNECTION_BAD;
}

bool checkConnInfo(const QString &conninfo, QString *error)
{
    if (conninfo.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("عنوان الخادم فارغ");
        return false;
    }
    // The driver turns ';' into a space; such a value would not reach libpq as written.
    for (const QChar c : conninfo) {
        if (c == QLatin1Char(';') || c.category() == QChar::Other_Control) {
            if (error)
                *error = QStringLiteral("عنوان الخادم فيه حرف غير مقبول (; أو حرف تحكم)");
            return false;
        }
    }
    QString normalised;
    return normalisedConnInfo(conninfo, &normalised, error);
}

ServerRows::~ServerRows()
{
    reset(nullptr);
}

void ServerRows::reset(pg_result *result)
{
    if (m_result)
        pq().clear(m_result);
    m_result = result;
}

int ServerRows::rowCount() const
{
    return m_result ? pq().ntuples(m_result) : 0;
}

int ServerRows::column(const char *name) const
{
    // As Qt's records find a field: by its name, whatever the case.
    const int count = m_result ? pq().nfields(m_result) : 0;
    for (int c = 0; c < count; ++c) {
        if (qstricmp(pq().fname(m_result, c), name) == 0)
            return c;
    }
    return -1;
}

unsigned ServerRows::columnType(int column) const
{
    return pq().ftype(m_result, column);
}

bool ServerRows::isNull(int row, int column) const
{
    return pq().getisnull(m_result, row, column);
}

QByteArrayView ServerRows::text(int row, int column) const
{
    return QByteArrayView(pq().getvalue(m_result, row, column),
                          pq().getlength(m_result, row, column));
}

ServerRead readOnServer(Store &store, const char *sql, const QList<QByteArray> &values,
                        ServerRows *rows, QString *error)
{
    rows->reset(nullptr);
    if (store.address().kind != StoreAddress::Kind::Server || !store.db().isValid())
        return ServerRead::Unavailable;
    PGconn *connection = serverHandle(store.db().driver());
    // Qt's driver may still be reading the rows of a statement of its own.
    if (!connection || pq().transactionStatus(connection) == PQTRANS_ACTIVE)
        return ServerRead::Unavailable;
    QVarLengthArray<const char *, 4> texts;
    for (const QByteArray &value : values)
        texts.append(value.constData());
    PGresult *result = pq().execParams(connection, sql, int(texts.size()), nullptr,
                                       texts.constData(), nullptr, nullptr, 0);
    if (result && pq().resultStatus(result) == PGRES_TUPLES_OK) {
        rows->reset(result);
        return ServerRead::Done;
    }
    const QString words =
        QString::fromUtf8(result ? pq().resultErrorMessage(result) : pq().errorMessage(connection))
            .trimmed();
    if (result)
        pq().clear(result);
    if (error)
        *error = serverErrorText(connection, words);
    return ServerRead::Failed;
}

bool Store::openServer(const QString &conninfo, const QString &schema, Mode mode, QString *error)
{
    close();
    QString options;
    if (!normalisedConnInfo(conninfo, &options, error) || !checkConnInfo(conninfo, error))
        return false;
    if (!schema.isEmpty() && !isSafeIdentifier(schema)) {
        if (error)
            *error = QStringLiteral("اسم المخطط «%1» غير صالح").arg(schema);
        return false;
    }
    if (mode == Mode::Create) {
        if (error)
            *error = QStringLiteral("المخازن على الخادم تُنشأ بالأمر --move-to-server");
        return false;
    }
    m_address = StoreAddress::server(conninfo, schema);
    m_connectionName = nextConnectionName();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    if (!m_db.isValid()) {
        if (error)
            *error = QStringLiteral("مشغّل PostgreSQL لـ Qt غير مثبت (libqt6sql6-psql)");
        close();
        return false;
    }
    m_db.setConnectOptions(options);
    if (!m_db.open()) {
        if (error)
            *error = QStringLiteral("تعذر الاتصال بالخادم\n") + storeErrorText(m_db.lastError());
        close();
        return false;
    }
    QSqlQuery q(m_db);
    const auto failed = [&] {
        if (error)
            *error = queryErrorText(q);
        q = QSqlQuery();
        close();
        return false;
    };
    // The server's notices (a drop that cascades) are no business of the desk's.
    if (!q.exec(QStringLiteral("SET client_min_messages TO warning")))
        return failed();
    if (schema.isEmpty()) {
        if (!q.exec(QStringLiteral("SET search_path TO pg_catalog")))
            return failed();
    } else {
        if (!q.prepare(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = ?")))
            return failed();
        q.addBindValue(schema);
        if (!q.exec() || !q.next())
            return failed();
        if (q.value(0).toInt() == 0) {
            if (error)
                *error = QStringLiteral("المخطط «%1» غير موجود على الخادم").arg(schema);
            q = QSqlQuery();
            close();
            return false;
        }
        if (!q.exec(QStringLiteral("SET search_path TO ") +
                    m_db.driver()->escapeIdentifier(schema, QSqlDriver::TableName)))
            return failed();
    }
    // A desk that stalls or loses its network must not hold up the others: a wait for
    // another desk's lock ends after kBusyTimeoutMs (the click is refused and nothing is
    // saved), a statement never runs on without end, and a transaction left idle by a
    // desk that went away is ended by the server, its locks with it. And a desk's
    // question runs in the server process of its own connection alone: helper processes
    // for one question (the server's parallel plans, which it chooses for the follow-up's
    // count over a school year) take longer to start than the school's rows take to read
    // (the count: 130 to 200 ms with two helpers, 12 to 26 without), and take the
    // processors of the other desks.
    if (!q.exec(QStringLiteral("SELECT set_config('lock_timeout', '%1ms', false),"
                               " set_config('statement_timeout', '%2ms', false),"
                               " set_config('idle_in_transaction_session_timeout', '%3ms', false),"
                               " set_config('max_parallel_workers_per_gather', '0', false)")
                    .arg(kBusyTimeoutMs)
                    .arg(kServerStatementTimeoutMs)
                    .arg(kServerIdleTimeoutMs)))
        return failed();
    if (mode == Mode::ReadOnly && !q.exec(QStringLiteral("SET default_transaction_read_only = on")))
        return failed();
    return true;
}

bool Store::connectionLost() const
{
    if (m_address.kind != StoreAddress::Kind::Server)
        return false;
    PGconn *connection = m_db.isValid() ? serverHandle(m_db.driver()) : nullptr;
    return !connection || pq().status(connection) == CONNECTION_BAD;
}

bool inServerTransaction(Store &store)
{
    if (store.address().kind != StoreAddress::Kind::Server)
        return false;
    PGconn *connection = store.db().isValid() ? serverHandle(store.db().driver()) : nullptr;
    return connection && pq().transactionStatus(connection) != PQTRANS_IDLE;
}

namespace {

CommitSentHook &commitSentHook()
{
    static CommitSentHook hook;
    return hook;
}

} // namespace

void setCommitSentHook(const CommitSentHook &hook)
{
    commitSentHook() = hook;
}

bool Store::commitOnServer(QString *error)
{
    m_unknownCommit.clear();
    // The transaction's number is asked before COMMIT: should the connection break while
    // COMMIT is on its way, a new connection can ask the server what became of it.
    QString xid;
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT pg_current_xact_id_if_assigned()::text")) || !q.next()) {
            if (error)
                *error = queryErrorText(q);
            rollback();
            return false;
        }
        xid = q.value(0).toString();
    }
    PGconn *connection = serverHandle(m_db.driver());
    if (!connection || !pq().sendQuery(connection, "COMMIT")) {
        if (error)
            *error = lostServerText() +
                     QString::fromUtf8(connection ? pq().errorMessage(connection) : "").trimmed();
        return false;
    }
    if (commitSentHook())
        commitSentHook()(xid, pq().socket(connection));
    bool committed = false;
    QString words;
    while (PGresult *result = pq().getResult(connection)) {
        if (pq().resultStatus(result) == PGRES_COMMAND_OK &&
            qstrcmp(pq().cmdStatus(result), "COMMIT") == 0)
            committed = true;
        else if (pq().resultStatus(result) != PGRES_COMMAND_OK)
            words = QString::fromUtf8(pq().resultErrorMessage(result)).trimmed();
        else
            words = QString::fromUtf8(pq().cmdStatus(result));
        pq().clear(result);
    }
    if (committed)
        return true;
    if (pq().status(connection) == CONNECTION_BAD) {
        if (words.isEmpty())
            words = QString::fromUtf8(pq().errorMessage(connection)).trimmed();
        if (xid.isEmpty()) { // nothing was written in the transaction
            if (error)
                *error = lostServerText() + words;
            return false;
        }
        m_unknownCommit = xid;
        if (error)
            *error = unknownCommitText() + QLatin1Char('\n') + words;
        return false;
    }
    if (error)
        *error = words;
    rollback();
    return false;
}

bool Store::commitStatus(const QString &xid, CommitStatus *status, QString *error)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT pg_xact_status(?::xid8)"))) {
        if (error)
            *error = queryErrorText(q);
        return false;
    }
    q.addBindValue(xid);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = queryErrorText(q);
        return false;
    }
    const QString answer = q.value(0).toString();
    if (answer == QLatin1String("committed"))
        *status = CommitStatus::Committed;
    else if (answer == QLatin1String("aborted"))
        *status = CommitStatus::Aborted;
    else if (answer == QLatin1String("in progress"))
        *status = CommitStatus::InProgress;
    else
        *status = CommitStatus::Unknown; // too old for the server to remember
    return true;
}

} // namespace core
