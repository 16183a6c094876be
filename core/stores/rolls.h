#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

namespace core {

class Store;

// Which classes had their roll of a date taken, kept in register_rolls: one row a class
// and date, written when absences are recorded for the class or when the desk says that
// nobody of it is absent ("لا غياب"). Absence rows from before the table carry no such
// row, so a class with old absences and no row is still missing its roll. A school
// without the table has taken no roll.
namespace stores {

struct DayKey;
struct RollScope;

struct RollTaken
{
    QString grade, klass; // alsaf and alfasel, each as its number's shortest text
    int year = 0, month = 0, day = 0;
    QString at;             // when, "yyyy-MM-dd HH:mm:ss"
    QString by;             // the computer's account (a file) or the login (a server)
    QString from;           // the computer's name, or "cli" for the command line
    bool noAbsence = false; // taken with nobody absent
};

// A class of the school as the lists name it.
struct RollClass
{
    QString grade, gradeName; // its grade's number and name
    QString klass, className; // its number in the grade and its name
};

QString rollsTable(); // "register_rolls"
// CREATE TABLE of register_rolls, with the schema prefix given ("" or "s."): one row for
// a class and date, the first kept.
QString rollsTableSql(const QString &prefix);

// Where a roll taken at this computer's desk was taken from: the computer's name.
QString deskPlace();
// Where a roll taken on the command line was taken from: "cli".
QString commandLinePlace();
// The text of the button and of a roll taken with nobody absent.
QString noAbsenceText(); // "لا غياب"

// "الصف: الأول، الفصل: أ", as the papers and the command line name a class.
QString classPlaceText(const RollClass &rollClass);
// "الأول أ": the same, short, for a list on one line.
QString classShortText(const RollClass &rollClass);

// The rolls taken on the date (every date when date is null), by grade, class and date;
// empty when the table does not exist.
bool readRollsTaken(Store &store, const DayKey *date, QVector<RollTaken> *rolls, QString *error);

// The classes of the scope that have students and no roll taken on the date, in the order
// of the school's classes (by grade, then number). A class of st_fosool appears once even
// when the table lists it twice.
bool readMissingRolls(Store &store, const DayKey &date, const RollScope &scope,
                      QVector<RollClass> *missing, QString *error);

// The grades and classes (alsaf, alfasel as the shortest texts of their numbers) of the
// students with these numbers, each pair once; numbers compared as the roll compares them.
bool classesOfStudents(Store &store, const QStringList &numbers,
                       QVector<QPair<QString, QString>> *classes, QString *error);

// Whether students of the class have an absence row on the date.
bool classHasAbsences(Store &store, const QString &grade, const QString &klass, const DayKey &date,
                      bool *found, QString *error);

// Adds the rows into the table named with prefix, keeping the row there is of a class and
// date already; inside the caller's transaction, the table existing.
bool insertRollsTaken(const QSqlDatabase &db, const QString &prefix,
                      const QVector<RollTaken> &rolls, QString *error);

// The rows of the students' classes taken on the date now by this computer's account
// (on a server the server stamps its own time and login).
QVector<RollTaken> rollsNow(const QVector<QPair<QString, QString>> &classes, const DayKey &date,
                            const QString &from, bool noAbsence);

} // namespace stores

} // namespace core
