#include "core/details/schooldays.h"

#include "core/details/hijricalendar.h"
#include "core/stores/numbers.h"

#include <algorithm>
#include <set>

namespace core::details {

namespace {

constexpr int kFriday = 6;

bool weekend(long dayCount)
{
    return weekday(dayCount) >= kFriday;
}

bool wholeNumber(const QVariant &v, int *out)
{
    return !v.isNull() && stores::toWholeNumber(v, out) && v.toDouble() == *out;
}

bool realDay(const QVariant &y, const QVariant &m, const QVariant &d, long *dayCount)
{
    int year = 0, month = 0, day = 0;
    return wholeNumber(y, &year) && wholeNumber(m, &month) && wholeNumber(d, &day) &&
           dayCountFromParts(year, month, day, dayCount);
}

bool realDay(int year, int month, int day, long *dayCount)
{
    return dayCountFromText(QStringLiteral("%1/%2/%3").arg(day).arg(month).arg(year), dayCount);
}

// A holiday named by its school days: the Fridays and Saturdays at its ends left out
// (a holiday of whole weeks reads from a Sunday to a Thursday).
DaySpan trimmed(DaySpan span)
{
    while (span.first <= span.last && weekend(span.first))
        ++span.first;
    while (span.last >= span.first && weekend(span.last))
        --span.last;
    return span;
}

} // namespace

void SchoolDays::orderPeriods()
{
    std::sort(m_periods.begin(), m_periods.end());
    if (!m_periods.empty()) {
        m_first = m_periods.front().first;
        m_last = m_first;
        for (const auto &p : m_periods)
            m_last = std::max(m_last, p.second);
    }
}

SchoolDays::SchoolDays(const QVector<stores::WeekRow> &weeks)
{
    for (const stores::WeekRow &w : weeks) {
        long first = 0, last = 0;
        if (!realDay(w.startY, w.startM, w.startD, &first) ||
            !realDay(w.endY, w.endM, w.endD, &last) || last < first)
            continue; // a week that cannot be read holds no school day
        m_periods.emplace_back(first, last);
    }
    orderPeriods();
}

SchoolDays::SchoolDays(const QVector<stores::CalendarSpan> &spans)
{
    m_asEntered = true;
    for (const stores::CalendarSpan &s : spans) {
        long first = 0, last = 0;
        if (!realDay(s.firstY, s.firstM, s.firstD, &first) ||
            !realDay(s.lastY, s.lastM, s.lastD, &last) || last < first)
            continue;
        if (s.term == 0)
            m_holidays.push_back({first, last});
        else
            m_periods.emplace_back(first, last);
    }
    orderPeriods();
}

SchoolDays SchoolDays::of(const QVector<stores::CalendarSpan> &spans,
                          const QVector<stores::WeekRow> &weeks)
{
    SchoolDays entered(spans);
    SchoolDays fromWeeks(weeks);
    if (!entered.hasCalendar())
        return fromWeeks;
    // The terms and holidays are those week_code was made from only while each week of
    // it holds a school day of them and each of their school days lies in a week of it.
    // A week_code written since by another program (a refresh from Access) is the
    // school's calendar then, and its weeks answer.
    std::set<long> sundaysEntered, sundaysOfWeeks;
    for (long d = entered.m_first; d <= entered.m_last; ++d) {
        if (entered.answer(d).schoolDay())
            sundaysEntered.insert(d - (weekday(d) - 1));
    }
    for (const auto &w : fromWeeks.m_periods)
        sundaysOfWeeks.insert(w.first - (weekday(w.first) - 1));
    return sundaysEntered == sundaysOfWeeks ? entered : fromWeeks;
}

DayAnswer SchoolDays::answer(long dayCount) const
{
    DayAnswer a;
    if (m_asEntered) {
        for (const DaySpan &h : m_holidays) {
            if (h.first <= dayCount && dayCount <= h.last) {
                a.kind = DayAnswer::Holiday;
                a.holiday = trimmed(h);
                if (a.holiday.first > a.holiday.last)
                    a.holiday = h; // a holiday of a weekend only is named as entered
                return a;
            }
        }
    }
    const bool plainWeekend = weekend(dayCount);
    if (m_periods.empty()) {
        if (plainWeekend)
            a.kind = DayAnswer::Weekend;
        return a;
    }
    if (dayCount < m_first || dayCount > m_last) {
        a.kind = plainWeekend ? DayAnswer::Weekend : DayAnswer::OutsideTerms;
        a.beyondCalendar = true;
        return a;
    }
    // The period (term or week) holding the day, else the nearest before and after it.
    long before = m_first - 1, after = m_last + 1;
    for (const auto &p : m_periods) {
        if (p.first <= dayCount && dayCount <= p.second) {
            // Inside a term or a week: a school day but for the weekend.
            if (plainWeekend)
                a.kind = DayAnswer::Weekend;
            return a;
        }
        if (p.second < dayCount)
            before = std::max(before, p.second);
        else if (p.first > dayCount)
            after = std::min(after, p.first);
    }
    if (m_asEntered) {
        a.kind = plainWeekend ? DayAnswer::Weekend : DayAnswer::OutsideTerms;
        return a;
    }
    // A gap between two weeks of week_code: a holiday, unless it is a weekend only.
    const DaySpan gap = trimmed({before + 1, after - 1});
    if (gap.first <= dayCount && dayCount <= gap.last) {
        a.kind = DayAnswer::Holiday;
        a.holiday = gap;
    } else {
        a.kind = DayAnswer::Weekend;
    }
    return a;
}

bool SchoolDays::schoolDayUncached(long dayCount) const
{
    const DayAnswer a = answer(dayCount);
    return a.kind == DayAnswer::SchoolDay ||
           (a.kind == DayAnswer::OutsideTerms && a.beyondCalendar);
}

bool SchoolDays::isSchoolDay(long dayCount) const
{
    const long prefixLast = m_prefixFirst + long(m_prefix.size()) - 1;
    if (!m_prefix.empty() && dayCount >= m_prefixFirst && dayCount <= prefixLast) {
        const size_t i = size_t(dayCount - m_prefixFirst);
        return m_prefix[i] - (i > 0 ? m_prefix[i - 1] : 0) == 1;
    }
    return schoolDayUncached(dayCount);
}

void SchoolDays::prepare(long first, long last)
{
    m_prefix.clear();
    if (last < first)
        return;
    std::vector<int> prefix(size_t(last - first + 1));
    int count = 0;
    for (long d = first; d <= last; ++d) {
        count += schoolDayUncached(d) ? 1 : 0;
        prefix[size_t(d - first)] = count;
    }
    m_prefixFirst = first;
    m_prefix = std::move(prefix);
}

int SchoolDays::between(long a, long b) const
{
    if (b - a < 2)
        return 0;
    const long prefixLast = m_prefixFirst + long(m_prefix.size()) - 1;
    if (!m_prefix.empty() && a >= m_prefixFirst && b - 1 <= prefixLast)
        return m_prefix[size_t(b - 1 - m_prefixFirst)] - m_prefix[size_t(a - m_prefixFirst)];
    int count = 0;
    for (long d = a + 1; d < b; ++d)
        count += isSchoolDay(d) ? 1 : 0;
    return count;
}

long SchoolDays::lastOnOrBefore(long dayCount) const
{
    // Before the calendar every Sunday to Thursday is a school day, so the search ends.
    const long stop = std::min(dayCount, m_periods.empty() ? dayCount : m_first) - 7;
    for (long d = dayCount; d >= stop && d > 0; --d) {
        if (isSchoolDay(d))
            return d;
    }
    return 0;
}

bool readSchoolDays(SchoolStore &store, SchoolDays *days, QString *error)
{
    QVector<stores::CalendarSpan> spans;
    QVector<stores::WeekRow> weeks;
    if (!store.readCalendarSpans(&spans, error) || !store.readWeeks(&weeks, error))
        return false;
    *days = SchoolDays::of(spans, weeks);
    return true;
}

bool missingRollsOn(SchoolStore &store, const stores::DayKey &date, const stores::RollScope &scope,
                    QVector<stores::RollClass> *missing, QString *notSchoolDay, QString *error)
{
    missing->clear();
    notSchoolDay->clear();
    SchoolDays days;
    long count = 0;
    if (!readSchoolDays(store, &days, error))
        return false;
    if (dayCountFromParts(int(date.year), int(date.month), int(date.day), &count) &&
        !days.isSchoolDay(count)) {
        *notSchoolDay = answerText(days.answer(count), count);
        if (notSchoolDay->isEmpty())
            *notSchoolDay = QStringLiteral("ليس يوم دراسة");
        return true;
    }
    return store.readMissingRolls(date, scope, missing, error);
}

QString answerText(const DayAnswer &answer, long dayCount)
{
    switch (answer.kind) {
    case DayAnswer::SchoolDay:
        return QString();
    case DayAnswer::Weekend:
        return QStringLiteral("يوم %1، عطلة نهاية الأسبوع")
            .arg(weekday(dayCount) == kFriday ? QStringLiteral("الجمعة") : QStringLiteral("السبت"));
    case DayAnswer::Holiday:
        if (answer.holiday.first == answer.holiday.last)
            return QStringLiteral("في إجازة يوم %1").arg(shownHijri(answer.holiday.first));
        return QStringLiteral("في إجازة من %1 إلى %2")
            .arg(shownHijri(answer.holiday.first), shownHijri(answer.holiday.last));
    case DayAnswer::OutsideTerms:
        return answer.beyondCalendar ? QStringLiteral("خارج أسابيع التقويم الدراسي")
                                     : QStringLiteral("بين الفصلين الدراسيين، خارج أيام الدراسة");
    }
    return QString();
}

} // namespace core::details
