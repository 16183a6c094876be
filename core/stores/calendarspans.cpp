/*
 * Keeps the list of CalendarSpan values in the register_calendar table. Reading and writing both
 * ask columnsOf first and take an empty column list to mean there is no table: the reader then
 * returns no spans, while the writer creates the table. The writer otherwise empties the table and
 * passes the new rows to insertCalendarSpans, which works on a bare connection and a schema
 * prefix. No transaction is opened here, so without the caller's own a failed insert would leave
 * the old spans gone.
 */
#include "core/stores/calendarspans.h"

#include "core/stores/schoolstore.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"

#include <QSqlQuery>

namespace core::stores {

QString calendarTable()
{
    return QStringLiteral("register_calendar");
}

QString calendarTableSql(const QString &prefix)
{
    return QStringLiteral("CREATE TABLE %1register_calendar (term integer,"
                          " first_y integer, first_m integer, first_d integer,"
                          " last_y integer, last_m integer, last_d integer)")
        .arg(prefix);
}

bool readCalendarSpans(Store &store, QVector<CalendarSpan> *spans, QString *error)
{
    spans->clear();
    QVector<DeclaredColumn> columns;
    if (!columnsOf(store, calendarTable(), &columns, error))
        return false;
    if (columns.isEmpty())
        return true;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    // Terms 1 and 2 both sort as 0, so they come by date between themselves, and the holidays
    // (term 0) follow.
    if (!q.exec(QStringLiteral("SELECT term, first_y, first_m, first_d, last_y, last_m, last_d"
                               " FROM register_calendar"
                               " ORDER BY CASE WHEN term = 0 THEN 1 ELSE 0 END,"
                               " first_y, first_m, first_d")))
        return fail(q, error);
    while (q.next()) {
        CalendarSpan s;
        s.term = q.value(0).toInt();
        s.firstY = q.value(1).toInt();
        s.firstM = q.value(2).toInt();
        s.firstD = q.value(3).toInt();
        s.lastY = q.value(4).toInt();
        s.lastM = q.value(5).toInt();
        s.lastD = q.value(6).toInt();
        spans->append(s);
    }
    // next() returns false at the end of the rows and on a failure alike; only lastError tells
    // them apart.
    if (q.lastError().isValid())
        return fail(q, error);
    return true;
}

bool writeCalendarSpans(Store &store, const QVector<CalendarSpan> &spans, QString *error)
{
    QVector<DeclaredColumn> columns;
    if (!columnsOf(store, calendarTable(), &columns, error))
        return false;
    QSqlQuery q(store.db());
    // An empty list of spans leaves a table without rows, which reads back just like a missing
    // one.
    if (columns.isEmpty()) {
        if (!q.exec(calendarTableSql(QString())))
            return fail(q, error);
    } else if (!q.exec(QStringLiteral("DELETE FROM register_calendar"))) {
        return fail(q, error);
    }
    return insertCalendarSpans(store.db(), QString(), spans, error);
}

bool insertCalendarSpans(const QSqlDatabase &db, const QString &prefix,
                         const QVector<CalendarSpan> &spans, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1register_calendar (term, first_y, first_m,"
                                  " first_d, last_y, last_m, last_d) VALUES (?, ?, ?, ?, ?, ?, ?)")
                       .arg(prefix)))
        return fail(q, error);
    for (const CalendarSpan &s : spans) {
        // The values are bound by position, so their order must stay that of the column list
        // above.
        for (const int v : {s.term, s.firstY, s.firstM, s.firstD, s.lastY, s.lastM, s.lastD})
            q.addBindValue(v);
        if (!q.exec())
            return fail(q, error);
    }
    return true;
}

} // namespace core::stores
