#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace core {

class Store;

// Absences known ahead, kept in register_notices: a guardian's letter or a doctor's leave
// for one student and a span of days, with the excuse accepted or not and the reason. A
// notice is never an absence row: the staff still record who is absent on the day, and
// recording a student under a notice takes its excuse and reason.
namespace stores {

struct DayKey;

struct Notice
{
    qint64 id = 0;
    QString number; // the student's numberh
    int firstY = 0, firstM = 0, firstD = 0;
    int lastY = 0, lastM = 0, lastD = 0;
    int excused = 0;    // as othr: 1 accepted, 2 not accepted, 0 not said
    int reasonCode = 0; // as absent_dissent: the reason's place in its list, 0 for a typed one
    QString reason;     // the reason's text; empty for none
    QString at;         // when it was entered, "yyyy-MM-dd HH:mm:ss"
    QString desk;       // the desk (a file) or the login (a server) that entered it

    // The span as "DD/MM/YYYY-DD/MM/YYYY", day and month in two digits.
    QString spanText() const;
    // Whether the date lies in the span, both ends included.
    bool covers(const DayKey &date) const;
};

QString noticesTable();
// CREATE TABLE of register_notices, with the schema prefix given ("" or "s."); a file's
// ids come from SQLite's own key, a server's from the sequence its rule takes them from.
QString noticesTableSql(const QString &prefix, bool server);

// The actions a notice and its withdrawal are kept under in register_log.
QString noticeAction();         // "notice"
QString withdrawNoticeAction(); // "withdraw-notice"

// The notices of the student (every student's when number is empty), by their first day
// then id; empty when the table does not exist.
bool readNotices(Store &store, const QString &number, QVector<Notice> *notices, QString *error);
// The notices that cover the date, by student number (the earliest entered when two
// cover it).
bool noticesOn(Store &store, const DayKey &date, QHash<QString, Notice> *notices, QString *error);

// The notice as a JSON object, the content of its log row.
QString noticeContent(const Notice &notice);

// Adds the notice (at and desk as given); its id goes into notice->id. Inside the
// caller's transaction, the table existing.
bool insertNotice(Store &store, Notice *notice, QString *error);
// Removes the notice with this id; refused with an Arabic message when there is none.
// removed gets the row as it was.
bool deleteNotice(Store &store, qint64 id, Notice *removed, QString *error);

// Inserts the rows as they are (ids included) into the table named with prefix, inside
// the caller's transaction (moving a school to a server).
bool insertNotices(const QSqlDatabase &db, const QString &prefix, const QVector<Notice> &notices,
                   QString *error);

} // namespace stores

} // namespace core
