#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace core {

class Store;

// The register's own log in the school database, table register_log: one row for each
// absence row the register adds or removes, with the time, the desk, the action and
// the whole row (every column of st_gheyab, as a JSON object that keeps text, whole
// numbers, real numbers and Null apart; a BLOB is kept as its hexadecimal text). The table is
// created by the first write that needs it; st_gheyab is never changed in its layout.
namespace stores {

// The actions as kept in the table.
QString recordAction();         // "record": a row added by recording
QString withdrawAction();       // "withdraw": a row removed by withdrawing
QString undoWithdrawalAction(); // "undo-withdrawal": a withdrawn row put back
QString updateAction();         // "update": a row changed in place (on a server only: the
                                // serials renumbered after a withdrawal, or a hand's change)

// When and where a change is made: the local time "yyyy-MM-dd HH:mm:ss" and the desk,
// "computer/user".
struct Stamp
{
    QString at;
    QString desk;
};
Stamp stampNow();

// CREATE TABLE IF NOT EXISTS register_log; inside the caller's transaction.
bool ensureTable(Store &store, QString *error);

// Creates the table when missing and gives the statement that logs one st_gheyab row
// with the columns the table has now; its values are bound in this order: the time, the
// desk, the action, the student's number, the log id undone (Null for none) and the
// row's rowid.
bool rowLogStatement(Store &store, QString *sql, QString *error);

// Writes log rows for st_gheyab rows of one connection; prepared once for a
// transaction. Each log() adds exactly one log row or fails.
class RowLogger
{
public:
    RowLogger();
    ~RowLogger();
    RowLogger(const RowLogger &) = delete;
    RowLogger &operator=(const RowLogger &) = delete;

    // Creates the table when missing and prepares the statement for the columns
    // st_gheyab has now.
    bool prepare(Store &store, QString *error);
    // The log row of the st_gheyab row with this rowid; undoes is the log id a row
    // put back undoes (0 for none).
    bool log(const Stamp &stamp, const QString &action, const QString &number, qint64 rowId,
             qint64 undoes, QString *error);

private:
    struct Statement;
    Statement *m_statement;
};

// Adds one log row of a change that is no absence row (a span closed or reopened, a
// notice): numberh the student's number (Null when empty), content as given; the table
// made when missing. Inside the caller's transaction.
bool logChange(Store &store, const Stamp &stamp, const QString &action, const QString &number,
               const QString &content, QString *error);

struct Entry
{
    qint64 id = 0;
    QString at, desk, action, number;
    QString content; // the row as a JSON object
    qint64 undoes = 0;
};

// The logged row as the log of a student shows it, the same whichever back end wrote it
// and whenever: a file logs each column under its own name with its value as stored
// (1.0 for a real, 12 for a whole number, "12" for a text), a server logs its lower-case
// names with its column types (1 for every double precision). Shown: the names in lower
// case, in their alphabetical order; numberh and othr as texts (a number in its shortest
// form), the date fields, term and mosalsal as numbers (a text that is a number read as
// one), every number in its shortest form (1.0 is 1). A content that is no JSON object is
// shown as it is.
QString shownContent(const QString &content);

// The log of one student, oldest first, each row's content as shownContent gives it;
// empty when the store has no log yet.
bool entriesOfStudent(Store &store, const QString &number, QVector<Entry> *entries, QString *error);

// The log row of a withdrawal that can be undone: false with the reason when the id is
// no withdrawal or was undone already.
bool findUndoableWithdrawal(Store &store, qint64 logId, Entry *entry, QString *error);

// Puts back the row a withdrawal removed (the log row with that id), with every value it
// had, except its serial: like a new recording, it becomes the student's row count + 1.
// Logged as an undo of that log row, all in one transaction. Fails, changing nothing,
// when the id is no withdrawal, was undone already, or the student has a row on that
// date again. The new serial goes into serial.
bool undoWithdrawal(Store &store, qint64 logId, double *serial, QString *error);

} // namespace stores

} // namespace core
