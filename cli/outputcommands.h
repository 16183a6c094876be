#pragma once

#include <QString>

namespace core::stores {
struct DayKey;
}

namespace cli {

struct Invocation;

// A whole Hijri date typed "DD/MM/YYYY" (its three boxes' checks); false with the message.
bool hijriDay(const QString &date, core::stores::DayKey *day, QString *error);

// The outputs from the command line, for scripts and a school server that prints each
// morning, run on the register the table opened. Each returns the program's exit code:
// 0 when the file was written, 1 after an Arabic message on standard error (an unknown
// student, grade or class, a store that cannot be read, a file that cannot be written).
// The checks run before the school is opened: a bad term, date or option pair.

// --report NUMBER [--term 0|1|2] --out FILE: one student's absence report.
QString reportCheck(const Invocation &i);
int reportCommand(const Invocation &i);

// --absences DD/MM/YYYY [--grade N [--class N]] --out FILE: the day's list of the scope.
QString absencesCheck(const Invocation &i);
int absencesCommand(const Invocation &i);

// --set-school-name NAME [--office NAME]: the name on the papers, written by the register.
int setSchoolNameCommand(const Invocation &i);

} // namespace cli
