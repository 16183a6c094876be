/*
 * Reads and writes the register's tables of a school database: grades, classes, students, absences
 * and weeks. The functions in namespace stores run SQL on a Store's connection and report a
 * failure by returning false with a message; those defined here that write leave the transaction
 * to their caller. SchoolStore owns the Store and puts such calls together: its reads mostly pass
 * straight through, while its larger changes begin a write, do their steps, and roll back at the
 * first failure or commit. Rows are mostly ordered in memory by compareStored, since a column may
 * hold numbers as text. checkOpening has to come before prepareWrite, which needs the data folder
 * it remembers.
 */
#include "core/stores/schoolstore.h"

#include "core/stores/numbers.h"
#include "core/stores/registerlog.h"
#include "core/stores/store.h"
#include "core/stores/storeaddress.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace core {

namespace stores {

namespace {

// The callers paste this result into their SQL instead of binding it, so the text is first read as
// a number and written out again; what follows the leading number does not reach the statement.
QString numberInQuery(const QString &text)
{
    return stores::numberToText(stores::leadingNumber(text));
}

// The column indexes of the named fields; false with a message naming the first
// one the result lacks.
bool fieldIndexes(const QSqlQuery &q, const QString &table, const QStringList &names,
                  QVector<int> *indexes, QString *error)
{
    // The lookup goes by name because the callers select every column with an asterisk, and the
    // order of the columns is the file's own. The indexes come out in the order of names, so
    // idx[0] belongs to the first name asked for.
    const QSqlRecord record = q.record();
    indexes->clear();
    for (const QString &name : names) {
        const int i = record.indexOf(name);
        if (i < 0) {
            *error = QStringLiteral("%1: الحقل %2 غير موجود").arg(table, name);
            return false;
        }
        indexes->append(i);
    }
    return true;
}

// Appends a name and code for each row of an executed query. One Null in either field fails the
// whole read, and the list is emptied then, so that a caller does not take the rows before it for
// the full list.
bool readCodedNames(QSqlQuery &q, const QString &table, const QString &nameField,
                    const QString &codeField, QVector<CodedName> *out, QString *error)
{
    QVector<int> idx;
    if (!fieldIndexes(q, table, {nameField, codeField}, &idx, error))
        return false;
    while (q.next()) {
        CodedName item;
        if (!stores::readAsText(q.value(idx[0]), &item.name) ||
            !stores::readAsText(q.value(idx[1]), &item.code)) {
            *error = QStringLiteral("%1: قيمة فارغة (Null) في %2 أو %3")
                         .arg(table, nameField, codeField);
            out->clear();
            return false;
        }
        out->append(item);
    }
    // next() returns false at the end of the rows and on a failed read alike; lastError() tells
    // the two apart.
    if (q.lastError().isValid()) {
        out->clear();
        return fail(q, error);
    }
    return true;
}

// The marks are bound as number, day, month, year. bindDate and the positions 0 to 3 in
// readRowsOnDate both follow this order, so a change here must be made there too.
const QString kRowsOnDate = QStringLiteral(
    "SELECT * FROM st_gheyab WHERE numberh = ? AND date1_d = ? AND date1_m = ? AND date1_y = ?");
// readReport searches this text for "numberh = ?" and replaces it when a student's rows are kept
// under several forms of his number. Changed spacing or wording here would leave that replacement
// without effect.
const QString kRowsOfStudent = QStringLiteral("SELECT * FROM st_gheyab WHERE numberh = ?");

} // namespace

// The result is false in every case, so a caller can report and leave in one statement: return
// fail(q, error).
bool fail(const QSqlQuery &q, QString *error)
{
    *error = queryErrorText(q);
    return false;
}

// Adds the date after the values bound so far, so for kRowsOnDate the number has to be bound
// first. The span queries take the year first and bind their values themselves.
void bindDate(QSqlQuery &q, const DayKey &date)
{
    q.addBindValue(date.day);
    q.addBindValue(date.month);
    q.addBindValue(date.year);
}

namespace {

// A stored value as compareStored weighs it: its kind (0 a number, 1 another text, 2
// Null), its number and its text.
struct StoredKey
{
    // A key starts as Null, which is the kind that sorts last.
    int kind = 2;
    double number = 0;
    QString text;
};

// Weighs a value by what it says and not by its column's type: the number 7, the text "7" and the
// text " 7 " all get kind 0 and number 7, while "7b" stays a text. Invalid and Null values keep
// the default key.
StoredKey storedKey(const QVariant &v)
{
    StoredKey k;
    if (!v.isValid() || v.isNull())
        return k;
    const int type = v.typeId();
    if (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int ||
        type == QMetaType::ULongLong || type == QMetaType::UInt || type == QMetaType::Bool) {
        k.kind = 0;
        k.number = v.toDouble();
        return k;
    }
    k.text = v.toString();
    bool isNumber = false;
    const double value = k.text.trimmed().toDouble(&isNumber);
    if (isNumber && std::isfinite(value)) {
        k.kind = 0;
        k.number = value;
        return k;
    }
    k.kind = 1;
    return k;
}

// Returns -1, 0 or 1. The kind decides first, so numbers come before texts and texts before Nulls:
// 2, "10", "b", Null is in order. Within a kind the numbers or the texts are compared, and two
// Nulls are equal.
int compareKeys(const StoredKey &a, const StoredKey &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == 0)
        return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    if (a.kind == 1)
        return a.text < b.text ? -1 : (b.text < a.text ? 1 : 0);
    return 0;
}

} // namespace

// Compares two database values across column types: the texts "9" and "10" are both weighed as
// numbers, so 9 comes first, where comparing them as texts would put "10" first. Callers that sort
// many rows by the same values can weigh them once with storedKey instead.
int compareStored(const QVariant &a, const QVariant &b)
{
    return compareKeys(storedKey(a), storedKey(b));
}

// Orders the students by grade, class, number and then full name. It sorts light keys that carry
// each student's position, and rebuilds the roster from those positions afterwards.
void sortRoster(QVector<Student> *roster)
{
    // Each student's grade, class and number are weighed once, not at every comparison
    // (a text read as a number each time was most of a large school's roll).
    struct Keyed
    {
        StoredKey grade, klass, number;
        int index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(roster->size()));
    for (int i = 0; i < roster->size(); ++i) {
        const Student &s = roster->at(i);
        keyed.push_back({storedKey(s.grade), storedKey(s.klass), storedKey(s.number), i});
    }
    // The comparison reads full names out of the roster by position, so the roster must stay as it
    // is until the sort has ended. The name is weighed at comparison time because it counts just
    // when grade, class and number are all equal.
    std::stable_sort(keyed.begin(), keyed.end(), [roster](const Keyed &x, const Keyed &y) {
        int c = compareKeys(x.grade, y.grade);
        if (c == 0)
            c = compareKeys(x.klass, y.klass);
        if (c == 0)
            c = compareKeys(x.number, y.number);
        if (c == 0)
            c = compareStored(roster->at(x.index).fullName, roster->at(y.index).fullName);
        return c < 0;
    });
    QVector<Student> sorted;
    sorted.reserve(roster->size());
    // Each position occurs once in keyed, so no student is moved from twice.
    for (const Keyed &k : keyed)
        sorted.append(std::move((*roster)[k.index]));
    *roster = std::move(sorted);
}

namespace {

// Grades and classes by code, then name.
void sortCodedNames(QVector<CodedName> *items)
{
    // The sort is stable: rows equal in both code and name keep the order in which the database
    // gave them.
    std::stable_sort(items->begin(), items->end(), [](const CodedName &x, const CodedName &y) {
        const int c = compareStored(x.code, y.code);
        return c != 0 ? c < 0 : compareStored(x.name, y.name) < 0;
    });
}

} // namespace

// The list is cleared before the query and filled by readCodedNames, which empties it again on a
// bad row, so a false result comes with an empty list.
bool readGrades(Store &store, QVector<CodedName> *grades, QString *error)
{
    grades->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM st_sofoof")))
        return fail(q, error);
    if (!readCodedNames(q, QStringLiteral("st_sofoof"), QStringLiteral("safname"),
                        QStringLiteral("alsaf"), grades, error))
        return false;
    sortCodedNames(grades);
    return true;
}

// Builds the statement with the grade's number written into it; numberInQuery is what keeps the
// caller's raw text out of the SQL.
QString classQueryText(const QString &gradeText)
{
    return QStringLiteral(" select * from st_fosool WHERE alsaf = ") + numberInQuery(gradeText) +
           QStringLiteral(";");
}

// The code of a class here is its mosalsalf, which is its number within the grade. The same number
// can occur under several grades, so a class code means something only together with the grade
// asked for.
bool readClasses(Store &store, const QString &gradeText, QVector<CodedName> *classes,
                 QString *error)
{
    classes->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(classQueryText(gradeText)))
        return fail(q, error);
    if (!readCodedNames(q, QStringLiteral("st_fosool"), QStringLiteral("faslname"),
                        QStringLiteral("mosalsalf"), classes, error))
        return false;
    sortCodedNames(classes);
    return true;
}

bool readPlaceCodes(Store &store, const QString &number, QString *grade, QString *klass,
                    QString *error)
{
    grade->clear();
    klass->clear();
    QSqlQuery q(store.db());
    // The number compared as the roll compares it with st_gheyab's text.
    if (!q.prepare(QStringLiteral("SELECT alsaf, alfasel FROM st_student"
                                  " WHERE CAST(numberh AS TEXT) = ?"))) {
        *error = q.lastError().text();
        return false;
    }
    q.addBindValue(number);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    if (q.next()) {
        *grade = numberToText(q.value(0).toDouble());
        *klass = numberToText(q.value(1).toDouble());
    }
    return true;
}

// wholeSchool outranks the rest of the scope: the grade and class texts are not looked at then.
// Otherwise the grade is a condition in any case, and the class is added when wholeGrade is not
// set.
QString rosterQueryText(const RollScope &scope)
{
    if (scope.wholeSchool)
        return QStringLiteral(" select * from st_student ");
    QString sql =
        QStringLiteral(" select * from st_student where alsaf=") + numberInQuery(scope.gradeText);
    if (!scope.wholeGrade)
        sql += QStringLiteral(" and alfasel=") + numberInQuery(scope.classText);
    return sql + QStringLiteral("  ;");
}

// A date of whole numbers goes to the overload for ints. Any other, such as a day of 12.5, is
// written part by part as it is stored, so that a damaged date shows as what it is and is not
// rounded into a real one.
QString shownDate(const DayKey &date)
{
    // The range is tested before the casts because converting a double that an int cannot hold is
    // undefined. NaN fails the first comparison and so takes the other way out.
    const auto whole = [](double v) { return v >= 0 && v < 100000 && v == std::floor(v); };
    if (whole(date.day) && whole(date.month) && whole(date.year))
        return shownDate(int(date.day), int(date.month), int(date.year));
    return numberToText(date.day) + QLatin1Char('/') + numberToText(date.month) + QLatin1Char('/') +
           numberToText(date.year);
}

DayKey dayKeyFromTexts(const QString &day, const QString &month, const QString &year)
{
    return {stores::leadingNumber(day), stores::leadingNumber(month), stores::leadingNumber(year)};
}

// Looks for the number exactly as given, bound as text; other written forms of the same digits are
// looked for by readReport alone.
bool hasRowOnDate(Store &store, const QString &number, const DayKey &date, bool *found,
                  QString *error)
{
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(kRowsOnDate))
        return fail(q, error);
    q.addBindValue(number);
    bindDate(q, date);
    if (!q.exec())
        return fail(q, error);
    *found = q.next();
    // Without this test a read that failed would pass as a student with no row on the date.
    if (q.lastError().isValid())
        return fail(q, error);
    return true;
}

// Counts the rows under this exact number text, so the count can be smaller than the number of
// records readReport gives for the student.
bool countRowsOfStudent(Store &store, const QString &number, int *count, QString *error)
{
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT count(*) FROM st_gheyab WHERE numberh = ?")))
        return fail(q, error);
    q.addBindValue(number);
    // A count(*) without GROUP BY gives one row even for an empty table, so a missing row is
    // treated as a failure.
    if (!q.exec() || !q.next())
        return fail(q, error);
    *count = q.value(0).toInt();
    return true;
}

// Fills two lists that match by position, the columns for insertRowSql and the values to bind.
// Places 0 and 1 belong to numberh and mosalsal, whose values are left invalid for the caller to
// fill. Later positions are not fixed, because empty date parts and an empty remark are left out:
// a row without a month has date1_y at place 3, not 4.
void newRowFields(const AbsenceRow &row, bool othrAsText, QStringList *columns,
                  QVariantList *values)
{
    *columns = {QStringLiteral("numberh"), QStringLiteral("mosalsal")};
    *values = {QVariant(), QVariant()};
    const auto add = [&](const char *column, const QVariant &value) {
        columns->append(QLatin1String(column));
        values->append(value);
    };
    // An empty part of the date leaves its column out of the insert, so the table's default, or
    // Null, stands there instead of an empty text.
    if (!row.day.isEmpty())
        add("date1_d", row.day);
    if (!row.month.isEmpty())
        add("date1_m", row.month);
    if (!row.year.isEmpty())
        add("date1_y", row.year);
    // With othrAsText a Null is passed as a null QString, so the bound value still has the text
    // type; without it the value is bound with the type it came with.
    if (othrAsText)
        add("othr", row.othr.isNull() ? QVariant(QString()) : QVariant(row.othr.toString()));
    else
        add("othr", row.othr);
    add("isPrinting", 0);
    add("term", row.term);
    add("absent_dissent", row.absentDissent);
    if (!row.remark.isEmpty())
        add("remark", row.remark);
    add("week_no", row.weekNo);
    add("DayName", row.dayName);
}

// Three columns a, b, c give "(a, b, c) VALUES (?, ?, ?)". The names go into the statement as they
// are, without quoting, so they must be column names from the code, as newRowFields gives them,
// and not anything typed in.
QString insertRowSql(const QStringList &columns)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    return QStringLiteral("INSERT INTO st_gheyab (%1) VALUES (%2)")
        .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// Reads the weeks in whatever order the database gives them, so a caller that needs them by date
// has to sort them. A column the table lacks does not fail the read; its field is then empty in
// every row.
bool readWeekCode(Store &store, QVector<WeekRow> *rows, QString *error)
{
    rows->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM week_code")))
        return fail(q, error);
    const QSqlRecord record = q.record();
    const auto field = [&](const char *name) { return record.indexOf(QLatin1String(name)); };
    const int iStartY = field("start_y"), iStartM = field("start_m"), iStartD = field("start_d");
    const int iEndY = field("end_y"), iEndM = field("end_m"), iEndD = field("end_d");
    const int iId = field("id"), iTerm = field("term_id"), iImport = field("week_import");
    // A missing field reads as an invalid QVariant, which every conversion refuses.
    const auto value = [&](int i) { return i < 0 ? QVariant() : q.value(i); };
    while (q.next()) {
        WeekRow row;
        row.startY = value(iStartY);
        row.startM = value(iStartM);
        row.startD = value(iStartD);
        row.endY = value(iEndY);
        row.endM = value(iEndM);
        row.endD = value(iEndD);
        row.id = value(iId);
        row.termId = value(iTerm);
        row.weekImport = value(iImport);
        // Tells a table without the week_import column from one where the column is there but
        // Null, which weekImport alone cannot show.
        row.hasWeekImport = iImport >= 0;
        rows->append(row);
    }
    if (q.lastError().isValid())
        return fail(q, error);
    return true;
}

// Replaces the whole table: every row is deleted and the given ones inserted, so an empty list
// leaves it empty. It has to run inside the caller's transaction, since a failure halfway would
// otherwise leave a calendar with some of its weeks missing.
bool writeWeekCode(Store &store, const QVector<WeekRow> &rows, QString *error)
{
    QSqlQuery q(store.db());
    if (!q.exec(QStringLiteral("DELETE FROM week_code")))
        return fail(q, error);
    if (!q.prepare(QStringLiteral("INSERT INTO week_code (id, start_y, start_m, start_d, end_y,"
                                  " end_m, end_d, term_id, week_import)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        return fail(q, error);
    for (const WeekRow &row : rows) {
        // The values stand in the order of the insert's column list, id first. The 9 in the loop
        // below has to match the length of this array and the number of marks.
        const QVariant values[] = {row.id,   row.startY, row.startM, row.startD,    row.endY,
                                   row.endM, row.endD,   row.termId, row.weekImport};
        for (int i = 0; i < 9; ++i)
            q.bindValue(i, values[i]);
        if (!q.exec())
            return fail(q, error);
    }
    return true;
}

// Writes new grades and classes, then added and changed students, with one query object that is
// prepared anew for each kind. The places go in before the students who are put in them. It needs
// the caller's transaction, and it leaves changes.enrolments alone; applyStudentChanges handles
// those after it.
bool writeStudentChanges(Store &store, const StudentChanges &changes, QString *error)
{
    QSqlQuery q(store.db());
    // Binds by position, so the list must follow the marks of the statement prepared last.
    const auto run = [&](const QVariantList &values) {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        return q.exec();
    };
    if (!q.prepare(QStringLiteral("INSERT INTO st_sofoof (safname, alsaf) VALUES (?, ?)")))
        return fail(q, error);
    for (const ClassRow &g : changes.newGrades) {
        // toInt gives 0 for a text that is no whole number and raises no error, so the numbers
        // have to be checked before they reach this function.
        if (!run({g.name, g.number.toInt()}))
            return fail(q, error);
    }
    if (!q.prepare(
            QStringLiteral("INSERT INTO st_fosool (alsaf, mosalsalf, faslname) VALUES (?, ?, ?)")))
        return fail(q, error);
    for (const ClassRow &c : changes.newClasses) {
        if (!run({c.grade.toInt(), c.number.toInt(), c.name}))
            return fail(q, error);
    }
    // The number stands last so that one list fits both statements: it is the last column of the
    // insert and the WHERE value of the update.
    const auto values = [](const StudentRecord &s) {
        return QVariantList{s.grade,    s.klass,    s.names[0], s.names[1],
                            s.names[2], s.names[3], s.number};
    };
    if (!q.prepare(QStringLiteral("INSERT INTO st_student (alsaf, alfasel, name1, name2, name3,"
                                  " name4, numberh) VALUES (?, ?, ?, ?, ?, ?, ?)")))
        return fail(q, error);
    for (const StudentRecord &s : changes.added) {
        if (!run(values(s)))
            return fail(q, error);
    }
    if (!q.prepare(QStringLiteral("UPDATE st_student SET alsaf = ?, alfasel = ?, name1 = ?,"
                                  " name2 = ?, name3 = ?, name4 = ? WHERE numberh = ?")))
        return fail(q, error);
    // An update that matches no row still counts as a success here, because the number of affected
    // rows is not looked at.
    for (const StudentRecord &s : changes.changed) {
        if (!run(values(s)))
            return fail(q, error);
    }
    return true;
}

// Lists the grades and classes that hold no student. With students in class 1 of grade 1 alone,
// and a table of grades 1 and 2 and of classes 1/1 and 1/2, it gives grade 2 and class 1/2. It
// changes nothing; deleteEmptyPlaces does the deleting.
bool readEmptyPlaces(Store &store, QVector<ClassRow> *grades, QVector<ClassRow> *classes,
                     QString *error)
{
    grades->clear();
    classes->clear();
    // The places students are in, as whole numbers: a grade and a class are compared by
    // their numbers, whatever type a column of an older file keeps them in.
    QSet<int> usedGrades;
    QSet<QPair<int, int>> usedClasses;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT DISTINCT alsaf, alfasel FROM st_student")))
        return fail(q, error);
    while (q.next()) {
        int grade = 0, klass = 0;
        // A student whose grade is not a whole number marks no place as used. One with a good
        // grade and an unreadable class still marks the grade.
        if (!toWholeNumber(q.value(0), &grade))
            continue;
        usedGrades.insert(grade);
        if (toWholeNumber(q.value(1), &klass))
            usedClasses.insert({grade, klass});
    }
    QVector<CodedName> allGrades;
    QVector<ClassRow> allClasses;
    if (!readGrades(store, &allGrades, error) || !readAllClasses(store, &allClasses, error))
        return false;
    for (const CodedName &g : std::as_const(allGrades)) {
        int grade = 0;
        // A grade whose code is no whole number is left out, so it is not offered for deletion.
        // The code is put in the number field and the grade field stays empty, and
        // deleteEmptyPlaces relies on this when it reads a grade's row.
        if (toWholeNumber(g.code, &grade) && !usedGrades.contains(grade))
            grades->append({QString(), g.code, g.name});
    }
    for (const ClassRow &c : std::as_const(allClasses)) {
        int grade = 0, klass = 0;
        if (toWholeNumber(c.grade, &grade) && toWholeNumber(c.number, &klass) &&
            !usedClasses.contains({grade, klass}))
            classes->append(c);
    }
    return true;
}

// Takes the places to delete and gives back, in the same two lists, those it did delete. Each
// DELETE asks again whether a student is in the place, so one filled since the lists were made is
// kept. It runs in the caller's transaction, which has to be rolled back on failure because some
// places may already be gone.
bool deleteEmptyPlaces(Store &store, QVector<ClassRow> *grades, QVector<ClassRow> *classes,
                       QString *error)
{
    QSqlQuery q(store.db());
    const auto removeEach = [&](QVector<ClassRow> *rows, const QString &sql, bool isClass) {
        if (!q.prepare(sql))
            return fail(q, error);
        QVector<ClassRow> removed;
        for (const ClassRow &r : std::as_const(*rows)) {
            int grade = 0, klass = 0;
            // A class carries its grade in the grade field, while a row for a grade carries its
            // own code in the number field, as readEmptyPlaces fills it.
            toWholeNumber(isClass ? r.grade : r.number, &grade);
            q.bindValue(0, grade);
            if (isClass) {
                toWholeNumber(r.number, &klass);
                q.bindValue(1, klass);
            }
            if (!q.exec())
                return fail(q, error);
            // No affected row means that the place was gone already or has a student now; either
            // way it is dropped from the list given back.
            if (q.numRowsAffected() > 0)
                removed << r;
        }
        *rows = removed;
        return true;
    };
    // The classes go first, and the grades are not tried when that fails. A grade is judged by its
    // students alone: classes still listed under it do not keep it.
    return removeEach(classes,
                      QStringLiteral("DELETE FROM st_fosool WHERE alsaf = ? AND mosalsalf = ?"
                                     " AND NOT EXISTS (SELECT 1 FROM st_student s"
                                     " WHERE s.alsaf = st_fosool.alsaf"
                                     " AND s.alfasel = st_fosool.mosalsalf)"),
                      true) &&
           removeEach(grades,
                      QStringLiteral("DELETE FROM st_sofoof WHERE alsaf = ?"
                                     " AND NOT EXISTS (SELECT 1 FROM st_student s"
                                     " WHERE s.alsaf = st_sofoof.alsaf)"),
                      false);
}

// A filter of 1 or 2 limits the rows to that term. Any other value gives the rows of all terms,
// including those whose term is Null.
QString reportQueryText(int termFilter)
{
    switch (termFilter) {
    case 1:
        return kRowsOfStudent + QStringLiteral(" AND term = 1");
    case 2:
        return kRowsOfStudent + QStringLiteral(" AND term = 2");
    default:
        return kRowsOfStudent;
    }
}

namespace {

// The report's rows in their one order: by serial, date, then the other fields.
void sortRecords(QVector<ReportRecord> *records, const QVector<QVariant> &serials)
{
    // Positions are sorted and not the records themselves, because the serials stand in a list of
    // their own and both must be read with the same index.
    QVector<int> order(records->size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const ReportRecord &a = records->at(x), &b = records->at(y);
        // Year comes before month and day, so that dates run in time order under the same serial.
        // Rows with the serials 2, "10" and Null come out in that order, whatever type the column
        // has.
        const QVariant first[10] = {serials.value(x), a.year, a.month, a.day,    a.dayName,
                                    a.weekNo,         a.term, a.othr,  a.remark, a.absentDissent};
        const QVariant second[10] = {serials.value(y), b.year, b.month, b.day,    b.dayName,
                                     b.weekNo,         b.term, b.othr,  b.remark, b.absentDissent};
        // The first field that differs decides. Rows equal in all ten fields keep the order they
        // were read in.
        for (int f = 0; f < 10; ++f) {
            const int c = compareStored(first[f], second[f]);
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    QVector<ReportRecord> sorted;
    sorted.reserve(order.size());
    for (int i : order)
        sorted.append(records->at(i));
    *records = sorted;
}

// The report's fields of each row of an executed query, in the report's order (a missing
// field reads as Null); with a limit, only the first rows of that order.
bool readRecords(QSqlQuery &q, QVector<ReportRecord> *records, int limit, QString *error)
{
    // The serial is needed for sorting alone and is kept beside the records, one entry for each.
    // Since records is appended to while this list starts empty, the caller must pass an empty
    // records, or the two would no longer match by position.
    QVector<QVariant> serials;
    const int serialAt = q.record().indexOf(QStringLiteral("mosalsal"));
    const QSqlRecord record = q.record();
    const auto field = [&](const char *name) { return record.indexOf(QLatin1String(name)); };
    const int idx[9] = {field("date1_y"), field("date1_m"), field("date1_d"),
                        field("DayName"), field("week_no"), field("term"),
                        field("othr"),    field("remark"),  field("absent_dissent")};
    const auto value = [&](int i) { return i < 0 ? QVariant() : q.value(i); };
    while (q.next()) {
        ReportRecord r;
        r.year = value(idx[0]);
        r.month = value(idx[1]);
        r.day = value(idx[2]);
        r.dayName = value(idx[3]);
        r.weekNo = value(idx[4]);
        r.term = value(idx[5]);
        r.othr = value(idx[6]);
        r.remark = value(idx[7]);
        r.absentDissent = value(idx[8]);
        records->append(r);
        serials.append(value(serialAt));
    }
    if (q.lastError().isValid())
        return fail(q, error);
    sortRecords(records, serials);
    // The cut comes after the sort, so a limit of 1 gives the first row in the report's order and
    // not the row the database happened to return first. A negative limit keeps every row.
    if (limit >= 0 && records->size() > limit)
        records->resize(limit);
    return true;
}

} // namespace

namespace {

// The number and the other forms of its digits that rows of st_gheyab are kept under
// (an older import's "123.0" or "١٢٣" for the student 123), leaving out the forms that are
// another student's own number.
bool absenceNumberForms(Store &store, const QString &number, QStringList *forms, QString *error)
{
    *forms = QStringList{number};
    QString digits;
    // A number that is not plain digits has no other forms to look for, so it is searched under
    // its own text and the table is not scanned.
    if (readWrittenNumber(number, &digits) != WrittenNumber::Digits)
        return true;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT DISTINCT numberh FROM st_gheyab")))
        return fail(q, error);
    QStringList others;
    while (q.next()) {
        // numberKey brings a stored text to the same digits that were taken from the student's
        // number, so texts that look different can be compared.
        QString text;
        if (readAsText(q.value(0), &text) && text != number && numberKey(text) == digits)
            others << text;
    }
    if (others.isEmpty())
        return true;
    // A form that is some student's own number belongs to him. With both 123 and 123.0 on the
    // students' list, the report of 123 must not take in the absences of 123.0.
    if (!q.exec(QStringLiteral("SELECT numberh FROM st_student")))
        return fail(q, error);
    while (q.next()) {
        QString text;
        if (readAsText(q.value(0), &text))
            others.removeAll(text);
    }
    *forms << others;
    return true;
}

} // namespace

// Gives the student's absences, of one term or all, gathered from each form his number is stored
// under and put in one order by readRecords. The list of forms holds the number itself first, so
// there is at least one value to bind.
bool readReport(Store &store, const QString &number, int termFilter, QVector<ReportRecord> *records,
                QString *error)
{
    records->clear();
    QStringList forms;
    if (!absenceNumberForms(store, number, &forms, error))
        return false;
    QString sql = reportQueryText(termFilter);
    // For the forms 123 and 123.0 the condition becomes numberh IN (?, ?), and the term condition
    // after it stays as it was. With a single form the statement is used unchanged.
    if (forms.size() > 1) {
        QStringList marks;
        for (qsizetype k = 0; k < forms.size(); ++k)
            marks << QStringLiteral("?");
        sql.replace(QStringLiteral("numberh = ?"),
                    QStringLiteral("numberh IN (%1)").arg(marks.join(QStringLiteral(", "))));
    }
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return fail(q, error);
    // One value for each mark: the statement holds as many marks as there are forms, either the
    // single one or those put in above.
    for (const QString &form : std::as_const(forms))
        q.addBindValue(form);
    if (!q.exec())
        return fail(q, error);
    return readRecords(q, records, -1, error);
}

// Gives one row of the day even when the table holds several: the first in the report's order. The
// number is matched exactly as given. With no such row the result is still true, found is false
// and record is left as it was.
bool readRowOnDate(Store &store, const QString &number, const DayKey &date, ReportRecord *record,
                   bool *found, QString *error)
{
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(kRowsOnDate))
        return fail(q, error);
    q.addBindValue(number);
    bindDate(q, date);
    if (!q.exec())
        return fail(q, error);
    QVector<ReportRecord> records;
    if (!readRecords(q, &records, 1, error))
        return false;
    *found = !records.isEmpty();
    if (*found)
        *record = records.first();
    return true;
}

// Looks up one day for many students. The key in rows is the position in numbers, not the number
// itself, and a position without a row has no entry: for three students of whom the second alone
// is absent, rows holds key 1 and nothing else.
bool readRowsOnDate(Store &store, const QStringList &numbers, const DayKey &date,
                    QHash<int, ReportRecord> *rows, QString *error)
{
    rows->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(kRowsOnDate))
        return fail(q, error);
    QVector<ReportRecord> records;
    for (int i = 0; i < numbers.size(); ++i) {
        // The statement is prepared once and bound by position for each student, in the order
        // kRowsOnDate sets.
        q.bindValue(0, numbers.at(i));
        q.bindValue(1, date.day);
        q.bindValue(2, date.month);
        q.bindValue(3, date.year);
        if (!q.exec())
            return fail(q, error);
        // readRecords appends and pairs the records with serials from position 0, so the list has
        // to be empty before each student.
        records.clear();
        if (!readRecords(q, &records, 1, error))
            return false;
        // Ends the current result before the same statement is bound and run again, since the
        // limit plays no part in the SQL itself.
        q.finish();
        if (!records.isEmpty())
            rows->insert(i, records.first());
    }
    return true;
}

// Lists the classes of all grades, where readClasses gives those of one. The columns are checked
// by name first, so a table that lacks one fails with a message naming it.
bool readAllClasses(Store &store, QVector<ClassRow> *classes, QString *error)
{
    classes->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM st_fosool")))
        return fail(q, error);
    QVector<int> idx;
    if (!fieldIndexes(
            q, QStringLiteral("st_fosool"),
            {QStringLiteral("alsaf"), QStringLiteral("mosalsalf"), QStringLiteral("faslname")},
            &idx, error))
        return false;
    while (q.next()) {
        ClassRow c;
        // The results of readAsText are not looked at here: unlike in readCodedNames, a Null field
        // does not fail the read, and the class stays in the list.
        stores::readAsText(q.value(idx[0]), &c.grade);
        stores::readAsText(q.value(idx[1]), &c.number);
        stores::readAsText(q.value(idx[2]), &c.name);
        classes->append(c);
    }
    if (q.lastError().isValid())
        return fail(q, error);
    // Numbers kept as text still sort as numbers, so class 2 comes before class 10 in the same
    // grade.
    std::stable_sort(classes->begin(), classes->end(), [](const ClassRow &x, const ClassRow &y) {
        int c = compareStored(x.grade, y.grade);
        if (c == 0)
            c = compareStored(x.number, y.number);
        if (c == 0)
            c = compareStored(x.name, y.name);
        return c < 0;
    });
    return true;
}

// Gives two lists: how many students each class has, and how many of them have an absence row on
// each day from first to last, both included. A class with no absence on a day has no entry for
// it, so the caller has to read a missing entry as zero.
bool readClassAbsences(Store &store, const DayKey &first, const DayKey &last,
                       QVector<ClassSize> *sizes, QVector<ClassDayCount> *days, QString *error)
{
    sizes->clear();
    days->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT alsaf, alfasel, COUNT(*) FROM st_student"
                               " GROUP BY alsaf, alfasel")))
        return fail(q, error);
    while (q.next()) {
        ClassSize size;
        stores::readAsText(q.value(0), &size.grade);
        stores::readAsText(q.value(1), &size.klass);
        size.students = q.value(2).toLongLong();
        sizes->append(size);
    }
    if (q.lastError().isValid())
        return fail(q, error);
    // The student's number as text on both sides: a number stored as a number in
    // st_student meets its text in st_gheyab as the roll's bound text does. The index of
    // st_gheyab on numberh and the date serves the join and the span, so years of older
    // rows are never read.
    QSqlQuery a(store.db());
    a.setForwardOnly(true);
    // The dates are compared as rows of year, month and day, from left to right: between 1446/1/25
    // and 1446/2/5 the date 1446/2/3 is in the span, because its month already decides against the
    // first end. COUNT(DISTINCT) counts a student with two rows on one day once.
    if (!a.prepare(QStringLiteral(
            "SELECT s.alsaf, s.alfasel, g.date1_y, g.date1_m, g.date1_d,"
            " COUNT(DISTINCT g.numberh)"
            " FROM st_student s JOIN st_gheyab g ON g.numberh = CAST(s.numberh AS TEXT)"
            " WHERE (g.date1_y, g.date1_m, g.date1_d) >= (?, ?, ?)"
            " AND (g.date1_y, g.date1_m, g.date1_d) <= (?, ?, ?)"
            " GROUP BY s.alsaf, s.alfasel, g.date1_y, g.date1_m, g.date1_d")))
        return fail(a, error);
    // The marks stand as year, month, day, as the row comparison needs, which is not the order
    // bindDate gives.
    for (const DayKey &d : {first, last}) {
        a.addBindValue(d.year);
        a.addBindValue(d.month);
        a.addBindValue(d.day);
    }
    if (!a.exec())
        return fail(a, error);
    while (a.next()) {
        ClassDayCount count;
        stores::readAsText(a.value(0), &count.grade);
        stores::readAsText(a.value(1), &count.klass);
        count.year = a.value(2);
        count.month = a.value(3);
        count.day = a.value(4);
        count.students = a.value(5).toLongLong();
        days->append(count);
    }
    if (a.lastError().isValid()) {
        // Both lists are emptied, so that sizes read in full are not used beside day counts that
        // stopped halfway.
        days->clear();
        sizes->clear();
        return fail(a, error);
    }
    return true;
}

// readAbsenceMarksIn reads these columns by position, 0 for numberh to 5 for term, and adds its
// WHERE to the end, so the order must stay and the text must not end in a semicolon.
QString absenceMarksQueryText()
{
    return QStringLiteral("SELECT numberh, date1_y, date1_m, date1_d, othr, term FROM st_gheyab");
}

bool isAcceptedExcuse(const QVariant &othr)
{
    int c = -1;
    return !othr.isNull() && stores::toWholeNumber(othr, &c) && c == 1 && othr.toDouble() == 1;
}

// Takes six values: year, month and day of the first date, then of the last. The alternatives are
// joined by OR without brackets around the whole, so it can follow WHERE alone, but another
// condition joined with AND would need brackets around this text.
QString spanConditionText()
{
    // The rows of the span, through the date index, and every row whose date cannot be
    // a real one as numbers alone tell (Null, not whole, out of range). A day 30 is kept
    // wherever it lies: whether its month has 30 days is the calendar's to say, and the
    // follow-up leaves out a real date outside its year.
    return QStringLiteral(
        "(date1_y, date1_m, date1_d) BETWEEN (?, ?, ?) AND (?, ?, ?)"
        " OR date1_y IS NULL OR date1_m IS NULL OR date1_d IS NULL"
        " OR date1_y <> round(date1_y) OR date1_m <> round(date1_m) OR date1_d <> round(date1_d)"
        " OR date1_y < 1 OR date1_y > 9999 OR date1_m < 1 OR date1_m > 12"
        " OR date1_d < 1 OR date1_d >= 30");
}

// The null span makes readAbsenceMarksIn read the whole table.
bool readAbsenceMarks(Store &store, const QVector<Student> &roster, QVector<AbsenceMark> *marks,
                      QString *error)
{
    return readAbsenceMarksIn(store, roster, nullptr, marks, error);
}

// Turns absence rows into marks that point to students by their position in the roster. Rows of
// numbers not in the roster are skipped. With a span, rows that cannot hold a real date come along
// too, so the caller must still look at the dates it gets.
bool readAbsenceMarksIn(Store &store, const QVector<Student> &roster, const MarkSpan *span,
                        QVector<AbsenceMark> *marks, QString *error)
{
    marks->clear();
    QHash<QString, int> positions;
    positions.reserve(roster.size());
    // A hash from number to position spares a search through the roster for every row. Should a
    // number occur twice, the later position replaces the earlier one and gets all the marks.
    for (int p = 0; p < roster.size(); ++p)
        positions.insert(roster.at(p).number, p);
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!span) {
        if (!q.exec(absenceMarksQueryText()))
            return fail(q, error);
    } else {
        if (!q.prepare(absenceMarksQueryText() + QStringLiteral(" WHERE ") + spanConditionText()))
            return fail(q, error);
        for (const DayKey &k : {span->from, span->to}) {
            q.addBindValue(k.year);
            q.addBindValue(k.month);
            q.addBindValue(k.day);
        }
        if (!q.exec())
            return fail(q, error);
    }
    // Null or unreadable parts become NaN and not 0, so a missing value cannot be mistaken for a
    // stored one. NaN equals nothing, itself included, so it has to be tested for with std::isnan.
    const auto number = [](const QVariant &v) {
        bool ok = false;
        const double d = v.isNull() ? 0 : v.toDouble(&ok);
        return ok ? d : std::numeric_limits<double>::quiet_NaN();
    };
    while (q.next()) {
        QString text;
        if (!stores::readAsText(q.value(0), &text))
            continue;
        const auto found = positions.constFind(text);
        if (found == positions.constEnd())
            continue;
        AbsenceMark m;
        // This is a position, so the marks fit this roster in this order alone; sorting the roster
        // afterwards would give them to other students.
        m.student = found.value();
        m.year = number(q.value(1));
        m.month = number(q.value(2));
        m.day = number(q.value(3));
        m.excused = isAcceptedExcuse(q.value(4));
        const double term = number(q.value(5));
        // A term other than 1 or 2 becomes 0, and so does a missing one, since NaN fails both
        // comparisons.
        m.term = term == 1 ? 1 : term == 2 ? 2 : 0;
        marks->append(m);
    }
    if (q.lastError().isValid())
        return fail(q, error);
    return true;
}

QVector<IndexDefinition> registerIndexes()
{
    // The columns are split at the commas and nothing is trimmed, so the list has to be written
    // without spaces.
    const auto index = [](const char *name, const char *table, const char *columns) {
        return IndexDefinition{QString::fromLatin1(name), QString::fromLatin1(table),
                               QString::fromLatin1(columns).split(QLatin1Char(','))};
    };
    // The order of the columns matters, because an index is searched from its left end: the number
    // and then the date serve the rows of one student, while the index starting with the year
    // serves a span of dates over all students.
    return {index("st_gheyab_student_date", "st_gheyab", "numberh,date1_y,date1_m,date1_d"),
            index("st_gheyab_date", "st_gheyab", "date1_y,date1_m,date1_d"),
            index("st_student_class", "st_student", "alsaf,alfasel")};
}

} // namespace stores

// Takes over the store. The methods use m_store without testing it, so it must not be null.
SchoolStore::SchoolStore(std::unique_ptr<Store> store) : m_store(std::move(store)) {}

SchoolStore::~SchoolStore() = default;

const StoreAddress &SchoolStore::address() const
{
    return m_store->address();
}

// Ends a write transaction that the caller has begun: it commits when every withdrawal succeeds
// and rolls back at the first that fails, so the caller must do neither afterwards. The found flag
// is not looked at; what undoes the whole is a false result of withdrawOnDate.
bool SchoolStore::withdrawEachAndCommit(const QStringList &numbers, const stores::DayKey &date,
                                        QString *error)
{
    // The students of one click are withdrawn together or not at all: a student refused
    // undoes those before him, so the message "nothing withdrawn" is true on a file as on
    // a server (whose failed statement ends the whole transaction anyway).
    for (const QString &number : numbers) {
        bool found = false;
        if (!withdrawOnDate(number, date, &found, error)) {
            m_store->rollback();
            return false;
        }
    }
    return m_store->commit(error);
}

bool SchoolStore::connectionLost() const
{
    return m_store->connectionLost();
}

QString SchoolStore::unknownCommit() const
{
    return m_store->unknownCommit();
}

bool SchoolStore::commitStatus(const QString &xid, Store::CommitStatus *status, QString *error)
{
    return m_store->commitStatus(xid, status, error);
}

// Remembers the data folder and the outcome of the checks. collectWholeCheck and prepareWrite both
// work from these two, so this has to run before either; without it prepareWrite refuses.
const StoreHealth &SchoolStore::checkOpening(const QString &dataDir, WholeCheck whole)
{
    m_dataDir = dataDir;
    m_health = checkAtOpening(dataDir, whole);
    return m_health;
}

// Takes in the outcome of the whole-store check and returns true just when this call turned the
// store from undamaged to damaged. A second call after that returns false, since m_health already
// holds the damage.
bool SchoolStore::collectWholeCheck()
{
    const StoreHealth after = finishWholeCheck(m_dataDir, m_health);
    // While this waited for the check, the step its end calls may have taken the outcome
    // in already (m_health is then damaged): the damage is told by one of them only.
    const bool madeDamaged = after.damaged && !m_health.damaged;
    m_health = after;
    return madeDamaged;
}

// Has to succeed before a change is made. It tests from the cheapest reason to refuse to the
// dearest: no data folder, a store already known to be unwritable, and last the back end's own
// preparation. When it refuses, error holds the reason and damaged tells whether the store itself
// is at fault.
bool SchoolStore::prepareWrite(bool *damaged, QString *error)
{
    *damaged = false;
    // A store opened without the checks of an opening has no data folder for its backups.
    if (m_dataDir.isEmpty()) {
        *error = QStringLiteral("لم يُحفظ شيء: ملف %1 لم يُفتح للكتابة").arg(address().shownName());
        return false;
    }
    // A write waits for the whole-store check of the opening, and is refused when that
    // check, or an earlier one, found the store unwritable.
    collectWholeCheck();
    // A damaged store reports its damage at each refused write, through damaged, and not just the
    // first time as collectWholeCheck does.
    if (!m_health.writable) {
        *error = m_health.reason;
        *damaged = m_health.damaged;
        return false;
    }
    if (prepareWriteOf(m_dataDir, damaged, error))
        return true;
    // A refusal without damage leaves m_health as it was, so the next write tries the preparation
    // again.
    if (*damaged) {
        // From now on the store is read-only (the back end reopened it so).
        m_health.writable = false;
        m_health.damaged = true;
        m_health.reason = *error;
    }
    return false;
}

bool SchoolStore::readGrades(QVector<stores::CodedName> *grades, QString *error)
{
    return stores::readGrades(*m_store, grades, error);
}

bool SchoolStore::readClasses(const QString &gradeText, QVector<stores::CodedName> *classes,
                              QString *error)
{
    return stores::readClasses(*m_store, gradeText, classes, error);
}

bool SchoolStore::readPlaceCodes(const QString &number, QString *grade, QString *klass,
                                 QString *error)
{
    return stores::readPlaceCodes(*m_store, number, grade, klass, error);
}

bool SchoolStore::readReport(const QString &number, int termFilter,
                             QVector<stores::ReportRecord> *records, QString *error)
{
    return stores::readReport(*m_store, number, termFilter, records, error);
}

bool SchoolStore::readRowOnDate(const QString &number, const stores::DayKey &date,
                                stores::ReportRecord *record, bool *found, QString *error)
{
    return stores::readRowOnDate(*m_store, number, date, record, found, error);
}

bool SchoolStore::readRowsOnDate(const QStringList &numbers, const stores::DayKey &date,
                                 QHash<int, stores::ReportRecord> *rows, QString *error)
{
    return stores::readRowsOnDate(*m_store, numbers, date, rows, error);
}

bool SchoolStore::readAllClasses(QVector<stores::ClassRow> *classes, QString *error)
{
    return stores::readAllClasses(*m_store, classes, error);
}

bool SchoolStore::readWeeks(QVector<stores::WeekRow> *rows, QString *error)
{
    return stores::readWeekCode(*m_store, rows, error);
}

bool SchoolStore::readClassAbsences(const stores::DayKey &first, const stores::DayKey &last,
                                    QVector<stores::ClassSize> *sizes,
                                    QVector<stores::ClassDayCount> *days, QString *error)
{
    return stores::readClassAbsences(*m_store, first, last, sizes, days, error);
}

// Deleting the old weeks and inserting the new ones happen in one transaction, so a failed insert
// brings the old weeks back. A failed commit is passed on as it is, with no rollback after it.
bool SchoolStore::replaceWeeks(const QVector<stores::WeekRow> &rows, QString *error)
{
    if (!m_store->beginWrite(error))
        return false;
    if (!stores::writeWeekCode(*m_store, rows, error)) {
        m_store->rollback();
        return false;
    }
    return m_store->commit(error);
}

bool SchoolStore::readCalendarSpans(QVector<stores::CalendarSpan> *spans, QString *error)
{
    return stores::readCalendarSpans(*m_store, spans, error);
}

// The weeks and the calendar's spans are replaced in the same transaction, so a reader does not
// find new weeks beside old spans.
bool SchoolStore::replaceCalendar(const QVector<stores::WeekRow> &rows,
                                  const QVector<stores::CalendarSpan> &spans, QString *error)
{
    if (!m_store->beginWrite(error))
        return false;
    if (!stores::writeWeekCode(*m_store, rows, error) ||
        !stores::writeCalendarSpans(*m_store, spans, error)) {
        m_store->rollback();
        return false;
    }
    return m_store->commit(error);
}

// Writes the students and their enrolment dates as one change. The students go first, so that
// those just added are already in the table when their enrolments are checked and kept; a refused
// enrolment undoes the students as well.
bool SchoolStore::applyStudentChanges(const stores::StudentChanges &changes, QString *error)
{
    if (!m_store->beginWrite(error))
        return false;
    if (!stores::writeStudentChanges(*m_store, changes, error)) {
        m_store->rollback();
        return false;
    }
    // Without enrolments to write, the enrolment table is neither prepared nor read.
    if (!changes.enrolments.isEmpty()) {
        QHash<QString, stores::Enrolment> all;
        if (!makeEnrolment(error) || !stores::readEnrolments(*m_store, &all, error)) {
            m_store->rollback();
            return false;
        }
        // Taken by value because keepEnrolment stamps its time and desk into it, and changes is
        // const. A student with no earlier enrolment is compared with a default one. The earlier
        // ones were read once, before the loop, so a number given twice is compared with the same
        // old dates both times.
        for (stores::Enrolment e : changes.enrolments) {
            if (!keepEnrolment(&e, all.value(e.number), error)) {
                m_store->rollback();
                return false;
            }
        }
    }
    return m_store->commit(error);
}

bool SchoolStore::readEmptyPlaces(QVector<stores::ClassRow> *grades,
                                  QVector<stores::ClassRow> *classes, QString *error)
{
    return stores::readEmptyPlaces(*m_store, grades, classes, error);
}

// Finds the empty places and deletes them in the same write transaction. What the two lists hold
// on entry is thrown away; on success they hold the places deleted.
bool SchoolStore::removeEmptyPlaces(QVector<stores::ClassRow> *grades,
                                    QVector<stores::ClassRow> *classes, QString *error)
{
    if (!m_store->beginWrite(error))
        return false;
    if (!stores::readEmptyPlaces(*m_store, grades, classes, error) ||
        !stores::deleteEmptyPlaces(*m_store, grades, classes, error)) {
        m_store->rollback();
        return false;
    }
    return m_store->commit(error);
}

// Unlike removeEmptyPlaces, this deletes just the places the caller gives, for example those a
// user has seen and chosen. Places that have a student by now are kept and dropped from the lists.
bool SchoolStore::deleteEmptyPlaces(QVector<stores::ClassRow> *grades,
                                    QVector<stores::ClassRow> *classes, QString *error)
{
    if (!m_store->beginWrite(error))
        return false;
    if (!stores::deleteEmptyPlaces(*m_store, grades, classes, error)) {
        m_store->rollback();
        return false;
    }
    return m_store->commit(error);
}

bool SchoolStore::history(const QString &number, QVector<stores::Entry> *entries, QString *error)
{
    return stores::entriesOfStudent(*m_store, number, entries, error);
}

bool SchoolStore::findUndoableWithdrawal(qint64 logId, stores::Entry *entry, QString *error)
{
    return stores::findUndoableWithdrawal(*m_store, logId, entry, error);
}

bool SchoolStore::absenceMarks(const QVector<stores::Student> &roster,
                               QVector<stores::AbsenceMark> *marks, QString *error)
{
    return stores::readAbsenceMarks(*m_store, roster, marks, error);
}

bool SchoolStore::absenceMarksIn(const QVector<stores::Student> &roster,
                                 const stores::MarkSpan &span, QVector<stores::AbsenceMark> *marks,
                                 QString *error)
{
    return stores::readAbsenceMarksIn(*m_store, roster, &span, marks, error);
}

// Gathers the number of each student as text, whatever type the column has. A Null number fails
// the read and empties the set, so that the set is not used with a student missing from it.
bool SchoolStore::readStudentNumbers(QSet<QString> *numbers, QString *error)
{
    numbers->clear();
    QSqlQuery q(m_store->db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT numberh FROM st_student")))
        return stores::fail(q, error);
    while (q.next()) {
        QString text;
        if (!stores::readAsText(q.value(0), &text)) {
            *error = QStringLiteral("st_student: numberh is Null");
            numbers->clear();
            return false;
        }
        numbers->insert(text);
    }
    if (q.lastError().isValid())
        return stores::fail(q, error);
    return true;
}

// Counts nothing: counted is set to false with a true result, which tells the caller that the
// empty list is no count of zero days and that it has to count by another way, such as from the
// marks.
bool SchoolStore::daysWithoutExcuse(const stores::MarkSpan &, QVector<stores::TermDays> *days,
                                    bool *counted, QString *)
{
    days->clear();
    *counted = false;
    return true;
}

bool SchoolStore::readSteps(QVector<stores::FollowUpStep> *steps, QString *error)
{
    return stores::readSteps(*m_store, steps, error);
}

bool SchoolStore::readLettersIssued(QVector<stores::LetterIssued> *letters, QString *error)
{
    return stores::readLettersIssued(*m_store, letters, error);
}

bool SchoolStore::readLettersAgain(QVector<stores::LetterIssued> *letters, QString *error)
{
    return stores::readLettersAgain(*m_store, letters, error);
}

bool SchoolStore::writeSteps(const QVector<stores::FollowUpStep> &steps, QString *error)
{
    return stores::writeSteps(*m_store, steps, error);
}

bool SchoolStore::recordLetters(const QVector<stores::LetterIssued> &letters, QString *error)
{
    return stores::recordLetters(*m_store, letters, error);
}

// Locks nothing and succeeds. issueLettersOnce calls it inside the write transaction, before it
// reads which letters were issued.
bool SchoolStore::lockLetters(QString *)
{
    return true;
}

// Writes and records the letters not issued before, together with those asked for again. Reading
// the earlier letters, writing the paper and recording happen in one write transaction. kept gives
// positions in letters: of three letters with the second issued already and no again, it holds 0
// and 2.
bool SchoolStore::issueLettersOnce(const QVector<stores::LetterIssued> &letters,
                                   const QVector<bool> &again, const LetterWriter &paper,
                                   QVector<int> *kept, QString *error)
{
    kept->clear();
    if (!m_store->beginWrite(error))
        return false;
    // kept is emptied on failure, so the caller does not take letters for issued that were not
    // recorded.
    const auto failed = [&] {
        m_store->rollback();
        kept->clear();
        return false;
    };
    QVector<stores::LetterIssued> issued;
    if (!lockLetters(error) || !stores::readLettersIssued(*m_store, &issued, error))
        return failed();
    // The line breaks keep the parts apart: without them number 1 with step 23 would give the same
    // key as number 12 with step 3.
    const auto key = [](const stores::LetterIssued &l) {
        return l.number + QLatin1Char('\n') + l.step + QLatin1Char('\n') + QString::number(l.term);
    };
    QSet<QString> before;
    for (const stores::LetterIssued &l : std::as_const(issued))
        before.insert(key(l));
    QVector<stores::LetterIssued> record;
    for (int i = 0; i < letters.size(); ++i) {
        // value(i) gives false past the end of again, so a short or empty list means no repeats.
        // Keys are not added to before inside this loop, so two equal letters in one call are both
        // kept.
        if (again.value(i) || !before.contains(key(letters.at(i)))) {
            kept->append(i);
            record.append(letters.at(i));
        }
    }
    // Nothing is left to issue: the paper is not called, the transaction ends without a change,
    // and the result is true with an empty kept.
    if (record.isEmpty()) {
        m_store->rollback();
        return true;
    }
    // The paper is written first and recorded after, both before the commit, so paper that could
    // not be written leaves no record of letters issued.
    if (!paper(*kept, error) || !stores::recordLettersInTransaction(*m_store, record, error))
        return failed();
    if (!m_store->commit(error)) {
        kept->clear();
        return false;
    }
    return true;
}

bool SchoolStore::readSchoolHeading(stores::SchoolHeading *heading, QString *error)
{
    return stores::readSchoolHeading(*m_store, heading, error);
}

bool SchoolStore::writeSchoolHeading(const stores::SchoolHeading &heading, QString *error)
{
    return stores::writeSchoolHeading(*m_store, heading, error);
}

} // namespace core

namespace core {

bool SchoolStore::readClosedPeriods(QVector<stores::ClosedPeriod> *periods, QString *error)
{
    return stores::readClosedPeriods(*m_store, periods, error);
}

// Works on a copy because the time and the desk of the closing are filled in here and not taken
// from the caller. The period and its log entry are written together: when the log entry fails,
// the period is not closed either.
bool SchoolStore::closePeriod(const stores::ClosedPeriod &span, QString *error)
{
    stores::ClosedPeriod period = span;
    const stores::Stamp stamp = stores::stampNow();
    period.closedAt = stamp.at;
    period.closedBy = stamp.desk;
    if (!m_store->beginWrite(error))
        return false;
    if (!makeClosedPeriods(error) || !stores::insertClosedPeriod(*m_store, period, error) ||
        !logOwnChange(stores::closePeriodAction(), QString(), stores::periodContent(period),
                      error)) {
        m_store->rollback();
        return false;
    }
    return m_store->commit(error);
}

// The log entry describes the period that deleteClosedPeriod gave back, not the span asked for, so
// it must be written after the deletion; the && keeps that order.
bool SchoolStore::reopenPeriod(const stores::ClosedPeriod &span, QString *error)
{
    if (!m_store->beginWrite(error))
        return false;
    stores::ClosedPeriod removed;
    if (!makeClosedPeriods(error) || !stores::deleteClosedPeriod(*m_store, span, &removed, error) ||
        !logOwnChange(stores::reopenPeriodAction(), QString(), stores::periodContent(removed),
                      error)) {
        m_store->rollback();
        return false;
    }
    return m_store->commit(error);
}

bool SchoolStore::readNotices(const QString &number, QVector<stores::Notice> *notices,
                              QString *error)
{
    return stores::readNotices(*m_store, number, notices, error);
}

bool SchoolStore::noticesOn(const stores::DayKey &date, QHash<QString, stores::Notice> *notices,
                            QString *error)
{
    return stores::noticesOn(*m_store, date, notices, error);
}

bool SchoolStore::readEnrolments(QHash<QString, stores::Enrolment> *enrolments, QString *error)
{
    return stores::readEnrolments(*m_store, enrolments, error);
}

// Sets one of the student's two dates and leaves the other as it is stored: left chooses the
// leaving date, otherwise the joining date. A year of 0 clears the date, because month and day are
// then set to 0 whatever was passed.
bool SchoolStore::setEnrolmentDate(const QString &number, bool left, int year, int month, int day,
                                   stores::Enrolment *result, QString *error)
{
    return changeEnrolment(
        number,
        [&](stores::Enrolment &e) {
            (left ? e.leftY : e.joinedY) = year;
            (left ? e.leftM : e.joinedM) = year > 0 ? month : 0;
            (left ? e.leftD : e.joinedD) = year > 0 ? day : 0;
        },
        result, error);
}

bool SchoolStore::setEnrolmentDates(const stores::Enrolment &dates, stores::Enrolment *result,
                                    QString *error)
{
    return changeEnrolment(
        dates.number,
        [&](stores::Enrolment &e) {
            // Just the six date parts are taken over. The caller's time and desk are not used,
            // since keepEnrolment sets both, and both dates are replaced, so a date left at 0 in
            // dates clears the stored one.
            e.joinedY = dates.joinedY;
            e.joinedM = dates.joinedM;
            e.joinedD = dates.joinedD;
            e.leftY = dates.leftY;
            e.leftM = dates.leftM;
            e.leftD = dates.leftD;
        },
        result, error);
}

// The common path of setting one date or both: it begins the write, makes sure the student exists,
// reads his stored enrolment, lets change alter a copy, and has keepEnrolment check, write and log
// it. A refusal at any step rolls back, and result is filled after a successful commit alone.
bool SchoolStore::changeEnrolment(const QString &number,
                                  const std::function<void(stores::Enrolment &)> &change,
                                  stores::Enrolment *result, QString *error)
{
    if (!m_store->beginWrite(error))
        return false;
    QString grade, klass;
    if (!stores::readPlaceCodes(*m_store, number, &grade, &klass, error)) {
        m_store->rollback();
        return false;
    }
    // readPlaceCodes succeeds without a row, so two empty texts are the sign that no student has
    // this number.
    if (grade.isEmpty() && klass.isEmpty()) {
        m_store->rollback();
        *error = QStringLiteral("لا يوجد طالب رقمه %1 في %2").arg(number, address().shownName());
        return false;
    }
    QHash<QString, stores::Enrolment> all;
    if (!makeEnrolment(error) || !stores::readEnrolments(*m_store, &all, error)) {
        m_store->rollback();
        return false;
    }
    // The stored dates are kept apart from the altered copy, because keepEnrolment compares the
    // two to decide what to log. A student without a stored enrolment starts from a default one.
    const stores::Enrolment old = all.value(number);
    stores::Enrolment e = old;
    // The default enrolment has no number of its own, so it is set here before change runs and
    // before the row is written.
    e.number = number;
    change(e);
    if (!keepEnrolment(&e, old, error)) {
        m_store->rollback();
        return false;
    }
    if (!m_store->commit(error))
        return false;
    *result = e;
    return true;
}

// Stamps, checks, writes and logs one enrolment inside a transaction that the caller has begun and
// must roll back on false. Both applyStudentChanges and changeEnrolment come through here, so the
// checks hold for a whole list of students as for a single one.
bool SchoolStore::keepEnrolment(stores::Enrolment *e, const stores::Enrolment &old, QString *error)
{
    const stores::Stamp stamp = stores::stampNow();
    e->at = stamp.at;
    e->desk = stamp.desk;
    // Both checks come before the write. The order of the two dates is tested first, from the
    // enrolment alone; the second check needs the store.
    if (!stores::checkEnrolmentOrder(*e, error) ||
        !stores::checkAbsencesEnrolled(*m_store, *e, error))
        return false;
    if (!stores::writeEnrolment(*m_store, *e, error))
        return false;
    const QString content = stores::enrolmentContent(*e);
    // Each date that changed gets an entry of its own, both with the same content: a new joining
    // date alone gives one entry, both dates changed give two, and writing the same dates again
    // gives none.
    if (e->joinedText() != old.joinedText() &&
        !logUnruledChange(stores::joinedAction(), e->number, content, error))
        return false;
    if (e->leftText() != old.leftText() &&
        !logUnruledChange(stores::leftAction(), e->number, content, error))
        return false;
    return true;
}

bool SchoolStore::readMissingRolls(const stores::DayKey &date, const stores::RollScope &scope,
                                   QVector<stores::RollClass> *missing, QString *error)
{
    return stores::readMissingRolls(*m_store, date, scope, missing, error);
}

bool SchoolStore::readRollsTaken(const stores::DayKey *date, QVector<stores::RollTaken> *rolls,
                                 QString *error)
{
    return stores::readRollsTaken(*m_store, date, rolls, error);
}

// Begins no transaction of its own, so its rows belong to whatever transaction the caller has
// open. The classes are found from the students' numbers, and each is marked as taken at the
// present desk.
bool SchoolStore::markRollsOfStudents(const QStringList &numbers, const stores::DayKey &date,
                                      QString *error)
{
    bool can = false;
    if (!makeRolls(&can, error))
        return false;
    // Where rolls cannot be kept this still succeeds and marks nothing, so it does not stop the
    // caller's own work. markNoAbsence refuses in the same case, because there the mark is all
    // that was asked for.
    if (!can)
        return true;
    QVector<QPair<QString, QString>> classes;
    return stores::classesOfStudents(*m_store, numbers, &classes, error) &&
           stores::insertRollsTaken(m_store->db(), QString(),
                                    stores::rollsNow(classes, date, stores::deskPlace(), false),
                                    error);
}

// Records that a class's roll was taken and no one was absent. The class must exist, which is
// looked up before the transaction; inside it the mark is refused when the class has an absence on
// the date or when rolls cannot be kept.
bool SchoolStore::markNoAbsence(const QString &grade, const QString &klass,
                                const stores::DayKey &date, const QString &from, QString *error)
{
    QVector<stores::ClassRow> classes;
    if (!stores::readAllClasses(*m_store, &classes, error))
        return false;
    // Grade and class are compared by their numbers, so a text written differently in the table
    // still finds its class.
    const auto same = [](const QString &a, const QString &b) {
        return stores::leadingNumber(a) == stores::leadingNumber(b);
    };
    const auto found = std::find_if(classes.cbegin(), classes.cend(), [&](const auto &c) {
        return same(c.grade, grade) && same(c.number, klass);
    });
    if (found == classes.cend()) {
        *error = QStringLiteral("لا يوجد فصل برقم %1 في الصف %2").arg(klass, grade);
        return false;
    }
    if (!m_store->beginWrite(error))
        return false;
    // Rolls back and returns false. Empty words mean that the call which failed has already set
    // error, and its message must not be overwritten.
    const auto refuse = [&](const QString &words) {
        m_store->rollback();
        if (!words.isEmpty())
            *error = words;
        return false;
    };
    bool absent = false;
    // Asked inside the same transaction as the mark that depends on it, and the refusal names the
    // class and the date.
    if (!stores::classHasAbsences(*m_store, grade, klass, date, &absent, error))
        return refuse(QString());
    if (absent)
        return refuse(QStringLiteral("في الفصل %1 غياب مسجل يوم %2: «%3» لفصل لم يُسجَّل فيه غائب")
                          .arg(found->name, stores::shownDate(date), stores::noAbsenceText()));
    bool can = false;
    if (!makeRolls(&can, error))
        return refuse(QString());
    if (!can)
        return refuse(QStringLiteral("لا يُحفظ أخذ الغياب في هذه المدرسة على الخادم حتى يأخذ مالكها "
                                     "غياب فصل مرة ويمنح أجهزة المكاتب صلاحياتها من جديد "
                                     "(--print-grants)"));
    if (!stores::insertRollsTaken(m_store->db(), QString(),
                                  stores::rollsNow({{grade, klass}}, date, from, true), error))
        return refuse(QString());
    return m_store->commit(error);
}

// Fills the time and the desk into the caller's notice, so they stay changed even when the write
// fails. The log entry is made after insertNotice, from the same notice, and so describes it as it
// was stored.
bool SchoolStore::addNotice(stores::Notice *notice, QString *error)
{
    const stores::Stamp stamp = stores::stampNow();
    notice->at = stamp.at;
    notice->desk = stamp.desk;
    if (!m_store->beginWrite(error))
        return false;
    if (!makeNotices(error) || !stores::insertNotice(*m_store, notice, error) ||
        !logOwnChange(stores::noticeAction(), notice->number, stores::noticeContent(*notice),
                      error)) {
        m_store->rollback();
        return false;
    }
    return m_store->commit(error);
}

// deleteNotice fills removed, and the log entry takes the student's number and the content from
// it, since the caller gives an id alone. The deletion therefore has to stand before the log in
// the && chain. A failed log entry brings the notice back.
bool SchoolStore::withdrawNotice(qint64 id, stores::Notice *removed, QString *error)
{
    if (!m_store->beginWrite(error))
        return false;
    if (!makeNotices(error) || !stores::deleteNotice(*m_store, id, removed, error) ||
        !logOwnChange(stores::withdrawNoticeAction(), removed->number,
                      stores::noticeContent(*removed), error)) {
        m_store->rollback();
        return false;
    }
    return m_store->commit(error);
}

} // namespace core
