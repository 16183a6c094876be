#pragma once

#include "core/stores/schoolstore.h"

#include <QStringList>

#include <future>

// A school database in an SQLite file. The roll's hot paths (the roster, who is absent)
// use the SQLite C API directly; writes take the file's write lock (BEGIN IMMEDIATE);
// safe keeping checks the file at opening and copies it once a day before the first
// write.
class SqliteSchoolStore : public SchoolStore
{
public:
    // Takes an open connection to a database file.
    explicit SqliteSchoolStore(std::unique_ptr<Store> store);

    bool readRoster(const schooldb::RollScope &scope, QVector<schooldb::Student> *roster,
                    QString *error) override;
    bool absentPositions(const QVector<schooldb::Student> &roster, const schooldb::DayKey &date,
                         QSet<int> *positions, QString *error) override;
    bool absenceMarks(const QVector<schooldb::Student> &roster,
                      QVector<schooldb::AbsenceMark> *marks, QString *error) override;
    bool recordAbsences(const QStringList &numbers, const schooldb::AbsenceRow &row,
                        QSet<QString> *alreadyRecorded, QString *error) override;
    bool withdrawOnDate(const QString &number, const schooldb::DayKey &date, bool *found,
                        QString *error) override;
    bool withdrawStudents(const QStringList &numbers, const schooldb::DayKey &date,
                          QString *error) override;
    bool undoWithdrawal(qint64 logId, double *serial, QString *error) override;

    ~SqliteSchoolStore() override;

    StoreHealth checkAtOpening(const QString &dataDir, WholeCheck whole) override;
    bool wholeCheckDone() const override;
    StoreHealth finishWholeCheck(const QString &dataDir, const StoreHealth &health) override;
    bool prepareWrite(const QString &dataDir, bool *damaged, QString *error) override;
    bool replaced() const override;

private:
    // The whole-file check running in the background, and whether it is the day's full one.
    std::future<QStringList> m_wholeCheck;
    bool m_wholeCheckFull = false;

    // Reopens the file for reading only, so that nothing writes into a damaged file.
    void reopenReadOnly();
};
