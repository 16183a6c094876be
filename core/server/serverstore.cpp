#include "core/server/serverstore.h"

#include "core/stores/registerlog.h"

#include "core/stores/numbers.h"
#include "core/server/serverconnection.h"
#include "core/stores/store.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <functional>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace core {

using namespace stores;

ServerSchoolStore::ServerSchoolStore(std::unique_ptr<Store> store) : SchoolStore(std::move(store))
{}

namespace {

const char *const kRosterColumns[7] = {"name1",   "name2", "name3",  "name4",
                                       "numberh", "alsaf", "alfasel"};

QString missingColumnText(const char *column)
{
    return QStringLiteral("st_student: الحقل %1 غير موجود").arg(QLatin1String(column));
}

QString nullNumberText(const QString &name)
{
    return QStringLiteral("st_student: رقم الطالب (numberh) فارغ (Null) للطالب %1").arg(name);
}

// How the register reads a value of a server type as text, as Qt's driver and
// stores::readAsText make it: integers and texts as the server writes them, floating
// numbers in their shortest form. Other types are read through Qt.
enum class TextKind { AsItComes, Floating, Other };

TextKind textKind(unsigned type)
{
    switch (type) {
    case 18:   // "char"
    case 19:   // name
    case 20:   // bigint
    case 21:   // smallint
    case 23:   // integer
    case 25:   // text
    case 1042: // char(n)
    case 1043: // varchar(n)
        return TextKind::AsItComes;
    case 700: // real
    case 701: // double precision
        return TextKind::Floating;
    default:
        return TextKind::Other;
    }
}

// Appends the text of a value that is not Null.
void appendText(const ServerRows &rows, int row, int column, TextKind kind, QByteArray *out)
{
    const QByteArrayView text = rows.text(row, column);
    if (kind == TextKind::AsItComes) {
        out->append(text);
        return;
    }
    double value = 0;
    if (text == "Infinity")
        value = qInf();
    else if (text == "-Infinity")
        value = -qInf();
    else if (text == "NaN")
        value = qQNaN();
    else
        value = text.toByteArray().toDouble();
    out->append(stores::numberToText(value).toUtf8());
}

// The roster through libpq, with the texts the read through Qt gives, without a QVariant
// for every value. Unavailable when a column is of a type it does not read.
ServerRead readRosterOnServer(Store &store, const RollScope &scope, QVector<Student> *roster,
                              QString *error)
{
    ServerRows rows;
    const ServerRead read =
        readOnServer(store, rosterQueryText(scope).toUtf8().constData(), {}, &rows, error);
    if (read != ServerRead::Done)
        return read;
    int idx[7];
    TextKind kinds[7];
    for (int f = 0; f < 7; ++f) {
        idx[f] = rows.column(kRosterColumns[f]);
        if (f < 5 && idx[f] < 0) {
            *error = missingColumnText(kRosterColumns[f]);
            return ServerRead::Failed;
        }
        kinds[f] = idx[f] < 0 ? TextKind::AsItComes : textKind(rows.columnType(idx[f]));
        if (kinds[f] == TextKind::Other)
            return ServerRead::Unavailable;
    }
    const auto textOf = [&](int row, int f, QByteArray *buffer, QString *out) {
        if (idx[f] < 0 || rows.isNull(row, idx[f]))
            return false;
        buffer->clear();
        appendText(rows, row, idx[f], kinds[f], buffer);
        *out = QString::fromUtf8(*buffer);
        return true;
    };
    QVector<Student> result;
    result.reserve(rows.rowCount());
    QByteArray buffer;
    for (int r = 0; r < rows.rowCount(); ++r) {
        Student s;
        // The four parts joined by spaces, a Null part as "", converted once.
        buffer.clear();
        for (int p = 0; p < 4; ++p) {
            if (p > 0)
                buffer.append(' ');
            if (!rows.isNull(r, idx[p]))
                appendText(rows, r, idx[p], kinds[p], &buffer);
        }
        s.fullName = QString::fromUtf8(buffer);
        textOf(r, 5, &buffer, &s.grade);
        textOf(r, 6, &buffer, &s.klass);
        if (!textOf(r, 4, &buffer, &s.number)) {
            *error = nullNumberText(s.fullName);
            return ServerRead::Failed;
        }
        result.append(s);
    }
    *roster = result;
    return ServerRead::Done;
}

} // namespace

bool ServerSchoolStore::readRoster(const RollScope &scope, QVector<Student> *roster, QString *error)
{
    Store &store = connection();
    roster->clear();
    switch (readRosterOnServer(store, scope, roster, error)) {
    case ServerRead::Done:
        stores::sortRoster(roster);
        return true;
    case ServerRead::Failed:
        return false;
    case ServerRead::Unavailable:
        break;
    }
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(rosterQueryText(scope)))
        return fail(q, error);
    const QSqlRecord record = q.record();
    int idx[7];
    for (int f = 0; f < 7; ++f) {
        idx[f] = record.indexOf(QLatin1String(kRosterColumns[f]));
        if (f < 5 && idx[f] < 0) {
            *error = missingColumnText(kRosterColumns[f]);
            return false;
        }
    }
    QVector<Student> result;
    QString part;
    while (q.next()) {
        Student s;
        for (int p = 0; p < 4; ++p) {
            if (p > 0)
                s.fullName += QLatin1Char(' ');
            // A Null part joins as ""; a number as its shortest decimal form.
            if (stores::readAsText(q.value(idx[p]), &part))
                s.fullName += part;
        }
        if (idx[5] >= 0)
            stores::readAsText(q.value(idx[5]), &s.grade);
        if (idx[6] >= 0)
            stores::readAsText(q.value(idx[6]), &s.klass);
        if (!stores::readAsText(q.value(idx[4]), &s.number)) {
            *error = nullNumberText(s.fullName);
            return false;
        }
        result.append(s);
    }
    if (q.lastError().isValid())
        return fail(q, error);
    stores::sortRoster(&result);
    *roster = result;
    return true;
}

namespace {

// The rows whose date cannot be a real one as its three numbers alone tell: a part Null,
// not whole, or out of range (NaN and the infinities are out of range on the server; a
// day above 30). Never Null. A day 30 is left out: whether it is real is the calendar's
// to say, and most are (the months of 30 days); those of the months of 29 days are
// looked up through the date index by their three numbers (realDateTest). The follow-up
// asks for it as "(...) IS TRUE", one test the server neither splits into its parts nor
// guesses the size of: the index st_gheyab_undated is made of exactly this expression,
// and its statistics tell the server how few rows it holds.
QString undatedTest()
{
    return QStringLiteral(
        "(date1_y IS NULL OR date1_m IS NULL OR date1_d IS NULL"
        " OR date1_y <> round(date1_y) OR date1_m <> round(date1_m) OR date1_d <> round(date1_d)"
        " OR date1_y < 1 OR date1_y > 9999 OR date1_m < 1 OR date1_m > 12"
        " OR date1_d < 1 OR date1_d > 30)");
}

// Every row without a real date, through the two indexes: the rows of undatedTest, and
// the days 30 of the months of 29 days (shortDays30, empty when there are none).
QString undatedRows(const QString &shortDays30)
{
    return undatedTest() + QStringLiteral(" IS TRUE") +
           (shortDays30.isEmpty() ? QString() : QStringLiteral(" OR ") + shortDays30);
}

// The span's two days as the six values of "(date1_y, date1_m, date1_d) BETWEEN ($1, $2,
// $3) AND ($4, $5, $6)".
QList<QByteArray> spanValues(const MarkSpan &span)
{
    QList<QByteArray> values;
    for (const DayKey &k : {span.from, span.to}) {
        for (const double v : {k.year, k.month, k.day})
            values.append(stores::numberToText(v).toUtf8());
    }
    return values;
}

// A double precision value as the server writes it; NaN for Null.
double serverNumber(const ServerRows &rows, int row, int column)
{
    if (rows.isNull(row, column))
        return std::numeric_limits<double>::quiet_NaN();
    const QByteArrayView text = rows.text(row, column);
    if (text == "Infinity")
        return qInf();
    if (text == "-Infinity")
        return -qInf();
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

QStringList undatedIndexSql(const QString &schema)
{
    return {QStringLiteral("CREATE INDEX IF NOT EXISTS st_gheyab_undated ON %1.st_gheyab ((%2))"
                           " WHERE (%2) IS TRUE")
                .arg(schema, undatedTest()),
            QStringLiteral("CREATE STATISTICS IF NOT EXISTS %1.st_gheyab_undated_rows ON (%2)"
                           " FROM %1.st_gheyab")
                .arg(schema, undatedTest())};
}

bool ServerSchoolStore::undatedIndexed()
{
    if (m_undatedIndexed >= 0)
        return m_undatedIndexed == 1;
    Store &store = connection();
    m_undatedIndexed = 0;
    QSqlQuery q(store.db());
    // Read whole (not row by row), so that the connection is idle again after it and the
    // question below can tell whether a transaction is open.
    if (!q.exec(QStringLiteral(
            "SELECT to_regclass('st_gheyab_undated') IS NOT NULL,"
            " pg_has_role(c.relowner, 'USAGE') AND current_setting('transaction_read_only') = 'off'"
            " AND current_setting('server_version_num')::int >= 140000"
            " FROM pg_class c WHERE c.oid = to_regclass('st_gheyab')")) ||
        !q.next())
        return false; // no answer: the rows are found without the index
    const bool exists = q.value(0).toBool();
    const bool canMake = q.value(1).toBool();
    q.finish();
    if (exists || !canMake || inServerTransaction(store)) {
        m_undatedIndexed = exists ? 1 : 0;
        return exists;
    }
    // A school moved by an earlier version: its owner makes the index at the first use.
    const QString schema =
        store.db().driver()->escapeIdentifier(store.address().schema, QSqlDriver::TableName);
    QStringList statements = undatedIndexSql(schema);
    statements.append(QStringLiteral("ANALYZE %1.st_gheyab").arg(schema));
    for (const QString &sql : std::as_const(statements)) {
        if (!q.exec(sql))
            return false;
    }
    m_undatedIndexed = 1;
    return true;
}

bool ServerSchoolStore::absenceMarksIn(const QVector<Student> &roster, const MarkSpan &span,
                                       QVector<AbsenceMark> *marks, QString *error)
{
    marks->clear();
    if (roster.isEmpty())
        return true;
    if (!undatedIndexed())
        return SchoolStore::absenceMarksIn(roster, span, marks, error);
    // The span's rows through the date index and the rows without a real date through
    // their own (undatedRows), read through libpq: the rows of the calendar's year are
    // many, and Qt's driver would make a QVariant of each value.
    QString real, shortDays30;
    if (!realDateTest(span, &real, &shortDays30, error))
        return false;
    Store &store = connection();
    ServerRows rows;
    const QString sql = absenceMarksQueryText() +
                        QStringLiteral(" WHERE (date1_y, date1_m, date1_d) BETWEEN ($1, $2, $3)"
                                       " AND ($4, $5, $6) OR ") +
                        undatedRows(shortDays30);
    const ServerRead read =
        readOnServer(store, sql.toUtf8().constData(), spanValues(span), &rows, error);
    if (read == ServerRead::Failed)
        return false;
    enum { Number, Year, Month, Day, Excuse, Term };
    const bool readable = read == ServerRead::Done &&
                          textKind(rows.columnType(Number)) == TextKind::AsItComes &&
                          textKind(rows.columnType(Excuse)) == TextKind::AsItComes &&
                          textKind(rows.columnType(Year)) == TextKind::Floating &&
                          textKind(rows.columnType(Month)) == TextKind::Floating &&
                          textKind(rows.columnType(Day)) == TextKind::Floating &&
                          textKind(rows.columnType(Term)) == TextKind::Floating;
    if (!readable) {
        // Columns of other types: Qt's driver reads them, through the same question.
        return stores::readAbsenceMarksIn(store, roster, &span, marks, error);
    }
    // The roster's numbers as the server writes a text, each matched as the read through
    // Qt matches it.
    std::vector<QByteArray> numbers;
    numbers.reserve(size_t(roster.size()));
    for (const Student &s : roster)
        numbers.push_back(s.number.toUtf8());
    std::unordered_map<std::string_view, int> positions;
    positions.reserve(numbers.size());
    for (size_t p = 0; p < numbers.size(); ++p)
        positions.emplace(std::string_view(numbers[p].constData(), size_t(numbers[p].size())),
                          int(p));
    marks->reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (rows.isNull(r, Number))
            continue;
        const QByteArrayView number = rows.text(r, Number);
        const auto found = positions.find(std::string_view(number.data(), size_t(number.size())));
        if (found == positions.end())
            continue;
        AbsenceMark m;
        m.student = found->second;
        m.year = serverNumber(rows, r, Year);
        m.month = serverNumber(rows, r, Month);
        m.day = serverNumber(rows, r, Day);
        if (!rows.isNull(r, Excuse)) {
            const QByteArrayView othr = rows.text(r, Excuse);
            m.excused = othr == "1" ||
                        (!othr.isEmpty() && isAcceptedExcuse(QVariant(QString::fromUtf8(othr))));
        }
        const double term = serverNumber(rows, r, Term);
        m.term = term == 1 ? 1 : term == 2 ? 2 : 0;
        marks->append(m);
    }
    return true;
}

bool ServerSchoolStore::realDateTest(const MarkSpan &span, QString *real, QString *shortDays30,
                                     QString *error)
{
    // Whether a day 30 is real is the calendar's to say: the months of 29 days of the
    // years the school's rows name (their first and last, through the date index) are
    // named in the test. Over a span of years too wide to list, the months whose day 30
    // the rows name are asked instead (a whole pass of the table).
    QSqlQuery months(connection().db());
    months.setForwardOnly(true);
    if (!months.exec(QStringLiteral("SELECT min(date1_y), max(date1_y) FROM st_gheyab"
                                    " WHERE date1_y BETWEEN 1 AND 9999")) ||
        !months.next())
        return fail(months, error);
    QStringList shortMonths, days30;
    const auto note = [&](double y, double m) {
        if (!span.realDate(y, m, 30)) {
            shortMonths.append(QStringLiteral("(%1, %2)").arg(qint64(y)).arg(qint64(m)));
            days30.append(QStringLiteral("(%1, %2, 30)").arg(qint64(y)).arg(qint64(m)));
        }
    };
    const bool noYear = months.value(0).isNull();
    const qint64 firstYear = qint64(std::floor(months.value(0).toDouble()));
    const qint64 lastYear = qint64(std::ceil(months.value(1).toDouble()));
    months.finish();
    if (noYear) {
        // no row has a year: no day 30 to weigh
    } else if (lastYear - firstYear <= 40) {
        for (qint64 y = firstYear; y <= lastYear; ++y) {
            for (int m = 1; m <= 12; ++m)
                note(double(y), m);
        }
    } else {
        if (!months.exec(
                QStringLiteral("SELECT DISTINCT date1_y, date1_m FROM st_gheyab WHERE date1_d = 30"
                               " AND date1_y = trunc(date1_y) AND date1_m = trunc(date1_m)"
                               " AND date1_y BETWEEN 1 AND 9999 AND date1_m BETWEEN 1 AND 12")))
            return fail(months, error);
        while (months.next())
            note(months.value(0).toDouble(), months.value(1).toDouble());
        if (months.lastError().isValid())
            return fail(months, error);
    }
    const QString finite = QStringLiteral("%1 > '-Infinity' AND %1 < 'Infinity'");
    *real = finite.arg(QStringLiteral("date1_y")) + QStringLiteral(" AND ") +
            finite.arg(QStringLiteral("date1_m")) + QStringLiteral(" AND ") +
            finite.arg(QStringLiteral("date1_d")) +
            QStringLiteral(" AND date1_y = trunc(date1_y) AND date1_m = trunc(date1_m)"
                           " AND date1_d = trunc(date1_d) AND date1_y BETWEEN 1 AND 9999"
                           " AND date1_m BETWEEN 1 AND 12 AND date1_d BETWEEN 1 AND 30") +
            (shortMonths.isEmpty()
                 ? QString()
                 : QStringLiteral(" AND NOT (date1_d = 30 AND (date1_y, date1_m) IN (%1))")
                       .arg(shortMonths.join(QStringLiteral(", "))));
    *shortDays30 = days30.isEmpty() ? QString()
                                    : QStringLiteral("(date1_y, date1_m, date1_d) IN (%1)")
                                          .arg(days30.join(QStringLiteral(", ")));
    return true;
}

bool ServerSchoolStore::daysWithoutExcuse(const MarkSpan &span, QVector<TermDays> *days,
                                          bool *counted, QString *error)
{
    days->clear();
    *counted = false;
    QString real, shortDays30;
    if (!realDateTest(span, &real, &shortDays30, error))
        return false;
    const QString finite = QStringLiteral("%1 > '-Infinity' AND %1 < 'Infinity'");
    const QString whole = finite.arg(QStringLiteral("date1_y")) + QStringLiteral(" AND ") +
                          finite.arg(QStringLiteral("date1_m")) + QStringLiteral(" AND ") +
                          finite.arg(QStringLiteral("date1_d"));
    // A day is a student's rows of one date (a date no calendar has: of the same three
    // numbers; a part that is no number: the row alone); it counts when none of its rows
    // has an accepted excuse (othr the number 1), in the lowest term its rows name. The
    // usual texts of othr are told without the pattern: "1" is the number 1, and a text
    // without the digit 1 can be no way of writing it.
    const auto statement = [&](const QString &bounds) {
        return QStringLiteral(
                   "SELECT n, t, count(*) FROM (SELECT numberh AS n,"
                   " bool_or(CASE WHEN othr = '1' THEN true WHEN strpos(othr, '1') = 0 THEN false"
                   " WHEN othr ~ '^\\s*[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)"
                   "([eE][-+]?[0-9]+)?\\s*$' THEN trim(othr)::numeric = 1 ELSE false END) AS ex,"
                   " min(CASE WHEN term = 1 OR term = 2 THEN term END) AS t FROM st_gheyab"
                   " WHERE (date1_y, date1_m, date1_d) BETWEEN %3 OR %1"
                   " GROUP BY numberh, CASE WHEN coalesce(%2, false) THEN NULL ELSE ctid END,"
                   " date1_y, date1_m, date1_d) days WHERE NOT ex AND t IS NOT NULL GROUP BY n, t")
            .arg(
                // Every row that is no real date, through the indexes where there are.
                undatedIndexed() ? undatedRows(shortDays30)
                                 : QStringLiteral("NOT coalesce(%1, false)").arg(real),
                whole, bounds);
    };
    // Through libpq, in one exchange with the server (Qt's driver takes three: it
    // prepares, runs and drops the statement).
    Store &store = connection();
    ServerRows rows;
    const ServerRead read = readOnServer(
        store, statement(QStringLiteral("($1, $2, $3) AND ($4, $5, $6)")).toUtf8().constData(),
        spanValues(span), &rows, error);
    if (read == ServerRead::Failed)
        return false;
    if (read == ServerRead::Done && textKind(rows.columnType(0)) == TextKind::AsItComes) {
        for (int r = 0; r < rows.rowCount(); ++r) {
            if (!rows.isNull(r, 0))
                days->append({QString::fromUtf8(rows.text(r, 0)), int(serverNumber(rows, r, 1)),
                              rows.text(r, 2).toInt()});
        }
        *counted = true;
        return true;
    }
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(statement(QStringLiteral("(?, ?, ?) AND (?, ?, ?)"))))
        return fail(q, error);
    for (const DayKey &k : {span.from, span.to}) {
        q.addBindValue(k.year);
        q.addBindValue(k.month);
        q.addBindValue(k.day);
    }
    if (!q.exec())
        return fail(q, error);
    while (q.next()) {
        QString number;
        if (stores::readAsText(q.value(0), &number))
            days->append({number, q.value(1).toInt(), q.value(2).toInt()});
    }
    if (q.lastError().isValid()) {
        days->clear();
        return fail(q, error);
    }
    *counted = true;
    return true;
}

bool ServerSchoolStore::absentPositions(const QVector<Student> &roster, const DayKey &date,
                                        QSet<int> *positions, QString *error)
{
    Store &store = connection();
    positions->clear();
    if (roster.isEmpty())
        return true;
    // numberh is a text column on the server, so the per-student question compares
    // texts; matching the date's numbers with the roster's as texts gives its answer.
    QSet<QString> absent;
    ServerRows rows;
    const ServerRead read = readOnServer(
        store,
        "SELECT DISTINCT numberh FROM st_gheyab WHERE date1_d = $1 AND date1_m = $2"
        " AND date1_y = $3",
        {stores::numberToText(date.day).toUtf8(), stores::numberToText(date.month).toUtf8(),
         stores::numberToText(date.year).toUtf8()},
        &rows, error);
    if (read == ServerRead::Failed)
        return false;
    if (read == ServerRead::Done && textKind(rows.columnType(0)) == TextKind::AsItComes) {
        absent.reserve(rows.rowCount());
        for (int r = 0; r < rows.rowCount(); ++r)
            absent.insert(rows.isNull(r, 0) ? QString() : QString::fromUtf8(rows.text(r, 0)));
    } else {
        QSqlQuery q(store.db());
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral("SELECT DISTINCT numberh FROM st_gheyab"
                                      " WHERE date1_d = ? AND date1_m = ? AND date1_y = ?")))
            return fail(q, error);
        bindDate(q, date);
        if (!q.exec())
            return fail(q, error);
        while (q.next())
            absent.insert(q.value(0).toString());
        if (q.lastError().isValid())
            return fail(q, error);
    }
    for (int p = 0; p < roster.size(); ++p) {
        if (absent.contains(roster.at(p).number))
            positions->insert(p);
    }
    return true;
}

bool ServerSchoolStore::lockLetters(QString *error)
{
    Store &store = connection();
    QSqlQuery q(store.db());
    if (!q.prepare(
            QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?), hashtext(' letters'))")))
        return fail(q, error);
    q.addBindValue(store.address().schema);
    if (!q.exec())
        return fail(q, error);
    return true;
}

bool ServerSchoolStore::lockStudents(const QStringList &numbers, QString *error)
{
    Store &store = connection();
    QStringList sorted = numbers;
    sorted.sort();
    sorted.removeDuplicates();
    if (sorted.isEmpty())
        return true;
    QStringList marks;
    for (int i = 0; i < sorted.size(); ++i)
        marks.append(QStringLiteral("(?)"));
    // One statement for all; ORDER BY makes the server take them in the numbers' order.
    QSqlQuery q(store.db());
    if (!q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?), hashtext(n))"
                                  " FROM (VALUES %1) AS v(n) ORDER BY n COLLATE \"C\"")
                       .arg(marks.join(QStringLiteral(", ")))))
        return fail(q, error);
    q.addBindValue(store.address().schema);
    for (const QString &number : sorted)
        q.addBindValue(number);
    if (!q.exec())
        return fail(q, error);
    return true;
}

namespace {

// Tells the server's log trigger who makes this transaction's changes and what they
// are (the settings end with the transaction). Rows another program changes have none
// of these and are logged as that program's login role, now.
bool stampTransaction(Store &store, const QString &action, qint64 undoes, QString *error)
{
    const stores::Stamp stamp = stores::stampNow();
    QSqlQuery q(store.db());
    if (!q.prepare(QStringLiteral("SELECT set_config('register.at', ?, true),"
                                  " set_config('register.desk', ?, true),"
                                  " set_config('register.action', ?, true),"
                                  " set_config('register.undoes', ?, true)")))
        return fail(q, error);
    q.addBindValue(stamp.at);
    q.addBindValue(stamp.desk);
    q.addBindValue(action);
    q.addBindValue(undoes > 0 ? QString::number(undoes) : QString());
    if (!q.exec())
        return fail(q, error);
    return true;
}

} // namespace

bool ServerSchoolStore::serverWritesLog(QString *error)
{
    if (m_serverWritesLog < 0) {
        QSqlQuery q(connection().db());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral(
                "SELECT EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid ="
                " to_regclass('st_gheyab') AND tgname = 'register_log_rows'),"
                " to_regprocedure('register_undo_withdrawal(bigint)') IS NOT NULL")) ||
            !q.next())
            return fail(q, error);
        m_serverWritesLog = q.value(0).toBool() ? 1 : 0;
        m_serverUndoes = q.value(1).toBool();
    }
    return true;
}

bool ServerSchoolStore::beginLoggedWrite(const QString &action, qint64 undoes, QString *error)
{
    Store &store = connection();
    if (!serverWritesLog(error) || !store.beginWrite(error))
        return false;
    if (!stampTransaction(store, action, undoes, error)) {
        store.rollback();
        return false;
    }
    return true;
}

bool ServerSchoolStore::logRow(const QString &action, const QString &number, const QString &content,
                               QString *error, qint64 undoes)
{
    if (m_serverWritesLog == 1)
        return true; // the trigger on st_gheyab wrote it
    // A school moved before the server wrote its own log: the desk writes it, numbering
    // it under a lock of this school alone.
    Store &store = connection();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT to_regclass('register_log') IS NOT NULL")) || !q.next())
        return fail(q, error);
    if (!q.value(0).toBool())
        return true;
    q.finish();
    if (!q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))")))
        return fail(q, error);
    q.addBindValue(store.address().schema);
    if (!q.exec())
        return fail(q, error);
    q.finish();
    const stores::Stamp stamp = stores::stampNow();
    if (!q.prepare(QStringLiteral("INSERT INTO register_log (id, at, desk, action, numberh,"
                                  " content, undoes) SELECT coalesce(max(id), 0) + 1, ?, ?, ?, ?,"
                                  " ?, ? FROM register_log")))
        return fail(q, error);
    q.addBindValue(stamp.at);
    q.addBindValue(stamp.desk);
    q.addBindValue(action);
    q.addBindValue(number);
    q.addBindValue(content);
    q.addBindValue(undoes > 0 ? QVariant(undoes) : QVariant(QMetaType(QMetaType::LongLong)));
    if (!q.exec())
        return fail(q, error);
    return true;
}

bool ServerSchoolStore::recordAbsences(const QStringList &numbers, const AbsenceRow &row,
                                       QSet<QString> *alreadyRecorded, QString *error)
{
    Store &store = connection();
    if (numbers.isEmpty())
        return true;
    // othr is a text column on the server: 1 and 2 as their texts, or the empty text.
    QStringList columns;
    QVariantList values;
    newRowFields(row, true, &columns, &values);
    const QString insertSql =
        insertRowSql(columns) + QStringLiteral(" RETURNING row_to_json(st_gheyab)");
    const DayKey date = dayKeyFromTexts(row.day, row.month, row.year);

    if (!beginLoggedWrite(stores::recordAction(), 0, error))
        return false;
    QHash<QString, Notice> notices;
    if (!checkDateOpen(store, date, error) || !stores::noticesOn(store, date, &notices, error) ||
        !stores::checkEnrolled(store, numbers, date, error)) {
        store.rollback();
        return false;
    }
    QSqlQuery insert(store.db());
    QSqlQuery count(store.db());
    count.setForwardOnly(true);
    const auto abort = [&](const QSqlQuery &q) {
        fail(q, error);
        insert.finish();
        count.finish();
        store.rollback();
        return false;
    };
    if (!lockStudents(numbers, error)) {
        store.rollback();
        return false;
    }
    if (!insert.prepare(insertSql))
        return abort(insert);
    if (!count.prepare(QStringLiteral(
            "SELECT count(*), count(*) FILTER (WHERE date1_d = ? AND date1_m = ? AND date1_y = ?)"
            " FROM st_gheyab WHERE numberh = ?")))
        return abort(count);
    for (const QString &number : numbers) {
        // Under the student's lock: another desk may have recorded him since our roll.
        bindDate(count, date);
        count.addBindValue(number);
        if (!count.exec() || !count.next())
            return abort(count);
        const int rows = count.value(0).toInt();
        const bool recorded = count.value(1).toInt() > 0;
        count.finish();
        if (recorded) {
            if (alreadyRecorded)
                alreadyRecorded->insert(number);
            continue;
        }
        // A student under a notice gets its excuse and reason: a row of its own columns.
        QVariantList own = values;
        const auto notice = notices.constFind(number);
        if (notice != notices.constEnd()) {
            QStringList noticeColumns;
            newRowFields(rowUnderNotice(row, *notice), true, &noticeColumns, &own);
            if (!insert.prepare(insertRowSql(noticeColumns) +
                                QStringLiteral(" RETURNING row_to_json(st_gheyab)")))
                return abort(insert);
        }
        own[0] = number;
        own[1] = double(rows + 1);
        for (int i = 0; i < own.size(); ++i)
            insert.bindValue(i, own.at(i));
        if (!insert.exec() || !insert.next())
            return abort(insert);
        const QString content = insert.value(0).toString();
        insert.finish();
        if (notice != notices.constEnd() && !insert.prepare(insertSql))
            return abort(insert);
        if (!logRow(stores::recordAction(), number, content, error)) {
            count.finish();
            store.rollback();
            return false;
        }
    }
    insert.finish();
    count.finish();
    // The rolls of their classes are taken, with the rows or not at all.
    if (!markRollsOfStudents(numbers, date, error)) {
        store.rollback();
        return false;
    }
    return store.commit(error);
}

bool ServerSchoolStore::withdrawOnDate(const QString &number, const DayKey &date, bool *found,
                                       QString *error)
{
    Store &store = connection();
    *found = false;
    if (!inServerTransaction(store)) {
        // Alone it is a transaction of its own, as a savepoint is on SQLite.
        if (!beginLoggedWrite(stores::withdrawAction(), 0, error))
            return false;
        if (!withdrawOnDate(number, date, found, error)) {
            store.rollback();
            return false;
        }
        return store.commit(error);
    }
    const QString unit = QStringLiteral("withdraw_student");
    if (!store.savepoint(unit, error))
        return false;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    const auto abort = [&] {
        fail(q, error);
        q.finish();
        store.rollbackTo(unit);
        return false;
    };
    if (!lockStudents({number}, error) || !checkDateOpen(store, date, error)) {
        store.rollbackTo(unit);
        return false;
    }
    // The first row of the date in the order of the serials; a row has no key of its
    // own, so it is named by its place in the table for this statement.
    if (!q.prepare(QStringLiteral("DELETE FROM st_gheyab WHERE ctid = (SELECT ctid FROM st_gheyab"
                                  " WHERE numberh = ? AND date1_d = ? AND date1_m = ?"
                                  " AND date1_y = ? ORDER BY mosalsal, ctid LIMIT 1)"
                                  " RETURNING row_to_json(st_gheyab)")))
        return abort();
    q.addBindValue(number);
    bindDate(q, date);
    if (!q.exec())
        return abort();
    *found = q.next();
    if (!*found) {
        q.finish();
        return store.release(unit, error);
    }
    const QString removed = q.value(0).toString();
    q.finish();
    if (!logRow(stores::withdrawAction(), number, removed, error)) {
        store.rollbackTo(unit);
        return false;
    }
    // The remaining rows numbered 1, 2, 3... in the order of their serials, in one
    // statement, so no two rows ever pass through the same serial. Only the rows whose
    // serial changes are written (and logged by the server).
    if (!q.prepare(QStringLiteral(
            "UPDATE st_gheyab AS g SET mosalsal = r.serial FROM (SELECT ctid AS place,"
            " row_number() OVER (ORDER BY mosalsal, ctid) AS serial FROM st_gheyab"
            " WHERE numberh = ?) AS r WHERE g.ctid = r.place"
            " AND g.mosalsal IS DISTINCT FROM r.serial")))
        return abort();
    q.addBindValue(number);
    if (!q.exec())
        return abort();
    q.finish();
    return store.release(unit, error);
}

bool ServerSchoolStore::withdrawStudents(const QStringList &numbers, const DayKey &date,
                                         QString *error)
{
    Store &store = connection();
    if (!beginLoggedWrite(stores::withdrawAction(), 0, error))
        return false;
    if (!lockStudents(numbers, error)) {
        store.rollback();
        return false;
    }
    return withdrawEachAndCommit(numbers, date, error);
}

bool ServerSchoolStore::undoWithdrawal(qint64 logId, double *serial, QString *error)
{
    Store &store = connection();
    stores::Entry entry;
    if (!findUndoableWithdrawal(logId, &entry, error))
        return false;
    if (!beginLoggedWrite(stores::undoWithdrawalAction(), logId, error))
        return false;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    const auto abort = [&](bool queryFailed) {
        if (queryFailed)
            fail(q, error);
        q.finish();
        store.rollback();
        return false;
    };
    // Under the student's lock, asked again: another desk may have undone it meanwhile.
    if (!lockStudents({entry.number}, error) || !findUndoableWithdrawal(logId, &entry, error))
        return abort(false);
    if (!q.prepare(QStringLiteral("SELECT r->>'date1_d', r->>'date1_m', r->>'date1_y'"
                                  " FROM (SELECT ?::json AS r) AS logged")))
        return abort(true);
    q.addBindValue(entry.content);
    if (!q.exec() || !q.next())
        return abort(true);
    const QString day = q.value(0).toString(), month = q.value(1).toString(),
                  year = q.value(2).toString();
    q.finish();
    bool onDate = false;
    int count = 0;
    if (!checkDateOpen(store, dayKeyFromTexts(day, month, year), error) ||
        !hasRowOnDate(store, entry.number, dayKeyFromTexts(day, month, year), &onDate, error))
        return abort(false);
    if (onDate) {
        *error = QStringLiteral("للطالب %1 غياب مسجل في %2 الآن، فلا يُعاد الغياب المحذوف")
                     .arg(entry.number, shownDate(dayKeyFromTexts(day, month, year)));
        return abort(false);
    }
    if (m_serverUndoes) {
        // The server's own function puts the row back and logs the undo: a desk may not
        // write the log, nor claim an undo in any other way.
        if (!q.prepare(QStringLiteral("SELECT register_undo_withdrawal(?)")))
            return abort(true);
        q.addBindValue(logId);
        if (!q.exec() || !q.next())
            return abort(true);
        *serial = q.value(0).toDouble();
        q.finish();
        return store.commit(error);
    }
    if (!countRowsOfStudent(store, entry.number, &count, error))
        return abort(false);
    *serial = double(count + 1);
    // Every column as it was logged, typed by the table itself; only the serial is new.
    if (!q.prepare(QStringLiteral("INSERT INTO st_gheyab SELECT * FROM json_populate_record("
                                  "NULL::st_gheyab, (?::jsonb || jsonb_build_object('mosalsal',"
                                  " ?::float8))::json) RETURNING row_to_json(st_gheyab)")))
        return abort(true);
    q.addBindValue(entry.content);
    q.addBindValue(*serial);
    if (!q.exec() || !q.next())
        return abort(true);
    const QString content = q.value(0).toString();
    q.finish();
    if (!logRow(stores::undoWithdrawalAction(), entry.number, content, error, logId))
        return abort(false);
    return store.commit(error);
}

namespace {

QString quotedLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// "DD/MM/YYYY" of three numeric expressions, as stores::ClosedPeriod::spanText writes a day.
QString dayTextSql(const QString &y, const QString &m, const QString &d)
{
    return QStringLiteral("lpad((%3)::bigint::text, 2, '0') || '/' || lpad((%2)::bigint::text, 2,"
                          " '0') || '/' || (%1)::bigint::text")
        .arg(y, m, d);
}

} // namespace

// Makes one of the register's own tables, with its rule, for a school moved to the server
// by an earlier version: at its owner's first use of it, as a desk may not create them.
// statements gets the school's schema, quoted, and whether the server numbers the log.
bool makeOwnTable(
    Store &store, const QString &table,
    const std::function<QStringList(const QString &schema, bool logSequence)> &statements,
    QString *error)
{
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL,"
                                  " to_regclass('register_log_id_seq') IS NOT NULL")))
        return fail(q, error);
    q.addBindValue(table);
    if (!q.exec() || !q.next())
        return fail(q, error);
    const bool exists = q.value(0).toBool();
    const bool logSequence = q.value(1).toBool();
    q.finish();
    if (exists)
        return true;
    const QString schema =
        store.db().driver()->escapeIdentifier(store.address().schema, QSqlDriver::TableName);
    for (const QString &sql : statements(schema, logSequence))
        if (!q.exec(sql))
            return fail(q, error);
    return true;
}

QString closedPeriodsRuleSql(const QString &schema, bool logSequence)
{
    const QString time = QStringLiteral("to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')");
    const QString logRow =
        logSequence
            ? QStringLiteral("INSERT INTO register_log (id, at, desk, action, numberh, content,"
                             " undoes, client, sent_desk) VALUES (nextval('register_log_id_seq'),"
                             " %1, session_user, act, NULL, changed::text, NULL,"
                             " inet_client_addr()::text,"
                             " nullif(current_setting('register.desk', true), ''));")
                  .arg(time)
            : QStringLiteral("INSERT INTO register_log (id, at, desk, action, numberh, content,"
                             " undoes) SELECT coalesce(max(id), 0) + 1, %1, session_user, act,"
                             " NULL, changed::text, NULL FROM register_log;")
                  .arg(time);
    const QString periodBody =
        QStringLiteral(" DECLARE changed json; act text; BEGIN"
                       " IF TG_OP = 'INSERT' THEN NEW.closed_at := %1;"
                       " NEW.closed_by := session_user; changed := row_to_json(NEW); act := %2;"
                       " ELSIF TG_OP = 'DELETE' THEN changed := row_to_json(OLD); act := %3;"
                       " ELSE RAISE EXCEPTION 'register_closed_periods: a closed span is reopened,"
                       " never changed'; END IF; %4"
                       " IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END ")
            .arg(time, quotedLiteral(stores::closePeriodAction()),
                 quotedLiteral(stores::reopenPeriodAction()), logRow);
    QString words = stores::closedDateTemplate();
    for (int n = 1; n <= 4; ++n)
        words.replace(QStringLiteral("%%1").arg(n), QStringLiteral("%s"));
    const QString key = QStringLiteral("%1 * 10000 + %2 * 100 + %3");
    const QString refusalBody =
        QStringLiteral(" DECLARE p register_closed_periods%ROWTYPE; BEGIN"
                       " SELECT * INTO p FROM register_closed_periods WHERE %1 <= %2 AND %2 <= %3"
                       " ORDER BY first_y, first_m, first_d LIMIT 1;"
                       " IF NOT FOUND THEN RETURN NULL; END IF;"
                       " RETURN format(%4, %5, %6 || '-' || %7, p.closed_by, p.closed_at); END ")
            .arg(key.arg(QStringLiteral("first_y"), QStringLiteral("first_m"),
                         QStringLiteral("first_d")),
                 key.arg(QStringLiteral("y"), QStringLiteral("m"), QStringLiteral("d")),
                 key.arg(QStringLiteral("last_y"), QStringLiteral("last_m"),
                         QStringLiteral("last_d")),
                 quotedLiteral(words),
                 dayTextSql(QStringLiteral("y"), QStringLiteral("m"), QStringLiteral("d")),
                 dayTextSql(QStringLiteral("p.first_y"), QStringLiteral("p.first_m"),
                            QStringLiteral("p.first_d")),
                 dayTextSql(QStringLiteral("p.last_y"), QStringLiteral("p.last_m"),
                            QStringLiteral("p.last_d")));
    // A withdrawal renumbers the student's other rows, those of closed days too: only
    // that serial may change on a closed day.
    const QString guardBody = QStringLiteral(
        " DECLARE refusal text; BEGIN"
        " IF TG_OP = 'UPDATE' AND (to_jsonb(OLD) - 'mosalsal') = (to_jsonb(NEW) - 'mosalsal')"
        " THEN RETURN NEW; END IF;"
        " IF TG_OP <> 'INSERT' THEN"
        " refusal := register_closed_refusal(OLD.date1_y, OLD.date1_m, OLD.date1_d); END IF;"
        " IF refusal IS NULL AND TG_OP <> 'DELETE' THEN"
        " refusal := register_closed_refusal(NEW.date1_y, NEW.date1_m, NEW.date1_d); END IF;"
        " IF refusal IS NOT NULL THEN"
        " RAISE EXCEPTION USING ERRCODE = 'check_violation', MESSAGE = refusal; END IF;"
        " IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END ");
    return QStringLiteral(
               "CREATE FUNCTION %1.register_closed_period_row() RETURNS trigger LANGUAGE plpgsql"
               " SECURITY DEFINER SET search_path = %1, pg_temp AS $body$%2$body$;"
               " REVOKE ALL ON FUNCTION %1.register_closed_period_row() FROM PUBLIC;"
               " CREATE TRIGGER register_closed_period_rows BEFORE INSERT OR UPDATE OR DELETE"
               " ON %1.register_closed_periods FOR EACH ROW"
               " EXECUTE FUNCTION %1.register_closed_period_row();"
               " CREATE FUNCTION %1.register_closed_refusal(y double precision,"
               " m double precision, d double precision) RETURNS text LANGUAGE plpgsql STABLE"
               " SECURITY DEFINER SET search_path = %1, pg_temp AS $body$%3$body$;"
               " REVOKE ALL ON FUNCTION %1.register_closed_refusal(double precision,"
               " double precision, double precision) FROM PUBLIC;"
               " CREATE FUNCTION %1.register_closed_guard() RETURNS trigger LANGUAGE plpgsql"
               " SECURITY DEFINER SET search_path = %1, pg_temp AS $body$%4$body$;"
               " REVOKE ALL ON FUNCTION %1.register_closed_guard() FROM PUBLIC;"
               " CREATE TRIGGER register_closed_guard BEFORE INSERT OR UPDATE OR DELETE"
               " ON %1.st_gheyab FOR EACH ROW EXECUTE FUNCTION %1.register_closed_guard()")
        .arg(schema, periodBody, refusalBody, guardBody);
}

QString noticesRuleSql(const QString &schema, bool logSequence)
{
    const QString time = QStringLiteral("to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')");
    const QString logRow =
        logSequence
            ? QStringLiteral("INSERT INTO register_log (id, at, desk, action, numberh, content,"
                             " undoes, client, sent_desk) VALUES (nextval('register_log_id_seq'),"
                             " %1, session_user, act, changed->>'numberh', changed::text, NULL,"
                             " inet_client_addr()::text,"
                             " nullif(current_setting('register.desk', true), ''));")
                  .arg(time)
            : QStringLiteral("INSERT INTO register_log (id, at, desk, action, numberh, content,"
                             " undoes) SELECT coalesce(max(id), 0) + 1, %1, session_user, act,"
                             " changed->>'numberh', changed::text, NULL FROM register_log;")
                  .arg(time);
    const QString body =
        QStringLiteral(" DECLARE changed json; act text; BEGIN"
                       " IF TG_OP = 'INSERT' THEN NEW.id := nextval('register_notices_id_seq');"
                       " NEW.at := %1; NEW.desk := session_user; changed := row_to_json(NEW);"
                       " act := %2;"
                       " ELSIF TG_OP = 'DELETE' THEN changed := row_to_json(OLD); act := %3;"
                       " ELSE RAISE EXCEPTION 'register_notices: a notice is withdrawn, never"
                       " changed'; END IF; %4"
                       " IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END ")
            .arg(time, quotedLiteral(stores::noticeAction()),
                 quotedLiteral(stores::withdrawNoticeAction()), logRow);
    return QStringLiteral(
               "CREATE SEQUENCE %1.register_notices_id_seq;"
               " SELECT setval('%1.register_notices_id_seq', coalesce(max(id), 0) + 1, false)"
               " FROM %1.register_notices;"
               " CREATE FUNCTION %1.register_notice_row() RETURNS trigger LANGUAGE plpgsql"
               " SECURITY DEFINER SET search_path = %1, pg_temp AS $body$%2$body$;"
               " REVOKE ALL ON FUNCTION %1.register_notice_row() FROM PUBLIC;"
               " CREATE TRIGGER register_notice_rows BEFORE INSERT OR UPDATE OR DELETE"
               " ON %1.register_notices FOR EACH ROW EXECUTE FUNCTION %1.register_notice_row()")
        .arg(schema, body);
}

bool ServerSchoolStore::makeClosedPeriods(QString *error)
{
    Store &store = connection();
    if (!makeOwnTable(
            store, QStringLiteral("register_closed_periods"),
            [](const QString &schema, bool logSequence) {
                return QStringList{stores::closedPeriodsTableSql(schema + QLatin1Char('.')),
                                   closedPeriodsRuleSql(schema, logSequence)};
            },
            error))
        return false;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT has_table_privilege('register_closed_periods',"
                               " 'INSERT, DELETE'), session_user")) ||
        !q.next())
        return fail(q, error);
    if (!q.value(0).toBool()) {
        *error = QStringLiteral("يغلق الفترات ويفتحها مالك المدرسة على الخادم وحده، والدخول «%1» "
                                "ليس مالكها، فلم يتغير شيء")
                     .arg(q.value(1).toString());
        return false;
    }
    q.finish();
    // The log row the server writes names this desk beside the login.
    return stampTransaction(store, QString(), 0, error);
}

bool ServerSchoolStore::makeNotices(QString *error)
{
    Store &store = connection();
    return makeOwnTable(
               store, QStringLiteral("register_notices"),
               [](const QString &schema, bool logSequence) {
                   return QStringList{stores::noticesTableSql(schema + QLatin1Char('.'), true),
                                      noticesRuleSql(schema, logSequence)};
               },
               error) &&
           stampTransaction(store, QString(), 0, error);
}

bool ServerSchoolStore::logOwnChange(const QString &, const QString &, const QString &, QString *)
{
    return true; // the rule of the table wrote it
}

bool ServerSchoolStore::makeEnrolment(QString *error)
{
    return makeOwnTable(
        connection(), QStringLiteral("register_enrolment"),
        [](const QString &schema, bool) {
            return QStringList{stores::enrolmentTableSql(schema + QLatin1Char('.'))};
        },
        error);
}

QString rollsRuleSql(const QString &schema)
{
    const QString body = QStringLiteral(
        " BEGIN IF TG_OP = 'INSERT' THEN"
        " NEW.taken_at := to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS');"
        " NEW.taken_by := session_user; RETURN NEW; END IF;"
        " RAISE EXCEPTION 'register_rolls: a roll taken is kept as it was taken'; END ");
    return QStringLiteral(
               "CREATE FUNCTION %1.register_roll_row() RETURNS trigger LANGUAGE plpgsql"
               " SECURITY DEFINER SET search_path = %1, pg_temp AS $body$%2$body$;"
               " REVOKE ALL ON FUNCTION %1.register_roll_row() FROM PUBLIC;"
               " CREATE TRIGGER register_roll_rows BEFORE INSERT OR UPDATE OR DELETE"
               " ON %1.register_rolls FOR EACH ROW EXECUTE FUNCTION %1.register_roll_row()")
        .arg(schema, body);
}

bool ServerSchoolStore::makeRolls(bool *can, QString *error)
{
    *can = false;
    Store &store = connection();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    // A desk may not create tables: only a login that may (the owner) makes the table a
    // school moved by an earlier version lacks; a desk then keeps no roll until it is
    // made and the desks granted it.
    if (!q.exec(QStringLiteral("SELECT to_regclass('register_rolls') IS NOT NULL,"
                               " has_schema_privilege(current_schema(), 'CREATE')")) ||
        !q.next())
        return fail(q, error);
    const bool exists = q.value(0).toBool();
    const bool mayCreate = q.value(1).toBool();
    q.finish();
    if (!exists) {
        if (!mayCreate)
            return true;
        if (!makeOwnTable(
                store, stores::rollsTable(),
                [](const QString &schema, bool) {
                    return QStringList{stores::rollsTableSql(schema + QLatin1Char('.')),
                                       rollsRuleSql(schema)};
                },
                error))
            return false;
    }
    if (!q.exec(QStringLiteral("SELECT has_table_privilege('register_rolls', 'INSERT')")) ||
        !q.next())
        return fail(q, error);
    *can = q.value(0).toBool();
    return true;
}

bool ServerSchoolStore::logUnruledChange(const QString &action, const QString &number,
                                         const QString &content, QString *error)
{
    Store &store = connection();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT to_regclass('register_log') IS NOT NULL,"
                               " to_regclass('register_log_id_seq') IS NOT NULL")) ||
        !q.next())
        return fail(q, error);
    const bool hasLog = q.value(0).toBool();
    const bool logSequence = q.value(1).toBool();
    q.finish();
    if (!hasLog)
        return true;
    if (!logSequence) // numbered by the desk, as logRow does for a school moved earlier
        return logRow(action, number, content, error);
    // The server's time and login, as its rules stamp the rows they log.
    if (!q.prepare(QStringLiteral(
            "INSERT INTO register_log (id, at, desk, action, numberh, content, undoes, client,"
            " sent_desk) VALUES (nextval('register_log_id_seq'),"
            " to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'), session_user, ?, ?, ?, NULL,"
            " inet_client_addr()::text, ?)")))
        return fail(q, error);
    q.addBindValue(action);
    q.addBindValue(number);
    q.addBindValue(content);
    q.addBindValue(stores::stampNow().desk);
    return q.exec() || fail(q, error);
}

StoreHealth ServerSchoolStore::checkAtOpening(const QString &, WholeCheck)
{
    return StoreHealth(); // the server checks and keeps its own data
}

bool ServerSchoolStore::prepareWriteOf(const QString &, bool *damaged, QString *)
{
    *damaged = false;
    return true; // the server's backups are the server's own
}

bool ServerSchoolStore::replaced() const
{
    return false; // a schema is not a file that can be swapped under the program
}

} // namespace core
