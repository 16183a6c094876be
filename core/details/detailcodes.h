#pragma once

#include "core/stores/schoolstore.h"

#include <QStringList>

namespace core {

// The five detail lists of the main window. A list position is the code stored in
// st_gheyab, so the lists are never sorted.
namespace details {

// The five detail drop-downs, by their place in Combo3.
enum Detail { DayDetail = 0, WeekDetail, TermDetail, ExcuseDetail, ReasonDetail, DetailCount };

// "-", Saturday .. Wednesday, then Thursday: the position is the stored DayName code, so
// Thursday came last as code 6 and the older codes 1 to 5 read as before.
QStringList dayItems();
QStringList weekItems();   // "-", then the twenty ordinal week names
QStringList termItems();   // first, second
QStringList excuseItems(); // "-", yes, no
QStringList reasonItems(); // "", then the five reasons

// The excuse position that fills the reason list ("لا").
constexpr int kExcuseNo = 2;

// The positions of the five drop-downs (-1 for no choice) and the reason box's text.
struct Choices
{
    int day = -1;
    int week = -1;
    int term = -1;
    int excuse = -1;
    int reason = -1;
    QString reasonText;
};

// The values a new absence row gets from the date texts and the detail choices.
stores::AbsenceRow absenceRow(const QString &day, const QString &month, const QString &year,
                              const Choices &choices);

// The combo position that MyDayName sets for a weekday (Sunday = 1 .. Saturday = 7):
// Saturday 1 .. Wednesday 5, Thursday 6, Friday 0 ("-").
int dayPositionForWeekday(int weekday);

// MyDayName for the three date texts: the day position of the date read from
// "d/m/y", or 0 ("-") when the texts do not make a real date.
int dayPositionForDateTexts(const QString &day, const QString &month, const QString &year);

} // namespace details

} // namespace core
