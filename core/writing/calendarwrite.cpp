/*
 * Turns the given weeks into store rows and passes them, together with the spans, to write(),
 * after the stored calendar has been read and any replacement agreed to.
 */
#include "core/writing/calendarwrite.h"

namespace core::writing {

Result writeCalendar(SchoolStore &school, const QVector<schoolcalendar::Week> &weeks,
                     const QVector<stores::CalendarSpan> &spans,
                     const std::function<bool(int existingWeeks, QString *message)> &mayReplace)
{
    // Starts as Refused by default, so both early returns only need a message.
    Result refused;
    QVector<stores::WeekRow> existing;
    QString words;
    if (!school.readWeeks(&existing, &words)) {
        refused.message = QStringLiteral("تعذر قراءة تقويم الأسابيع من %1\n%2")
                              .arg(school.address().shownName(), words);
        return refused;
    }
    if (!existing.isEmpty() && !mayReplace(existing.size(), &refused.message))
        return refused;
    QVector<stores::WeekRow> rows;
    rows.reserve(weeks.size());
    for (const schoolcalendar::Week &w : weeks)
        rows.append(schoolcalendar::rowOf(w));
    // The step holds rows and spans by reference, which works because write() runs it before
    // returning.
    return write(school, QStringLiteral("تعذر كتابة تقويم الأسابيع في %1، ولم يتغير شيء"),
                 [&rows, &spans](SchoolStore &store, QString *storeWords) {
                     return store.replaceCalendar(rows, spans, storeWords);
                 });
}

} // namespace core::writing
