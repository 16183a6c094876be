#pragma once

#include "core/details/hijricalendar.h"

#include <QString>
#include <QVector>

namespace core {

class SchoolStore;

// The school's absence rates over its school days: for each class, and for the whole
// school week by week, read through the school store (a file or a server alike).
//
// A school day is a Sunday to Thursday inside a week of week_code that the school's
// calendar (details::SchoolDays) holds as one: Friday and Saturday, the days between
// weeks, the days of a holiday kept as entered (a holiday of one day inside a week) and
// the days of a week after its term ends are none.
// The days counted are the school days of the chosen term (the term of their week) up
// to today. An absent student-day is a student of st_student with at least one row of
// st_gheyab on a counted day (two rows of one day count once). The rate of a class is
// its absent student-days / (its students x the counted days); the school's rate of a
// week is the absent student-days of every student / (the students x the week's counted
// days). A student who joined or left during the year (stores::Enrolment) counts only on
// the counted days he was enrolled: the days before he joined and from the day he left
// are taken out of the student-days of his class, his weeks and the school. Rows on any other day
// of the calendar's span, from its first week's first day to its last week's last day (a weekend, a
// holiday, a date that is no real date such as 30/1 of a 29-day month, a day after today) are
// counted in no rate; how many student-days they make is told apart. Rows before or after the span
// (other years) and rows with an empty date are not read.
namespace absencerates {

struct ClassRate
{
    QString grade;     // alsaf of st_student, as text
    QString klass;     // alfasel, as text; empty when the students have none
    QString gradeName; // safname of the grade; empty when st_sofoof has none
    QString className; // faslname of the class; empty when st_fosool has none
    qint64 students = 0;
    qint64 absentDays = 0; // absent student-days on the counted days
    // Student-days of its students on counted days before they joined or from the day
    // they left: out of its rate's count.
    qint64 unenrolledDays = 0;
    double rate = 0; // percent; 0 when no day is counted yet
};

struct WeekRate
{
    bool holiday = false;      // a week between two weeks of week_code, which has no row
    int id = 0;                // week_code's id (0 for a holiday)
    int term = 0;              // 1 or 2 (0 for a holiday)
    details::Date start;       // the week's first day (the Sunday of a holiday week)
    int schoolDays = 0;        // school days of the week up to today
    qint64 absentDays = 0;     // absent student-days of the whole school in it
    qint64 unenrolledDays = 0; // student-days of the week its students were not enrolled
    double rate = 0;           // percent; meaningful only when schoolDays > 0
};

struct Picture
{
    int term = 0;              // 0 both terms, 1 or 2
    details::Date today;       // the last day counted
    int schoolDays = 0;        // the counted days
    qint64 students = 0;       // every student of st_student
    qint64 absentDays = 0;     // absent student-days on the counted days
    qint64 unenrolledDays = 0; // student-days on counted days students were not enrolled
    // Absent student-days inside the calendar's span on no school day up to today
    // (weekends, holidays, dates that are no real date, days after today): counted
    // nowhere.
    qint64 uncountedDays = 0;
    QVector<ClassRate> classes; // ordered by grade number, then class number
    QVector<WeekRate> weeks;    // the weeks of the term in date order, holidays between
    // The school's rate over every counted day, in percent.
    double rate() const;
};

// The rates of the term (0 both, 1, 2) up to today (a day count of hijri). False with a
// message (Arabic, with the store's words) when a table cannot be read, a week of
// week_code has no real first or last day, or the term has no week.
bool compute(SchoolStore &store, int term, long today, Picture *picture, QString *error);

// The line that tells how many absent student-days are counted in no rate; empty when
// there are none.
QString uncountedNote(const Picture &picture);

// "الفصلان" / "الفصل الدراسي الأول" / "الفصل الدراسي الثاني".
QString termText(int term);

// A week's label on the chart of the weeks: its number ("3"), and on a chart of both
// terms, where each term numbers its weeks from 1, its term before it ("ف1 أ3"). Empty
// for a holiday, which the chart names in its legend.
QString weekLabel(const WeekRate &week, bool bothTerms);

} // namespace absencerates

} // namespace core
