#pragma once

#include "core/stores/schoolstore.h"
#include "core/stores/storecheck.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QStringList>

#include <QFuture>
#include <memory>

struct sqlite3_stmt;

namespace core {

// A school database in an SQLite file. The roll's hot paths (the roster, who is absent)
// use the SQLite C API directly; writes take the file's write lock (BEGIN IMMEDIATE);
// safe keeping checks the file at opening and copies it once a day before the first
// write.
class SqliteSchoolStore : public SchoolStore
{
public:
    // Takes an open connection to a database file.
    explicit SqliteSchoolStore(std::unique_ptr<Store> store);

    bool readRoster(const stores::RollScope &scope, QVector<stores::Student> *roster,
                    QString *error) override;
    bool absentPositions(const QVector<stores::Student> &roster, const stores::DayKey &date,
                         QSet<int> *positions, QString *error) override;
    bool absenceMarks(const QVector<stores::Student> &roster, QVector<stores::AbsenceMark> *marks,
                      QString *error) override;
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

    ~SqliteSchoolStore() override;

    bool wholeCheckDone() const override;
    QFuture<void> wholeCheck() const override { return QFuture<void>(m_wholeCheck); }
    bool replaced() const override;

protected:
    StoreHealth checkAtOpening(const QString &dataDir, WholeCheck whole) override;
    StoreHealth finishWholeCheck(const QString &dataDir, const StoreHealth &health) override;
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
    // The roll's statements, prepared once for the connection and kept while it is open
    // (finalized before it closes or is replaced).
    sqlite3_stmt *statement(const QByteArray &sql, QString *error);
    void dropStatements();
    // Whether the span can be read through the date index: the date columns keep numbers
    // and an index leads with year, month and day. Otherwise the follow-up reads every row.
    bool spanReadable(bool *readable, QString *error);
    // The rowids of the rows outside the span whose date is no real date.
    bool undatedOutside(const stores::MarkSpan &span, QVector<qint64> *rowids, QString *error);
    QHash<QByteArray, sqlite3_stmt *> m_statements;
    // The statement that logs a row of st_gheyab, for the layout the file had when it
    // was made (its schema version, -1 until made); made again when the layout changes.
    sqlite3_stmt *rowLogStatement(QString *error);
    QByteArray m_rowLogSql;
    int m_rowLogSchema = -1;
    // Whether numberh of st_gheyab compares as plain text (a TEXT column with the binary
    // collation); -1 until asked.
    int m_textNumbers = -1;

    // The whole-file check running in the background, and whether it is the day's full one.
    QFuture<QStringList> m_wholeCheck;
    // Set when the store closes: a check still running stops at once instead of making
    // the window (or the program's end) wait for it.
    std::shared_ptr<stores::Interrupter> m_stopWholeCheck = std::make_shared<stores::Interrupter>();
    bool m_wholeCheckFull = false;
    bool m_identityKept = false; // the file has its school identity
    QDate m_backupDay;           // the day whose copy this connection found or made

    // Reopens the file for reading only, so that nothing writes into a damaged file.
    void reopenReadOnly();
};

} // namespace core
