/*
 * Closes or reopens a span of days in one school's store. periodCheck() parses the span before the
 * store is opened; the two commands then differ only in the flag they hand to writePeriod(), which
 * makes the change through core::writing::write() and prints one line for success or failure.
 */
#include "cli/closedperiodcommands.h"

#include "cli/actions.h"
#include "core/installation/installation.h"
#include "core/schoolcalendar/weekcalendar.h"
#include "core/stores/schoolstore.h"
#include "core/writing/schoolwrite.h"

#include <QTextStream>

namespace cli {

namespace {

core::stores::ClosedPeriod spanOf(const Invocation &i)
{
    core::schoolcalendar::DayRange range;
    QString error;
    // The result is dropped because periodCheck() has already parsed this same value; without that
    // check an unreadable span would go on to the write unnoticed.
    core::schoolcalendar::parseRange(i.value, &range, &error);
    return core::schoolcalendar::periodOf(range);
}

int writePeriod(const Invocation &i, bool close)
{
    const core::stores::ClosedPeriod span = spanOf(i);
    const QString what = close ? QStringLiteral("تعذر إغلاق الفترة في ملف %1، ولم يتغير شيء")
                               : QStringLiteral("تعذر فتح الفترة في ملف %1، ولم يتغير شيء");
    // The change itself runs as a callback of write(), and saved() on its result alone decides
    // between exit code 0 and 1.
    const core::writing::Result result =
        core::writing::write(*i.school, what, [&](core::SchoolStore &school, QString *words) {
            return close ? school.closePeriod(span, words) : school.reopenPeriod(span, words);
        });
    if (!result.saved()) {
        i.err << result.message << Qt::endl;
        return 1;
    }
    i.out << (close ? QStringLiteral("أُغلقت الفترة %1 في %2: لا يُسجَّل غياب أيامها ولا يُحذف "
                                     "ولا يُعاد حتى تُفتح.")
                    : QStringLiteral("فُتحت الفترة %1 في %2."))
                 .arg(span.spanText(), i.school->address().shownName())
          << Qt::endl;
    return 0;
}

} // namespace

QString periodCheck(const Invocation &i)
{
    core::schoolcalendar::DayRange range;
    QString error;
    if (!core::schoolcalendar::parseRange(i.value, &range, &error))
        return error;
    return QString();
}

int closePeriodCommand(const Invocation &i)
{
    return writePeriod(i, true);
}

int reopenPeriodCommand(const Invocation &i)
{
    return writePeriod(i, false);
}

} // namespace cli
