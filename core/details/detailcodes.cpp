/*
 * Supplies the texts of the detail drop-downs and turns the chosen positions into the values of an
 * absence row. The lists and absenceRow depend on each other: where a list opens with a blank
 * entry its position is stored as it is, while the term list has none and is shifted by one. The
 * weekday functions go the other way, from a date to the day position that stands for it.
 */
#include "core/details/detailcodes.h"

#include "core/details/hijricalendar.h"

namespace core::details {

QStringList dayItems()
{
    return {QStringLiteral("-"),       QStringLiteral("السبت"),    QStringLiteral("الأحد"),
            QStringLiteral("الاثنين"), QStringLiteral("الثلاثاء"), QStringLiteral("الأربعاء"),
            QStringLiteral("الخميس")};
}

// Position 0 means no week, so position n is week n and absenceRow stores it unshifted.
QStringList weekItems()
{
    return {
        QStringLiteral("-"),          QStringLiteral("الأول"),      QStringLiteral("الثاني"),
        QStringLiteral("الثالث"),     QStringLiteral("الرابع"),     QStringLiteral("الخامس"),
        QStringLiteral("السادس"),     QStringLiteral("السابع"),     QStringLiteral("الثامن"),
        QStringLiteral("التاسع"),     QStringLiteral("العاشر"),     QStringLiteral("الحادي عشر"),
        QStringLiteral("الثاني عشر"), QStringLiteral("الثالث عشر"), QStringLiteral("الرابع عشر"),
        QStringLiteral("الخامس عشر"), QStringLiteral("السادس عشر"), QStringLiteral("السابع  عشر"),
        QStringLiteral("الثامن عشر"), QStringLiteral("التاسع عشر"), QStringLiteral("العشرون")};
}

QStringList termItems()
{
    return {QStringLiteral("الأول"), QStringLiteral("الثاني")};
}

QStringList excuseItems()
{
    return {QStringLiteral("-"), QStringLiteral("نعم"), QStringLiteral("لا")};
}

QStringList reasonItems()
{
    return {QString(),
            QStringLiteral("تكرر الغياب"),
            QStringLiteral("الغياب في الأسبوع الذي يسبق الإجازة"),
            QStringLiteral("الغياب في الأسبوع الذي يلي الإجازة"),
            QStringLiteral("الغياب في الأسبوع الذي يسبق الاختبارات"),
            QStringLiteral("تغيب عن حصة")};
}

stores::AbsenceRow absenceRow(const QString &day, const QString &month, const QString &year,
                              const Choices &c)
{
    stores::AbsenceRow row;
    row.day = day;
    row.month = month;
    row.year = year;
    // Only positions 1 and 2 are stored as numbers; "-" and no choice both become empty text, not
    // the invalid QVariant used for term, week and day.
    row.othr = (c.excuse == 1 || c.excuse == 2) ? QVariant(c.excuse) : QVariant(QStringLiteral(""));
    // The term list has no "-" entry, so position 0 is a real choice: 0 is stored as 1.0, 1 as
    // 2.0, and -1 as an invalid QVariant.
    row.term = c.term >= 0 ? QVariant(double(c.term + 1)) : QVariant();
    // No choice (-1) and the empty first entry both give 0.
    row.absentDissent = c.reason >= 1 ? c.reason : 0;
    row.remark = c.reasonText;
    row.weekNo = c.week >= 1 ? QVariant(c.week) : QVariant();
    row.dayName = c.day >= 1 ? QVariant(c.day) : QVariant();
    return row;
}

int dayPositionForWeekday(int weekday)
{
    // Saturday leads the list, so Sunday to Thursday sit one above their weekday number: Sunday,
    // 1, gives 2.
    switch (weekday) {
    case 1: // Sunday
        return 2;
    case 2:
        return 3;
    case 3:
        return 4;
    case 4: // Wednesday
        return 5;
    case 5: // Thursday: added after the older five, so their codes keep their meaning
        return 6;
    case 7: // Saturday
        return 1;
    default: // Friday is no school day
        return 0;
    }
}

int dayPositionForDateTexts(const QString &day, const QString &month, const QString &year)
{
    long count = 0;
    const QString text = day + QLatin1Char('/') + month + QLatin1Char('/') + year;
    if (!details::dayCountFromText(text, &count))
        return 0; // no weekday can be told: store no day rather than a wrong one
    return dayPositionForWeekday(details::weekday(count));
}

} // namespace core::details
