#pragma once

#include "core/details/schooldays.h"
#include "core/stores/schoolstore.h"

#include <QVector>

namespace core::details {

// One position to set in a detail drop-down; -1 clears the choice.
struct PresetStep
{
    int combo;    // the index in Combo3
    int position; // the position to set
};

// The week, term, excuse and reason presets for the roll date texts from the rows of
// week_code, in the order they are to be set (each one raises that drop-down's Click).
// Every row is examined and every matching week adds its steps, so the last one
// wins. A step that cannot be taken (a Null field, a week id beyond the list, a term
// beyond the list) is left out, as is every step for a date that cannot be built.
QVector<PresetStep> weekPresets(const QString &day, const QString &month, const QString &year,
                                const QVector<stores::WeekRow> &rows);

// Where a roll date lies in the school calendar and against today.
struct DatePlace
{
    bool valid = false;        // the three texts make a real date
    bool calendar = false;     // week_code has weeks to compare with
    bool inWeek = false;       // a week of week_code holds the date
    bool betweenWeeks = false; // in no week, but inside the calendar's span: a holiday
    bool future = false;       // after today
    int weekday = 0;           // Sunday = 1 .. Saturday = 7; 0 for a date that is not valid
    long dayCount = 0;         // the date's day count; 0 for a date that is not valid
    DayAnswer day;             // whether the school's calendar makes it a school day, and why not
    bool weekend() const { return weekday == 6 || weekday == 7; } // Friday, Saturday
    // A date of the calendar's span or beyond it that no week holds.
    bool noWeek() const { return valid && calendar && !inWeek; }
};

// The place of the date written in the three texts; today is today's day count (see
// details::dayCountFromParts). A week_code without rows is no calendar: no date is then
// said to be in no week. The school day is answered from the terms and holidays as
// entered when spans holds a term, else from the weeks (SchoolDays::of).
DatePlace placeOfDate(const QString &day, const QString &month, const QString &year,
                      const QVector<stores::WeekRow> &rows, long today,
                      const QVector<stores::CalendarSpan> &spans = {});

// The presets for a date that no week holds, in place of the week presets: the week
// "-", no term (the user chooses it), the excuse "-" (which empties the reason), so that
// nothing of the date before is kept.
QVector<PresetStep> noWeekPresets();

// The line the main window shows after a refresh for a date that no week holds (why
// the week is "-" and the term is to be chosen: a weekend, a holiday named by its dates,
// outside the calendar), or for a holiday day inside a week (naming the holiday); empty
// for any other date.
QString noWeekNote(const DatePlace &place);

// The question asked before recording on a date that is no school day (a plain weekend,
// a holiday named by its dates, outside the terms), in no week, or after today, naming
// each that holds; empty for an ordinary school day.
QString recordingQuestion(const DatePlace &place, const QString &dateText);

} // namespace core::details
