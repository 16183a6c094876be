#pragma once

#include "output/document.h"
#include "core/report/reportrows.h"
#include "core/stores/schoolheading.h"

namespace core {
class Register;
}

namespace output {

// The texts of the report's term filter: 0 both terms, 1 the first, 2 the second.
QString termFilterText(int termFilter);

// The lines of the school's name and education office, each left out when empty.
QStringList schoolLines(const core::stores::SchoolHeading &school);

// One student's absence report: the school (printed at the top of every page; may be
// empty), the student, the term filter, the six columns of every row and the three totals.
// place: the student's grade and class line (Register::readPlaceOf); none when empty.
// times: the lines of his joined and left dates and his notices (Register::readStudentTimes),
// under place.
Document studentReport(const core::stores::SchoolHeading &school, const QString &name,
                       const QString &number, int termFilter,
                       const QVector<core::report::Cells> &rows, const QString &place = QString(),
                       const QStringList &times = QStringList());

// The day's absence list of the register's roll: the date in Hijri (and Gregorian in
// small type), the scope, each absent student with grade, class and the details of his
// row of that day, grouped by grade and class, and the four counts with the rate.
// The school is printed at the top of every page (Register::readSchoolHeading).
bool dayList(core::Register &reg, const core::stores::SchoolHeading &school, Document *document,
             QString *error);

} // namespace output
