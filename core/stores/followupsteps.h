#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace core {

class Store;

// The school's steps for following up absences and the record of the letters sent to
// guardians. Both are tables of the register's own in the school database:
// register_steps (days, name, letter), and register_letters (numberh, step, term,
// issued_on, at, desk) holding each student's step of a term once (a unique index on
// numberh, step, term); a second copy of a letter is noted in register_letters_again, of
// the same columns. A school without register_steps follows the default steps; a school
// without register_letters has sent no letter.
namespace stores {

struct FollowUpStep
{
    int days = 0;   // days without an accepted excuse in one term that reach the step
    QString name;   // "إنذار أول"
    QString letter; // the text of the guardian's letter; empty: no letter for this step
};

// 3 days "تنبيه", 5 days "إنذار أول", 10 days "إنذار ثان" with a referral, each with the
// text of its letter.
QVector<FollowUpStep> defaultSteps();

// The tables' names, for messages and for moving a school to a server.
QString stepsTable();
QString lettersTable();
QString lettersAgainTable();
// The unique index that holds a letter once in register_letters.
QString lettersIndex();
// CREATE TABLE statements of the tables, with the schema prefix given ("" or "s."), and
// the letters' unique index (made after its table).
QString stepsTableSql(const QString &prefix);
QString lettersTableSql(const QString &prefix);
QString lettersIndexSql(const QString &prefix);
QString lettersAgainTableSql(const QString &prefix);

// Empty when the steps can be kept; otherwise why not (a step without a name or with
// fewer than 1 day, two steps of the same name or the same number of days).
QString checkSteps(const QVector<FollowUpStep> &steps);

// The school's steps, fewest days first: the defaults when the table does not exist; an
// empty table means the school keeps no steps.
bool readSteps(Store &store, QVector<FollowUpStep> *steps, QString *error);

// Keeps steps as the school's table (checked with checkSteps), creating it when missing,
// in one transaction.
bool writeSteps(Store &store, const QVector<FollowUpStep> &steps, QString *error);

// One letter sent: the student, the step's name, the term (1, 2; 0 when the step was
// counted over no single term), the Hijri date of the letter "dd/mm/yyyy", when it was
// made ("yyyy-MM-dd HH:mm:ss") and the desk ("computer/user").
struct LetterIssued
{
    QString number;
    QString step;
    int term = 0;
    QString issuedOn;
    QString at;
    QString desk;
};

// Every letter recorded, oldest first; empty when the table does not exist.
bool readLettersIssued(Store &store, QVector<LetterIssued> *letters, QString *error);
// Every second copy of a letter, oldest first; empty when the table does not exist.
bool readLettersAgain(Store &store, QVector<LetterIssued> *letters, QString *error);
// Leaves in letters (read oldest first) the first of each student's step of a term and
// appends the later ones to again.
void separateRepeatedLetters(QVector<LetterIssued> *letters, QVector<LetterIssued> *again);

// Adds the letters to the record, creating the table when missing, all in one
// transaction: every letter is recorded or none. A letter recorded before is noted as a
// second copy, never as a second row of the record. A record made before its unique
// index gets it first, its repeated rows kept as second copies but the earliest.
bool recordLetters(Store &store, const QVector<LetterIssued> &letters, QString *error);
// The same inside a transaction of the caller's.
bool recordLettersInTransaction(Store &store, const QVector<LetterIssued> &letters, QString *error);

// Inserts the rows as they are into the tables named with prefix ("" for the school of
// db's connection, "schema." for a school's schema on a server), inside the caller's
// transaction.
bool insertSteps(const QSqlDatabase &db, const QString &prefix, const QVector<FollowUpStep> &steps,
                 QString *error);
bool insertLetters(const QSqlDatabase &db, const QString &prefix,
                   const QVector<LetterIssued> &letters, QString *error);
bool insertLettersAgain(const QSqlDatabase &db, const QString &prefix,
                        const QVector<LetterIssued> &letters, QString *error);

} // namespace stores

} // namespace core
