#pragma once

#include "core/stores/schoolstore.h"

#include <QString>
#include <QVector>

// The sample schools the benchmark programs time, written once into a folder of the
// benchmark's and kept there, so that every program times the same schools.
namespace bench {

// The student with 200 rows, for the report.
inline constexpr char kBenchStudent[] = "BENCH200";

struct Size
{
    QString name;
    int students;
    int days;
    int reps;
};

// The schools by name (small, large, huge), each timed reps times; the huge school a third
// as often, at least three times.
QVector<Size> sizes(int reps);

// Writes the sample school of the size into dir (a single school), with the student of
// 200 rows, unless it is there already; false after printing why it could not.
bool prepare(const QString &dir, const Size &size);

// The school's day: the sample's newest day with absences, a school day of its calendar
// (Sunday to Thursday), the same whatever day the benchmark runs on. False when the school
// file has no absences or cannot be read.
bool schoolDay(const QString &schoolPath, core::stores::DayKey *date);

} // namespace bench
