/*
 * Keeps the closed spans of days and answers whether a date lies in one. Dates are compared as
 * single numbers made by keyOf, and both the date check and the overlap check rest on that. The
 * functions that check, add or remove a span first load the whole list with readClosedPeriods,
 * then decide in memory and, where needed, run one statement. The decision and the write hold
 * together only inside the caller's transaction. A missing table reads as nothing closed, but
 * inserting needs the table to exist.
 */
#include "core/stores/closedperiods.h"

#include "core/stores/numbers.h"
#include "core/stores/schoolstore.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace core::stores {

namespace {

// Packs a date into a number that sorts as the date does: 1445, 9, 3 gives 14450903. Month and day
// must stay below 100, or they would spill into the part to their left.
double keyOf(double year, double month, double day)
{
    return year * 10000 + month * 100 + day;
}

QString dateText(double year, double month, double day)
{
    // shownDate takes the day first, the reverse of the order used elsewhere here.
    return shownDate(int(day), int(month), int(year));
}

// periodOf reads these columns by index and insertClosedPeriods binds its values in the same
// order, so a change here must be made in both.
const QString kColumns =
    QStringLiteral("first_y, first_m, first_d, last_y, last_m, last_d, closed_at, closed_by");

ClosedPeriod periodOf(const QSqlQuery &q)
{
    ClosedPeriod p;
    p.firstY = q.value(0).toInt();
    p.firstM = q.value(1).toInt();
    p.firstD = q.value(2).toInt();
    p.lastY = q.value(3).toInt();
    p.lastM = q.value(4).toInt();
    p.lastD = q.value(5).toInt();
    p.closedAt = q.value(6).toString();
    p.closedBy = q.value(7).toString();
    return p;
}

} // namespace

QString ClosedPeriod::spanText() const
{
    return dateText(firstY, firstM, firstD) + QLatin1Char('-') + dateText(lastY, lastM, lastD);
}

bool ClosedPeriod::covers(const DayKey &date) const
{
    // Both ends count, so a span of one day has equal first and last days. A span whose last day
    // comes before its first covers nothing.
    const double key = keyOf(date.year, date.month, date.day);
    return keyOf(firstY, firstM, firstD) <= key && key <= keyOf(lastY, lastM, lastD);
}

bool ClosedPeriod::overlaps(const ClosedPeriod &other) const
{
    // Two spans share a day when each begins no later than the other ends. With 14450901 to
    // 14450930 closed, a span starting on 14450930 overlaps, but one starting on 14451001 does
    // not, as 14451001 <= 14450930 fails.
    return keyOf(firstY, firstM, firstD) <= keyOf(other.lastY, other.lastM, other.lastD) &&
           keyOf(other.firstY, other.firstM, other.firstD) <= keyOf(lastY, lastM, lastD);
}

bool ClosedPeriod::sameSpan(const ClosedPeriod &other) const
{
    // Only the days are compared, so a span can be looked up without knowing when or by whom it
    // was closed.
    return firstY == other.firstY && firstM == other.firstM && firstD == other.firstD &&
           lastY == other.lastY && lastM == other.lastM && lastD == other.lastD;
}

QString closedPeriodsTable()
{
    return QStringLiteral("register_closed_periods");
}

QString closedPeriodsTableSql(const QString &prefix)
{
    return QStringLiteral("CREATE TABLE %1register_closed_periods (first_y integer NOT NULL,"
                          " first_m integer NOT NULL, first_d integer NOT NULL,"
                          " last_y integer NOT NULL, last_m integer NOT NULL,"
                          " last_d integer NOT NULL, closed_at text, closed_by text)")
        .arg(prefix);
}

QString closePeriodAction()
{
    return QStringLiteral("close-period");
}

QString reopenPeriodAction()
{
    return QStringLiteral("reopen-period");
}

bool readClosedPeriods(Store &store, QVector<ClosedPeriod> *periods, QString *error)
{
    periods->clear();
    QVector<DeclaredColumn> columns;
    if (!columnsOf(store, closedPeriodsTable(), &columns, error))
        return false;
    if (columns.isEmpty())
        return true;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM register_closed_periods"
                               " ORDER BY first_y, first_m, first_d, last_y, last_m, last_d")
                    .arg(kColumns)))
        return fail(q, error);
    while (q.next())
        periods->append(periodOf(q));
    // A list cut short by a failure is emptied: taken for the whole, it would make a closed date
    // look open.
    if (q.lastError().isValid()) {
        periods->clear();
        return fail(q, error);
    }
    return true;
}

QString closedDateTemplate()
{
    return QStringLiteral("يوم %1 في الفترة المغلقة %2، أغلقها %3 في %4: لا يُسجَّل غياب في "
                          "فترة مغلقة ولا يُحذف ولا يُعاد حتى تُفتح الفترة من جديد.");
}

QString closedDateText(const ClosedPeriod &period, const DayKey &date)
{
    // The four values go in with a single arg call, so a percent sign followed by a digit in
    // closedBy is not taken for another placeholder.
    return closedDateTemplate().arg(dateText(date.year, date.month, date.day), period.spanText(),
                                    period.closedBy, period.closedAt);
}

bool checkDateOpen(Store &store, const DayKey &date, QString *error)
{
    // A failed read also returns false, so a write is refused when it is not known whether the
    // date is open.
    QVector<ClosedPeriod> periods;
    if (!readClosedPeriods(store, &periods, error))
        return false;
    for (const ClosedPeriod &p : std::as_const(periods)) {
        if (p.covers(date)) {
            *error = closedDateText(p, date);
            return false;
        }
    }
    return true;
}

QString periodContent(const ClosedPeriod &period)
{
    const QJsonObject row{{QStringLiteral("first_y"), period.firstY},
                          {QStringLiteral("first_m"), period.firstM},
                          {QStringLiteral("first_d"), period.firstD},
                          {QStringLiteral("last_y"), period.lastY},
                          {QStringLiteral("last_m"), period.lastM},
                          {QStringLiteral("last_d"), period.lastD},
                          {QStringLiteral("closed_at"), period.closedAt},
                          {QStringLiteral("closed_by"), period.closedBy}};
    return QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
}

// The table has no constraint against overlapping spans, so this loop is what keeps them apart.
// Closing the same span twice is refused too, since a span overlaps itself.
bool insertClosedPeriod(Store &store, const ClosedPeriod &period, QString *error)
{
    QVector<ClosedPeriod> periods;
    if (!readClosedPeriods(store, &periods, error))
        return false;
    for (const ClosedPeriod &p : std::as_const(periods)) {
        if (p.overlaps(period)) {
            *error = QStringLiteral("الفترة %1 تشمل أياماً من الفترة %2 المغلقة من قبل (أغلقها %3 "
                                    "في %4)، فلم يُغلق شيء")
                         .arg(period.spanText(), p.spanText(), p.closedBy, p.closedAt);
            return false;
        }
    }
    return insertClosedPeriods(store.db(), QString(), {period}, error);
}

bool deleteClosedPeriod(Store &store, const ClosedPeriod &span, ClosedPeriod *removed,
                        QString *error)
{
    QVector<ClosedPeriod> periods;
    if (!readClosedPeriods(store, &periods, error))
        return false;
    // Gathers the spans that do not match, for the message given when none does. On a match the
    // function returns before this list is used.
    QStringList closed;
    for (const ClosedPeriod &p : std::as_const(periods)) {
        if (!p.sameSpan(span)) {
            closed.append(p.spanText());
            continue;
        }
        // The row is deleted by its six date fields, as the table declares no key of its own.
        QSqlQuery q(store.db());
        if (!q.prepare(QStringLiteral("DELETE FROM register_closed_periods WHERE first_y = ?"
                                      " AND first_m = ? AND first_d = ? AND last_y = ?"
                                      " AND last_m = ? AND last_d = ?")))
            return fail(q, error);
        for (const int v : {p.firstY, p.firstM, p.firstD, p.lastY, p.lastM, p.lastD})
            q.addBindValue(v);
        if (!q.exec())
            return fail(q, error);
        *removed = p;
        return true;
    }
    *error =
        closed.isEmpty()
            ? QStringLiteral("لا توجد فترة مغلقة %1: لم تُغلق المدرسة أي فترة").arg(span.spanText())
            : QStringLiteral("لا توجد فترة مغلقة %1، والفترات المغلقة: %2")
                  .arg(span.spanText(), closed.join(QStringLiteral("، ")));
    return false;
}

// Copies the rows without an overlap check; insertClosedPeriod makes that check before it calls
// this with a single row. The first failing row stops the loop, and those inserted before it
// remain until the caller rolls back.
bool insertClosedPeriods(const QSqlDatabase &db, const QString &prefix,
                         const QVector<ClosedPeriod> &periods, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1register_closed_periods (%2)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                       .arg(prefix, kColumns)))
        return fail(q, error);
    for (const ClosedPeriod &p : periods) {
        for (const int v : {p.firstY, p.firstM, p.firstD, p.lastY, p.lastM, p.lastD})
            q.addBindValue(v);
        q.addBindValue(p.closedAt);
        q.addBindValue(p.closedBy);
        if (!q.exec())
            return fail(q, error);
    }
    return true;
}

} // namespace core::stores
