/*
 * Stores each student's joined and left dates in register_enrolment and judges from them whether
 * he is enrolled on a given day. Dates are compared as single numbers built by keyOf, and a year
 * of 0 means the date is not set. Reading takes the whole table into a hash by student number;
 * writing deletes a student's row and inserts it again, so it needs the caller's transaction. The
 * checks work from both sides: checkEnrolled tests new absences against the stored dates,
 * checkAbsencesEnrolled tests new dates against the stored absences.
 */
#include "core/stores/enrolment.h"

#include "core/stores/numbers.h"
#include "core/stores/schoolstore.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace core::stores {

namespace {

// The order is a contract: enrolmentOf reads these columns by position and insertEnrolments binds
// its values in the same order, so a column moved here must move in both.
const QString kColumns =
    QStringLiteral("numberh, joined_y, joined_m, joined_d, left_y, left_m, left_d, at, desk");

// Packs a date into one number that sorts as the calendar does: 5 March 2024 becomes 20240305,
// which is below 20240401. Values of this size are exact in a double, so == and < can be relied
// on.
double keyOf(double year, double month, double day)
{
    return year * 10000 + month * 100 + day;
}

// The year alone decides whether the date is set; shownDate takes the day first, the reverse of
// the order here.
QString dateText(int year, int month, int day)
{
    return year <= 0 ? QString() : shownDate(day, month, year);
}

// A NULL date part reads as 0 through toInt, which is how an unset date comes back from the table.
Enrolment enrolmentOf(const QSqlQuery &q)
{
    Enrolment e;
    e.number = q.value(0).toString();
    e.joinedY = q.value(1).toInt();
    e.joinedM = q.value(2).toInt();
    e.joinedD = q.value(3).toInt();
    e.leftY = q.value(4).toInt();
    e.leftM = q.value(5).toInt();
    e.leftD = q.value(6).toInt();
    e.at = q.value(7).toString();
    e.desk = q.value(8).toString();
    return e;
}

} // namespace

// An unset date leaves its side open. Joined on 20240901 and left on 20250110, he is enrolled from
// 1 September (the test is <) to 9 January, and 10 January is refused (the test is >=).
bool Enrolment::enrolledOn(const DayKey &date) const
{
    const double key = keyOf(date.year, date.month, date.day);
    if (hasJoined() && key < keyOf(joinedY, joinedM, joinedD))
        return false;
    if (hasLeft() && key >= keyOf(leftY, leftM, leftD))
        return false;
    return true;
}

QString Enrolment::joinedText() const
{
    return dateText(joinedY, joinedM, joinedD);
}

QString Enrolment::leftText() const
{
    return dateText(leftY, leftM, leftD);
}

QString enrolmentTable()
{
    return QStringLiteral("register_enrolment");
}

QString enrolmentTableSql(const QString &prefix)
{
    return QStringLiteral("CREATE TABLE %1register_enrolment (numberh text PRIMARY KEY,"
                          " joined_y integer, joined_m integer, joined_d integer,"
                          " left_y integer, left_m integer, left_d integer, at text, desk text)")
        .arg(prefix);
}

QString joinedAction()
{
    return QStringLiteral("joined");
}

QString leftAction()
{
    return QStringLiteral("left");
}

bool readEnrolments(Store &store, QHash<QString, Enrolment> *enrolments, QString *error)
{
    enrolments->clear();
    QVector<DeclaredColumn> columns;
    if (!columnsOf(store, enrolmentTable(), &columns, error))
        return false;
    if (columns.isEmpty())
        return true;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM register_enrolment").arg(kColumns)))
        return fail(q, error);
    // Rows gather in a local hash and reach the caller only after a complete read. A part of the
    // table would be misleading, since a student without a row counts as enrolled on every day.
    QHash<QString, Enrolment> read;
    while (q.next()) {
        const Enrolment e = enrolmentOf(q);
        read.insert(e.number, e);
    }
    // next() returns false at the end and on an error alike; only lastError tells them apart.
    if (q.lastError().isValid())
        return fail(q, error);
    *enrolments = read;
    return true;
}

// An unset date is written as an empty string, so the object has the same five keys whichever
// dates are set.
QString enrolmentContent(const Enrolment &enrolment)
{
    const QJsonObject row{{QStringLiteral("numberh"), enrolment.number},
                          {QStringLiteral("joined"), enrolment.joinedText()},
                          {QStringLiteral("left"), enrolment.leftText()},
                          {QStringLiteral("at"), enrolment.at},
                          {QStringLiteral("desk"), enrolment.desk}};
    return QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
}

// Delete and insert serve a new row and a changed one alike. Without a transaction around them, a
// failed insert would lose the old row.
bool writeEnrolment(Store &store, const Enrolment &enrolment, QString *error)
{
    QSqlQuery q(store.db());
    if (!q.prepare(QStringLiteral("DELETE FROM register_enrolment WHERE numberh = ?")))
        return fail(q, error);
    q.addBindValue(enrolment.number);
    if (!q.exec())
        return fail(q, error);
    // Having neither date means the same as having no row, so the delete has already done the
    // work.
    if (!enrolment.hasJoined() && !enrolment.hasLeft())
        return true;
    return insertEnrolments(store.db(), QString(), {enrolment}, error);
}

// Reads the table once for the whole list and stops at the first student refused.
bool checkEnrolled(Store &store, const QStringList &numbers, const DayKey &date, QString *error)
{
    QHash<QString, Enrolment> enrolments;
    if (!readEnrolments(store, &enrolments, error))
        return false;
    for (const QString &number : numbers) {
        const auto e = enrolments.constFind(number);
        if (e == enrolments.constEnd() || e->enrolledOn(date))
            continue;
        const QString day = dateText(int(date.year), int(date.month), int(date.day));
        // enrolledOn does not say which side failed, so the joined test is repeated to choose the
        // message; otherwise the left date is the cause.
        if (e->hasJoined() &&
            keyOf(date.year, date.month, date.day) < keyOf(e->joinedY, e->joinedM, e->joinedD))
            *error = QStringLiteral("الطالب %1 لم يلتحق بالمدرسة يوم %2: التحق بها يوم %3، "
                                    "فلا يُسجَّل غيابه قبل ذلك.")
                         .arg(number, day, e->joinedText());
        else
            *error = QStringLiteral("الطالب %1 انتقل من المدرسة يوم %2، فلا يُسجَّل غيابه يوم %3.")
                         .arg(number, e->leftText(), day);
        return false;
    }
    return true;
}

// One pass sorts the offending absences into those before the joined date and those from the left
// date on. With a left date of 10 January and absences on the 10th and the 15th, the message names
// the 15th, the day the left date has to pass.
bool checkAbsencesEnrolled(Store &store, const Enrolment &enrolment, QString *error)
{
    if (!enrolment.hasJoined() && !enrolment.hasLeft())
        return true;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(
            QStringLiteral("SELECT date1_d, date1_m, date1_y FROM st_gheyab WHERE numberh = ?")))
        return fail(q, error);
    q.addBindValue(enrolment.number);
    if (!q.exec())
        return fail(q, error);
    // The earliest absence before he joined and the latest from the day he left.
    bool before = false, after = false;
    DayKey first, last;
    while (q.next()) {
        int parts[3];
        if (!toWholeNumber(q.value(0), &parts[0]) || !toWholeNumber(q.value(1), &parts[1]) ||
            !toWholeNumber(q.value(2), &parts[2]) || parts[2] <= 0)
            continue; // a row without a real date belongs to no day
        // DayKey is filled day, month, year, while keyOf takes the year first.
        const DayKey day{double(parts[0]), double(parts[1]), double(parts[2])};
        if (enrolment.enrolledOn(day))
            continue;
        const double key = keyOf(day.year, day.month, day.day);
        if (enrolment.hasJoined() &&
            key < keyOf(enrolment.joinedY, enrolment.joinedM, enrolment.joinedD)) {
            // The flag also tells whether first holds a day yet; until then there is nothing to
            // compare with.
            if (!before || key < keyOf(first.year, first.month, first.day))
                first = day;
            before = true;
        } else {
            if (!after || key > keyOf(last.year, last.month, last.day))
                last = day;
            after = true;
        }
    }
    if (q.lastError().isValid())
        return fail(q, error);
    if (before) {
        *error = QStringLiteral("للطالب %1 غياب يوم %2 قبل تاريخ التحاقه %3؛ اسحب ذلك الغياب أولاً "
                                "أو اجعل تاريخ التحاقه قبله.")
                     .arg(enrolment.number, shownDate(first), enrolment.joinedText());
        return false;
    }
    if (after) {
        *error = QStringLiteral("للطالب %1 غياب يوم %2، وتاريخ انتقاله %3 لا يكون إلا بعد آخر يوم "
                                "غاب فيه؛ اسحب ذلك الغياب أولاً أو اجعل تاريخ انتقاله بعده.")
                     .arg(enrolment.number, shownDate(last), enrolment.leftText());
        return false;
    }
    return true;
}

// Equal dates are refused too: joined and left on 20240901 would leave no enrolled day. With one
// date missing there is no order to check.
bool checkEnrolmentOrder(const Enrolment &enrolment, QString *error)
{
    if (!enrolment.hasJoined() || !enrolment.hasLeft() ||
        keyOf(enrolment.leftY, enrolment.leftM, enrolment.leftD) >
            keyOf(enrolment.joinedY, enrolment.joinedM, enrolment.joinedD))
        return true;
    *error = QStringLiteral("تاريخ انتقال الطالب %1 (%2) يجب أن يكون بعد تاريخ التحاقه (%3)")
                 .arg(enrolment.number, enrolment.leftText(), enrolment.joinedText());
    return false;
}

// One prepared statement is bound again for each row. It stops at the first failure, a repeated
// number included (numberh is the primary key), and leaves the earlier rows for the caller to roll
// back.
bool insertEnrolments(const QSqlDatabase &db, const QString &prefix,
                      const QVector<Enrolment> &enrolments, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1register_enrolment (%2)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                       .arg(prefix, kColumns)))
        return fail(q, error);
    // An unset part is stored as a typed NULL, not as 0; enrolmentOf turns it back into 0.
    const auto orNull = [](int v) {
        return v > 0 ? QVariant(v) : QVariant(QMetaType(QMetaType::Int));
    };
    for (const Enrolment &e : enrolments) {
        q.addBindValue(e.number);
        for (const int v : {e.joinedY, e.joinedM, e.joinedD, e.leftY, e.leftM, e.leftD})
            q.addBindValue(orNull(v));
        q.addBindValue(e.at);
        q.addBindValue(e.desk);
        if (!q.exec())
            return fail(q, error);
    }
    return true;
}

} // namespace core::stores
