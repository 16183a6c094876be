/*
 * Judges dates given as text. For the three date boxes, checkDate compares each filled box with
 * its range, and checkWholeDate builds on it: emptiness and digits first, then the ranges, then
 * the calendar, stopping at the first problem. readStudentDate takes a single text instead, brings
 * it to day/month/year order and lets dayCountFromText decide whether the day exists. No state is
 * kept between calls.
 */
#include "core/details/datecheck.h"

#include "core/details/hijricalendar.h"
#include "core/stores/numbers.h"

#include <QStringList>

#include <utility>

namespace core::details {

QVector<DateError> checkDate(const QString &day, const QString &month, const QString &year)
{
    struct Rule
    {
        const QString &text;
        double low, high;
        QString message;
    };
    const Rule rules[] = {
        {day, 1, 30, QStringLiteral("اليوم يجب أن يكون بين 1 و 30")},
        {month, 1, 12, QStringLiteral("الشهر يجب أن يكون بين 1 و 12")},
        {year, 1400, 1500, QStringLiteral("السنة يجب أن تكون بين 1400 و 1500")},
    };
    QVector<DateError> errors;
    // The index doubles as the DateBox value in the result, so the rules must stay in day, month,
    // year order.
    for (int box = 0; box < 3; ++box) {
        const Rule &rule = rules[box];
        if (rule.text.isEmpty())
            continue;
        const double value = stores::leadingNumber(rule.text);
        if (value < rule.low || value > rule.high)
            errors.append({box, rule.message});
    }
    return errors;
}

QString checkWholeDate(const QString &day, const QString &month, const QString &year)
{
    const QString texts[3] = {day, month, year};
    // This has to run before checkDate, which lets an empty box through and looks only at the
    // leading number.
    for (const QString &text : texts) {
        if (text.isEmpty())
            return QStringLiteral("أدخل التاريخ كاملاً: اليوم والشهر والسنة");
        for (const QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return QStringLiteral("التاريخ لا يقبل إلا الأرقام من 0 إلى 9");
        }
    }
    const QVector<DateError> ranges = checkDate(day, month, year);
    if (!ranges.isEmpty())
        return ranges.first().message;
    long dayCount = 0;
    if (!details::dayCountFromText(day + QLatin1Char('/') + month + QLatin1Char('/') + year,
                                   &dayCount))
        return QStringLiteral("هذا التاريخ غير موجود في التقويم");
    return QString();
}

StudentDate readStudentDate(const QString &text, Date *date)
{
    *date = Date();
    const QString t = stores::westernDigits(text).trimmed();
    if (t.isEmpty() || t == QStringLiteral("-"))
        return StudentDate::None;
    // dayCountFromText wants the year last: "1447/03/05" splits into 1447, 03 and 05, and the swap
    // below makes it "05/03/1447".
    QStringList parts = t.split(QLatin1Char('/'));
    // Year first when the first group is the year's four digits.
    if (parts.size() == 3 && parts.first().size() == 4)
        std::swap(parts[0], parts[2]);
    long count = 0;
    if (parts.size() != 3 || !dayCountFromText(parts.join(QLatin1Char('/')), &count))
        return StudentDate::NotADate;
    *date = dateOf(count);
    if (date->year < kFirstStudentYear || date->year > kLastStudentYear) {
        *date = Date();
        // The date is cleared again so that it is filled only together with Valid.
        return StudentDate::FarYear;
    }
    return StudentDate::Valid;
}

} // namespace core::details
