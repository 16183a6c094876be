#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace core {

class Store;

// The school year as it was entered: its terms and holidays, each a span of Hijri days
// of any length, kept in register_calendar beside week_code (which holds only whole
// weeks, and so loses a holiday of a day or a term that ends on a Monday). A school
// without the table, or with it empty, has only its weeks.
namespace stores {

struct CalendarSpan
{
    int term = 0; // 1 or 2 for a term; 0 for a holiday
    int firstY = 0, firstM = 0, firstD = 0;
    int lastY = 0, lastM = 0, lastD = 0;
};

QString calendarTable();
// CREATE TABLE of register_calendar, with the schema prefix given ("" or "s.").
QString calendarTableSql(const QString &prefix);

// The spans kept, terms first, each kind in date order; empty when the table does not
// exist.
bool readCalendarSpans(Store &store, QVector<CalendarSpan> *spans, QString *error);

// The spans replace those kept, the table made when missing, inside the caller's
// transaction.
bool writeCalendarSpans(Store &store, const QVector<CalendarSpan> &spans, QString *error);

// Inserts the rows as they are into the table named with prefix, inside the caller's
// transaction (moving a school to a server).
bool insertCalendarSpans(const QSqlDatabase &db, const QString &prefix,
                         const QVector<CalendarSpan> &spans, QString *error);

} // namespace stores

} // namespace core
