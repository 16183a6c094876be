/*
 * Turns typed Hijri dates into the numbered school weeks of a year. Text is read into day counts,
 * so that spans can be compared and stepped through with plain arithmetic, and becomes calendar
 * dates again only for messages and results. The weeks are built in two passes: the first finds
 * and numbers the weeks of each term that keep a school day, the second goes over the holidays and
 * marks the weeks beside them. The remaining functions reshape weeks and spans into the store's
 * row types. Nothing is kept between calls, and a refusal is reported through the error text and a
 * false result.
 */
#include "core/schoolcalendar/weekcalendar.h"

#include "core/stores/numbers.h"

#include <QStringList>

#include <algorithm>

namespace core::schoolcalendar {

namespace {

constexpr int kSunday = 1;
constexpr int kThursday = 5;

QString rangeText(const DayRange &range)
{
    return dateText(details::dateOf(range.first)) + QLatin1Char('-') +
           dateText(details::dateOf(range.last));
}

bool inHoliday(long day, const QVector<DayRange> &holidays)
{
    return std::any_of(holidays.cbegin(), holidays.cend(),
                       [day](const DayRange &h) { return h.first <= day && day <= h.last; });
}

// A week as found, before its holiday marks are set.
struct Found
{
    // Day counts; a 0 in the two school day fields means that none has been found yet.
    long sunday = 0;
    long firstSchoolDay = 0;
    long lastSchoolDay = 0;
    int term = 0;
    int id = 0;
};

} // namespace

QString dateText(const details::Date &date)
{
    return stores::shownDate(date.day, date.month, date.year);
}

// The span is written to range only once both dates are read and in order, so a refusal leaves the
// caller's value as it was.
bool parseRange(const QString &text, DayRange *range, QString *error)
{
    // The dates use '/' inside, so a '-' can only part the two ends; a missing or a second '-'
    // gives other than two parts and is refused.
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    DayRange r;
    if (parts.size() != 2 || !details::dayCountFromText(parts.at(0).trimmed(), &r.first) ||
        !details::dayCountFromText(parts.at(1).trimmed(), &r.last)) {
        *error = QStringLiteral("«%1» ليست مدة صحيحة: اكتبها بالتاريخ الهجري من-إلى، مثل "
                                "01/03/1447-20/06/1447")
                     .arg(text);
        return false;
    }
    // Equal ends pass: they make a span of one day.
    if (r.last < r.first) {
        *error = QStringLiteral("المدة %1 تنتهي قبل أن تبدأ").arg(text);
        return false;
    }
    *range = r;
    return true;
}

bool parseHoliday(const QString &text, DayRange *range, QString *error)
{
    if (text.contains(QLatin1Char('-')))
        return parseRange(text, range, error);
    long day = 0;
    if (!details::dayCountFromText(text.trimmed(), &day)) {
        *error = QStringLiteral("«%1» ليست إجازة صحيحة: اكتبها بالتاريخ الهجري من-إلى، مثل "
                                "01/04/1447-09/04/1447، أو يومها وحده مثل 10/03/1447")
                     .arg(text);
        return false;
    }
    *range = DayRange{day, day};
    return true;
}

bool makeWeeks(const QVector<DayRange> &terms, const QVector<DayRange> &holidays,
               QVector<Week> *weeks, QString *error)
{
    // Emptied before any check, so a refusal never leaves the weeks of an earlier call behind.
    weeks->clear();
    if (terms.isEmpty() || terms.size() > 2) {
        *error = QStringLiteral("اذكر الفصل الدراسي الأول، والثاني إن شئت، بالخيار --term");
        return false;
    }
    // Both ends belong to a term, so a second term starting on the very day the first ends is
    // refused too.
    if (terms.size() == 2 && terms.at(1).first <= terms.at(0).last) {
        *error = QStringLiteral("الفصل الثاني %1 يجب أن يبدأ بعد نهاية الفصل الأول %2")
                     .arg(rangeText(terms.at(1)), rangeText(terms.at(0)));
        return false;
    }
    // A holiday may end just before a term (the week after it is marked then), but one
    // that lies wholly outside the school year is a mistyped date.
    const long yearFirst = terms.first().first - 7, yearLast = terms.last().last;
    for (const DayRange &h : holidays) {
        // With a first term starting on day 100, yearFirst is 93: a holiday ending on day 93 is
        // accepted, one ending on day 92 is refused.
        if (h.last < yearFirst || h.first > yearLast) {
            *error =
                QStringLiteral("الإجازة %1 تقع خارج العام الدراسي %2")
                    .arg(rangeText(h), rangeText(DayRange{terms.first().first, terms.last().last}));
            return false;
        }
    }

    QVector<Found> found;
    for (int t = 0; t < terms.size(); ++t) {
        const DayRange &term = terms.at(t);
        int id = 0;
        // Steps back to the Sunday on or before the term's first day: a start on Tuesday (3) goes
        // back 2 days. Those earlier days are left out again by the term check below.
        for (long sunday = term.first - (details::weekday(term.first) - kSunday);
             sunday <= term.last; sunday += 7) {
            Found week{sunday, 0, 0, t + 1, 0};
            for (long day = sunday; day <= sunday + (kThursday - kSunday); ++day) {
                if (day < term.first || day > term.last || inHoliday(day, holidays))
                    continue;
                if (week.firstSchoolDay == 0)
                    week.firstSchoolDay = day;
                week.lastSchoolDay = day;
            }
            // A week wholly taken by holidays gets no number, so the numbering runs on without a
            // gap: weeks 1 and 2, a week off, then week 3.
            if (week.firstSchoolDay == 0)
                continue;
            week.id = ++id;
            found.append(week);
        }
        if (id == 0) {
            *error =
                QStringLiteral("الفصل %1 (%2) ليس فيه يوم دراسي").arg(t + 1).arg(rangeText(term));
            return false;
        }
        if (id > kMaxWeeksInTerm) {
            *error = QStringLiteral("الفصل %1 (%2) فيه %3 أسبوعاً دراسياً، وقائمة الأسابيع تتسع "
                                    "لعشرين أسبوعاً فقط")
                         .arg(t + 1)
                         .arg(rangeText(term))
                         .arg(id);
            return false;
        }
    }

    // One mark for each found week, over both terms together, so a holiday between the terms marks
    // the last week of the first and the first week of the second.
    QVector<int> marks(found.size(), 0);
    for (const DayRange &h : holidays) {
        // The last week that has a school day before the holiday...
        for (int i = int(found.size()) - 1; i >= 0; --i) {
            // For a holiday on Tuesday and Wednesday of an otherwise full week, Sunday comes
            // before it, so that same week gets 2 here; its Thursday comes after, so the loop
            // below turns the 2 into 1.
            if (found.at(i).firstSchoolDay < h.first) {
                // A 1 set by an earlier holiday stays, which makes the result independent of the
                // order of the holidays.
                if (marks[i] == 0)
                    marks[i] = 2;
                break;
            }
        }
        // ...and the first one with a school day after it, which wins over a 2.
        for (int i = 0; i < found.size(); ++i) {
            if (found.at(i).lastSchoolDay > h.last) {
                marks[i] = 1;
                break;
            }
        }
    }
    for (int i = 0; i < found.size(); ++i) {
        const Found &f = found.at(i);
        // The dates are the full Sunday and Thursday, even when the term or a holiday cuts the
        // week short.
        weeks->append({details::dateOf(f.sunday), details::dateOf(f.sunday + (kThursday - kSunday)),
                       f.id, f.term, marks.at(i)});
    }
    return true;
}

stores::WeekRow rowOf(const Week &week)
{
    stores::WeekRow row;
    row.startY = week.start.year;
    row.startM = week.start.month;
    row.startD = week.start.day;
    row.endY = week.end.year;
    row.endM = week.end.month;
    row.endD = week.end.day;
    row.id = week.id;
    row.termId = QString::number(week.term);
    row.weekImport = week.weekImport;
    return row;
}

QVector<stores::CalendarSpan> spansOf(const QVector<DayRange> &terms,
                                      const QVector<DayRange> &holidays)
{
    QVector<stores::CalendarSpan> spans;
    const auto add = [&spans](const DayRange &range, int term) {
        const details::Date first = details::dateOf(range.first);
        const details::Date last = details::dateOf(range.last);
        spans.append({term, first.year, first.month, first.day, last.year, last.month, last.day});
    };
    for (int t = 0; t < terms.size(); ++t)
        add(terms.at(t), t + 1);
    for (const DayRange &h : holidays)
        add(h, 0);
    return spans;
}

QString weekImportText(int weekImport)
{
    return weekImport == 1   ? QStringLiteral("بعد إجازة")
           : weekImport == 2 ? QStringLiteral("قبل إجازة")
                             : QStringLiteral("-");
}

stores::ClosedPeriod periodOf(const DayRange &range)
{
    const details::Date first = details::dateOf(range.first);
    const details::Date last = details::dateOf(range.last);
    stores::ClosedPeriod period;
    period.firstY = first.year;
    period.firstM = first.month;
    period.firstD = first.day;
    period.lastY = last.year;
    period.lastM = last.month;
    period.lastD = last.day;
    return period;
}

} // namespace core::schoolcalendar
