/*
 * Keeps the rows of register_notices and lays a notice's excuse and reason over an absence row.
 * readNotices is the one reader: noticesOn and deleteNotice load every notice through it and pick
 * theirs in C++, so to both a school without the table is one with no notices. The span's date
 * rules live in ClosedPeriod, to which spanText and covers hand a copy of the dates. The writing
 * functions begin and commit no transaction, so a caller that needs several changes kept together
 * must open one around them.
 */
#include "core/stores/notices.h"

#include "core/stores/closedperiods.h"
#include "core/stores/schoolstore.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace core::stores {

namespace {

// noticeOf reads these columns by position, 0 to 12, and insertNotices binds its 13 values in the
// same order. A column added or moved here must change in both, or values go to the wrong fields.
const QString kColumns = QStringLiteral("id, numberh, first_y, first_m, first_d, last_y, last_m,"
                                        " last_d, excused, reason_code, reason, at, desk");

Notice noticeOf(const QSqlQuery &q)
{
    Notice n;
    n.id = q.value(0).toLongLong();
    n.number = q.value(1).toString();
    n.firstY = q.value(2).toInt();
    n.firstM = q.value(3).toInt();
    n.firstD = q.value(4).toInt();
    n.lastY = q.value(5).toInt();
    n.lastM = q.value(6).toInt();
    n.lastD = q.value(7).toInt();
    n.excused = q.value(8).toInt();
    n.reasonCode = q.value(9).toInt();
    n.reason = q.value(10).toString();
    n.at = q.value(11).toString();
    n.desk = q.value(12).toString();
    return n;
}

// The span's dates as a closed period's, whose rules of days they share.
ClosedPeriod spanOf(const Notice &n)
{
    ClosedPeriod p;
    p.firstY = n.firstY;
    p.firstM = n.firstM;
    p.firstD = n.firstD;
    p.lastY = n.lastY;
    p.lastM = n.lastM;
    p.lastD = n.lastD;
    return p;
}

} // namespace

QString Notice::spanText() const
{
    return spanOf(*this).spanText();
}

bool Notice::covers(const DayKey &date) const
{
    return spanOf(*this).covers(date);
}

// Works on a copy, so the caller's row stays as it was. The excuse and the reason are taken
// separately: a notice with excused 0 and a reason keeps the row's own othr but replaces its
// remark and absentDissent.
AbsenceRow rowUnderNotice(const AbsenceRow &row, const Notice &notice)
{
    AbsenceRow under = row;
    if (notice.excused == 1 || notice.excused == 2)
        under.othr = notice.excused;
    // The text decides for both fields. A notice without a reason text leaves remark and
    // absentDissent alone, whatever its reasonCode, so the notice's code never stands beside the
    // row's own remark.
    if (!notice.reason.isEmpty()) {
        under.remark = notice.reason;
        under.absentDissent = notice.reasonCode;
    }
    return under;
}

QString noticesTable()
{
    return QStringLiteral("register_notices");
}

// insertNotice sends no id, so the key has to be filled on the database's side. In a file
// AUTOINCREMENT does it, and SQLite then never gives a deleted notice's id to a new one, so an id
// kept elsewhere stays unambiguous.
QString noticesTableSql(const QString &prefix, bool server)
{
    return QStringLiteral("CREATE TABLE %1register_notices (%2, numberh text NOT NULL,"
                          " first_y integer NOT NULL, first_m integer NOT NULL,"
                          " first_d integer NOT NULL, last_y integer NOT NULL,"
                          " last_m integer NOT NULL, last_d integer NOT NULL, excused integer,"
                          " reason_code integer, reason text, at text, desk text)")
        .arg(prefix, server ? QStringLiteral("id bigint PRIMARY KEY")
                            : QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT"));
}

QString noticeAction()
{
    return QStringLiteral("notice");
}

QString withdrawNoticeAction()
{
    return QStringLiteral("withdraw-notice");
}

bool readNotices(Store &store, const QString &number, QVector<Notice> *notices, QString *error)
{
    notices->clear();
    QVector<DeclaredColumn> columns;
    if (!columnsOf(store, noticesTable(), &columns, error))
        return false;
    // No columns means no table, which counts as an empty list and not as a failure.
    if (columns.isEmpty())
        return true;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT %1 FROM register_notices%2"
                                  " ORDER BY first_y, first_m, first_d, id")
                       .arg(kColumns,
                            number.isEmpty() ? QString() : QStringLiteral(" WHERE numberh = ?"))))
        return fail(q, error);
    // Bound only when the WHERE clause was added above; the statement has no placeholder
    // otherwise.
    if (!number.isEmpty())
        q.addBindValue(number);
    if (!q.exec())
        return fail(q, error);
    while (q.next())
        notices->append(noticeOf(q));
    // next() returns false at the end of the rows and on an error alike. Only lastError tells them
    // apart, and a list cut short is emptied so that it cannot pass for the whole.
    if (q.lastError().isValid()) {
        notices->clear();
        return fail(q, error);
    }
    return true;
}

bool noticesOn(Store &store, const DayKey &date, QHash<QString, Notice> *notices, QString *error)
{
    notices->clear();
    QVector<Notice> all;
    if (!readNotices(store, QString(), &all, error))
        return false;
    QHash<QString, Notice> on;
    for (const Notice &n : std::as_const(all)) {
        if (!n.covers(date))
            continue;
        // The rows come by first day, not by id, so the ids must be compared. If notice 7 starts
        // on the 1st and notice 4 on the 3rd, both cover the 4th: 7 is met first, then 4 replaces
        // it because 4 < 7.
        const auto kept = on.constFind(n.number);
        if (kept == on.constEnd() || n.id < kept->id)
            on.insert(n.number, n);
    }
    *notices = on;
    return true;
}

QString noticeContent(const Notice &notice)
{
    // The keys are the table's column names, and all are written even when a value is 0 or empty.
    const QJsonObject row{{QStringLiteral("id"), notice.id},
                          {QStringLiteral("numberh"), notice.number},
                          {QStringLiteral("first_y"), notice.firstY},
                          {QStringLiteral("first_m"), notice.firstM},
                          {QStringLiteral("first_d"), notice.firstD},
                          {QStringLiteral("last_y"), notice.lastY},
                          {QStringLiteral("last_m"), notice.lastM},
                          {QStringLiteral("last_d"), notice.lastD},
                          {QStringLiteral("excused"), notice.excused},
                          {QStringLiteral("reason_code"), notice.reasonCode},
                          {QStringLiteral("reason"), notice.reason},
                          {QStringLiteral("at"), notice.at},
                          {QStringLiteral("desk"), notice.desk}};
    return QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
}

bool insertNotice(Store &store, Notice *notice, QString *error)
{
    QSqlQuery q(store.db());
    // The id is left out for the database to give, and RETURNING brings it back in the same
    // statement with at and desk as they were really stored.
    if (!q.prepare(QStringLiteral("INSERT INTO register_notices (numberh, first_y, first_m,"
                                  " first_d, last_y, last_m, last_d, excused, reason_code, reason,"
                                  " at, desk) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                  " RETURNING id, at, desk")))
        return fail(q, error);
    q.addBindValue(notice->number);
    for (const int v : {notice->firstY, notice->firstM, notice->firstD, notice->lastY,
                        notice->lastM, notice->lastD, notice->excused, notice->reasonCode})
        q.addBindValue(v);
    q.addBindValue(notice->reason);
    q.addBindValue(notice->at);
    q.addBindValue(notice->desk);
    // The insert counts as done only when its returned row can be read, since the three fields
    // below come from it.
    if (!q.exec() || !q.next())
        return fail(q, error);
    // A server stamps the notice with its own time and login.
    notice->id = q.value(0).toLongLong();
    notice->at = q.value(1).toString();
    notice->desk = q.value(2).toString();
    return true;
}

bool deleteNotice(Store &store, qint64 id, Notice *removed, QString *error)
{
    // The row is read before it is deleted so that removed can hold all its fields; it is filled
    // only once the DELETE has succeeded.
    QVector<Notice> all;
    if (!readNotices(store, QString(), &all, error))
        return false;
    for (const Notice &n : std::as_const(all)) {
        if (n.id != id)
            continue;
        QSqlQuery q(store.db());
        if (!q.prepare(QStringLiteral("DELETE FROM register_notices WHERE id = ?")))
            return fail(q, error);
        q.addBindValue(id);
        if (!q.exec())
            return fail(q, error);
        *removed = n;
        return true;
    }
    *error = QStringLiteral("لا يوجد إشعار غياب رقمه %1").arg(id);
    return false;
}

bool insertNotices(const QSqlDatabase &db, const QString &prefix, const QVector<Notice> &notices,
                   QString *error)
{
    // One prepared statement serves all the rows; after each exec, addBindValue starts again at
    // the first placeholder. A failure stops at that row and leaves the earlier ones inserted, for
    // the caller's transaction to roll back.
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1register_notices (%2)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                       .arg(prefix, kColumns)))
        return fail(q, error);
    for (const Notice &n : notices) {
        q.addBindValue(n.id);
        q.addBindValue(n.number);
        for (const int v :
             {n.firstY, n.firstM, n.firstD, n.lastY, n.lastM, n.lastD, n.excused, n.reasonCode})
            q.addBindValue(v);
        q.addBindValue(n.reason);
        q.addBindValue(n.at);
        q.addBindValue(n.desk);
        if (!q.exec())
            return fail(q, error);
    }
    return true;
}

} // namespace core::stores
