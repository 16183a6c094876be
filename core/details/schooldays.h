#pragma once

#include "core/stores/calendarspans.h"
#include "core/stores/schoolstore.h"

#include <QString>
#include <QVector>

#include <utility>
#include <vector>

namespace core::details {

// A span of days, both ends included, as day counts.
struct DaySpan
{
    long first = 0;
    long last = 0;
};

// Whether a date is a school day, and if not why.
struct DayAnswer
{
    enum Kind {
        SchoolDay,
        Weekend,     // a Friday or a Saturday outside every holiday
        Holiday,     // inside a holiday, named by its first and last school day
        OutsideTerms // inside the school year but in no term, or before or after it
    };
    Kind kind = SchoolDay;
    DaySpan holiday;             // the holiday's dates, for Holiday
    bool beyondCalendar = false; // OutsideTerms: before the school year or after it
    bool schoolDay() const { return kind == SchoolDay; }
};

// The school days of a school's calendar. Kept as entered (stores::CalendarSpan) a school
// day is a Sunday to Thursday inside a term and outside every holiday; a school that
// keeps only the weeks of week_code (one made before the terms were kept, or by another
// program) has its Sunday to Thursday inside a week, and a holiday is a gap between two
// weeks. Before the school year and after it (or with no calendar at all) every Sunday
// to Thursday counts as a school day for runs of absence, so that days of another year
// still break them, though answer() says they lie outside the terms.
class SchoolDays
{
public:
    SchoolDays() = default;
    explicit SchoolDays(const QVector<stores::WeekRow> &weeks);
    explicit SchoolDays(const QVector<stores::CalendarSpan> &spans);
    // The spans when they hold a term and week_code still has the weeks made from them;
    // else the weeks.
    static SchoolDays of(const QVector<stores::CalendarSpan> &spans,
                         const QVector<stores::WeekRow> &weeks);

    // Whether the calendar is the terms and holidays as entered.
    bool asEntered() const { return m_asEntered; }
    bool hasCalendar() const { return !m_periods.empty(); }
    // The school year: from its first day to its last; an empty span without a calendar.
    long firstDay() const { return m_first; }
    long lastDay() const { return m_last; }

    DayAnswer answer(long dayCount) const;
    bool isSchoolDay(long dayCount) const;
    // The number of school days strictly between a and b (a < b).
    int between(long a, long b) const;
    // The last school day on or before the day; 0 when none is found.
    long lastOnOrBefore(long dayCount) const;
    // Counts faster between the two days (a table of the span); optional.
    void prepare(long first, long last);
    // Whether the day lies in the school year (always, without a calendar).
    bool inSchoolYear(long dayCount) const
    {
        return m_periods.empty() || (dayCount >= m_first && dayCount <= m_last);
    }

private:
    // Sorts the periods and notes the first and the last school day they hold.
    void orderPeriods();
    bool schoolDayUncached(long dayCount) const;

    bool m_asEntered = false;
    std::vector<std::pair<long, long>> m_periods; // terms or weeks: first and last, in order
    std::vector<DaySpan> m_holidays;              // as entered only
    long m_first = 0, m_last = -1;
    long m_prefixFirst = 0;
    std::vector<int> m_prefix; // school days up to and including m_prefixFirst + i
};

// The school's calendar: its terms and holidays when it keeps them, else its weeks.
bool readSchoolDays(SchoolStore &store, SchoolDays *days, QString *error);

// The classes of the scope with students and no roll taken on the date
// (SchoolStore::readMissingRolls); none on a day that is no school day of the school's
// calendar (no roll is taken then), with why it is not in notSchoolDay (empty on a school
// day).
bool missingRollsOn(SchoolStore &store, const stores::DayKey &date, const stores::RollScope &scope,
                    QVector<stores::RollClass> *missing, QString *notSchoolDay, QString *error);

// Why a day is no school day, in words ("يوم الجمعة، عطلة نهاية الأسبوع", "في إجازة من
// 12/03/1447 إلى 13/03/1447"); empty for a school day.
QString answerText(const DayAnswer &answer, long dayCount);

} // namespace core::details
