/*
 * Checks the three typed date boxes against fixed inclusive ranges and collects one error for each
 * box that fails.
 */
#include "details/datecheck.h"

#include "stores/numbers.h"

namespace details {

QVector<DateError> checkDate(const QString &day, const QString &month, const QString &year)
{
    struct Rule
    {
        // Refers to the caller's string, so a Rule must not outlive the call.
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
    for (int box = 0; box < 3; ++box) {
        const Rule &rule = rules[box];
        if (rule.text.isEmpty())
            continue;
        const double value = numbers::leadingNumber(rule.text);
        // A day of 31 gives an error with box 0, while 30 passes.
        if (value < rule.low || value > rule.high)
            errors.append({box, rule.message});
    }
    return errors;
}

} // namespace details
