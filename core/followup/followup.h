#pragma once

#include "core/details/schooldays.h"
#include "core/stores/schoolstore.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

namespace core {

// Following up absences: for each student of a scope with at least one absence, his days
// absent with and without an accepted excuse, his runs of consecutive school days, his
// last day absent and the highest of the school's steps he reached, with the letters
// his guardian was sent. Counted from one read of st_gheyab through the school store, so
// it is the same on a file and on a server.
namespace followup {

// The school days of the school's calendar (details::SchoolDays): its terms and holidays
// as entered, or the weeks of week_code.
using SchoolDays = details::SchoolDays;

// One day absent: every row of that date counted once.
struct Day
{
    long dayCount = 0;
    bool excused = false; // one of the day's rows has an accepted excuse
    int term = 0;         // 1, 2, or 0 when no row of the day names one
};

struct Line
{
    stores::Student student; // name, number, grade and class numbers
    QString gradeName, className;
    int daysAbsent = 0;
    int withoutExcuse = 0;
    int withExcuse = 0;
    // Runs of school days absent in a row. A row on a weekend or a holiday counts as a
    // day absent but never joins, lengthens or breaks a run.
    int longestRun = 0;
    int currentRun = 0; // the run that holds the last school day on or before the date
    long lastDay = 0;   // 0 when every row lacks a real date
    QVector<Day> days;  // the days with a real date, oldest first
    // The dates of rows without a real date as stored ("31/1/1447", "بلا تاريخ"), counted
    // in the totals above and never in a run.
    QStringList undated;
    QVector<int> undatedTerms;    // the term of each undated row, 0 for none
    QVector<bool> undatedExcused; // whether each has an accepted excuse
    // Per term (index 0: term 1, 1: term 2): days without an accepted excuse and the
    // highest step reached (an index into the steps, -1 for none).
    int termWithout[2] = {0, 0};
    int termStep[2] = {-1, -1};
    int step = -1;    // the highest step reached in the terms counted
    int stepTerm = 0; // the term in which it was reached
    QString issuedOn; // when that step's letter was sent for that term; empty if never
};

struct Request
{
    stores::RollScope scope; // the whole school, a grade or a class, as the roll
    int term = 0;            // 0 both terms, 1 or 2
    long date = 0;           // the day count the current run ends by; 0: today
};

struct List
{
    int term = 0;
    long date = 0;
    QVector<stores::FollowUpStep> steps;
    QVector<stores::LetterIssued> letters;
    QVector<Line> lines; // in the roster's order

    // The date the step's letter was sent to the student for the term; empty if never.
    QString issuedOn(const QString &number, const QString &step, int term) const;
    // Students whose highest step has a letter that was not sent yet.
    int pending() const;
};

// The lines of the roster's students that have at least one row among the marks, in the
// roster's order, counted for the term filter and the date (both day counts).
QVector<Line> countLines(const QVector<stores::Student> &roster,
                         const QVector<stores::AbsenceMark> &marks, const SchoolDays &days,
                         int term, long date);

// Sets each line's steps and letters sent from the school's steps and record.
void placeSteps(List *list);

// The list of the request's scope, read from the store: roster, rows, calendar, grade
// and class names, steps and letters. False with the store's words.
bool build(SchoolStore &store, const Request &request, List *list, QString *error);

// The number of the school's students who reached a step whose letter was not sent yet
// (List::pending of the whole school, both terms), counted by the store in one aggregate
// question where it can, without making the list.
bool countPending(SchoolStore &store, int *pending, QString *error);

// The text of a date "dd/mm/yyyy" (Hijri) of a day count.
QString dateText(long dayCount);
// The weekday's name of a day count ("الأحد").
QString weekdayName(long dayCount);
// The note of a line: its rows without a real date, named; empty when none.
QString note(const Line &line);
// The step's cell of a line: the step's name, and when its letter was sent; empty when
// no step was reached.
QString stepText(const List &list, const Line &line);

// A letter to send: the line, the step and the term it was reached in.
struct LetterDue
{
    int line = -1;
    int step = -1;
    int term = 0;
    // Issued before, and due again only because a second copy was asked for.
    bool again = false;
};

// The letters due in the list: for each term counted and each student, the step named
// (every student who reached it or a higher one), or without a name his highest step;
// only steps that have a letter text, and only letters not sent before unless again.
// False with a message for a step name the school does not have.
bool lettersDue(const List &list, const QString &stepName, bool again, QVector<LetterDue> *due,
                QString *error);

} // namespace followup

} // namespace core
