#pragma once

#include <QString>

namespace core {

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

// The Hijri date of a day count, as the program shows dates (stores::shownDate).
QString shownHijri(long dayCount);

// The Gregorian date of a day count (a Julian day number), shown so.
QString shownGregorian(long dayCount);

} // namespace details

} // namespace core
