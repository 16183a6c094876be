#pragma once

#include <QString>

namespace cli {

struct Invocation;

// The actions that start a school without an older installation. Each returns the
// program's exit code: 0 when done, 1 after an Arabic message on err, having changed
// nothing.

// --new-installation [--school CODE:NAME]...: writes REP3.mdb and the school databases
// into the data folder, which may not hold any of them yet.
int newInstallationCommand(const Invocation &i);

// --new-calendar --term START-END [--term START-END] [--holiday START-END]...
// [--school CODE] [--replace]: makes the week calendar of a school year and writes it into
// week_code of the school's store, after the day's backup. The weeks are printed first.
// A school that has a calendar keeps it unless --replace is given. The dates are checked
// before the school is opened.
QString newCalendarCheck(const Invocation &i);
int newCalendarCommand(const Invocation &i);

// --import-students FILE [--school CODE] [--sheet NAME] [--dry-run] [--remove-missing]:
// brings the students, grades and classes of a sheet into the school's store. Every
// problem of the sheet is listed, with its row, before anything is written; with any
// problem nothing is. The changes are printed; with --dry-run that is all. Otherwise the
// day's backup is made and the changes written in one transaction.
QString importStudentsCheck(const Invocation &i);
int importStudentsCommand(const Invocation &i);

// --remove-empty-classes [--school CODE]: removes the grades and classes of the school's
// store that have no students (so no absences), after the day's backup, in one
// transaction, and prints those removed.
int removeEmptyClassesCommand(const Invocation &i);

} // namespace cli
