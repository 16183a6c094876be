#include "core/sqlite/sqliteschoolstore.h"

#include "core/background/background.h"
#include "core/safekeeping/health.h"
#include "core/safekeeping/messages.h"
#include "core/stores/schoolidentity.h"
#include "core/stores/storecheck.h"
#include "core/stores/numbers.h"
#include "core/stores/registerlog.h"
#include "core/stores/store.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace core {

using namespace stores;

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
        *text = stores::numberToText(sqlite3_column_double(statement, column));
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

// Binds a value as Qt's SQLite driver binds it, so that a row written here is kept
// exactly as one written through QSqlQuery: Null for an empty value or a null text,
// whole numbers and truth values as integers, real numbers as reals, bytes as a blob,
// anything else as its text.
int bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::QByteArray: {
        const QByteArray *bytes = static_cast<const QByteArray *>(value.constData());
        if (bytes->isNull())
            return sqlite3_bind_null(statement, index);
        return sqlite3_bind_blob(statement, index, bytes->constData(), int(bytes->size()),
                                 SQLITE_TRANSIENT);
    }
    default: {
        const QString text = value.toString();
        if (text.isNull())
            return sqlite3_bind_null(statement, index);
        return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size()) * 2,
                                   SQLITE_TRANSIENT);
    }
    }
}

int bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    return bindValue(statement, index, QVariant(text));
}

} // namespace

bool SqliteSchoolStore::readRoster(const RollScope &scope, QVector<Student> *roster, QString *error)
{
    Store &store = connection();
    roster->clear();
    // The roster is the hot path of every roll: it is read straight from SQLite, as
    // UTF-8, without the per-value copies of a QSqlQuery.
    sqlite3 *db = sqliteHandle(store);
    if (!db) {
        *error = QStringLiteral("st_student: no SQLite connection");
        return false;
    }
    sqlite3_stmt *statement = this->statement(rosterQueryText(scope).toUtf8(), error);
    if (!statement)
        return false;
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(statement, sqlite3_reset);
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
    stores::sortRoster(roster);
    return true;
}

bool SqliteSchoolStore::absentPositions(const QVector<Student> &roster, const DayKey &date,
                                        QSet<int> *positions, QString *error)
{
    Store &store = connection();
    positions->clear();
    if (roster.isEmpty())
        return true;
    sqlite3 *db = sqliteHandle(store);
    if (!db) {
        *error = QStringLiteral("st_gheyab: no SQLite connection");
        return false;
    }
    if (m_textNumbers < 0) {
        const char *type = nullptr, *collation = nullptr;
        const bool known =
            sqlite3_table_column_metadata(db, nullptr, "st_gheyab", "numberh", &type, &collation,
                                          nullptr, nullptr, nullptr) == SQLITE_OK;
        const QByteArray declared = QByteArray(type).toUpper();
        // SQLite's rule for a column's type: INT first, then CHAR, CLOB or TEXT.
        m_textNumbers =
            known && !declared.contains("INT") &&
            (declared.contains("CHAR") || declared.contains("CLOB") || declared.contains("TEXT")) &&
            qstricmp(collation, "BINARY") == 0;
    }
    if (m_textNumbers == 1) {
        // numberh holds texts compared byte for byte: the date's rows are matched with
        // the roster's numbers here, as SQLite would match them with a bound text.
        sqlite3_stmt *rows = statement(
            "SELECT numberh FROM st_gheyab WHERE date1_d = ? AND date1_m = ? AND date1_y = ?",
            error);
        if (!rows)
            return false;
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(rows, sqlite3_reset);
        QHash<QByteArray, int> first; // a number's first position in the roster
        QMultiHash<int, int> others;  // the same number again (a roster may repeat one)
        first.reserve(roster.size());
        for (int p = 0; p < roster.size(); ++p) {
            const QByteArray number = roster.at(p).number.toUtf8();
            const auto it = first.constFind(number);
            if (it == first.constEnd())
                first.insert(number, p);
            else
                others.insert(*it, p);
        }
        sqlite3_bind_double(rows, 1, date.day);
        sqlite3_bind_double(rows, 2, date.month);
        sqlite3_bind_double(rows, 3, date.year);
        int step;
        while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
            if (sqlite3_column_type(rows, 0) != SQLITE_TEXT)
                continue; // a blob or Null equals no text
            const QByteArray number = QByteArray::fromRawData(
                reinterpret_cast<const char *>(sqlite3_column_text(rows, 0)),
                sqlite3_column_bytes(rows, 0));
            const auto it = first.constFind(number);
            if (it == first.constEnd())
                continue;
            positions->insert(*it);
            for (auto o = others.constFind(*it); o != others.constEnd() && o.key() == *it; ++o)
                positions->insert(o.value());
        }
        if (step != SQLITE_DONE) {
            positions->clear();
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            return false;
        }
        return true;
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

namespace {

// A number of st_gheyab as the follow-up reads it: NaN for a Null, a blob or a text that
// is no number (a text is read as its trimmed number).
double markNumber(sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_TEXT: {
        bool ok = false;
        const double d =
            QByteArray::fromRawData(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                    sqlite3_value_bytes(value))
                .trimmed()
                .toDouble(&ok);
        return ok ? d : std::numeric_limits<double>::quiet_NaN();
    }
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

int markTerm(sqlite3_value *value)
{
    const double term = markNumber(value);
    return term == 1 ? 1 : term == 2 ? 2 : 0;
}

// numberh as the text the roster's numbers are matched with: an INTEGER or REAL by its
// shortest decimal form. Null for a Null. Valid until the statement steps on.
QByteArray markKey(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return QByteArray();
    case SQLITE_INTEGER:
        return QByteArray::number(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return stores::numberToText(sqlite3_column_double(statement, column)).toUtf8();
    default:
        return QByteArray::fromRawData(
            reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
            sqlite3_column_bytes(statement, column));
    }
}

// The mark of a result row whose columns from `first` on are those of
// absenceMarksQueryText; false when its number is no roster student's.
bool markAt(sqlite3_stmt *statement, int first, const QHash<QByteArray, int> &positions,
            AbsenceMark *m)
{
    const QByteArray key = markKey(statement, first);
    if (key.isNull())
        return false;
    const auto found = positions.constFind(key);
    if (found == positions.constEnd())
        return false;
    m->student = found.value();
    m->year = markNumber(sqlite3_column_value(statement, first + 1));
    m->month = markNumber(sqlite3_column_value(statement, first + 2));
    m->day = markNumber(sqlite3_column_value(statement, first + 3));
    m->excused = markNumber(sqlite3_column_value(statement, first + 4)) == 1;
    m->term = markTerm(sqlite3_column_value(statement, first + 5));
    return true;
}

QHash<QByteArray, int> rosterPositions(const QVector<Student> &roster)
{
    QHash<QByteArray, int> positions;
    positions.reserve(roster.size());
    for (int p = 0; p < roster.size(); ++p)
        positions.insert(roster.at(p).number.toUtf8(), p);
    return positions;
}

// SQLite's rule for a column's declared type: a number is kept as a number (INTEGER,
// REAL or NUMERIC affinity), so that the column sorts and compares as numbers.
bool numericAffinity(const QByteArray &declared)
{
    const QByteArray t = declared.toUpper();
    if (t.contains("INT"))
        return true;
    if (t.contains("CHAR") || t.contains("CLOB") || t.contains("TEXT") || t.contains("BLOB") ||
        t.isEmpty())
        return false;
    return true;
}

// A value of one of the date columns, kept while the walk below steps on.
struct DatePart
{
    sqlite3_value *value = nullptr;
    DatePart() = default;
    explicit DatePart(sqlite3_value *v) : value(sqlite3_value_dup(v)) {}
    DatePart(const DatePart &) = delete;
    DatePart &operator=(DatePart &&other) noexcept
    {
        std::swap(value, other.value);
        return *this;
    }
    ~DatePart() { sqlite3_value_free(value); }
    bool isNumber() const
    {
        const int t = sqlite3_value_type(value);
        return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
    }
    double number() const { return sqlite3_value_double(value); }
    // Compared as SQLite orders the column: numbers by value, any text or blob after them.
    int compare(double bound) const
    {
        if (!isNumber())
            return 1;
        return number() < bound ? -1 : number() > bound ? 1 : 0;
    }
};

int compareParts(const DatePart *parts, int count, const DayKey &bound)
{
    const double b[3] = {bound.year, bound.month, bound.day};
    for (int i = 0; i < count; ++i) {
        const int c = parts[i].compare(b[i]);
        if (c != 0)
            return c;
    }
    return 0;
}

} // namespace

bool SqliteSchoolStore::absenceMarks(const QVector<Student> &roster, QVector<AbsenceMark> *marks,
                                     QString *error)
{
    Store &store = connection();
    marks->clear();
    if (roster.isEmpty())
        return true;
    sqlite3 *db = sqliteHandle(store);
    if (!db) {
        *error = QStringLiteral("st_gheyab: no SQLite connection");
        return false;
    }
    // Every row of the school in one scan, read as UTF-8 straight from SQLite; the
    // number is matched with the roster by its text (a number kept as INTEGER or REAL
    // by its shortest decimal form, as the report reads it).
    const QHash<QByteArray, int> positions = rosterPositions(roster);
    const QByteArray sql = absenceMarksQueryText().toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(statement, sqlite3_finalize);
    marks->reserve(roster.size() * 8);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        AbsenceMark m;
        if (markAt(statement, 0, positions, &m))
            marks->append(m);
    }
    if (step != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        marks->clear();
        return false;
    }
    return true;
}

bool SqliteSchoolStore::spanReadable(bool *readable, QString *error)
{
    *readable = false;
    sqlite3 *db = sqliteHandle(connection());
    if (!db) {
        *error = QStringLiteral("st_gheyab: no SQLite connection");
        return false;
    }
    // The date columns must sort as numbers, or the span's bounds would cut them as texts.
    for (const char *column : {"date1_y", "date1_m", "date1_d"}) {
        const char *type = nullptr;
        if (sqlite3_table_column_metadata(db, nullptr, "st_gheyab", column, &type, nullptr, nullptr,
                                          nullptr, nullptr) != SQLITE_OK ||
            !numericAffinity(QByteArray(type)))
            return true;
    }
    // And an index must lead with them, in that order: without it every question of the
    // walk below would read the whole table.
    sqlite3_stmt *indexes = statement("SELECT il.name FROM pragma_index_list('st_gheyab') il"
                                      " WHERE il.partial = 0 AND"
                                      " (SELECT group_concat(name, ',') FROM (SELECT name FROM"
                                      " pragma_index_info(il.name) ORDER BY seqno LIMIT 3))"
                                      " = 'date1_y,date1_m,date1_d'",
                                      error);
    if (!indexes)
        return false;
    const int step = sqlite3_step(indexes);
    sqlite3_reset(indexes);
    if (step != SQLITE_ROW && step != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    *readable = step == SQLITE_ROW;
    return true;
}

bool SqliteSchoolStore::undatedOutside(const MarkSpan &span, QVector<qint64> *rowids,
                                       QString *error)
{
    // A walk over the date index outside the span, one seek a distinct year and month
    // (never a row): the rows of every date that is no real date are taken, the others
    // left. A year or month takes the rows whose part is Null whole, as it does the rows
    // of a part no date has (a year 0, a month 13, a text). Within a month of real years
    // and months, its days are looked at by three ranges of the index: Null, below 1 and
    // beyond the month's length (a text sorts after every number), not one by one: the
    // walk stays a few seeks a month, where one a day would read most of the index. (A
    // day between 1 and the month's length that is no whole number, which no program of
    // the school writes into its whole-number column, is thus not seen outside the span.)
    static const char *const columns[3] = {"date1_y", "date1_m", "date1_d"};
    rowids->clear();
    DatePart parts[3];
    const auto prefix = [](int level) {
        QByteArray where;
        for (int i = 0; i < level; ++i)
            where += QByteArray(columns[i]) + " = ?" + QByteArray::number(i + 1) + " AND ";
        return where;
    };
    const auto statementOf = [&](int level, const char *kind) -> sqlite3_stmt * {
        const QByteArray c = columns[level];
        const QByteArray where = prefix(level);
        QByteArray sql;
        if (qstrcmp(kind, "null") == 0)
            sql = "SELECT rowid FROM st_gheyab WHERE " + where + c + " IS NULL";
        else if (qstrcmp(kind, "outside") == 0)
            sql = "SELECT rowid FROM st_gheyab WHERE " + where + "(" + c + " < 1 OR " + c + " > ?" +
                  QByteArray::number(level + 1) + ")";
        else if (qstrcmp(kind, "first") == 0)
            sql = "SELECT " + c + " FROM st_gheyab WHERE " + where + c + " IS NOT NULL ORDER BY " +
                  c + " LIMIT 1";
        else if (qstrcmp(kind, "next") == 0)
            sql = "SELECT " + c + " FROM st_gheyab WHERE " + where + c + " > ?" +
                  QByteArray::number(level + 1) + " ORDER BY " + c + " LIMIT 1";
        else
            sql = "SELECT rowid FROM st_gheyab WHERE " + where + c + " = ?" +
                  QByteArray::number(level + 1);
        sqlite3_stmt *st = statement(sql, error);
        if (st) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
        return st;
    };
    const auto bindParts = [&](sqlite3_stmt *st, int count) {
        for (int i = 0; i < count; ++i)
            sqlite3_bind_value(st, i + 1, parts[i].value);
    };
    const auto fail = [&] {
        *error = QString::fromUtf8(sqlite3_errmsg(sqliteHandle(connection())));
        return false;
    };
    // The rowids of a statement's rows.
    const auto take = [&](sqlite3_stmt *st) {
        int step;
        while ((step = sqlite3_step(st)) == SQLITE_ROW)
            rowids->append(sqlite3_column_int64(st, 0));
        sqlite3_reset(st);
        return step == SQLITE_DONE || fail();
    };
    // The part after the current one, or false at the end (ok false on an error).
    const auto nextPart = [&](int level, bool first, bool *ok) {
        sqlite3_stmt *st = statementOf(level, first ? "first" : "next");
        *ok = st != nullptr;
        if (!st)
            return false;
        bindParts(st, first ? level : level + 1);
        const int step = sqlite3_step(st);
        if (step == SQLITE_ROW)
            parts[level] = DatePart(sqlite3_column_value(st, 0));
        sqlite3_reset(st);
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            *ok = fail();
        return step == SQLITE_ROW;
    };
    const double highest[3] = {9999, 12, 30};
    std::function<bool(int)> walk = [&](int level) {
        // Rows whose part here is Null: outside the span (the comparison of the parts
        // before it did not decide), and no real date.
        sqlite3_stmt *nulls = statementOf(level, "null");
        if (!nulls)
            return false;
        bindParts(nulls, level);
        if (!take(nulls))
            return false;
        bool ok = true;
        for (bool more = nextPart(level, true, &ok); more; more = nextPart(level, false, &ok)) {
            const int low = compareParts(parts, level + 1, span.from);
            const int high = compareParts(parts, level + 1, span.to);
            if (low > 0 && high < 0)
                continue; // every row under it lies in the span, read there
            const bool outside = low < 0 || high > 0;
            const DatePart &p = parts[level];
            const bool possible = p.isNumber() && p.number() == std::floor(p.number()) &&
                                  p.number() >= 1 && p.number() <= highest[level];
            if (level == 2) {
                if (outside && !(possible &&
                                 span.realDate(parts[0].number(), parts[1].number(), p.number()))) {
                    sqlite3_stmt *rows = statementOf(level, "rows");
                    if (!rows)
                        return false;
                    bindParts(rows, 3);
                    if (!take(rows))
                        return false;
                }
            } else if (level == 1 && outside && possible) {
                // A real month wholly outside the span: its days by three ranges.
                const double y = parts[0].number(), m = p.number();
                const int length = span.realDate(y, m, 30) ? 30 : span.realDate(y, m, 29) ? 29 : 0;
                sqlite3_stmt *nulls = statementOf(2, "null");
                if (!nulls)
                    return false;
                bindParts(nulls, 2);
                if (!take(nulls))
                    return false;
                sqlite3_stmt *rows = statementOf(2, "outside");
                if (!rows)
                    return false;
                bindParts(rows, 2);
                sqlite3_bind_int(rows, 3, length);
                if (!take(rows))
                    return false;
            } else if (!possible) {
                // No date has this part: its rows outside the span are all undated. (A
                // part that is no whole number in range never equals a bound.)
                if (outside) {
                    sqlite3_stmt *rows = statementOf(level, "rows");
                    if (!rows)
                        return false;
                    bindParts(rows, level + 1);
                    if (!take(rows))
                        return false;
                }
            } else if (!walk(level + 1)) {
                return false;
            }
        }
        return ok;
    };
    return walk(0);
}

bool SqliteSchoolStore::absenceMarksIn(const QVector<Student> &roster, const MarkSpan &span,
                                       QVector<AbsenceMark> *marks, QString *error)
{
    marks->clear();
    if (roster.isEmpty())
        return true;
    bool readable = false;
    if (!spanReadable(&readable, error))
        return false;
    if (!readable)
        return absenceMarks(roster, marks, error);
    QVector<qint64> outside;
    if (!undatedOutside(span, &outside, error))
        return false;
    const QHash<QByteArray, int> positions = rosterPositions(roster);
    // The span's rows through the date index, and the undated rows outside it by rowid;
    // then all in the table's order, as one scan of the table would give them.
    sqlite3_stmt *inSpan =
        statement("SELECT rowid, numberh, date1_y, date1_m, date1_d, othr, term FROM st_gheyab"
                  " WHERE (date1_y, date1_m, date1_d) BETWEEN (?1, ?2, ?3) AND (?4, ?5, ?6)",
                  error);
    sqlite3_stmt *byRowid =
        inSpan ? statement("SELECT rowid, numberh, date1_y, date1_m, date1_d, othr, term"
                           " FROM st_gheyab WHERE rowid = ?1",
                           error)
               : nullptr;
    if (!byRowid)
        return false;
    std::vector<std::pair<qint64, AbsenceMark>> rows;
    const auto read = [&](sqlite3_stmt *st) {
        int step;
        while ((step = sqlite3_step(st)) == SQLITE_ROW) {
            AbsenceMark m;
            if (markAt(st, 1, positions, &m))
                rows.emplace_back(sqlite3_column_int64(st, 0), m);
        }
        sqlite3_reset(st);
        if (step == SQLITE_DONE)
            return true;
        *error = QString::fromUtf8(sqlite3_errmsg(sqliteHandle(connection())));
        return false;
    };
    sqlite3_reset(inSpan);
    int i = 1;
    for (const DayKey &k : {span.from, span.to}) {
        sqlite3_bind_double(inSpan, i++, k.year);
        sqlite3_bind_double(inSpan, i++, k.month);
        sqlite3_bind_double(inSpan, i++, k.day);
    }
    if (!read(inSpan))
        return false;
    for (const qint64 rowid : std::as_const(outside)) {
        sqlite3_reset(byRowid);
        sqlite3_bind_int64(byRowid, 1, rowid);
        if (!read(byRowid))
            return false;
    }
    std::sort(rows.begin(), rows.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    marks->reserve(int(rows.size()));
    for (const auto &r : rows)
        marks->append(r.second);
    return true;
}

namespace {

// The follow-up's own rules, asked by SQLite row by row in the aggregate question below.
void excusedFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    sqlite3_result_int(context, markNumber(values[0]) == 1 ? 1 : 0);
}

void termFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    const int term = markTerm(values[0]);
    if (term == 0)
        sqlite3_result_null(context);
    else
        sqlite3_result_int(context, term);
}

// Null when the three parts are numbers (the day is its date), the row's own id when not
// (each such row a day of its own).
void apartFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    for (int i = 1; i <= 3; ++i) {
        if (!std::isfinite(markNumber(values[i]))) {
            sqlite3_result_value(context, values[0]);
            return;
        }
    }
    sqlite3_result_null(context);
}

} // namespace

bool SqliteSchoolStore::daysWithoutExcuse(const MarkSpan &span, QVector<TermDays> *days,
                                          bool *counted, QString *error)
{
    days->clear();
    *counted = false;
    bool readable = false;
    if (!spanReadable(&readable, error))
        return false;
    if (!readable)
        return true;
    QVector<qint64> outside;
    if (!undatedOutside(span, &outside, error))
        return false;
    sqlite3 *db = sqliteHandle(connection());
    struct Function
    {
        const char *name;
        int arguments;
        void (*call)(sqlite3_context *, int, sqlite3_value **);
    };
    const Function functions[] = {{"register_excused", 1, excusedFunction},
                                  {"register_term", 1, termFunction},
                                  {"register_apart", 4, apartFunction}};
    for (const Function &f : functions)
        sqlite3_create_function_v2(db, f.name, f.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, f.call, nullptr, nullptr, nullptr);
    const auto dropFunctions = qScopeGuard([&] {
        for (const Function &f : functions)
            sqlite3_create_function_v2(db, f.name, f.arguments, SQLITE_UTF8, nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
    });
    // A day is a student's rows of one date (a date no calendar has: of the same three
    // numbers; a part that is no number: the row alone); it counts when none of its
    // rows has an accepted excuse, in the lowest term its rows name.
    QByteArray rowsOutside;
    for (const qint64 rowid : std::as_const(outside))
        rowsOutside += (rowsOutside.isEmpty() ? "" : ",") + QByteArray::number(rowid);
    const QByteArray sql =
        "SELECT n, t, count(*) FROM (SELECT numberh AS n, max(register_excused(othr)) AS ex,"
        " min(register_term(term)) AS t FROM st_gheyab"
        " WHERE (date1_y, date1_m, date1_d) BETWEEN (?1, ?2, ?3) AND (?4, ?5, ?6)" +
        (rowsOutside.isEmpty() ? QByteArray() : " OR rowid IN (" + rowsOutside + ")") +
        " GROUP BY numberh, register_apart(rowid, date1_y, date1_m, date1_d), date1_y, date1_m,"
        " date1_d) WHERE ex = 0 AND t IS NOT NULL GROUP BY n, t";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(st, sqlite3_finalize);
    int i = 1;
    for (const DayKey &k : {span.from, span.to}) {
        sqlite3_bind_double(st, i++, k.year);
        sqlite3_bind_double(st, i++, k.month);
        sqlite3_bind_double(st, i++, k.day);
    }
    int step;
    while ((step = sqlite3_step(st)) == SQLITE_ROW) {
        const QByteArray key = markKey(st, 0);
        if (!key.isNull())
            days->append(
                {QString::fromUtf8(key), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)});
    }
    if (step != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        days->clear();
        return false;
    }
    *counted = true;
    return true;
}

bool SqliteSchoolStore::recordAbsences(const QStringList &numbers, const AbsenceRow &row,
                                       QSet<QString> *alreadyRecorded, QString *error)
{
    Store &store = connection();
    if (numbers.isEmpty())
        return true;
    sqlite3 *db = sqliteHandle(store);
    if (!db) {
        *error = QStringLiteral("st_gheyab: no SQLite connection");
        return false;
    }
    QStringList columns;
    QVariantList values;
    newRowFields(row, false, &columns, &values);

    const DayKey date = dayKeyFromTexts(row.day, row.month, row.year);
    if (!store.beginWrite(error))
        return false;
    // Inside the write lock: a span closed by another desk since our roll is seen, and
    // the notices entered meanwhile.
    QHash<QString, Notice> notices;
    if (!checkDateOpen(store, date, error) || !stores::noticesOn(store, date, &notices, error) ||
        !stores::checkEnrolled(store, numbers, date, error)) {
        store.rollback();
        return false;
    }
    // The statements are prepared once for the connection (the click's own work is
    // then only SQLite's): whether the student has a row on this date (one row per
    // student per day), through the index of number and date; how many rows he has; the
    // insert; and the log row written beside each row added, in the same transaction.
    sqlite3_stmt *log = rowLogStatement(error);
    sqlite3_stmt *onDate =
        log ? statement("SELECT 1 FROM st_gheyab WHERE numberh = ? AND date1_d = ? AND"
                        " date1_m = ? AND date1_y = ? LIMIT 1",
                        error)
            : nullptr;
    sqlite3_stmt *count =
        onDate ? statement("SELECT count(*) FROM st_gheyab WHERE numberh = ?", error) : nullptr;
    sqlite3_stmt *insert = count ? statement(insertRowSql(columns).toUtf8(), error) : nullptr;
    if (!insert) {
        store.rollback();
        return false;
    }
    sqlite3_stmt *noticed = nullptr; // the insert of a row under a notice, while bound
    const auto abort = [&] {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        for (sqlite3_stmt *s : {onDate, count, insert, log, noticed}) {
            if (!s)
                continue;
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
        store.rollback();
        return false;
    };
    const stores::Stamp stamp = stores::stampNow();
    const QString action = stores::recordAction();
    if (sqlite3_bind_double(onDate, 2, date.day) != SQLITE_OK ||
        sqlite3_bind_double(onDate, 3, date.month) != SQLITE_OK ||
        sqlite3_bind_double(onDate, 4, date.year) != SQLITE_OK ||
        bindText(log, 1, stamp.at) != SQLITE_OK || bindText(log, 2, stamp.desk) != SQLITE_OK ||
        bindText(log, 3, action) != SQLITE_OK || sqlite3_bind_null(log, 5) != SQLITE_OK)
        return abort();
    for (const QString &number : numbers) {
        // Inside the write lock: another desk may have recorded him since our roll.
        if (bindText(onDate, 1, number) != SQLITE_OK)
            return abort();
        const int found = sqlite3_step(onDate);
        if (found != SQLITE_ROW && found != SQLITE_DONE)
            return abort();
        const bool recorded = found == SQLITE_ROW;
        sqlite3_reset(onDate);
        if (recorded) {
            if (alreadyRecorded)
                alreadyRecorded->insert(number);
            continue;
        }
        if (bindText(count, 1, number) != SQLITE_OK || sqlite3_step(count) != SQLITE_ROW)
            return abort();
        const int rows = sqlite3_column_int(count, 0);
        sqlite3_reset(count);
        // A student under a notice gets its excuse and reason: a row of its own columns.
        sqlite3_stmt *add = insert;
        QVariantList own = values;
        const auto notice = notices.constFind(number);
        if (notice != notices.constEnd()) {
            QStringList noticeColumns;
            newRowFields(rowUnderNotice(row, *notice), false, &noticeColumns, &own);
            add = noticed = statement(insertRowSql(noticeColumns).toUtf8(), error);
            if (!add) {
                store.rollback();
                return false;
            }
        }
        for (int i = 2; i < own.size(); ++i) {
            if (bindValue(add, i + 1, own.at(i)) != SQLITE_OK)
                return abort();
        }
        if (bindText(add, 1, number) != SQLITE_OK ||
            sqlite3_bind_double(add, 2, double(rows + 1)) != SQLITE_OK ||
            sqlite3_step(add) != SQLITE_DONE)
            return abort();
        sqlite3_reset(add);
        sqlite3_clear_bindings(add);
        noticed = nullptr;
        // Exactly one log row for the row just added, or nothing of the click is kept.
        if (bindText(log, 4, number) != SQLITE_OK ||
            sqlite3_bind_int64(log, 6, sqlite3_last_insert_rowid(db)) != SQLITE_OK ||
            sqlite3_step(log) != SQLITE_DONE)
            return abort();
        sqlite3_reset(log);
        if (sqlite3_changes(db) != 1) {
            const int logged = sqlite3_changes(db);
            abort();
            *error = QStringLiteral("register_log: %1 rows logged for one absence row").arg(logged);
            return false;
        }
    }
    for (sqlite3_stmt *s : {onDate, count, insert, log})
        sqlite3_clear_bindings(s);
    // The rolls of their classes are taken, with the rows or not at all.
    if (!markRollsOfStudents(numbers, date, error)) {
        store.rollback();
        return false;
    }
    return store.commit(error);
}

bool SqliteSchoolStore::withdrawOnDate(const QString &number, const DayKey &date, bool *found,
                                       QString *error)
{
    Store &store = connection();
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
    if (!checkDateOpen(store, date, error)) {
        store.rollbackTo(unit);
        return false;
    }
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
    stores::RowLogger logger;
    if (!logger.prepare(store, error) ||
        !logger.log(stores::stampNow(), stores::withdrawAction(), number, target, 0, error)) {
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
        *error = QStringLiteral("st_gheyab: حذف الغياب كان سيغيّر %1 بدل صف واحد")
                     .arg(stores::counted(q.numRowsAffected(), stores::rowNoun()));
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

bool SqliteSchoolStore::withdrawStudents(const QStringList &numbers, const DayKey &date,
                                         QString *error)
{
    Store &store = connection();
    sqlite3 *db = sqliteHandle(store);
    if (!db) {
        *error = QStringLiteral("st_gheyab: no SQLite connection");
        return false;
    }
    if (!store.beginWrite(error))
        return false;
    // Inside the write lock, as recording: a span closed by another desk meanwhile is seen.
    if (!checkDateOpen(store, date, error)) {
        store.rollback();
        return false;
    }
    // As recording: the statements are kept for the connection, and the click's students
    // are withdrawn together in one transaction or not at all. For each: his row of the
    // date, its log row (the whole row, so that it can be put back), the row deleted, and
    // his remaining rows numbered 1, 2, 3... in the table's order, writing only those
    // whose serial changes.
    sqlite3_stmt *log = rowLogStatement(error);
    sqlite3_stmt *find =
        log ? statement("SELECT rowid FROM st_gheyab WHERE numberh = ? AND date1_d = ?"
                        " AND date1_m = ? AND date1_y = ? LIMIT 1",
                        error)
            : nullptr;
    sqlite3_stmt *remove =
        find ? statement("DELETE FROM st_gheyab WHERE rowid = ?", error) : nullptr;
    sqlite3_stmt *remaining =
        remove ? statement("SELECT rowid, mosalsal FROM st_gheyab WHERE numberh = ?", error)
               : nullptr;
    sqlite3_stmt *renumber =
        remaining ? statement("UPDATE st_gheyab SET mosalsal = ? WHERE rowid = ?", error) : nullptr;
    if (!renumber) {
        store.rollback();
        return false;
    }
    const auto clear = [&] {
        for (sqlite3_stmt *s : {log, find, remove, remaining, renumber}) {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    };
    const auto abort = [&] {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        clear();
        store.rollback();
        return false;
    };
    const stores::Stamp stamp = stores::stampNow();
    const QString action = stores::withdrawAction();
    if (sqlite3_bind_double(find, 2, date.day) != SQLITE_OK ||
        sqlite3_bind_double(find, 3, date.month) != SQLITE_OK ||
        sqlite3_bind_double(find, 4, date.year) != SQLITE_OK ||
        bindText(log, 1, stamp.at) != SQLITE_OK || bindText(log, 2, stamp.desk) != SQLITE_OK ||
        bindText(log, 3, action) != SQLITE_OK || sqlite3_bind_null(log, 5) != SQLITE_OK)
        return abort();
    std::vector<std::pair<qint64, double>> rows;
    for (const QString &number : numbers) {
        if (bindText(find, 1, number) != SQLITE_OK)
            return abort();
        const int found = sqlite3_step(find);
        if (found != SQLITE_ROW && found != SQLITE_DONE)
            return abort();
        const qint64 target = found == SQLITE_ROW ? sqlite3_column_int64(find, 0) : 0;
        sqlite3_reset(find);
        if (found != SQLITE_ROW)
            continue; // withdrawn already, by another desk
        if (bindText(log, 4, number) != SQLITE_OK ||
            sqlite3_bind_int64(log, 6, target) != SQLITE_OK || sqlite3_step(log) != SQLITE_DONE)
            return abort();
        sqlite3_reset(log);
        if (sqlite3_bind_int64(remove, 1, target) != SQLITE_OK ||
            sqlite3_step(remove) != SQLITE_DONE)
            return abort();
        sqlite3_reset(remove);
        // Exactly one row, or nothing of the click changes (a column named rowid would
        // make the statement above match other rows).
        if (sqlite3_changes(db) != 1) {
            const int changed = sqlite3_changes(db);
            abort();
            *error = QStringLiteral("st_gheyab: حذف الغياب كان سيغيّر %1 بدل صف واحد")
                         .arg(stores::counted(changed, stores::rowNoun()));
            return false;
        }
        rows.clear();
        if (bindText(remaining, 1, number) != SQLITE_OK)
            return abort();
        int step;
        while ((step = sqlite3_step(remaining)) == SQLITE_ROW) {
            // A serial that is no number is always written again.
            const bool isNumber = sqlite3_column_type(remaining, 1) == SQLITE_INTEGER ||
                                  sqlite3_column_type(remaining, 1) == SQLITE_FLOAT;
            rows.emplace_back(sqlite3_column_int64(remaining, 0),
                              isNumber ? sqlite3_column_double(remaining, 1)
                                       : std::numeric_limits<double>::quiet_NaN());
        }
        sqlite3_reset(remaining);
        if (step != SQLITE_DONE)
            return abort();
        const auto write = [&](qint64 rowid, double serial) {
            if (sqlite3_bind_double(renumber, 1, serial) != SQLITE_OK ||
                sqlite3_bind_int64(renumber, 2, rowid) != SQLITE_OK)
                return SQLITE_ERROR;
            const int done = sqlite3_step(renumber);
            sqlite3_reset(renumber);
            return done;
        };
        // One pass: each row takes the serial of its place. Should the file keep a
        // serial unique (an index another program made) and a row meet one not yet
        // moved, every row goes through 1001, 1002... first, as before.
        bool collided = false;
        for (size_t k = 0; k < rows.size() && !collided; ++k) {
            if (rows[k].second == double(k + 1))
                continue;
            const int done = write(rows[k].first, double(k + 1));
            if ((done & 0xff) == SQLITE_CONSTRAINT)
                collided = true;
            else if (done != SQLITE_DONE)
                return abort();
        }
        for (const double offset : {1000.0, 0.0}) {
            for (size_t k = 0; collided && k < rows.size(); ++k) {
                if (write(rows[k].first, offset + double(k + 1)) != SQLITE_DONE)
                    return abort();
            }
        }
    }
    clear();
    return store.commit(error);
}

SqliteSchoolStore::SqliteSchoolStore(std::unique_ptr<Store> store) : SchoolStore(std::move(store))
{}

bool SqliteSchoolStore::undoWithdrawal(qint64 logId, double *serial, QString *error)
{
    return stores::undoWithdrawal(connection(), logId, serial, error);
}

sqlite3_stmt *SqliteSchoolStore::statement(const QByteArray &sql, QString *error)
{
    const auto found = m_statements.constFind(sql);
    if (found != m_statements.constEnd())
        return *found;
    sqlite3 *db = sqliteHandle(connection());
    sqlite3_stmt *prepared = nullptr;
    if (!db || sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                  &prepared, nullptr) != SQLITE_OK) {
        *error =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no SQLite connection");
        return nullptr;
    }
    m_statements.insert(sql, prepared);
    return prepared;
}

sqlite3_stmt *SqliteSchoolStore::rowLogStatement(QString *error)
{
    // The log row holds every column of st_gheyab: its statement is made again whenever
    // the file's layout has changed since (another desk may add or drop a column). Asked
    // inside the write lock, so the layout cannot change before the commit.
    sqlite3_stmt *version = statement("PRAGMA schema_version", error);
    if (!version)
        return nullptr;
    const int schema = sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int(version, 0) : -1;
    sqlite3_reset(version);
    if (schema < 0 || schema != m_rowLogSchema || m_rowLogSql.isEmpty()) {
        QString sql;
        if (!stores::rowLogStatement(connection(), &sql, error))
            return nullptr;
        m_rowLogSql = sql.toUtf8();
        // Creating the log table changes the layout: the version after it is the one kept.
        m_rowLogSchema = -1;
        if (sqlite3_step(version) == SQLITE_ROW)
            m_rowLogSchema = sqlite3_column_int(version, 0);
        sqlite3_reset(version);
    }
    return statement(m_rowLogSql, error);
}

void SqliteSchoolStore::dropStatements()
{
    for (sqlite3_stmt *s : std::as_const(m_statements))
        sqlite3_finalize(s);
    m_statements.clear();
    m_textNumbers = -1;
    m_rowLogSchema = -1;
}

SqliteSchoolStore::~SqliteSchoolStore()
{
    dropStatements();
    // A check still reading the file is stopped, and ends before its connection's file
    // goes.
    m_stopWholeCheck->interrupt();
    m_wholeCheck.waitForFinished();
}

StoreHealth SqliteSchoolStore::checkAtOpening(const QString &dataDir, WholeCheck whole)
{
    const QString path = m_store->path();
    const bool full = safekeeping::fullCheckDue(dataDir, path, QDate::currentDate());
    if (whole == WholeCheck::Now) {
        const StoreHealth health = safekeeping::checkOpened(*m_store, dataDir, full);
        if (health.damaged)
            reopenReadOnly();
        return safekeeping::checkBackupFolder(health, dataDir);
    }
    const StoreHealth health =
        safekeeping::checkBackupFolder(safekeeping::checkLayout(*m_store), dataDir);
    if (whole == WholeCheck::InBackground) {
        // Every page of the file is read: on a large school that is seconds, which nobody
        // should wait for before the first roll. A write waits for it (finishWholeCheck).
        // A sound file that may be written then gets the day's backup in the same thread,
        // when it has none yet, so that the day's first change does not stop the window
        // for the copy.
        m_wholeCheckFull = full;
        const bool backUp = health.writable;
        m_wholeCheck = background::start([path, full, dataDir, backUp, stop = m_stopWholeCheck] {
            const QStringList problems = safekeeping::checkWholeFile(path, full, stop.get());
            if (backUp && problems.isEmpty() && !stop->interrupted())
                safekeeping::makeDayBackup(path, dataDir, QDateTime::currentDateTime(), stop.get());
            return problems;
        });
    }
    return health;
}

bool SqliteSchoolStore::wholeCheckDone() const
{
    return !m_wholeCheck.isValid() || m_wholeCheck.isFinished();
}

StoreHealth SqliteSchoolStore::finishWholeCheck(const QString &dataDir, const StoreHealth &health)
{
    if (!m_wholeCheck.isValid())
        return health;
    background::waitDrawing(m_wholeCheck);
    // Taken in meanwhile by the step that the check's end called.
    if (!m_wholeCheck.isValid())
        return health;
    const QStringList problems = m_wholeCheck.result();
    m_wholeCheck = QFuture<QStringList>();
    const QString path = m_store->path();
    // A file replaced or deleted since it was opened is not the file the check may have
    // read: the next step notices the change and opens (and checks) the new one.
    if (m_store->fileReplaced())
        return health;
    if (problems.isEmpty()) {
        if (m_wholeCheckFull)
            safekeeping::noteFullCheck(path, QDate::currentDate());
        return health;
    }
    reopenReadOnly();
    StoreHealth damaged = health;
    damaged.writable = false;
    damaged.damaged = true;
    damaged.reason = safekeeping::damagedReason(m_store->address(), dataDir, problems);
    return damaged;
}

bool SqliteSchoolStore::prepareWriteOf(const QString &dataDir, bool *damaged, QString *error)
{
    *damaged = false;
    // Made read-only since it was opened: asked again at each write.
    const QString readOnly = safekeeping::readOnlyReason(*m_store);
    if (!readOnly.isEmpty()) {
        *error = readOnly;
        return false;
    }
    // The day's copy is looked for (and taken) once a day: once this connection has found
    // or made today's copy, it stays in the folder all day (the rotation always keeps the
    // newest day's copy), so the folder is not listed again at every click.
    const QDateTime now = QDateTime::currentDateTime();
    if (m_backupDay != now.date()) {
        if (!safekeeping::prepareWrite(*m_store, dataDir, now, damaged, error)) {
            if (*damaged)
                reopenReadOnly();
            return false;
        }
        m_backupDay = now.date();
    }
    // A file whose day's backup was taken before it had an identity gets one now.
    if (!m_identityKept) {
        QString words;
        if (!stores::keepSchoolIdentity(*m_store, stores::schoolCodeOfFile(m_store->path()),
                                        &words)) {
            *error = safekeeping::failure(
                QStringLiteral("لم يُحفظ شيء: تعذر حفظ تعريف المدرسة في الملف %1"), m_store->path(),
                words, dataDir);
            return false;
        }
        m_identityKept = true;
    }
    return true;
}

bool SqliteSchoolStore::makeClosedPeriods(QString *error)
{
    QVector<DeclaredColumn> columns;
    if (!columnsOf(connection(), closedPeriodsTable(), &columns, error))
        return false;
    if (!columns.isEmpty())
        return true;
    QSqlQuery q(connection().db());
    return q.exec(closedPeriodsTableSql(QString())) || fail(q, error);
}

bool SqliteSchoolStore::makeNotices(QString *error)
{
    QVector<DeclaredColumn> columns;
    if (!columnsOf(connection(), noticesTable(), &columns, error))
        return false;
    if (!columns.isEmpty())
        return true;
    QSqlQuery q(connection().db());
    return q.exec(noticesTableSql(QString(), false)) || fail(q, error);
}

bool SqliteSchoolStore::makeEnrolment(QString *error)
{
    QVector<DeclaredColumn> columns;
    if (!columnsOf(connection(), enrolmentTable(), &columns, error))
        return false;
    if (!columns.isEmpty())
        return true;
    QSqlQuery q(connection().db());
    return q.exec(enrolmentTableSql(QString())) || fail(q, error);
}

bool SqliteSchoolStore::makeRolls(bool *can, QString *error)
{
    *can = false;
    QVector<DeclaredColumn> columns;
    if (!columnsOf(connection(), rollsTable(), &columns, error))
        return false;
    if (columns.isEmpty()) {
        QSqlQuery q(connection().db());
        if (!q.exec(rollsTableSql(QString())))
            return fail(q, error);
    }
    *can = true;
    return true;
}

bool SqliteSchoolStore::logUnruledChange(const QString &action, const QString &number,
                                         const QString &content, QString *error)
{
    return logOwnChange(action, number, content, error);
}

bool SqliteSchoolStore::logOwnChange(const QString &action, const QString &number,
                                     const QString &content, QString *error)
{
    return logChange(connection(), stampNow(), action, number, content, error);
}

bool SqliteSchoolStore::replaced() const
{
    return m_store->fileReplaced();
}

void SqliteSchoolStore::reopenReadOnly()
{
    auto readOnly = std::make_unique<Store>();
    QString words;
    if (readOnly->open(m_store->path(), Store::Mode::ReadOnly, &words)) {
        dropStatements();
        m_store = std::move(readOnly);
    }
}

} // namespace core
