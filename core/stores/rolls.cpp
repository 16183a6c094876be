/*
 * Records which classes had their roll taken on a date and works out which classes still lack one.
 * The pairs classesOfStudents returns are what rollsNow takes; rollsNow stamps them with time and
 * account, and insertRollsTaken stores the resulting rows through a connection and table prefix
 * given by the caller. readMissingRolls goes the other way: it starts from the school's classes,
 * keeps those with students and drops the ones readRollsTaken reports for the date. Classes from
 * different tables are compared by the text keyOf makes of them, never by their stored values. The
 * reading functions return false on a database error and true with an empty result when nothing is
 * found.
 */
#include "core/stores/rolls.h"

#include "core/stores/numbers.h"
#include "core/stores/registerlog.h"
#include "core/stores/schoolstore.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#include <algorithm>
#include <tuple>

namespace core::stores {

namespace {

// The order matters: readRollsTaken picks the values by position, 0 to 8, and insertRollsTaken
// binds them in the same order. A change here must be made in both.
const QString kColumns = QStringLiteral(
    "grade, klass, roll_y, roll_m, roll_d, taken_at, taken_by, taken_from, no_absence");

// A grade's or class's number as one text whatever form the store keeps it in ("1",
// "1.0", 1): the key rolls and classes are matched by.
QString keyOf(const QString &stored)
{
    return numberToText(leadingNumber(stored));
}

// Goes through readAsText first, so a value from a numeric column and one from a text column reach
// the same conversion and give equal keys.
QString keyOf(const QVariant &stored)
{
    QString text;
    readAsText(stored, &text);
    return keyOf(text);
}

using ClassKey = QPair<QString, QString>;

} // namespace

QString rollsTable()
{
    return QStringLiteral("register_rolls");
}

// The statement has no IF NOT EXISTS, so it fails where the table is already there. The UNIQUE
// constraint is what ON CONFLICT DO NOTHING in insertRollsTaken relies on to keep the first row;
// it compares grade and klass as text, so "1" and "1.0" would count as two classes.
QString rollsTableSql(const QString &prefix)
{
    return QStringLiteral(
               "CREATE TABLE %1register_rolls (grade text NOT NULL, klass text NOT NULL,"
               " roll_y integer NOT NULL, roll_m integer NOT NULL,"
               " roll_d integer NOT NULL, taken_at text, taken_by text,"
               " taken_from text, no_absence integer NOT NULL DEFAULT 0,"
               " CONSTRAINT register_rolls_once UNIQUE (grade, klass, roll_y, roll_m, roll_d))")
        .arg(prefix);
}

QString deskPlace()
{
    // The fallback keeps the place from being empty when the system gives no host name.
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("desk") : host;
}

QString commandLinePlace()
{
    return QStringLiteral("cli");
}

QString noAbsenceText()
{
    return QStringLiteral("لا غياب");
}

QString classPlaceText(const RollClass &rollClass)
{
    // Both values go into one arg() call, so a "%2" inside a grade's name stays as it is instead
    // of being replaced by the class.
    return QStringLiteral("الصف: %1، الفصل: %2")
        .arg(rollClass.gradeName.isEmpty() ? rollClass.grade : rollClass.gradeName,
             rollClass.className.isEmpty() ? rollClass.klass : rollClass.className);
}

QString classShortText(const RollClass &rollClass)
{
    return (rollClass.gradeName.isEmpty() ? rollClass.grade : rollClass.gradeName) +
           QLatin1Char(' ') +
           (rollClass.className.isEmpty() ? rollClass.klass : rollClass.className);
}

bool readRollsTaken(Store &store, const DayKey *date, QVector<RollTaken> *rolls, QString *error)
{
    rolls->clear();
    QVector<DeclaredColumn> columns;
    if (!columnsOf(store, rollsTable(), &columns, error))
        return false;
    // No columns means no table, which is a school without rolls rather than an error.
    if (columns.isEmpty())
        return true;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT %1 FROM register_rolls").arg(kColumns);
    // The placeholders stand as day, month, year, the same order as in classHasAbsences, because
    // bindDate fills both.
    if (date)
        sql += QStringLiteral(" WHERE roll_d = ? AND roll_m = ? AND roll_y = ?");
    if (!q.prepare(sql))
        return fail(q, error);
    if (date)
        bindDate(q, *date);
    if (!q.exec())
        return fail(q, error);
    QVector<RollTaken> result;
    while (q.next()) {
        RollTaken r;
        readAsText(q.value(0), &r.grade);
        readAsText(q.value(1), &r.klass);
        r.year = q.value(2).toInt();
        r.month = q.value(3).toInt();
        r.day = q.value(4).toInt();
        r.at = q.value(5).toString();
        r.by = q.value(6).toString();
        r.from = q.value(7).toString();
        r.noAbsence = q.value(8).toInt() != 0;
        result.append(r);
    }
    // next() returns false at the end of the rows and on an error alike; only lastError() tells a
    // full list from one cut short. The caller's list is filled after this check, so a failure
    // leaves it empty.
    if (q.lastError().isValid())
        return fail(q, error);
    std::stable_sort(result.begin(), result.end(), [](const RollTaken &a, const RollTaken &b) {
        int c = compareStored(a.grade, b.grade);
        if (c == 0)
            c = compareStored(a.klass, b.klass);
        if (c != 0)
            return c < 0;
        return std::make_tuple(a.year, a.month, a.day) < std::make_tuple(b.year, b.month, b.day);
    });
    *rolls = result;
    return true;
}

bool readMissingRolls(Store &store, const DayKey &date, const RollScope &scope,
                      QVector<RollClass> *missing, QString *error)
{
    missing->clear();
    QVector<CodedName> grades;
    QVector<ClassRow> classes;
    QVector<RollTaken> taken;
    if (!readGrades(store, &grades, error) || !readAllClasses(store, &classes, error) ||
        !readRollsTaken(store, &date, &taken, error))
        return false;
    // A class in the school's list with no student in it has no roll to take, so the classes that
    // do have students are collected first. Students without a grade or class belong to none and
    // are skipped.
    QSet<ClassKey> withStudents;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT DISTINCT alsaf, alfasel FROM st_student")))
        return fail(q, error);
    while (q.next()) {
        if (!q.value(0).isNull() && !q.value(1).isNull())
            withStudents.insert({keyOf(q.value(0)), keyOf(q.value(1))});
    }
    if (q.lastError().isValid())
        return fail(q, error);
    QSet<ClassKey> done;
    for (const RollTaken &r : std::as_const(taken))
        done.insert({keyOf(r.grade), keyOf(r.klass)});
    QHash<QString, QString> gradeNames;
    for (const CodedName &g : std::as_const(grades)) {
        // When two grade rows share a key, the name of the first is kept.
        if (!gradeNames.contains(keyOf(g.code)))
            gradeNames.insert(keyOf(g.code), g.name);
    }
    const QString scopeGrade = keyOf(scope.gradeText), scopeClass = keyOf(scope.classText);
    QSet<ClassKey> listed;
    QVector<RollClass> result;
    for (const ClassRow &c : std::as_const(classes)) {
        const ClassKey key{keyOf(c.grade), keyOf(c.number)};
        // wholeSchool lets every class through, wholeGrade compares the grade alone, and otherwise
        // both must match. With scope grade "2" and class "3", class 3 of grade 1 is dropped by
        // its grade and class 4 of grade 2 by its number.
        if (!scope.wholeSchool &&
            (key.first != scopeGrade || (!scope.wholeGrade && key.second != scopeClass)))
            continue;
        if (!withStudents.contains(key) || done.contains(key) || listed.contains(key))
            continue;
        listed.insert(key);
        // The keys are returned, not the stored texts; a grade with no name in the list gets an
        // empty name, for which classPlaceText shows the number.
        result.append({key.first, gradeNames.value(key.first), key.second, c.name});
    }
    *missing = result;
    return true;
}

bool classesOfStudents(Store &store, const QStringList &numbers,
                       QVector<QPair<QString, QString>> *classes, QString *error)
{
    classes->clear();
    constexpr int kChunk = 500; // bound values of one statement, well under either limit
    // DISTINCT works within one statement only, so pairs are also checked across chunks: 1200
    // numbers run as 500, 500 and 200, and a class with students in two of them is still added
    // once. An empty list of numbers runs no statement and succeeds.
    QSet<ClassKey> seen;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    for (int first = 0; first < numbers.size(); first += kChunk) {
        const QStringList part = numbers.mid(first, kChunk);
        QStringList marks;
        for (int i = 0; i < part.size(); ++i)
            marks.append(QStringLiteral("?"));
        // The number compared as the roll compares it with st_gheyab's text.
        if (!q.prepare(QStringLiteral("SELECT DISTINCT alsaf, alfasel FROM st_student"
                                      " WHERE CAST(numberh AS TEXT) IN (%1)")
                           .arg(marks.join(QStringLiteral(", ")))))
            return fail(q, error);
        for (const QString &n : part)
            q.addBindValue(n);
        if (!q.exec())
            return fail(q, error);
        while (q.next()) {
            if (q.value(0).isNull() || q.value(1).isNull())
                continue;
            const ClassKey key{keyOf(q.value(0)), keyOf(q.value(1))};
            if (!seen.contains(key)) {
                seen.insert(key);
                classes->append(key);
            }
        }
        if (q.lastError().isValid())
            return fail(q, error);
        // Releases the finished result before the same query object is prepared again for the next
        // chunk, whose number of placeholders may differ.
        q.finish();
    }
    return true;
}

bool classHasAbsences(Store &store, const QString &grade, const QString &klass, const DayKey &date,
                      bool *found, QString *error)
{
    *found = false;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    // The classes absent on the date, matched here: alsaf and alfasel are numbers in a
    // file and may be texts on a server.
    if (!q.prepare(QStringLiteral("SELECT DISTINCT s.alsaf, s.alfasel FROM st_student s"
                                  " JOIN st_gheyab g ON g.numberh = CAST(s.numberh AS TEXT)"
                                  " WHERE g.date1_d = ? AND g.date1_m = ? AND g.date1_y = ?")))
        return fail(q, error);
    bindDate(q, date);
    if (!q.exec())
        return fail(q, error);
    const ClassKey wanted{keyOf(grade), keyOf(klass)};
    // The loop reads on after a match, so an error in a later row is still seen by the check below
    // and makes the call fail.
    while (q.next()) {
        if (ClassKey{keyOf(q.value(0)), keyOf(q.value(1))} == wanted)
            *found = true;
    }
    if (q.lastError().isValid())
        return fail(q, error);
    return true;
}

// Prepared once and run for each roll; after exec() the next addBindValue starts again at the
// first placeholder. A row already there for the class and date is skipped without an error, so
// success does not mean that every row was added. The first real failure stops the loop, and
// undoing the rows before it is left to the caller's transaction.
bool insertRollsTaken(const QSqlDatabase &db, const QString &prefix,
                      const QVector<RollTaken> &rolls, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1register_rolls (%2)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING")
                       .arg(prefix, kColumns)))
        return fail(q, error);
    for (const RollTaken &r : rolls) {
        q.addBindValue(r.grade);
        q.addBindValue(r.klass);
        q.addBindValue(r.year);
        q.addBindValue(r.month);
        q.addBindValue(r.day);
        q.addBindValue(r.at);
        q.addBindValue(r.by);
        q.addBindValue(r.from);
        q.addBindValue(r.noAbsence ? 1 : 0);
        if (!q.exec())
            return fail(q, error);
    }
    return true;
}

QVector<RollTaken> rollsNow(const QVector<QPair<QString, QString>> &classes, const DayKey &date,
                            const QString &from, bool noAbsence)
{
    // Taken once before the loop, so all rows of one call carry the same time.
    const Stamp stamp = stampNow();
    // The desk's stamp is "computer/account": the account is who took it.
    const QString by = stamp.desk.section(QLatin1Char('/'), 1);
    QVector<RollTaken> rolls;
    for (const auto &c : classes) {
        RollTaken r;
        r.grade = keyOf(c.first);
        r.klass = keyOf(c.second);
        r.year = int(date.year);
        r.month = int(date.month);
        r.day = int(date.day);
        r.at = stamp.at;
        // section() gives everything after the first slash: "PC1/clerk" gives "clerk". A stamp
        // with no slash gives an empty text, and then the whole stamp is stored.
        r.by = by.isEmpty() ? stamp.desk : by;
        r.from = from;
        r.noAbsence = noAbsence;
        rolls.append(r);
    }
    return rolls;
}

} // namespace core::stores
