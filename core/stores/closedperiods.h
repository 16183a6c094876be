#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace core {

class Store;

// Spans of days the school has closed, kept in register_closed_periods: once a month's
// absences are reported, none of them is recorded, withdrawn or put back any more, by
// any desk, until the span is reopened. A school without the table has closed nothing.
namespace stores {

struct DayKey;

struct ClosedPeriod
{
    int firstY = 0, firstM = 0, firstD = 0;
    int lastY = 0, lastM = 0, lastD = 0;
    QString closedAt; // "yyyy-MM-dd HH:mm:ss"
    QString closedBy; // the desk (a file) or the login (a server) that closed it

    // The span as "DD/MM/YYYY-DD/MM/YYYY", day and month in two digits.
    QString spanText() const;
    // Whether the date lies in the span, both ends included (dates compared as year,
    // month, day).
    bool covers(const DayKey &date) const;
    // Whether the two spans share a day.
    bool overlaps(const ClosedPeriod &other) const;
    bool sameSpan(const ClosedPeriod &other) const;
};

QString closedPeriodsTable();
// CREATE TABLE of register_closed_periods, with the schema prefix given ("" or "s.").
QString closedPeriodsTableSql(const QString &prefix);

// The actions a close and a reopening are kept under in register_log.
QString closePeriodAction();  // "close-period"
QString reopenPeriodAction(); // "reopen-period"

// The spans closed, by their first day; empty when the table does not exist.
bool readClosedPeriods(Store &store, QVector<ClosedPeriod> *periods, QString *error);

// The refusal of a write on a closed date: the date, the span, when and by whom it was
// closed.
QString closedDateText(const ClosedPeriod &period, const DayKey &date);
// Its words with %1 for the date, %2 the span, %3 who closed it and %4 when, in that
// order (the server's own rule words its refusal alike).
QString closedDateTemplate();

// True when the date lies in no closed span; false with closedDateText of the span that
// holds it, or with the store's words when the spans cannot be read. Asked inside the
// write's transaction, so a span closed meanwhile by another desk is seen.
bool checkDateOpen(Store &store, const DayKey &date, QString *error);

// The close as a JSON object, the content of its log row: the span's six fields, and
// when and by whom it was closed.
QString periodContent(const ClosedPeriod &period);

// Adds the span (closedAt and closedBy as given), refused with an Arabic message when
// it shares a day with a span closed already; inside the caller's transaction, the
// table existing.
bool insertClosedPeriod(Store &store, const ClosedPeriod &period, QString *error);
// Removes the closed span of exactly these first and last days; refused with an Arabic
// message naming the spans closed when there is none. removed gets the row as it was.
bool deleteClosedPeriod(Store &store, const ClosedPeriod &span, ClosedPeriod *removed,
                        QString *error);

// Inserts the rows as they are into the table named with prefix, inside the caller's
// transaction (moving a school to a server).
bool insertClosedPeriods(const QSqlDatabase &db, const QString &prefix,
                         const QVector<ClosedPeriod> &periods, QString *error);

} // namespace stores

} // namespace core
