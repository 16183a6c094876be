#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

namespace core {

class Store;

// When a student joined the school and when he left it, kept in register_enrolment: one
// row a student, either date optional (0 for none). A student without a row, or with
// neither date, is enrolled on every day. He is enrolled on the day he joined, and no
// longer on the day he left: the roll of that day does not show him.
namespace stores {

struct DayKey;

struct Enrolment
{
    QString number; // the student's numberh
    int joinedY = 0, joinedM = 0, joinedD = 0;
    int leftY = 0, leftM = 0, leftD = 0;
    QString at;   // when it was last changed, "yyyy-MM-dd HH:mm:ss"
    QString desk; // the desk (a file) or the login (a server) that changed it

    bool hasJoined() const { return joinedY > 0; }
    bool hasLeft() const { return leftY > 0; }
    // Whether he is enrolled on the date: joined on or before it, and left after it.
    bool enrolledOn(const DayKey &date) const;
    // "DD/MM/YYYY" of each date; empty when it is not set.
    QString joinedText() const;
    QString leftText() const;
};

QString enrolmentTable();
// CREATE TABLE of register_enrolment, with the schema prefix given ("" or "s.").
QString enrolmentTableSql(const QString &prefix);

// The actions a change of the joined and of the left date are kept under in register_log.
QString joinedAction(); // "joined"
QString leftAction();   // "left"

// Every student's row, by number; empty when the table does not exist.
bool readEnrolments(Store &store, QHash<QString, Enrolment> *enrolments, QString *error);

// The row as a JSON object, the content of its log row.
QString enrolmentContent(const Enrolment &enrolment);

// Keeps the student's row as given (removed when it has neither date), inside the
// caller's transaction, the table existing.
bool writeEnrolment(Store &store, const Enrolment &enrolment, QString *error);

// Refuses, with an Arabic message naming the first of them and the date, students of
// numbers not enrolled on the date.
bool checkEnrolled(Store &store, const QStringList &numbers, const DayKey &date, QString *error);

// Refuses, with an Arabic message naming the student and the date, an enrolment that
// would leave one of the student's absences (st_gheyab rows with a real date) on a day
// he was not enrolled: a joined date after one of them, a left date on or before one.
// The rates, the follow-up and the lists then count every absence on an enrolled day.
bool checkAbsencesEnrolled(Store &store, const Enrolment &enrolment, QString *error);

// Refuses a left date on or before the joined date, naming the student and both dates.
bool checkEnrolmentOrder(const Enrolment &enrolment, QString *error);

// Inserts the rows as they are into the table named with prefix, inside the caller's
// transaction (moving a school to a server).
bool insertEnrolments(const QSqlDatabase &db, const QString &prefix,
                      const QVector<Enrolment> &enrolments, QString *error);

} // namespace stores

} // namespace core
