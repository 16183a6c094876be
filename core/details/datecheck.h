#pragma once

#include "core/details/hijricalendar.h"

#include <QString>
#include <QVector>

namespace core::details {

// The three date boxes, by their place in Text1.
enum DateBox { DayBox = 0, MonthBox = 1, YearBox = 2 };

struct DateError
{
    int box; // a DateBox
    QString message;
};

// The range checks of the three date boxes, always day, month, year, each run even
// when an earlier one failed. An empty box passes; the leading number is checked.
QVector<DateError> checkDate(const QString &day, const QString &month, const QString &year);

// The check of a whole date before it is used to read or write the roll: all three
// boxes filled with digits only, each in its range, and a day that the month has in
// the Umm al-Qura calendar. Empty when the date is good; otherwise the message that
// names the first problem ("هذا التاريخ غير موجود في التقويم" for 30/8/1446).
QString checkWholeDate(const QString &day, const QString &month, const QString &year);

// A student's joined or left date as typed on the command line or in a sheet of students:
// "05/03/1447", or year first "1447/03/05", Arabic digits too. A year written as a
// Gregorian one (2025) is a real Hijri year centuries away that no student of today has,
// so only the years kFirstStudentYear to kLastStudentYear are taken.
constexpr int kFirstStudentYear = 1350;
constexpr int kLastStudentYear = 1550;
enum class StudentDate {
    None,     // empty, or "-"
    Valid,    // date holds it
    NotADate, // not a day of the Umm al-Qura calendar
    FarYear,  // a real date of a year outside the students' years
};
StudentDate readStudentDate(const QString &text, Date *date);

} // namespace core::details
