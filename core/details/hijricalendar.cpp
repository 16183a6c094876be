/*
 * Converts between Hijri dates and Julian day numbers by setting fields on an ICU calendar and
 * reading others back. Each thread has its own calendar, reused from call to call, so a conversion
 * clears it first and leaves it lenient afterwards. Dates from parts and dates from text share
 * fromParts and differ in leniency: parts may roll over into the next month, text must name a real
 * day.
 */
#include "core/details/hijricalendar.h"

#include "core/stores/numbers.h"

#include <QDate>
#include <QStringList>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace core::details {

namespace {

// The calendar takes ownership of the time zone object passed to it. A null result is kept for the
// life of the thread, so the users of calendar() test for it.
std::unique_ptr<icu::Calendar> makeCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(
        icu::TimeZone::createDefault(), icu::Locale("ar_SA@calendar=islamic-umalqura"), status));
    if (U_FAILURE(status))
        return nullptr;
    return cal;
}

icu::Calendar *calendar()
{
    // One calendar object a thread: a calendar is set and read in steps, and the
    // follow-up count reads dates in a thread of its own while the window checks the
    // typed date, so a calendar shared between threads would mix their dates.
    static thread_local std::unique_ptr<icu::Calendar> cal = makeCalendar();
    return cal.get();
}

bool fromParts(int year, int month, int day, bool lenient, long *dayCount)
{
    icu::Calendar *cal = calendar();
    if (!cal)
        return false;
    // Without this, fields left from the previous date could take part in the calculation.
    cal->clear();
    cal->setLenient(lenient);
    cal->set(UCAL_EXTENDED_YEAR, year);
    // ICU counts months from 0, so Muharram, month 1 here, is set as 0.
    cal->set(UCAL_MONTH, month - 1);
    cal->set(UCAL_DATE, day);
    UErrorCode status = U_ZERO_ERROR;
    // The fields are only resolved here, so a strict calendar reports an impossible day through
    // status at this point, not in set().
    const int32_t jd = cal->get(UCAL_JULIAN_DAY, status);
    // Restored before the status test, so that a refused date does not leave the shared calendar
    // strict.
    cal->setLenient(true);
    if (U_FAILURE(status))
        return false;
    *dayCount = jd;
    return true;
}

} // namespace

Date today()
{
    icu::Calendar *cal = calendar();
    Date d;
    if (!cal)
        return d;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(icu::Calendar::getNow(), status);
    d.year = cal->get(UCAL_EXTENDED_YEAR, status);
    d.month = cal->get(UCAL_MONTH, status) + 1;
    d.day = cal->get(UCAL_DATE, status);
    return d;
}

bool dayCountFromParts(int year, int month, int day, long *dayCount)
{
    return fromParts(year, month, day, true, dayCount);
}

bool dayCountFromText(const QString &text, long *dayCount)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return false;
    int values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const QString &part = parts.at(i);
        // Six digits at most keep toInt far from overflow; the largest group is 999999.
        if (part.isEmpty() || part.size() > 6)
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        values[i] = part.toInt();
    }
    const int day = values[0], month = values[1], year = values[2];
    if (day < 1 || day > 30 || month < 1 || month > 12 || year < 1)
        return false;
    // Day 30 passes the range test for every month; the strict calendar refuses it in a month of
    // 29 days.
    return fromParts(year, month, day, false, dayCount);
}

Date dateOf(long dayCount)
{
    icu::Calendar *cal = calendar();
    Date d;
    if (!cal)
        return d;
    cal->clear();
    cal->setLenient(true);
    cal->set(UCAL_JULIAN_DAY, static_cast<int32_t>(dayCount));
    UErrorCode status = U_ZERO_ERROR;
    d.year = cal->get(UCAL_EXTENDED_YEAR, status);
    d.month = cal->get(UCAL_MONTH, status) + 1;
    d.day = cal->get(UCAL_DATE, status);
    return d;
}

// The added 7 keeps the remainder from being negative: day 0 gives 1 + 1 = 2, Monday, and day -2
// gives (-1 + 7) % 7 + 1 = 7, Saturday.
int weekday(long dayCount)
{
    // Julian day 0 was a Monday; ICU's UCAL_DAY_OF_WEEK counts Sunday = 1.
    return int(((dayCount + 1) % 7 + 7) % 7) + 1;
}

QString shownHijri(long dayCount)
{
    const Date d = dateOf(dayCount);
    return stores::shownDate(d.day, d.month, d.year);
}

// QDate counts Julian days the same way, so the number passes over without conversion or the ICU
// calendar.
QString shownGregorian(long dayCount)
{
    const QDate d = QDate::fromJulianDay(dayCount);
    return stores::shownDate(d.day(), d.month(), d.year());
}

} // namespace core::details
