/*
 * Turns a roll date given as three texts into the drop-down positions its week implies, and into
 * the note and question shown about it. weekPresets matches the date against the rows and lists
 * the steps; placeOfDate reuses that match to classify the date, and noWeekNote and
 * recordingQuestion put the resulting DatePlace into words. No state is kept between calls, so a
 * place must be made again when the date, the rows or today's day count change.
 */
#include "core/details/weekpresets.h"

#include "core/details/detailcodes.h"
#include "core/details/hijricalendar.h"
#include "core/stores/numbers.h"

#include <algorithm>
#include <cmath>

namespace core::details {

namespace {

// These bound list positions, not ids: 0 to 20 for weeks and 0 to 1 for terms, with -1 let through
// to clear the choice.
constexpr int kWeekCount = 21, kTermCount = 2;

bool buildDay(const QVariant &y, const QVariant &m, const QVariant &d, long *dayCount)
{
    int year = 0, month = 0, day = 0;
    if (!stores::toWholeNumber(y, &year) || !stores::toWholeNumber(m, &month) ||
        !stores::toWholeNumber(d, &day))
        return false;
    return details::dayCountFromParts(year, month, day, dayCount);
}

// week_import = value, where a value that cannot be compared runs the guarded step
// and a Null passes no test.
bool importEquals(const stores::WeekRow &row, double value)
{
    // With no import value to test, both calls in weekPresets pass: reason 3 is added, then reason
    // 2, which stays set.
    if (!row.hasWeekImport)
        return true;
    if (row.weekImport.isNull())
        return false;
    bool ok = false;
    const double v = row.weekImport.typeId() == QMetaType::QString
                         ? row.weekImport.toString().trimmed().toDouble(&ok)
                         : row.weekImport.toDouble(&ok);
    return !ok || v == value;
}

} // namespace

QVector<PresetStep> weekPresets(const QString &day, const QString &month, const QString &year,
                                const QVector<stores::WeekRow> &rows)
{
    QVector<PresetStep> steps;
    long rollDate = 0, start = 0, end = 0;
    buildDay(year, month, day, &rollDate); // a date that cannot be built stays 0
    for (const stores::WeekRow &row : rows) {
        // A start or end that cannot be built keeps the value of the row before.
        buildDay(row.startY, row.startM, row.startD, &start);
        buildDay(row.endY, row.endM, row.endD, &end);
        if (!(start <= rollDate && rollDate <= end))
            continue;
        int id = 0;
        if (stores::toWholeNumber(row.id, &id) && id >= -1 && id < kWeekCount)
            steps.append({WeekDetail, id});
        QString termText;
        if (stores::readAsText(row.termId, &termText)) {
            // Term ids count from 1 and positions from 0: id 2 gives position 1, id 0 gives -1 and
            // clears the choice, id 3 gives 2 and is dropped.
            const double term = stores::roundHalfEven(stores::leadingNumber(termText) - 1, 0);
            if (term >= -1 && term < kTermCount)
                steps.append({TermDetail, int(term)});
        }
        steps.append({ExcuseDetail, kExcuseNo});
        // A later step overrides this one: import 1 ends on reason 3, import 2 on reason 2, and
        // Null or another number leaves reason 1.
        steps.append({ReasonDetail, 1});
        if (importEquals(row, 1))
            steps.append({ReasonDetail, 3});
        if (importEquals(row, 2))
            steps.append({ReasonDetail, 2});
    }
    return steps;
}

DatePlace placeOfDate(const QString &day, const QString &month, const QString &year,
                      const QVector<stores::WeekRow> &rows, long today,
                      const QVector<stores::CalendarSpan> &spans)
{
    DatePlace place;
    long date = 0;
    place.valid =
        details::dayCountFromText(day + QLatin1Char('/') + month + QLatin1Char('/') + year, &date);
    if (!place.valid)
        return place;
    place.weekday = details::weekday(date);
    place.dayCount = date;
    place.day = SchoolDays::of(spans, rows).answer(date);
    place.future = date > today;
    // Every matching row adds its excuse and reason steps whatever its ids hold, so an empty list
    // means that no week matched.
    place.inWeek = !weekPresets(day, month, year, rows).isEmpty();
    long first = 0, last = 0;
    for (const stores::WeekRow &row : rows) {
        long start = 0, end = 0;
        // 0 means no start found yet; a bare minimum would stay at 0. A row whose start cannot be
        // built is passed over here, not given the previous row's.
        if (buildDay(row.startY, row.startM, row.startD, &start))
            first = first == 0 ? start : std::min(first, start);
        if (buildDay(row.endY, row.endM, row.endD, &end))
            last = std::max(last, end);
    }
    place.calendar = first > 0 && last > 0;
    place.betweenWeeks = place.calendar && !place.inWeek && first <= date && date <= last;
    return place;
}

QVector<PresetStep> noWeekPresets()
{
    return {{WeekDetail, 0}, {TermDetail, -1}, {ExcuseDetail, 0}};
}

QString noWeekNote(const DatePlace &place)
{
    if (!place.valid)
        return QString();
    const QString why = answerText(place.day, place.dayCount);
    if (!place.noWeek()) {
        // A holiday of a day or two inside a week, or a day of a week after its term
        // ends: the week's presets stand, and the line says why it is no school day.
        return place.day.kind == DayAnswer::Holiday || place.day.kind == DayAnswer::OutsideTerms
                   ? QStringLiteral("التاريخ ") + why
                   : QString();
    }
    if (why.isEmpty()) // a day of a term that week_code has no week for
        return QStringLiteral("التاريخ خارج أسابيع التقويم الدراسي: اختر الفصل الدراسي");
    return QStringLiteral("التاريخ %1: اختر الفصل الدراسي").arg(why);
}

QString recordingQuestion(const DatePlace &place, const QString &dateText)
{
    if (!place.valid)
        return QString();
    QStringList why;
    // The calendar's own reason takes precedence over the general "in no week" one, so the two are
    // not listed together. Being after today is independent and can add a second bullet.
    const QString notSchoolDay = answerText(place.day, place.dayCount);
    if (!notSchoolDay.isEmpty())
        why.append(notSchoolDay);
    else if (place.noWeek())
        why.append(QStringLiteral("خارج أسابيع التقويم الدراسي"));
    if (place.future)
        why.append(QStringLiteral("بعد تاريخ اليوم"));
    if (why.isEmpty())
        return QString();
    // The two-argument arg fills both places in one pass, so a percent sign inside either text is
    // not taken for a placeholder.
    return QStringLiteral("التاريخ %1:\n- %2\n\nهل تسجّل الغياب في هذا التاريخ؟")
        .arg(dateText, why.join(QStringLiteral("\n- ")));
}

} // namespace core::details
