#pragma once

#include "core/stores/calendarspans.h"
#include "core/stores/closedperiods.h"
#include "core/stores/enrolment.h"
#include "core/stores/followupsteps.h"
#include "core/stores/notices.h"
#include "core/stores/registerlog.h"
#include "core/stores/rolls.h"
#include "core/stores/schoolheading.h"
#include "core/stores/store.h"

#include <QFuture>
#include <QSet>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <QVector>

#include <memory>

class QSqlQuery;

namespace core {

class Store;
struct StoreAddress;

// Every SQL text of the school database lives here. Student numbers and dates are
// bound as parameters; grade and class numbers enter the query text only as the
// shortest decimal form of a number, never as the raw text of a list.
namespace stores {

// A name shown in a list with its code kept in the hidden twin list.
struct CodedName
{
    QString name;
    QString code;
};

// The one order of the rows that lists show, the same on both back ends whatever order a
// store returns them in (a server returns rows in the order of its storage, which a
// change in place moves, and compares texts by its own collation): every list is sorted
// here, in C++, with compareStored.
// Two stored values as lists compare them: a number, or a text that reads wholly as one
// ("9", " 10"), by its value, before every other text; other texts by their characters'
// codes (so "أحمد" and "احمد" are apart and always in the same order); Null last. A
// number and a text of the same value are equal (a file may keep 1 where a server keeps
// "1").
int compareStored(const QVariant &a, const QVariant &b);

// The grades of st_sofoof (safname, alsaf) by their number (compareStored), then name.
// False when the table is missing or a name or code is Null.
bool readGrades(Store &store, QVector<CodedName> *grades, QString *error);

// " select * from st_fosool WHERE alsaf = 3;" for the grade text "3" (or "03").
QString classQueryText(const QString &gradeText);

// The classes of a grade (faslname, mosalsalf) by their number, then name. An empty
// result is no error.
bool readClasses(Store &store, const QString &gradeText, QVector<CodedName> *classes,
                 QString *error);

// The grade and class codes (alsaf, alfasel as text) of the student of st_student with
// this number; both empty when there is none.
bool readPlaceCodes(Store &store, const QString &number, QString *grade, QString *klass,
                    QString *error);

// Whose roll is shown: the whole school, the whole grade, or one class of the grade.
struct RollScope
{
    bool wholeSchool = false; // Check2
    bool wholeGrade = false;  // Check1
    QString gradeText;        // the current item of List1, empty when none
    QString classText;        // the current item of List2, empty when none
};

QString rosterQueryText(const RollScope &scope);

struct Student
{
    QString fullName; // name1..name4 joined by single spaces, a Null part as ""
    QString number;   // numberh read as text
    QString grade;    // alsaf read as text; empty when Null or missing
    QString klass;    // alfasel read as text; empty when Null or missing
};
// The roster's one order on both back ends: by grade, class and number (compareStored),
// then full name, so that a list in roster order (the follow-up's) reads the same.
void sortRoster(QVector<Student> *roster);

// A roll date as the three numbers the queries compare with date1_d, date1_m, date1_y.
struct DayKey
{
    double day = 0;
    double month = 0;
    double year = 0;
};
DayKey dayKeyFromTexts(const QString &day, const QString &month, const QString &year);
// A roll date as the program shows dates (shownDate); a part that is no whole number (a
// box holding "1.5") is shown as it reads.
QString shownDate(const DayKey &date);

// The per-student question: does the student have a row on the date?
bool hasRowOnDate(Store &store, const QString &number, const DayKey &date, bool *found,
                  QString *error);

// The values of one new st_gheyab row. A Null QVariant is written as Null; an
// empty date text or remark leaves that field unset (the store's default).
struct AbsenceRow
{
    QString day, month, year; // the date boxes, as typed
    QVariant othr;            // 1, 2 or the empty text
    QVariant term;            // 1.0, 2.0 or Null
    int absentDissent = 0;    // 0..5
    QString remark;           // the reason box's text
    QVariant weekNo;          // 1..20 or Null
    QVariant dayName;         // 1..6 or Null
};

// The columns and values of a new st_gheyab row, in the order a new row receives them:
// numberh and mosalsal first (Null here, bound per student), then the row's fields,
// those left unset not listed. othrAsText writes othr as a text (a server's text column).
void newRowFields(const AbsenceRow &row, bool othrAsText, QStringList *columns,
                  QVariantList *values);
// "INSERT INTO st_gheyab (the columns) VALUES (?, ...)".
QString insertRowSql(const QStringList &columns);
// The row of a student recorded under a notice of absence known ahead: the notice's
// excuse, and its reason when it has one; the rest as the staff chose it.
AbsenceRow rowUnderNotice(const AbsenceRow &row, const Notice &notice);

// One row of week_code as stored; a missing week_import field is told apart from a
// Null one by hasWeekImport.
struct WeekRow
{
    QVariant startY, startM, startD, endY, endM, endD;
    QVariant id, termId, weekImport;
    bool hasWeekImport = true;
};
bool readWeekCode(Store &store, QVector<WeekRow> *rows, QString *error);
// Deletes every row of week_code and adds these (hasWeekImport is not read: week_import
// is always written), inside the caller's transaction.
bool writeWeekCode(Store &store, const QVector<WeekRow> &rows, QString *error);

// The fields of st_gheyab that the report shows, as stored (Null stays Null).
struct ReportRecord
{
    QVariant year, month, day, dayName, weekNo, term, othr, remark, absentDissent;
};

// Term filter 0: both terms, 1: term = 1, 2: term = 2. The rows come by serial
// (mosalsal), then date (year, month, day), then the other fields, each by
// compareStored: the same order on both back ends, ties included.
QString reportQueryText(int termFilter);
// The rows of the student's number, and of the other forms of its digits that an older
// import kept absences under ("123.0", "١٢٣" for 123: stores::numberKey), unless that form
// is another student's own number.
bool readReport(Store &store, const QString &number, int termFilter, QVector<ReportRecord> *records,
                QString *error);

// The student's first row on the date in the report's order; found is false when he
// has none.
bool readRowOnDate(Store &store, const QString &number, const DayKey &date, ReportRecord *record,
                   bool *found, QString *error);
// The same for many students, with one statement prepared once: rows gets, for each
// position of numbers that has a row on the date, that first row.
bool readRowsOnDate(Store &store, const QStringList &numbers, const DayKey &date,
                    QHash<int, ReportRecord> *rows, QString *error);

// Every class of st_fosool: its grade (alsaf), number (mosalsalf) and name (faslname),
// read as texts (a Null as the empty text), by grade, number, then name (compareStored).
struct ClassRow
{
    QString grade, number, name;
};
bool readAllClasses(Store &store, QVector<ClassRow> *classes, QString *error);

// The absent students of one class on one date: the class of st_student (alsaf, alfasel
// read as texts, a Null as the empty text), the date's fields as stored (Null stays
// Null) and how many students of the class have at least one row on it (a student's
// two rows of one day count once).
struct ClassDayCount
{
    QString grade, klass;
    QVariant year, month, day;
    qint64 students = 0;
};
// How many rows st_student has in one class (alsaf, alfasel as texts).
struct ClassSize
{
    QString grade, klass;
    qint64 students = 0;
};
// The students of each class, and the absences of each class by date from first to last
// (both included; dates compared as year, month, day) in one pass over st_gheyab joined to
// the students by numberh, compared as texts (as the roll compares them). Absences of a
// number that no student has are in no class and not counted; a row whose date is empty
// lies in no span.
bool readClassAbsences(Store &store, const DayKey &first, const DayKey &last,
                       QVector<ClassSize> *sizes, QVector<ClassDayCount> *days, QString *error);

// A student row of st_student as an import writes it: grade and class numbers, the four
// name parts, the number.
struct StudentRecord
{
    int grade = 0;
    int klass = 0;
    QString names[4];
    QString number;
};

// What an import of students changes: new grades and classes, students added, students
// whose class or name changed (found by numberh), and the students whose joined or left
// date changes (a student missing from the sheet is kept, as left). No student is
// deleted, and st_gheyab is never touched.
struct StudentChanges
{
    QVector<ClassRow> newGrades; // name and number (grade unused)
    QVector<ClassRow> newClasses;
    QVector<StudentRecord> added;
    QVector<StudentRecord> changed;
    QVector<Enrolment> enrolments; // each student's whole row as it is to be kept
};
// Writes the changes, every value bound; inside the caller's transaction.
bool writeStudentChanges(Store &store, const StudentChanges &changes, QString *error);

// The grades and classes no student of st_student is in: a class whose grade and number
// no student has, a grade whose number none has (its classes are empty then too). The
// absences of st_gheyab are kept under the students' numbers, so a grade or class
// without students has none either. Texts as readAllClasses reads them (a grade's
// name in name, its number in number).
bool readEmptyPlaces(Store &store, QVector<ClassRow> *grades, QVector<ClassRow> *classes,
                     QString *error);
// Deletes those classes, then those grades, each only while no student is in it (the
// DELETE itself asks, so a student put there by another desk meanwhile keeps it); grades
// and classes keep those deleted. Inside the caller's transaction.
bool deleteEmptyPlaces(Store &store, QVector<ClassRow> *grades, QVector<ClassRow> *classes,
                       QString *error);

// An index the register's queries use: the roll's date lookup, a student's rows on a
// date, and the students of a class.
struct IndexDefinition
{
    QString name;
    QString table;
    QStringList columns;
};
QVector<IndexDefinition> registerIndexes();

// One st_gheyab row of a roster student, as the follow-up of absences counts it.
struct AbsenceMark
{
    int student = -1;                    // the student's position in the roster
    double year = 0, month = 0, day = 0; // the date's fields; NaN when Null or no number
    bool excused = false;                // othr is the whole number 1 (an accepted excuse)
    int term = 0;                        // term 1 or 2; 0 for Null or any other value
};
// The part of st_gheyab the follow-up counts: the rows dated from `from` to `to` (the
// calendar's school year, both ends counted, compared as the three numbers year, month,
// day), and every row whose date is no real date, wherever it lies. realDate tells
// whether three numbers make a real date; a store asks it once for each distinct date
// outside the span.
struct MarkSpan
{
    DayKey from, to;
    std::function<bool(double year, double month, double day)> realDate;
};
// A student's days without an accepted excuse in one term (1 or 2), counted as the
// follow-up counts them: rows of the same day once, a day with an excuse on any of its
// rows not at all, a day's term the lowest its rows name.
struct TermDays
{
    QString number; // numberh as text, as the roster gives it
    int term = 0;
    int days = 0;
};
// The columns the follow-up reads, for every row of st_gheyab, in one query.
QString absenceMarksQueryText();
// othr read as an accepted excuse: the whole number 1, as a number or a text.
bool isAcceptedExcuse(const QVariant &othr);
// The rows of the roster's students (numberh compared as text with the roster's
// numbers), in the order the store returns them; rows of other numbers are left out.
bool readAbsenceMarks(Store &store, const QVector<Student> &roster, QVector<AbsenceMark> *marks,
                      QString *error);
// The same, of the span's rows only (every row without a span), through Qt's driver.
bool readAbsenceMarksIn(Store &store, const QVector<Student> &roster, const MarkSpan *span,
                        QVector<AbsenceMark> *marks, QString *error);
// The condition of the span's rows, with six places for the two dates' year, month and
// day; it holds the rows without a real date too, and the days 30 outside the span.
QString spanConditionText();

// The number of rows a student has on any date.
bool countRowsOfStudent(Store &store, const QString &number, int *count, QString *error);

// Binds the date's day, month and year, in that order.
void bindDate(QSqlQuery &q, const DayKey &date);
// Sets error to the failed query's words; returns false.
bool fail(const QSqlQuery &q, QString *error);

} // namespace stores

// What the opening of a school database found: whether it may be written and, when not,
// why. A store on a server is always healthy here: the server keeps its own data.
struct StoreHealth
{
    bool writable = true;
    bool damaged = false;
    // Why nothing can be written here, as a whole message for the user (the file, what
    // is wrong, the next step, the store's words); empty when writable.
    QString reason;
    int remarkLimit = 255;
};

// An open school database, on whichever back end holds it: the roster, the roll, the
// recording and withdrawing of absences, the report rows, the week calendar, the log of
// changes and its undo, and the checks of safe keeping. Callers never ask which back end
// they hold; each back end does the steps in the way that is right and fast for it.
// Every step either does all it says or nothing (a failed write changes nothing), and
// returns false with the store's words in error.
class SchoolStore
{
public:
    virtual ~SchoolStore();
    SchoolStore(const SchoolStore &) = delete;
    SchoolStore &operator=(const SchoolStore &) = delete;

    Store &connection() { return *m_store; }
    const StoreAddress &address() const;

    // ---- reading ----

    // The students of the scope in the order the roster query returns them. False when
    // a field is missing or a student's numberh is Null.
    virtual bool readRoster(const stores::RollScope &scope, QVector<stores::Student> *roster,
                            QString *error) = 0;
    // The positions of roster students that have at least one row on the date, found for
    // the whole roster at once. The numbers are compared exactly as the per-student query
    // (stores::hasRowOnDate) compares its bound text, so both always agree.
    virtual bool absentPositions(const QVector<stores::Student> &roster, const stores::DayKey &date,
                                 QSet<int> *positions, QString *error) = 0;

    bool readGrades(QVector<stores::CodedName> *grades, QString *error);
    bool readClasses(const QString &gradeText, QVector<stores::CodedName> *classes, QString *error);
    bool readPlaceCodes(const QString &number, QString *grade, QString *klass, QString *error);
    bool readReport(const QString &number, int termFilter, QVector<stores::ReportRecord> *records,
                    QString *error);
    bool readRowOnDate(const QString &number, const stores::DayKey &date,
                       stores::ReportRecord *record, bool *found, QString *error);
    bool readRowsOnDate(const QStringList &numbers, const stores::DayKey &date,
                        QHash<int, stores::ReportRecord> *rows, QString *error);
    bool readAllClasses(QVector<stores::ClassRow> *classes, QString *error);
    bool readWeeks(QVector<stores::WeekRow> *rows, QString *error);
    // The terms and holidays as entered; empty when the school keeps none.
    bool readCalendarSpans(QVector<stores::CalendarSpan> *spans, QString *error);
    // The students of each class and their absent days (stores::readClassAbsences).
    bool readClassAbsences(const stores::DayKey &first, const stores::DayKey &last,
                           QVector<stores::ClassSize> *sizes, QVector<stores::ClassDayCount> *days,
                           QString *error);
    // Every absence row of the roster's students, read in one pass over st_gheyab
    // (stores::readAbsenceMarks); a back end may read it in a faster way of its own.
    virtual bool absenceMarks(const QVector<stores::Student> &roster,
                              QVector<stores::AbsenceMark> *marks, QString *error);
    // The numbers of the school's students, as the roster reads them (no names, no
    // order). False, as the roster, when a student's numberh is Null.
    bool readStudentNumbers(QSet<QString> *numbers, QString *error);
    // The rows of the span's school year and the rows without a real date, of the
    // roster's students, in the order of the table (as absenceMarks, whose rows outside
    // the span may come too where a store cannot leave them out).
    virtual bool absenceMarksIn(const QVector<stores::Student> &roster,
                                const stores::MarkSpan &span, QVector<stores::AbsenceMark> *marks,
                                QString *error);
    // Each student's days without an accepted excuse in each term, over the same rows as
    // absenceMarksIn, counted by the store itself in one aggregate question. counted is
    // false where this store cannot (the caller then counts from the rows).
    virtual bool daysWithoutExcuse(const stores::MarkSpan &span, QVector<stores::TermDays> *days,
                                   bool *counted, QString *error);
    // The school's follow-up steps (the defaults when it keeps none) and the letters sent.
    bool readSteps(QVector<stores::FollowUpStep> *steps, QString *error);
    bool readLettersIssued(QVector<stores::LetterIssued> *letters, QString *error);
    // The second copies of letters (stores::readLettersAgain).
    bool readLettersAgain(QVector<stores::LetterIssued> *letters, QString *error);
    // The school's name and office kept in the store; empty when none is kept.
    bool readSchoolHeading(stores::SchoolHeading *heading, QString *error);
    // The log of one student, oldest first; empty when the store has no log yet.
    bool history(const QString &number, QVector<stores::Entry> *entries, QString *error);
    // The log row of a withdrawal that can be undone: false with the reason when the id
    // is no withdrawal or was undone already.
    bool findUndoableWithdrawal(qint64 logId, stores::Entry *entry, QString *error);
    // The spans of days the school has closed, by their first day; empty when none.
    bool readClosedPeriods(QVector<stores::ClosedPeriod> *periods, QString *error);
    // The notices of absences known ahead of the student (every student's when number is
    // empty), by their first day; empty when none.
    bool readNotices(const QString &number, QVector<stores::Notice> *notices, QString *error);
    // The notices that cover the date, by student number (stores::noticesOn).
    bool noticesOn(const stores::DayKey &date, QHash<QString, stores::Notice> *notices,
                   QString *error);
    // Every student's joined and left dates, by number; empty when none is kept.
    bool readEnrolments(QHash<QString, stores::Enrolment> *enrolments, QString *error);
    // The classes of the scope that have students and whose roll of the date was not
    // taken (stores::readMissingRolls).
    bool readMissingRolls(const stores::DayKey &date, const stores::RollScope &scope,
                          QVector<stores::RollClass> *missing, QString *error);
    // The rolls taken on the date (every date when date is null).
    bool readRollsTaken(const stores::DayKey *date, QVector<stores::RollTaken> *rolls,
                        QString *error);

    // ---- writing ----

    // Adds one row per student number, each with serial = the student's row count + 1,
    // all in one transaction: either every row is saved or none is. A student who
    // already has a row on the row's date gets none (one row per student per day); his
    // number goes into alreadyRecorded when it is given. Each row is logged.
    virtual bool recordAbsences(const QStringList &numbers, const stores::AbsenceRow &row,
                                QSet<QString> *alreadyRecorded, QString *error) = 0;
    // Deletes the first row of the student on the date and renumbers the student's
    // remaining rows 1, 2, 3..., as one unit: inside a transaction of the caller's a
    // failure undoes this student's changes only; alone, it is its own transaction.
    // found is false when the student has no row on the date; nothing changes then.
    virtual bool withdrawOnDate(const QString &number, const stores::DayKey &date, bool *found,
                                QString *error) = 0;
    // Withdraws the date's row of each student, in one transaction with one savepoint per
    // student. At the first student that fails, the students before him stay withdrawn
    // and false is returned.
    virtual bool withdrawStudents(const QStringList &numbers, const stores::DayKey &date,
                                  QString *error) = 0;
    // Puts back the row a withdrawal removed (the log row with that id), with every value
    // it had but its serial, which becomes the student's row count + 1; logged as an undo
    // of that log row, in one transaction. Fails, changing nothing, when the id is no
    // withdrawal, was undone already, or the student has a row on that date again.
    virtual bool undoWithdrawal(qint64 logId, double *serial, QString *error) = 0;
    // Closes the span of days (its six date fields; when and by whom are this desk's, or
    // on a server the server's own), logged, in one transaction: from then on no absence
    // of a day in it is recorded, withdrawn or put back. Refused, changing nothing, when
    // it shares a day with a span closed already; on a server only the school's owner
    // may close.
    bool closePeriod(const stores::ClosedPeriod &span, QString *error);
    // Reopens the closed span of exactly these first and last days, logged, in one
    // transaction; refused when no such span is closed.
    bool reopenPeriod(const stores::ClosedPeriod &span, QString *error);
    // Keeps a notice of absences known ahead (its id goes into notice->id; when and by
    // whom are this desk's, or on a server the server's own), logged under the student's
    // number, in one transaction. No absence row is written.
    bool addNotice(stores::Notice *notice, QString *error);
    // Withdraws the notice with this id, logged, in one transaction; refused when there
    // is none. removed gets the notice as it was.
    bool withdrawNotice(qint64 id, stores::Notice *removed, QString *error);
    // Sets the date the student joined (left false) or left (left true), cleared when
    // year is 0, logged under his number, in one transaction. Refused with an Arabic
    // message for a number the school does not have, when he would leave on or before
    // the day he joined, and when one of his absences would fall on a day he was not
    // enrolled (stores::checkAbsencesEnrolled). result gets his row as kept.
    bool setEnrolmentDate(const QString &number, bool left, int year, int month, int day,
                          stores::Enrolment *result, QString *error);
    // Sets both dates of dates.number at once (a date of year 0 cleared), refused as
    // setEnrolmentDate is; the two are checked together, so that moving both never
    // passes through a left date before the joined one.
    bool setEnrolmentDates(const stores::Enrolment &dates, stores::Enrolment *result,
                           QString *error);
    // Marks the roll of the class (grade and class numbers) on the date taken with nobody
    // absent, from the place given (stores::deskPlace, stores::commandLinePlace), in one
    // transaction; a roll taken already stays as it was taken. Refused with an Arabic
    // message for a class the school does not have, for a class with an absence recorded
    // on the date, and where this login may not keep rolls (a desk of a school moved to
    // the server by an earlier version, before its owner took a roll there).
    bool markNoAbsence(const QString &grade, const QString &klass, const stores::DayKey &date,
                       const QString &from, QString *error);
    // Keeps the school's steps; records letters sent, all or none (schooldb).
    bool writeSteps(const QVector<stores::FollowUpStep> &steps, QString *error);
    bool recordLetters(const QVector<stores::LetterIssued> &letters, QString *error);
    // Issues letters once, in one transaction taken under the school's lock of letters
    // (lockLetters): the letters recorded since the caller read them (another desk issued
    // them meanwhile) are left out, unless marked again (a second copy asked for, noted
    // beside the letter's one row: stores::recordLettersInTransaction); paper
    // writes those kept, given by their positions in letters, and they are recorded. kept
    // is empty, and nothing written, when every letter was issued already. Nothing is
    // recorded when paper fails.
    using LetterWriter = std::function<bool(const QVector<int> &kept, QString *error)>;
    bool issueLettersOnce(const QVector<stores::LetterIssued> &letters, const QVector<bool> &again,
                          const LetterWriter &paper, QVector<int> *kept, QString *error);
    // Keeps the school's name and office (stores::writeSchoolHeading).
    bool writeSchoolHeading(const stores::SchoolHeading &heading, QString *error);

    // The week calendar becomes these rows, the old ones removed, in one transaction.
    // The caller makes the day's backup first (prepareWrite).
    bool replaceWeeks(const QVector<stores::WeekRow> &rows, QString *error);
    // The week calendar and the terms and holidays as entered (stores::CalendarSpan) both
    // replaced in one transaction.
    bool replaceCalendar(const QVector<stores::WeekRow> &rows,
                         const QVector<stores::CalendarSpan> &spans, QString *error);

    // Writes an import's changes to grades, classes and students in one transaction.
    // The caller makes the day's backup first (prepareWrite).
    bool applyStudentChanges(const stores::StudentChanges &changes, QString *error);
    // The grades and classes without students (stores::readEmptyPlaces).
    bool readEmptyPlaces(QVector<stores::ClassRow> *grades, QVector<stores::ClassRow> *classes,
                         QString *error);
    // Removes the grades and classes without students, found and deleted in one
    // transaction (stores::deleteEmptyPlaces); grades and classes get those removed.
    // The caller makes the day's backup first (prepareWrite).
    bool removeEmptyPlaces(QVector<stores::ClassRow> *grades, QVector<stores::ClassRow> *classes,
                           QString *error);
    // The same for the grades and classes given (those a question named): each is deleted
    // only while it is still empty; grades and classes keep those deleted.
    bool deleteEmptyPlaces(QVector<stores::ClassRow> *grades, QVector<stores::ClassRow> *classes,
                           QString *error);

    // ---- safe keeping ----

    // When the check that reads the whole store (a file's quick_check, or its
    // integrity_check once a day) runs: before the opening returns, in another thread
    // on a connection of its own (collectWholeCheck() takes its outcome), or not at all
    // (a school opened only to be read).
    enum class WholeCheck { Now, InBackground, Skip };

    // The checks made when the installation opens the school, for the installation's data
    // folder (its backups and the day's check): their outcome stays in health(). A store
    // that fails them is reopened for reading only.
    const StoreHealth &checkOpening(const QString &dataDir, WholeCheck whole);
    // What the checks found, as it stands now.
    const StoreHealth &health() const { return m_health; }
    // The data folder the school was opened in; empty when no check ran.
    const QString &dataDir() const { return m_dataDir; }
    // False while a whole-store check started in the background still runs.
    virtual bool wholeCheckDone() const { return true; }
    // The whole-store check running in the background (core::background::whenDone tells
    // its end); an empty future when none runs.
    virtual QFuture<void> wholeCheck() const { return QFuture<void>(); }
    // Waits for the whole-store check started in the background, if any, and takes its
    // outcome into health(): when it found a fault, not writable, damaged and with the
    // reason (the store is then reopened for reading only). True when this made the
    // store damaged.
    bool collectWholeCheck();
    // True when the store at the address is no longer the one opened (a file replaced,
    // moved or deleted); the connection still reads the old one then.
    virtual bool replaced() const = 0;
    // True when the connection broke (a server that stopped): open the store again.
    bool connectionLost() const;
    // The number of the last transaction whose COMMIT was sent to a server when the
    // connection broke; empty when the last commit's outcome is known.
    QString unknownCommit() const;
    // What the server says became of that transaction (Store::commitStatus).
    bool commitStatus(const QString &xid, Store::CommitStatus *status, QString *error);

    // Before a write: the store may still be written, and the day's check and backup are
    // done. False with the message otherwise (damaged is set when the store was found
    // damaged: nothing may be written into it from now on, and health() says so). Only
    // the write step (core::writing) calls it.
    bool prepareWrite(bool *damaged, QString *error);

protected:
    // Keeps a student's enrolment row, changed from old and stamped, inside the current
    // transaction: refused as setEnrolmentDate refuses, each date that changed logged.
    bool keepEnrolment(stores::Enrolment *enrolment, const stores::Enrolment &old, QString *error);
    // One transaction: the student's row read, changed, kept (keepEnrolment).
    bool changeEnrolment(const QString &number,
                         const std::function<void(stores::Enrolment &)> &change,
                         stores::Enrolment *result, QString *error);
    // Makes register_closed_periods where it is missing, inside the current transaction;
    // on a server with the rule that keeps every program from writing st_gheyab rows of
    // a closed day.
    virtual bool makeClosedPeriods(QString *error) = 0;
    // Makes register_notices where it is missing, inside the current transaction.
    virtual bool makeNotices(QString *error) = 0;
    // Makes register_enrolment where it is missing, inside the current transaction.
    virtual bool makeEnrolment(QString *error) = 0;
    // Makes register_rolls where it is missing and this login may make it, inside the
    // current transaction. can is false where this login may not add rows to it: then
    // nothing was done and the transaction is as it was.
    virtual bool makeRolls(bool *can, QString *error) = 0;
    // Inside the current transaction of a recording: the rolls of the students' classes
    // on the date are taken, from this computer's desk. Where this login may not keep
    // rolls, nothing is marked and the recording goes on.
    bool markRollsOfStudents(const QStringList &numbers, const stores::DayKey &date,
                             QString *error);
    // Logs a change of a table that no rule of the back end logs (register_enrolment),
    // inside the current transaction.
    virtual bool logUnruledChange(const QString &action, const QString &number,
                                  const QString &content, QString *error) = 0;
    // Logs a change of the register's own tables (a span closed or reopened, a notice
    // added or withdrawn) with the student's number (empty for none) and the row as
    // content, inside the current transaction, where the back end does not log it itself.
    virtual bool logOwnChange(const QString &action, const QString &number, const QString &content,
                              QString *error) = 0;

    // Takes the lock that makes one desk at a time issue the school's letters, inside the
    // current transaction. A file's write transaction is its lock already.
    virtual bool lockLetters(QString *error);

    // The back end's checks of the opening and of a write, and its background check.
    virtual StoreHealth checkAtOpening(const QString &dataDir, WholeCheck whole) = 0;
    virtual StoreHealth finishWholeCheck(const QString &dataDir, const StoreHealth &health)
    {
        Q_UNUSED(dataDir)
        return health;
    }
    virtual bool prepareWriteOf(const QString &dataDir, bool *damaged, QString *error) = 0;

    explicit SchoolStore(std::unique_ptr<Store> store);
    // Inside the transaction the caller began: withdrawOnDate for each student until one
    // fails, then commit what was done. False with the first failure's words.
    bool withdrawEachAndCommit(const QStringList &numbers, const stores::DayKey &date,
                               QString *error);
    std::unique_ptr<Store> m_store;

private:
    QString m_dataDir;
    StoreHealth m_health;
};

} // namespace core
