#pragma once

#include "core/stores/schoolstore.h"

namespace core {

// The rule that keeps closed days as they were, on the server itself, for the school's
// schema (quoted as an identifier): the trigger of register_closed_periods, which stamps
// a close with the server's time and login and logs each close and reopening into
// register_log (numbered from register_log_id_seq when logSequence, else after the
// highest id), and the trigger of st_gheyab, which refuses a row added, changed or
// removed on a closed day, whatever program the login uses (only a renumbered serial
// passes). Runs with the owner's rights; the table must exist already.
QString closedPeriodsRuleSql(const QString &schema, bool logSequence);
// The rule of register_notices (the table must exist): each notice gets its id from
// register_notices_id_seq (made here, after the highest id kept) and the server's time
// and login, and is logged into register_log under the student's number when added and
// withdrawn; a notice is withdrawn, never changed. Runs with the owner's rights.
QString noticesRuleSql(const QString &schema, bool logSequence);
// The index of the st_gheyab rows whose date cannot be a real one as its three numbers
// alone tell, and the statistics that let the server know how few they are, for the
// school's schema (quoted): the follow-up finds those rows through it instead of reading
// the whole table. Run by the table's owner, then ANALYZE; needs a server of version 14
// or later (statistics of an expression).
QStringList undatedIndexSql(const QString &schema);

// The rule of register_rolls (the table must exist): a roll taken gets the server's time
// and login, and is never changed or removed. Runs with the owner's rights.
QString rollsRuleSql(const QString &schema);

// A school database in a schema of a PostgreSQL server. A student's count and insert (or
// delete and renumbering) run under a transaction-scoped advisory lock keyed by the
// schema and the student's number, so that two desks recording the same student wait
// for each other instead of sharing a serial or a day. Locks of one transaction are
// taken in the order of the numbers, so two desks never wait for each other in a
// circle. No lock is shared by the students of a school, or by schools: the server's
// own trigger numbers the log rows from a sequence. The server keeps its own data safe: no file
// checks, no file backups.
class ServerSchoolStore : public SchoolStore
{
public:
    // Takes an open connection to the school's schema.
    explicit ServerSchoolStore(std::unique_ptr<Store> store);

    bool readRoster(const stores::RollScope &scope, QVector<stores::Student> *roster,
                    QString *error) override;
    bool absentPositions(const QVector<stores::Student> &roster, const stores::DayKey &date,
                         QSet<int> *positions, QString *error) override;
    bool absenceMarksIn(const QVector<stores::Student> &roster, const stores::MarkSpan &span,
                        QVector<stores::AbsenceMark> *marks, QString *error) override;
    bool daysWithoutExcuse(const stores::MarkSpan &span, QVector<stores::TermDays> *days,
                           bool *counted, QString *error) override;
    bool recordAbsences(const QStringList &numbers, const stores::AbsenceRow &row,
                        QSet<QString> *alreadyRecorded, QString *error) override;
    bool withdrawOnDate(const QString &number, const stores::DayKey &date, bool *found,
                        QString *error) override;
    bool withdrawStudents(const QStringList &numbers, const stores::DayKey &date,
                          QString *error) override;
    bool undoWithdrawal(qint64 logId, double *serial, QString *error) override;

    bool replaced() const override;

    // Takes the advisory locks of the students inside the current transaction, in the
    // order of their numbers; they are held until it ends.
    bool lockStudents(const QStringList &numbers, QString *error);

protected:
    // One desk at a time issues the school's letters: a lock of the school's schema, apart
    // from every student's (their keys are the schema and a number; this one's second key
    // is no number).
    bool lockLetters(QString *error) override;

protected:
    StoreHealth checkAtOpening(const QString &dataDir, WholeCheck whole) override;
    bool prepareWriteOf(const QString &dataDir, bool *damaged, QString *error) override;
    bool makeClosedPeriods(QString *error) override;
    bool makeNotices(QString *error) override;
    bool makeEnrolment(QString *error) override;
    bool makeRolls(bool *can, QString *error) override;
    bool logUnruledChange(const QString &action, const QString &number, const QString &content,
                          QString *error) override;
    bool logOwnChange(const QString &action, const QString &number, const QString &content,
                      QString *error) override;

private:
    // Whether the school's st_gheyab has the server's log trigger (a school moved by
    // a recent version), and its undo function; asked once. False when the question fails.
    bool serverWritesLog(QString *error);
    // BEGIN, with the desk, time, action and undone log id for the log trigger.
    bool beginLoggedWrite(const QString &action, qint64 undoes, QString *error);
    // The log row of a changed st_gheyab row, written by the desk only where the server
    // has no log trigger.
    bool logRow(const QString &action, const QString &number, const QString &content,
                QString *error, qint64 undoes = 0);

    // Whether st_gheyab has the index of its rows without a real date (undatedIndexSql);
    // asked once. Where it is missing and this login owns the table (a school moved by an
    // earlier version), it is made here, outside any transaction of the desk's; where it
    // cannot be, those rows are found by a pass over the whole table, with the same answer.
    bool undatedIndexed();
    // The server's test of a row whose three numbers make a real date (a day 30 only in
    // the months of 30 days, as the span's realDate tells), as SQL; Null for a Null part.
    // shortDays30: the test of the days 30 of the months of 29 days by their three
    // numbers, which the date index serves; empty when the rows name none.
    bool realDateTest(const stores::MarkSpan &span, QString *real, QString *shortDays30,
                      QString *error);

    int m_serverWritesLog = -1; // unknown until asked
    int m_undatedIndexed = -1;  // unknown until asked
    // Whether the school's schema has register_undo_withdrawal, the one way a desk puts
    // a withdrawn row back there (a school moved by this version); asked with the above.
    bool m_serverUndoes = false;
};

} // namespace core
