#pragma once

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

} // namespace core::details
