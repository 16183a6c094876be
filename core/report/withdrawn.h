#pragma once

#include "core/report/reportrows.h"
#include "core/stores/registerlog.h"

#include <QVector>

namespace core::report {

// One absence row withdrawn from a student that may still be put back: the log row
// that removed it and the row's texts as the report shows them.
struct Withdrawn
{
    qint64 logId = 0;
    QString at;   // when it was withdrawn, "yyyy-MM-dd HH:mm:ss"
    QString desk; // where, "computer/user"
    Cells cells;
};

// The withdrawals of a student's log that no later log row undoes, oldest first. A
// withdrawal whose row cannot be read from the log gives empty cells but is kept, so
// that it can still be put back.
QVector<Withdrawn> withdrawnOf(const QVector<stores::Entry> &log);

} // namespace core::report
