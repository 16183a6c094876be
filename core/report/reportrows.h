#pragma once

#include "core/stores/schoolstore.h"

#include <QStringList>

#include <array>
#include <QVector>

namespace core::report {

// The six texts of one report row: date, day, week, term, excuse accepted, reason.
using Cells = std::array<QString, 6>;
enum Column { Date, Day, Week, Term, Excuse, Reason };

// The report's texts for one stored record. Codes become the report's own words
// ("الأثنين" for day 3); a Null or unknown code gives an empty cell.
Cells cellsOf(const stores::ReportRecord &record);

struct Totals
{
    int all = 0;
    int withExcuse = 0;    // excuse cell "نعم"
    int withoutExcuse = 0; // excuse cell "لا"
};
Totals totalsOf(const QVector<Cells> &rows);

} // namespace core::report
