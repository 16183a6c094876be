#pragma once

#include <QString>
#include <QVector>

namespace details {

struct DateError
{
    int box; // 0 day, 1 month, 2 year
    QString message;
};

// The range checks of the three date boxes, always day, month, year, each run even
// when an earlier one failed. An empty box passes; the leading number is checked.
QVector<DateError> checkDate(const QString &day, const QString &month, const QString &year);

} // namespace details
