/*
 * Writes the history of changes to register_log and puts a withdrawn absence back from it.
 * RowLogger copies a whole st_gheyab row into the log as JSON: prepare builds the statement from
 * the table's present columns, then log runs it once for each row. logChange records a change
 * whose content the caller has already written out. undoWithdrawal reads a withdrawal's JSON,
 * inserts it as a new absence row and logs that in turn, with undoes pointing at the withdrawal.
 * That link is what keeps a withdrawal from being undone twice.
 */
#include "core/stores/registerlog.h"

#include "core/stores/schoolstore.h"
#include "core/stores/storecheck.h"
#include "core/stores/store.h"
#include "core/stores/tablecopy.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace core::stores {

QString recordAction()
{
    return QStringLiteral("record");
}

QString withdrawAction()
{
    return QStringLiteral("withdraw");
}

QString undoWithdrawalAction()
{
    return QStringLiteral("undo-withdrawal");
}

QString updateAction()
{
    return QStringLiteral("update");
}

// The time is the machine's local time, and the desk is "computer/user". The user comes from USER,
// then USERNAME, then on Unix from the account database.
Stamp stampNow()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
#ifdef Q_OS_UNIX
    // A program started by a service or cron may have no USER: the account's own name.
    if (user.isEmpty()) {
        if (const passwd *account = ::getpwuid(::getuid()))
            user = QString::fromLocal8Bit(account->pw_name);
    }
#endif
    return {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            QSysInfo::machineHostName() + QLatin1Char('/') + user};
}

namespace {} // namespace

// Both statements do nothing when the table and index are there, so each writing path calls this
// first and a school gets its log with its first logged change. The index serves entriesOfStudent,
// which looks rows up by numberh.
bool ensureTable(Store &store, QString *error)
{
    QSqlQuery q(store.db());
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS register_log ("
                               " id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL,"
                               " desk TEXT NOT NULL, action TEXT NOT NULL, numberh TEXT,"
                               " content TEXT NOT NULL, undoes INTEGER)")) ||
        !q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS register_log_student"
                               " ON register_log (numberh)")))
        return fail(q, error);
    return true;
}

// Builds an INSERT ... SELECT, so SQLite itself reads the absence row and turns it into JSON. The
// placeholders are, in order, at, desk, action, numberh, undoes and the rowid; content has none
// because json_object computes it. RowLogger::log binds by these positions.
bool rowLogStatement(Store &store, QString *sql, QString *error)
{
    if (!ensureTable(store, error))
        return false;
    QVector<stores::DeclaredColumn> columns;
    if (!stores::columnsOf(store, QStringLiteral("st_gheyab"), &columns, error))
        return false;
    // A missing table shows as an empty column list. It is refused here, before a statement with
    // an empty json_object is built.
    if (columns.isEmpty()) {
        *error = QStringLiteral("no such table: st_gheyab");
        return false;
    }
    // Each key is a quoted string literal and each column a quoted identifier of the
    // table itself, so that no column name can change the statement; only the row's
    // own values are bound, which keeps each logged row cheap.
    QStringList pairs;
    for (const stores::DeclaredColumn &c : columns) {
        // JSON holds no binary value: a BLOB (an OLE column of a conversion) is logged
        // as its hexadecimal text rather than making every change fail.
        const QString column = stores::quoteIdentifier(c.name);
        // Inside a string literal a quote is written twice, so a column named a'b becomes the key
        // 'a''b' and is stored in the JSON as a'b.
        QString key = c.name;
        key.replace(QLatin1Char('\''), QStringLiteral("''"));
        // Both texts go in through one arg call, which does not look for place markers in what it
        // has just inserted, so a column name holding "%2" stays whole.
        pairs.append(QStringLiteral("'%1', CASE WHEN typeof(%2) = 'blob' THEN hex(%2) ELSE %2 END")
                         .arg(key, column));
    }
    *sql = QStringLiteral("INSERT INTO register_log (at, desk, action, numberh, content, undoes)"
                          " SELECT ?, ?, ?, ?, json_object(%1), ? FROM st_gheyab WHERE rowid = ?")
               .arg(pairs.join(QStringLiteral(", ")));
    return true;
}

// Unlike RowLogger, this prepares its statement at each call and always stores NULL in undoes, so
// an entry made here never counts as the undoing of another.
bool logChange(Store &store, const Stamp &stamp, const QString &action, const QString &number,
               const QString &content, QString *error)
{
    if (!ensureTable(store, error))
        return false;
    QSqlQuery q(store.db());
    if (!q.prepare(QStringLiteral("INSERT INTO register_log (at, desk, action, numberh, content,"
                                  " undoes) VALUES (?, ?, ?, ?, ?, NULL)")))
        return fail(q, error);
    q.addBindValue(stamp.at);
    q.addBindValue(stamp.desk);
    q.addBindValue(action);
    // A change that belongs to no single student is stored with a NULL numberh, not with an empty
    // text.
    q.addBindValue(number.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(number));
    q.addBindValue(content);
    if (!q.exec())
        return fail(q, error);
    return true;
}

// Holds the prepared query between calls to log. RowLogger owns it through a plain pointer, freed
// in the destructor and at each new prepare.
struct RowLogger::Statement
{
    explicit Statement(Store &store) : query(store.db()) {}
    QSqlQuery query;
};

RowLogger::RowLogger() : m_statement(nullptr) {}

RowLogger::~RowLogger()
{
    delete m_statement;
}

// Must succeed before log is called, since log uses m_statement without testing it. The old
// statement goes first, so after a failure the logger holds none. The columns are fixed at this
// moment: a column added to st_gheyab later is logged only after another prepare.
bool RowLogger::prepare(Store &store, QString *error)
{
    delete m_statement;
    m_statement = nullptr;
    QString sql;
    if (!rowLogStatement(store, &sql, error))
        return false;
    auto statement = new Statement(store);
    if (!statement->query.prepare(sql)) {
        // The error text is taken from the query, so it must be read before the statement is
        // deleted.
        fail(statement->query, error);
        delete statement;
        return false;
    }
    m_statement = statement;
    return true;
}

// The row must be in st_gheyab at the moment of the call, because its content is read from there
// by rowid: a withdrawal is logged before its DELETE, a new row after its INSERT.
bool RowLogger::log(const Stamp &stamp, const QString &action, const QString &number, qint64 rowId,
                    qint64 undoes, QString *error)
{
    QSqlQuery &q = m_statement->query;
    q.bindValue(0, stamp.at);
    q.bindValue(1, stamp.desk);
    q.bindValue(2, action);
    q.bindValue(3, number);
    // Only a positive undoes is a log id; 0 or less is stored as NULL.
    q.bindValue(4, undoes > 0 ? QVariant(undoes) : QVariant());
    q.bindValue(5, rowId);
    if (!q.exec())
        return fail(q, error);
    // A rowid that is not in the table makes the SELECT empty, and SQLite reports no error for
    // that. Without this count the change would go on with nothing in the log.
    if (q.numRowsAffected() != 1) {
        *error = QStringLiteral("register_log: %1 rows logged for one absence row")
                     .arg(q.numRowsAffected());
        return false;
    }
    return true;
}

namespace {

// Reads by position, in the order of kEntryColumns. A NULL numberh becomes an empty text and a
// NULL undoes becomes 0.
Entry entryOf(const QSqlQuery &q)
{
    Entry e;
    e.id = q.value(0).toLongLong();
    e.at = q.value(1).toString();
    e.desk = q.value(2).toString();
    e.action = q.value(3).toString();
    e.number = q.value(4).toString();
    e.content = q.value(5).toString();
    e.undoes = q.value(6).toLongLong();
    return e;
}

const QString kEntryColumns =
    QStringLiteral("SELECT id, at, desk, action, numberh, content, undoes FROM register_log");

bool hasLogTable(Store &store, bool *exists, QString *error)
{
    QVector<stores::DeclaredColumn> columns;
    if (!stores::columnsOf(store, QStringLiteral("register_log"), &columns, error))
        return false;
    *exists = !columns.isEmpty();
    return true;
}

} // namespace

// Gives the content one form whichever store wrote it: names in lower case, numberh and othr as
// texts, the date parts, term and mosalsal as numbers. An othr of 1 is shown as "1" and a term of
// "2" as 2. Content that is not a JSON object comes back unchanged.
QString shownContent(const QString &content)
{
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8(), &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        return content;
    // The columns a server keeps as text, and those it keeps as numbers (the move's types).
    static const QStringList texts = {QStringLiteral("numberh"), QStringLiteral("othr")};
    static const QStringList numbers = {QStringLiteral("date1_d"), QStringLiteral("date1_m"),
                                        QStringLiteral("date1_y"), QStringLiteral("term"),
                                        QStringLiteral("mosalsal")};
    const QJsonObject row = document.object();
    QJsonObject shown;
    for (auto it = row.begin(); it != row.end(); ++it) {
        const QString name = it.key().toLower();
        QJsonValue value = it.value();
        if (texts.contains(name) && value.isDouble()) {
            value = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        } else if (numbers.contains(name) && value.isString()) {
            bool isNumber = false;
            const double number = value.toString().trimmed().toDouble(&isNumber);
            // A text that is no number stays as it was stored, so the history still shows the odd
            // value.
            if (isNumber)
                value = number;
        }
        shown.insert(name, value);
    }
    return QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
}

bool entriesOfStudent(Store &store, const QString &number, QVector<Entry> *entries, QString *error)
{
    entries->clear();
    bool exists = false;
    if (!hasLogTable(store, &exists, error))
        return false;
    // Without the table there is no history yet: the list is empty and the call succeeds.
    if (!exists)
        return true;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(kEntryColumns + QStringLiteral(" WHERE numberh = ? ORDER BY id")))
        return fail(q, error);
    q.addBindValue(number);
    if (!q.exec())
        return fail(q, error);
    while (q.next()) {
        Entry e = entryOf(q);
        // Only the copy handed out is changed; the stored row keeps its own names and types, which
        // an undo needs.
        e.content = shownContent(e.content);
        entries->append(e);
    }
    if (q.lastError().isValid()) {
        entries->clear();
        return fail(q, error);
    }
    return true;
}

namespace {

// The logged row's columns and values, with their types as stored.
bool fieldsOf(Store &store, const QString &content, QStringList *columns, QVariantList *values,
              QString *error)
{
    // SQLite's json_each takes the object apart, giving each value in an SQL type and a JSON null
    // as NULL, ready to be bound again. The two lists grow together, so the same index means the
    // same column; both must be empty on entry.
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT key, value FROM json_each(?)")))
        return fail(q, error);
    q.addBindValue(content);
    if (!q.exec())
        return fail(q, error);
    while (q.next()) {
        columns->append(q.value(0).toString());
        values->append(q.value(1));
    }
    if (q.lastError().isValid())
        return fail(q, error);
    return true;
}

} // namespace

// Accepts a log id only if the entry exists, is a withdrawal and has not been undone. It writes
// nothing. The entry's content is left as stored, without shownContent, because undoInTransaction
// matches its names with the table's columns. entry may already be filled when a later test
// refuses.
bool findUndoableWithdrawal(Store &store, qint64 logId, Entry *entry, QString *error)
{
    bool exists = false;
    if (!hasLogTable(store, &exists, error))
        return false;
    if (!exists) {
        *error = QStringLiteral("لا يوجد في السجل تغيير رقمه %1").arg(logId);
        return false;
    }
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(kEntryColumns + QStringLiteral(" WHERE id = ?")))
        return fail(q, error);
    q.addBindValue(logId);
    if (!q.exec())
        return fail(q, error);
    if (!q.next()) {
        *error = QStringLiteral("لا يوجد في السجل تغيير رقمه %1").arg(logId);
        return false;
    }
    *entry = entryOf(q);
    // Ends the first result so that the same query object can be prepared again below.
    q.finish();
    if (entry->action != withdrawAction()) {
        *error = QStringLiteral("التغيير رقم %1 في السجل ليس حذف غياب").arg(logId);
        return false;
    }
    if (!q.prepare(QStringLiteral("SELECT id FROM register_log WHERE undoes = ? AND action = ?")))
        return fail(q, error);
    q.addBindValue(logId);
    q.addBindValue(undoWithdrawalAction());
    if (!q.exec())
        return fail(q, error);
    // An undo entry that names this withdrawal means its row has already been put back; the
    // message gives that entry's number.
    if (q.next()) {
        *error = QStringLiteral("أُعيد هذا الغياب من قبل (التغيير رقم %1 في السجل)")
                     .arg(q.value(0).toLongLong());
        return false;
    }
    return true;
}

namespace {

// Must run inside a write transaction, since it inserts the absence row and its log entry and
// leaves it to the caller to roll both back on failure. All the tests come before the insert.
bool undoInTransaction(Store &store, qint64 logId, double *serial, QString *error)
{
    Entry entry;
    // Tested again although undoWithdrawal has just done so: another desk may have undone the same
    // withdrawal before this transaction began.
    if (!findUndoableWithdrawal(store, logId, &entry, error))
        return false;
    QStringList columns;
    QVariantList values;
    if (!fieldsOf(store, entry.content, &columns, &values, error))
        return false;
    QVector<stores::DeclaredColumn> table;
    if (!stores::columnsOf(store, QStringLiteral("st_gheyab"), &table, error))
        return false;
    QStringList tableColumns;
    for (const stores::DeclaredColumn &c : table)
        tableColumns.append(c.name);
    QString day, month, year;
    for (int i = 0; i < columns.size(); ++i) {
        // A logged column that the table no longer has stops the undo, so no value is dropped
        // unnoticed. The reverse is allowed: a column added since the withdrawal is left out of
        // the INSERT and takes its default.
        if (!tableColumns.contains(columns.at(i))) {
            *error = QStringLiteral("st_gheyab: الحقل %1 غير موجود").arg(columns.at(i));
            return false;
        }
        // The date parts are gathered as texts because the row may hold them as numbers or as
        // texts, and dayKeyFromTexts takes either once converted.
        const QString text = values.at(i).toString();
        if (columns.at(i) == QLatin1String("date1_d"))
            day = text;
        else if (columns.at(i) == QLatin1String("date1_m"))
            month = text;
        else if (columns.at(i) == QLatin1String("date1_y"))
            year = text;
    }
    // The date can have been closed, or the student recorded on it again, since the withdrawal.
    // Either one refuses the undo.
    const stores::DayKey date = stores::dayKeyFromTexts(day, month, year);
    if (!stores::checkDateOpen(store, date, error))
        return false;
    bool onDate = false;
    if (!stores::hasRowOnDate(store, entry.number, date, &onDate, error))
        return false;
    if (onDate) {
        *error = QStringLiteral("للطالب %1 غياب مسجل في %2 الآن، فلا يُعاد الغياب المحذوف")
                     .arg(entry.number, stores::shownDate(date));
        return false;
    }
    int count = 0;
    if (!stores::countRowsOfStudent(store, entry.number, &count, error))
        return false;
    *serial = double(count + 1);
    // A student with 4 rows now gets 5. If the logged row has no mosalsal column nothing is
    // replaced, though serial still gets the count.
    const int serialAt = columns.indexOf(QStringLiteral("mosalsal"));
    if (serialAt >= 0)
        values[serialAt] = *serial;

    // Column names cannot be bound, so they are quoted into the statement, while each value gets a
    // placeholder at the same index.
    QStringList quoted, marks;
    for (const QString &c : columns) {
        quoted.append(stores::quoteIdentifier(c));
        marks.append(QStringLiteral("?"));
    }
    QSqlQuery insert(store.db());
    if (!insert.prepare(
            QStringLiteral("INSERT INTO st_gheyab (%1) VALUES (%2)")
                .arg(quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
        return fail(insert, error);
    for (int i = 0; i < values.size(); ++i)
        insert.bindValue(i, values.at(i));
    if (!insert.exec())
        return fail(insert, error);
    // The rowid of the new row is what the logger needs to find it, and it is read before the
    // query is finished.
    const qint64 rowId = insert.lastInsertId().toLongLong();
    insert.finish();
    // Logged after the insert, so the entry holds the row as it now stands, new mosalsal included.
    // logId goes into undoes, which makes findUndoableWithdrawal refuse this withdrawal from then
    // on. If logging fails, the false result makes undoWithdrawal take the insert back too.
    RowLogger logger;
    return logger.prepare(store, error) &&
           logger.log(stampNow(), undoWithdrawalAction(), entry.number, rowId, logId, error);
}

} // namespace

bool undoWithdrawal(Store &store, qint64 logId, double *serial, QString *error)
{
    Entry entry;
    // A first test outside the transaction, so that a plain refusal, such as a wrong id, never has
    // to take the write lock.
    if (!findUndoableWithdrawal(store, logId, &entry, error))
        return false;
    if (!store.beginWrite(error))
        return false;
    // serial is set before the insert, so its value means something only when the whole call
    // returns true.
    if (!undoInTransaction(store, logId, serial, error)) {
        store.rollback();
        return false;
    }
    return store.commit(error);
}

} // namespace core::stores
