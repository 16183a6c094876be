#pragma once

#include "core/stores/settingsstore.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// Writes installations of the register: REP3.mdb and school databases with the
// tables the program reads. The program itself never creates a store; this serves
// the demo, the tests and the benchmarks.
namespace sample {

// One table row as (field, value) pairs in field order; a Null QVariant is Null.
using Row = QVector<QPair<QString, QVariant>>;

struct SchoolData
{
    QVector<Row> grades;          // st_sofoof: safname, alsaf
    QVector<Row> classes;         // st_fosool: alsaf, mosalsalf, faslname
    QVector<Row> students;        // st_student: alsaf, alfasel, name1..name4, numberh
    QVector<Row> weeks;           // week_code: id, start_*, end_*, term_id, week_import
    QVector<Row> absences;        // st_gheyab
    bool weekImportColumn = true; // false: week_code has no week_import field
};

// Creates REP3.mdb with MAR1 holding the schools (none: a single school).
bool writeSettings(const QString &path, const QVector<core::School> &schools, QString *error);
// Creates a school database with its tables, indexes and rows.
bool writeSchool(const QString &path, const SchoolData &data, QString *error);

struct Options
{
    int schools = 0;    // 0: one school (empty MAR1); otherwise MAR1 lists this many
    int students = 300; // per school
    int days = 20;      // school days with absences, counting back from today
    double absentRate = 0.05;
    quint32 seed = 1;
};

// A whole installation in dir, around today's Hijri date: grades with classes, one
// grade without classes, Arabic four-part names (some parts Null), a week calendar of
// 20 weeks over two terms of the current school year, and absences.
bool writeInstallation(const QString &dir, const Options &options, QString *error);

// The school data writeInstallation puts in one school database. With a sink, the
// absences go to the sink one by one instead of into the result.
SchoolData generateSchool(const Options &options, quint32 seed,
                          const std::function<void(const Row &)> &absenceSink = {});

} // namespace sample
