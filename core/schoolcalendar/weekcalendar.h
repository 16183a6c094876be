#pragma once

#include "core/details/hijricalendar.h"
#include "core/stores/schoolstore.h"

#include <QString>
#include <QVector>

namespace core {

// The week calendar of a school year (the rows of week_code), made from the dates of its
// terms and holidays on the Umm al-Qura calendar. School days are Sunday to Thursday.
namespace schoolcalendar {

// A span of days, both ends included, as day counts of the Hijri calendar.
struct DayRange
{
    long first = 0;
    long last = 0;
};

// Reads "DD/MM/YYYY-DD/MM/YYYY" (Hijri; each date a real day of its month). False with
// an Arabic message for anything else, or when the span ends before it starts.
bool parseRange(const QString &text, DayRange *range, QString *error);
// A holiday: a span as parseRange reads it, or one date "DD/MM/YYYY" for a holiday of
// that day alone.
bool parseHoliday(const QString &text, DayRange *range, QString *error);

struct Week
{
    details::Date start; // the week's Sunday
    details::Date end;   // its Thursday
    int id = 0;          // 1, 2, 3... within its term
    int term = 0;        // 1 or 2
    int weekImport = 0;  // 1 first week after a holiday, 2 last week before one, else 0
};

// The most weeks a term may have: the week list of the register names 20.
constexpr int kMaxWeeksInTerm = 20;

// The weeks of one or two terms: each week (Sunday to Thursday) of a term that keeps at
// least one school day inside the term and outside every holiday, numbered from 1 within
// its term. The first week with a school day after a holiday's last day gets
// week_import 1, the last week with a school day before its first day gets 2 (a week
// that is both gets 1); a term's first week is ordinary unless a holiday ends just
// before it. Refused, with an Arabic message: no term or more than two, a second term
// that does not start after the first ends, a holiday wholly outside the school year (ending more
// than a week before the first term or starting after the last),
// a term with no school day, or a term of more than kMaxWeeksInTerm weeks.
bool makeWeeks(const QVector<DayRange> &terms, const QVector<DayRange> &holidays,
               QVector<Week> *weeks, QString *error);

// "DD/MM/YYYY" of a date.
QString dateText(const details::Date &date);

// The week as a row of week_code.
stores::WeekRow rowOf(const Week &week);

// The terms and holidays as they were entered, to be kept beside the weeks: the terms
// numbered 1 and 2 in their order, the holidays with term 0.
QVector<stores::CalendarSpan> spansOf(const QVector<DayRange> &terms,
                                      const QVector<DayRange> &holidays);

// The span of days as the first and last dates of a closed period (when and by whom
// left empty).
stores::ClosedPeriod periodOf(const DayRange &range);

// What week_import says, in words: after a holiday, before one, or "-".
QString weekImportText(int weekImport);

} // namespace schoolcalendar

} // namespace core
