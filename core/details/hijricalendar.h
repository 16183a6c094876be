#pragma once

#include <QString>

namespace core {

namespace stores {
struct DayKey;
}

// The Umm al-Qura Hijri calendar (ICU's islamic-umalqura), the only place where the
// program turns dates into day counts and back. Day counts are Julian day numbers,
// so 0 lies before every date the program meets.
namespace details {

struct Date
{
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..30
};

// Today's date in the local time zone.
Date today();

// The day count of a date built from parts, carrying a day or month beyond its range
// into the next month or year (day 0 is the last day of the month before, day 30 of
// a 29-day month the first of the next). False when ICU refuses the date.
bool dayCountFromParts(int year, int month, int day, long *dayCount);

// Reads "d/m/y" strictly: three groups of ASCII digits, a real day of that month.
// False for anything else ("30/1/1445", Muharram 1445 having 29 days; "1/1/1444x", "0/1/1445").
bool dayCountFromText(const QString &text, long *dayCount);

// The date of a day count.
Date dateOf(long dayCount);

// The weekday of a day count, Sunday = 1 to Saturday = 7.
int weekday(long dayCount);

// A date as the program shows and prints it, Hijri or Gregorian alike: day/month/year,
// the day and month in two digits ("02/08/1448"), in Latin digits.
QString shownDate(int day, int month, int year);

// A roll date as typed, shown so; a part that is no whole number (a box holding "1.5")
// is shown as it reads.
QString shownDate(const stores::DayKey &date);

// The Hijri date of a day count, shown so.
QString shownHijri(long dayCount);

// The Gregorian date of a day count (a Julian day number), shown so.
QString shownGregorian(long dayCount);

} // namespace details

} // namespace core
