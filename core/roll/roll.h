#pragma once

#include "core/stores/schoolstore.h"

#include <QVector>

namespace core::roll {

// The roll of a scope on a date, of the students enrolled on it (stores::Enrolment).
// present and absent hold roster positions, each
// sorted by full name with the Arabic collation; every roster position is in
// exactly one of them.
struct Roll
{
    QVector<stores::Student> roster;
    QVector<int> present;
    QVector<int> absent;
    // The notices of absences known ahead that cover the roll's date, by roster position.
    QHash<int, stores::Notice> notices;
};

// Reads the roster of the scope and decides who is absent with one query for the
// whole roster. False (with error) when a query fails; roll is then untouched.
bool buildRoll(SchoolStore &store, const stores::RollScope &scope, const stores::DayKey &date,
               Roll *roll, QString *error);

// Sorts roster positions by full name, alphabetically for Arabic names.
void sortByName(const QVector<stores::Student> &roster, QVector<int> *positions);

// True when name a sorts before name b in the lists of names.
bool nameLess(const QString &a, const QString &b);

// The four statistics captions: present, absent, total and the absence rate.
struct Statistics
{
    QString present, absent, total, rate;
};
Statistics statistics(int present, int absent);

// absent / total * 100 rounded to 3 decimals (half to even) in its shortest form,
// followed by two spaces and "%"; "100  %" when total is 0.
QString rateText(int absent, int total);

} // namespace core::roll
