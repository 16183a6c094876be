#include "core/stores/schoolstore.h"

#include "core/stores/numbers.h"
#include "core/server/serverstore.h"
#include "core/stores/registerlog.h"
#include "core/stores/store.h"

#include <QSqlQuery>
#include <QSqlDriver>
#include <QSqlRecord>

#include <sqlite3.h>

#include <memory>

namespace schooldb {

namespace {

QString numberInQuery(const QString &text)
{
    return numbers::numberToText(numbers::leadingNumber(text));
}

bool fail(const QSqlQuery &q, QString *error)
{
    *error = queryErrorText(q);
    return false;
}

// The column indexes of the named fields; false with a message naming the first
// one the result lacks.
bool fieldIndexes(const QSqlQuery &q, const QString &table, const QStringList &names,
                  QVector<int> *indexes, QString *error)
{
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

bool readCodedNames(QSqlQuery &q, const QString &table, const QString &nameField,
                    const QString &codeField, QVector<CodedName> *out, QString *error)
{
    QVector<int> idx;
    if (!fieldIndexes(q, table, {nameField, codeField}, &idx, error))
        return false;
    while (q.next()) {
        CodedName item;
        if (!numbers::readAsText(q.value(idx[0]), &item.name) ||
            !numbers::readAsText(q.value(idx[1]), &item.code)) {
            *error = QStringLiteral("%1: قيمة فارغة (Null) في %2 أو %3")
                         .arg(table, nameField, codeField);
            out->clear();
            return false;
        }
        out->append(item);
    }
    if (q.lastError().isValid()) {
        out->clear();
        return fail(q, error);
    }
    return true;
}

void bindDate(QSqlQuery &q, const DayKey &date)
{
    q.addBindValue(date.day);
    q.addBindValue(date.month);
    q.addBindValue(date.year);
}

const QString kRowsOnDate = QStringLiteral(
    "SELECT * FROM st_gheyab WHERE numberh = ? AND date1_d = ? AND date1_m = ? AND date1_y = ?");
const QString kRowsOfStudent = QStringLiteral("SELECT * FROM st_gheyab WHERE numberh = ?");

} // namespace

bool readGrades(Store &store, QVector<CodedName> *grades, QString *error)
{
    grades->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM st_sofoof")))
        return fail(q, error);
    return readCodedNames(q, QStringLiteral("st_sofoof"), QStringLiteral("safname"),
                          QStringLiteral("alsaf"), grades, error);
}

QString classQueryText(const QString &gradeText)
{
    return QStringLiteral(" select * from st_fosool WHERE alsaf = ") + numberInQuery(gradeText) +
           QStringLiteral(";");
}

bool readClasses(Store &store, const QString &gradeText, QVector<CodedName> *classes,
                 QString *error)
{
    classes->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(classQueryText(gradeText)))
        return fail(q, error);
    return readCodedNames(q, QStringLiteral("st_fosool"), QStringLiteral("faslname"),
                          QStringLiteral("mosalsalf"), classes, error);
}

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

namespace {

// A value of a result row read as text: numbers in their shortest decimal form.
// False for a Null.
bool columnAsText(sqlite3_stmt *statement, int column, QString *text)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return false;
    case SQLITE_INTEGER:
        *text = QString::number(sqlite3_column_int64(statement, column));
        return true;
    case SQLITE_FLOAT:
        *text = numbers::numberToText(sqlite3_column_double(statement, column));
        return true;
    default:
        *text = QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
            sqlite3_column_bytes(statement, column));
        return true;
    }
}

sqlite3 *sqliteHandle(Store &store)
{
    const QVariant handle = store.db().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

} // namespace

bool readRoster(Store &store, const RollScope &scope, QVector<Student> *roster, QString *error)
{
    if (store.backend() == Store::Backend::Server)
        return server::readRoster(store, scope, roster, error);
    roster->clear();
    // The roster is the hot path of every roll: it is read straight from SQLite, as
    // UTF-8, without the per-value copies of a QSqlQuery.
    sqlite3 *db = sqliteHandle(store);
    if (!db) {
        *error = QStringLiteral("st_student: no SQLite connection");
        return false;
    }
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = rosterQueryText(scope).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(statement, sqlite3_finalize);
    // The grade and class are not needed for the roll; they are read when present, for
    // lists grouped by class.
    const char *const names[7] = {"name1",   "name2", "name3",  "name4",
                                  "numberh", "alsaf", "alfasel"};
    int idx[7] = {-1, -1, -1, -1, -1, -1, -1};
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        for (int f = 0; f < 7; ++f) {
            if (qstricmp(sqlite3_column_name(statement, c), names[f]) == 0 && idx[f] < 0)
                idx[f] = c;
        }
    }
    for (int f = 0; f < 5; ++f) {
        if (idx[f] < 0) {
            *error = QStringLiteral("st_student: الحقل %1 غير موجود").arg(QLatin1String(names[f]));
            return false;
        }
    }
    int step;
    QByteArray name;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        Student s;
        name.clear();
        for (int part = 0; part < 4; ++part) {
            if (part > 0)
                name += ' ';
            // A Null part joins as ""; a number as its shortest decimal form.
            switch (sqlite3_column_type(statement, idx[part])) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT: {
                QString text;
                columnAsText(statement, idx[part], &text);
                name += text.toUtf8();
                break;
            }
            default:
                name.append(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, idx[part])),
                    sqlite3_column_bytes(statement, idx[part]));
            }
        }
        s.fullName = QString::fromUtf8(name);
        if (idx[5] >= 0)
            columnAsText(statement, idx[5], &s.grade);
        if (idx[6] >= 0)
            columnAsText(statement, idx[6], &s.klass);
        if (!columnAsText(statement, idx[4], &s.number)) {
            *error = QStringLiteral("st_student: رقم الطالب (numberh) فارغ (Null) للطالب %1")
                         .arg(s.fullName);
            roster->clear();
            return false;
        }
        roster->append(s);
    }
    if (step != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        roster->clear();
        return false;
    }
    return true;
}

DayKey dayKeyFromTexts(const QString &day, const QString &month, const QString &year)
{
    return {numbers::leadingNumber(day), numbers::leadingNumber(month),
            numbers::leadingNumber(year)};
}

bool absentPositions(Store &store, const QVector<Student> &roster, const DayKey &date,
                     QSet<int> *positions, QString *error)
{
    if (store.backend() == Store::Backend::Server)
        return server::absentPositions(store, roster, date, positions, error);
    positions->clear();
    if (roster.isEmpty())
        return true;
    sqlite3 *db = sqliteHandle(store);
    if (!db) {
        *error = QStringLiteral("st_gheyab: no SQLite connection");
        return false;
    }
    const auto sqliteFail = [&] {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_exec(db, "ROLLBACK TO roll_numbers; RELEASE roll_numbers;", nullptr, nullptr,
                     nullptr);
        return false;
    };
    // The roster's numbers go into a table of the connection's own, in a column
    // without a type, so that the join below compares each with numberh as a bound
    // text would be compared: SQLite applies numberh's type to it (INTEGER turns
    // "0777" into 777), or none. A comparison of texts read back would not.
    // One unit for the refill: row by row, each insert would be a commit of its own.
    if (sqlite3_exec(db,
                     "SAVEPOINT roll_numbers;"
                     "CREATE TEMP TABLE IF NOT EXISTS roll_numbers (position INTEGER, number);"
                     "CREATE INDEX IF NOT EXISTS temp.roll_numbers_number"
                     " ON roll_numbers (number);"
                     "DELETE FROM temp.roll_numbers;",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return sqliteFail();
    using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;
    const auto prepare = [&](const char *sql, Statement *out) {
        sqlite3_stmt *statement = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        out->reset(statement);
        return rc == SQLITE_OK;
    };
    Statement insert(nullptr, sqlite3_finalize);
    if (!prepare("INSERT INTO temp.roll_numbers (position, number) VALUES (?, ?)", &insert))
        return sqliteFail();
    for (int p = 0; p < roster.size(); ++p) {
        const QByteArray number = roster.at(p).number.toUtf8();
        sqlite3_bind_int(insert.get(), 1, p);
        sqlite3_bind_text(insert.get(), 2, number.constData(), int(number.size()),
                          SQLITE_TRANSIENT);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            return sqliteFail();
        sqlite3_reset(insert.get());
    }
    if (sqlite3_exec(db, "RELEASE roll_numbers;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return sqliteFail();
    Statement select(nullptr, sqlite3_finalize);
    // The rows of the date come through the date index, each matched with the roster
    // through the index of the table above (a plain join would let SQLite build a
    // Bloom filter over the whole of st_gheyab first, which costs far more).
    if (!prepare("SELECT DISTINCT r.position FROM st_gheyab g CROSS JOIN temp.roll_numbers r"
                 " WHERE g.date1_d = ? AND g.date1_m = ? AND g.date1_y = ?"
                 " AND r.number = g.numberh",
                 &select))
        return sqliteFail();
    sqlite3_bind_double(select.get(), 1, date.day);
    sqlite3_bind_double(select.get(), 2, date.month);
    sqlite3_bind_double(select.get(), 3, date.year);
    int step;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW)
        positions->insert(sqlite3_column_int(select.get(), 0));
    if (step != SQLITE_DONE) {
        positions->clear();
        return sqliteFail();
    }
    return true;
}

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
    if (q.lastError().isValid())
        return fail(q, error);
    return true;
}

bool countRowsOfStudent(Store &store, const QString &number, int *count, QString *error)
{
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT count(*) FROM st_gheyab WHERE numberh = ?")))
        return fail(q, error);
    q.addBindValue(number);
    if (!q.exec() || !q.next())
        return fail(q, error);
    *count = q.value(0).toInt();
    return true;
}

void newRowFields(const AbsenceRow &row, bool othrAsText, QStringList *columns,
                  QVariantList *values)
{
    *columns = {QStringLiteral("numberh"), QStringLiteral("mosalsal")};
    *values = {QVariant(), QVariant()};
    const auto add = [&](const char *column, const QVariant &value) {
        columns->append(QLatin1String(column));
        values->append(value);
    };
    if (!row.day.isEmpty())
        add("date1_d", row.day);
    if (!row.month.isEmpty())
        add("date1_m", row.month);
    if (!row.year.isEmpty())
        add("date1_y", row.year);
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

QString insertRowSql(const QStringList &columns)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    return QStringLiteral("INSERT INTO st_gheyab (%1) VALUES (%2)")
        .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

bool recordAbsences(Store &store, const QStringList &numbers, const AbsenceRow &row,
                    QSet<QString> *alreadyRecorded, QString *error)
{
    if (store.backend() == Store::Backend::Server)
        return server::recordAbsences(store, numbers, row, alreadyRecorded, error);
    if (numbers.isEmpty())
        return true;
    QStringList columns;
    QVariantList values;
    newRowFields(row, false, &columns, &values);
    const QString insertSql = insertRowSql(columns);

    if (!store.beginWrite(error))
        return false;
    // Each row added is logged in the same transaction.
    registerlog::RowLogger logger;
    const registerlog::Stamp stamp = registerlog::stampNow();
    if (!logger.prepare(store, error)) {
        store.rollback();
        return false;
    }
    QSqlQuery insert(store.db());
    if (!insert.prepare(insertSql)) {
        fail(insert, error);
        store.rollback();
        return false;
    }
    const DayKey date = dayKeyFromTexts(row.day, row.month, row.year);
    for (const QString &number : numbers) {
        // Inside the write lock: another desk may have recorded him since our roll.
        bool recorded = false;
        if (!hasRowOnDate(store, number, date, &recorded, error)) {
            insert.finish();
            store.rollback();
            return false;
        }
        if (recorded) {
            if (alreadyRecorded)
                alreadyRecorded->insert(number);
            continue;
        }
        int count = 0;
        if (!countRowsOfStudent(store, number, &count, error)) {
            insert.finish();
            store.rollback();
            return false;
        }
        values[0] = number;
        values[1] = double(count + 1);
        for (int i = 0; i < values.size(); ++i)
            insert.bindValue(i, values.at(i));
        if (!insert.exec()) {
            fail(insert, error);
            insert.finish();
            store.rollback();
            return false;
        }
        if (!logger.log(stamp, registerlog::recordAction(), number,
                        insert.lastInsertId().toLongLong(), 0, error)) {
            insert.finish();
            store.rollback();
            return false;
        }
    }
    insert.finish();
    return store.commit(error);
}

bool withdrawOnDate(Store &store, const QString &number, const DayKey &date, bool *found,
                    QString *error)
{
    if (store.backend() == Store::Backend::Server)
        return server::withdrawOnDate(store, number, date, found, error);
    *found = false;
    const QString unit = QStringLiteral("withdraw_student");
    if (!store.savepoint(unit, error))
        return false;
    const auto abort = [&](QSqlQuery &q) {
        fail(q, error);
        q.finish();
        store.rollbackTo(unit);
        return false;
    };
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT rowid FROM st_gheyab WHERE numberh = ? AND date1_d = ?"
                                  " AND date1_m = ? AND date1_y = ? LIMIT 1")))
        return abort(q);
    q.addBindValue(number);
    bindDate(q, date);
    if (!q.exec())
        return abort(q);
    if (!q.next()) {
        if (q.lastError().isValid())
            return abort(q);
        q.finish();
        return store.release(unit, error);
    }
    const qint64 target = q.value(0).toLongLong();
    q.finish();
    *found = true;

    // The whole row goes into the log before it is deleted, so that it can be put back.
    registerlog::RowLogger logger;
    if (!logger.prepare(store, error) ||
        !logger.log(registerlog::stampNow(), registerlog::withdrawAction(), number, target, 0,
                    error)) {
        store.rollbackTo(unit);
        return false;
    }
    if (!q.prepare(QStringLiteral("DELETE FROM st_gheyab WHERE rowid = ?")))
        return abort(q);
    q.addBindValue(target);
    if (!q.exec())
        return abort(q);
    // Exactly one row, or nothing of this student changes (a column named rowid would
    // make the statement above match other rows).
    if (q.numRowsAffected() != 1) {
        *error = QStringLiteral("st_gheyab: حذف الغياب كان سيغيّر %1 صفاً بدل صف واحد")
                     .arg(q.numRowsAffected());
        q.finish();
        store.rollbackTo(unit);
        return false;
    }

    // The student's remaining rows in the order the store returns them.
    QVector<qint64> rows;
    if (!q.prepare(QStringLiteral("SELECT rowid FROM st_gheyab WHERE numberh = ?")))
        return abort(q);
    q.addBindValue(number);
    if (!q.exec())
        return abort(q);
    while (q.next())
        rows.append(q.value(0).toLongLong());
    if (q.lastError().isValid())
        return abort(q);
    q.finish();

    // Two passes, through 1001, 1002... first, so that a serial never collides
    // with one not yet renumbered.
    QSqlQuery update(store.db());
    if (!update.prepare(QStringLiteral("UPDATE st_gheyab SET mosalsal = ? WHERE rowid = ?")))
        return abort(update);
    for (const double offset : {1000.0, 0.0}) {
        for (int k = 0; k < rows.size(); ++k) {
            update.bindValue(0, offset + k + 1);
            update.bindValue(1, rows.at(k));
            if (!update.exec())
                return abort(update);
        }
    }
    update.finish();
    return store.release(unit, error);
}

bool withdrawStudents(Store &store, const QStringList &numbers, const DayKey &date, QString *error)
{
    if (store.backend() == Store::Backend::Server)
        return server::withdrawStudents(store, numbers, date, error);
    if (!store.beginWrite(error))
        return false;
    bool ok = true;
    for (const QString &number : numbers) {
        bool found = false;
        if (!withdrawOnDate(store, number, date, &found, error)) {
            ok = false;
            break;
        }
    }
    QString commitError;
    if (!store.commit(&commitError) && ok) {
        *error = commitError;
        return false;
    }
    return ok;
}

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
        row.hasWeekImport = iImport >= 0;
        rows->append(row);
    }
    if (q.lastError().isValid())
        return fail(q, error);
    return true;
}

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

// The report's fields of each row of an executed query; a missing field reads as Null.
bool readRecords(QSqlQuery &q, QVector<ReportRecord> *records, int limit, QString *error)
{
    const QSqlRecord record = q.record();
    const auto field = [&](const char *name) { return record.indexOf(QLatin1String(name)); };
    const int idx[9] = {field("date1_y"), field("date1_m"), field("date1_d"),
                        field("DayName"), field("week_no"), field("term"),
                        field("othr"),    field("remark"),  field("absent_dissent")};
    const auto value = [&](int i) { return i < 0 ? QVariant() : q.value(i); };
    while ((limit < 0 || records->size() < limit) && q.next()) {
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
    }
    if (q.lastError().isValid())
        return fail(q, error);
    return true;
}

} // namespace

bool readReport(Store &store, const QString &number, int termFilter, QVector<ReportRecord> *records,
                QString *error)
{
    records->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(reportQueryText(termFilter)))
        return fail(q, error);
    q.addBindValue(number);
    if (!q.exec())
        return fail(q, error);
    return readRecords(q, records, -1, error);
}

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
        numbers::readAsText(q.value(idx[0]), &c.grade);
        numbers::readAsText(q.value(idx[1]), &c.number);
        numbers::readAsText(q.value(idx[2]), &c.name);
        classes->append(c);
    }
    if (q.lastError().isValid())
        return fail(q, error);
    return true;
}

QVector<IndexDefinition> registerIndexes()
{
    const auto index = [](const char *name, const char *table, const char *columns) {
        return IndexDefinition{QString::fromLatin1(name), QString::fromLatin1(table),
                               QString::fromLatin1(columns).split(QLatin1Char(','))};
    };
    return {index("st_gheyab_student_date", "st_gheyab", "numberh,date1_y,date1_m,date1_d"),
            index("st_gheyab_date", "st_gheyab", "date1_y,date1_m,date1_d"),
            index("st_student_class", "st_student", "alsaf,alfasel")};
}

} // namespace schooldb
