#pragma once

#include "core/schoolcalendar/weekcalendar.h"
#include "core/writing/schoolwrite.h"

#include <functional>

namespace core::writing {

// Writes the week calendar into a school opened for writing. The school's calendar is
// read first: when it has one, mayReplace (given its number of weeks) decides whether it
// is replaced (a question in the window, --replace on the command line); declined, the
// outcome is Refused with the message mayReplace set (empty when nothing needs telling).
// Then the weeks, and the terms and holidays as entered (schoolcalendar::spansOf), replace
// it in one write.
Result writeCalendar(SchoolStore &school, const QVector<schoolcalendar::Week> &weeks,
                     const QVector<stores::CalendarSpan> &spans,
                     const std::function<bool(int existingWeeks, QString *message)> &mayReplace);

} // namespace core::writing
