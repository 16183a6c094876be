#pragma once

#include "core/stores/schoolstore.h"

// A school database in a schema of a PostgreSQL server. A student's count and insert (or
// delete and renumbering) run under a transaction-scoped advisory lock keyed by the
// schema and the student's number, so that two desks recording the same student wait
// for each other instead of sharing a serial or a day. Locks of one transaction are
// taken in the order of the numbers, so two desks never wait for each other in a
// circle. The server keeps its own data safe: no file checks, no file backups.
class ServerSchoolStore : public SchoolStore
{
public:
    // Takes an open connection to the school's schema.
    explicit ServerSchoolStore(std::unique_ptr<Store> store);

    bool readRoster(const schooldb::RollScope &scope, QVector<schooldb::Student> *roster,
                    QString *error) override;
    bool absentPositions(const QVector<schooldb::Student> &roster, const schooldb::DayKey &date,
                         QSet<int> *positions, QString *error) override;
    bool recordAbsences(const QStringList &numbers, const schooldb::AbsenceRow &row,
                        QSet<QString> *alreadyRecorded, QString *error) override;
    bool withdrawOnDate(const QString &number, const schooldb::DayKey &date, bool *found,
                        QString *error) override;
    bool withdrawStudents(const QStringList &numbers, const schooldb::DayKey &date,
                          QString *error) override;
    bool undoWithdrawal(qint64 logId, double *serial, QString *error) override;

    StoreHealth checkAtOpening(const QString &dataDir, WholeCheck whole) override;
    bool prepareWrite(const QString &dataDir, bool *damaged, QString *error) override;
    bool replaced() const override;

    // Takes the advisory locks of the students inside the current transaction, in the
    // order of their numbers; they are held until it ends.
    bool lockStudents(const QStringList &numbers, QString *error);
};
