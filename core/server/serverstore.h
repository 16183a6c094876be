#pragma once

#include "core/stores/schoolstore.h"

// The school database's statements that differ on a PostgreSQL server. The functions of
// schooldb call these when their store is on a server; nothing else does. The
// contracts are those of the schooldb functions of the same names.
//
// On the server a student's count and insert (or delete and renumbering) run under a
// transaction-scoped advisory lock keyed by the schema and the student's number, so
// that two desks recording the same student wait for each other instead of sharing a
// serial or a day. Locks of one transaction are taken in the order of the numbers, so
// two desks never wait for each other in a circle.
namespace schooldb::server {

bool readRoster(Store &store, const RollScope &scope, QVector<Student> *roster, QString *error);
bool absentPositions(Store &store, const QVector<Student> &roster, const DayKey &date,
                     QSet<int> *positions, QString *error);
bool recordAbsences(Store &store, const QStringList &numbers, const AbsenceRow &row,
                    QSet<QString> *alreadyRecorded, QString *error);
bool withdrawOnDate(Store &store, const QString &number, const DayKey &date, bool *found,
                    QString *error);
bool withdrawStudents(Store &store, const QStringList &numbers, const DayKey &date, QString *error);

// Takes the advisory locks of the students inside the current transaction, in the order
// of their numbers; they are held until it ends.
bool lockStudents(Store &store, const QStringList &numbers, QString *error);

} // namespace schooldb::server
