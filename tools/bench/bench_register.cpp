// bench-register: times the day's work of the register on sample schools of several
// sizes, each action against its floor: the same store work done with the bare SQLite
// C API (prepared statements, one transaction for writes) plus sorting the same names
// with the same collation.
#include "tools/bench/benchschool.h"
#include "tools/bench/series.h"
#include "gui/mainwindow/frmmain.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/rolllist.h"
#include "output/documents.h"
#include "output/letters.h"
#include "gui/report/form1.h"
#include "gui/followup/followupwindow.h"
#include "core/details/hijricalendar.h"
#include "core/followup/followup.h"
#include "core/installation/installation.h"
#include "core/details/schooldays.h"
#include "core/safekeeping/health.h"
#include "core/session/register.h"
#include "core/roll/roll.h"
#include "core/stores/datadir.h"
#include "core/stores/schoolstore.h"
#include "tools/samplewriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QCommandLineParser>
#include <QSet>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

// Runs setup, then times action, then cleanup; warm-up runs are not counted.
Series measure(int warmup, int reps, const std::function<void()> &setup,
               const std::function<void()> &action, const std::function<void()> &cleanup)
{
    // The loop runs warmup + reps times and keeps a time from i = warmup on. With warmup 2 and
    // reps 15 there are 17 runs: 0 and 1 are thrown away and 15 times are returned. Setup and
    // cleanup run around the warm-up runs too, so each run meets the same store.
    Series series;
    for (int i = 0; i < warmup + reps; ++i) {
        // Callers pass {} where there is nothing to set up or clean, which makes an empty
        // std::function. Calling an empty one throws, hence the test. The action has no such test
        // and must be given.
        if (setup)
            setup();
        // The clock starts after the setup and is read before the cleanup, so filling lists,
        // ticking students or deleting test rows is not counted. Nanoseconds become milliseconds:
        // 2,500,000 ns is stored as 2.5.
        QElapsedTimer timer;
        timer.start();
        action();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (cleanup)
            cleanup();
        if (i >= warmup)
            series.ms.append(ms);
    }
    return series;
}

// A bare SQLite connection for the floors and for resetting the store between runs.
class Lite
{
public:
    // The file is opened for reading and writing but without the flag that creates it, so it must
    // already exist; benchSize prepares the school before it makes this object.
    explicit Lite(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        // The window and the other stores have connections of their own to the same file. When one
        // of them holds the lock, a statement here waits up to 5 seconds for it instead of failing
        // at once with a busy error.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Lite()
    {
        // The statements go before the connection: sqlite3_close refuses to close while a prepared
        // statement is left, and the connection would stay open.
        for (auto &s : m_statements)
            sqlite3_finalize(s.second);
        sqlite3_close(m_db);
    }
    // Prepares a query the first time its text is seen and afterwards hands the same statement
    // back, reset and with no values bound. The floors therefore pay for preparing in a warm-up
    // run and not in the timed ones. The statement belongs to this object, so callers must not
    // finalize it. Asking for the same text again while stepping through its rows starts it over.
    sqlite3_stmt *statement(const QString &sql)
    {
        for (auto &s : m_statements) {
            if (s.first == sql) {
                // The reset comes first, because SQLite refuses to bind to a statement that is
                // still in the middle of its rows. Clearing the bindings then sets every parameter
                // to NULL, so no value of the last use can slip into the next.
                sqlite3_reset(s.second);
                sqlite3_clear_bindings(s.second);
                return s.second;
            }
        }
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "prepare failed: %s\n%s\n", sqlite3_errmsg(m_db), qPrintable(sql));
            std::exit(1);
        }
        m_statements.append({sql, st});
        return st;
    }
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3 *db() const { return m_db; }
    // Reads the first column of the first row. No row gives 0, and so does a NULL: max(rowid) of
    // an empty table comes back as 0, which suits the clean-up that deletes all rows above that
    // number.
    qint64 scalar(const char *sql)
    {
        sqlite3_stmt *st = statement(QString::fromUtf8(sql));
        const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        // Without this the statement would stay on its row and keep its read of the file open, in
        // the way of later writers.
        sqlite3_reset(st);
        return v;
    }

private:
    sqlite3 *m_db = nullptr;
    QVector<QPair<QString, sqlite3_stmt *>> m_statements;
};

// The text is asked for before its length, since the length counts the bytes of the form last
// converted to. The pointer holds just until the statement moves on, so the bytes are copied into
// a QString here. A NULL becomes an empty string.
QString columnText(sqlite3_stmt *st, int i)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(st, i)) : QString();
}

// A whole number's digits without asking SQLite for its text; other values as texts.
QString numberText(sqlite3_stmt *st, int i)
{
    // The type is asked before any conversion, as it is not dependable after one. An integer 3
    // becomes "3" here, while a real 3.0 goes through SQLite's own text and becomes "3.0".
    return sqlite3_column_type(st, i) == SQLITE_INTEGER
               ? QString::number(sqlite3_column_int64(st, i))
               : columnText(st, i);
}

// Parameters count from 1, while the columns read above count from 0. SQLITE_TRANSIENT makes
// SQLite take its own copy; the byte array is gone when this function returns, before the
// statement is stepped.
void bindText(sqlite3_stmt *st, int i, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, i, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

// The roll's store work and sorting with the bare C API.
void floorRoll(Lite &lite, const core::stores::RollScope &scope, const core::stores::DayKey &date)
{
    // The columns are taken by position, so this loop depends on the column order of st_student.
    // The statement is stepped to its end, which finishes its read, and the cache resets it at the
    // next call.
    sqlite3_stmt *roster = lite.statement(core::stores::rosterQueryText(scope));
    QVector<core::stores::Student> students;
    while (sqlite3_step(roster) == SQLITE_ROW) {
        // select * of st_student: alsaf, alfasel, name1..name4, numberh
        const QString name = columnText(roster, 2) + QLatin1Char(' ') + columnText(roster, 3) +
                             QLatin1Char(' ') + columnText(roster, 4) + QLatin1Char(' ') +
                             columnText(roster, 5);
        // The grade and the class too, whole numbers as their digits: the register hands
        // them on to the day's list.
        students.append(
            {name, columnText(roster, 6), numberText(roster, 0), numberText(roster, 1)});
    }
    // The rows of the date through the date index, matched with the roster as texts:
    // the least work that gives the register's answer on a text numberh column.
    QSet<int> absentSet;
    sqlite3_stmt *absent =
        lite.statement(QStringLiteral("SELECT DISTINCT numberh FROM st_gheyab WHERE date1_d = ? "
                                      "AND date1_m = ? AND date1_y = ?"));
    sqlite3_bind_double(absent, 1, date.day);
    sqlite3_bind_double(absent, 2, date.month);
    sqlite3_bind_double(absent, 3, date.year);
    QSet<QString> absentNumbers;
    while (sqlite3_step(absent) == SQLITE_ROW)
        absentNumbers.insert(columnText(absent, 0));
    sqlite3_reset(absent);
    for (int i = 0; i < students.size(); ++i) {
        if (absentNumbers.contains(students.at(i).number))
            absentSet.insert(i);
    }
    // Both lists hold positions in the roster, not names. With five students of whom those at 1
    // and 3 are absent, away is {1, 3} and present is {0, 2, 4}; the sort then reorders the
    // positions by the names they point to.
    QVector<int> present, away;
    for (int i = 0; i < students.size(); ++i)
        (absentSet.contains(i) ? away : present).append(i);
    core::roll::sortByName(students, &present);
    core::roll::sortByName(students, &away);
}

// The log row the register writes beside every change: the whole row as a JSON object.
void floorLog(Lite &lite, const char *action, const QString &number, qint64 rowId)
{
    // The text is built once and kept for the whole run of the program, also when a second school
    // size follows. This holds as long as the absence tables of all sample schools have the same
    // columns.
    static QString sql;
    if (sql.isEmpty()) {
        sqlite3_stmt *info = lite.statement(QStringLiteral("PRAGMA table_info(st_gheyab)"));
        // Each column gives a name and a value for json_object. SQLite's JSON functions raise an
        // error on a blob, so a blob is written as hex digits and other values go in as they are.
        // The column name replaces all four %1 marks of the pattern, once as the JSON key and
        // three times as a quoted column.
        QStringList pairs;
        while (sqlite3_step(info) == SQLITE_ROW) {
            const QString column = columnText(info, 1);
            pairs.append(QStringLiteral("'%1', CASE WHEN typeof(\"%1\") = 'blob' THEN "
                                        "hex(\"%1\") ELSE \"%1\" END")
                             .arg(column));
        }
        sqlite3_reset(info);
        // The log row is made from the absence row itself, found by its rowid, so that row must
        // exist when this runs: a record is logged after its insert and a withdrawal before its
        // delete. If the row were gone, the SELECT would find nothing and no log row would be
        // written.
        sql = QStringLiteral("INSERT INTO register_log (at, desk, action, numberh, content, undoes)"
                             " SELECT ?, 'bench', ?, ?, json_object(%1), NULL FROM st_gheyab"
                             " WHERE rowid = ?")
                  .arg(pairs.join(QStringLiteral(", ")));
    }
    sqlite3_stmt *log = lite.statement(sql);
    // The time is formatted once and shared by all log rows. Being static, its bytes outlive the
    // statement, so SQLite may point at them without a copy. The action is bound the same way, so
    // callers must pass text that stays alive, as the literals here do.
    static const QByteArray at = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8();
    sqlite3_bind_text(log, 1, at.constData(), int(at.size()), SQLITE_STATIC);
    sqlite3_bind_text(log, 2, action, -1, SQLITE_STATIC);
    bindText(log, 3, number);
    sqlite3_bind_int64(log, 4, rowId);
    sqlite3_step(log);
    sqlite3_reset(log);
}

// Writes one absence per student with its log row, all in one transaction, so the batch is
// committed once and not once per student. A student who already has a row on the date is passed
// over; a number given twice is too, because the second look finds the row just inserted.
void floorRecord(Lite &lite, const QStringList &numbers, const core::stores::DayKey &date)
{
    // IMMEDIATE takes the write lock at the start, so the counts read below cannot be changed by
    // another connection before the inserts that use them.
    lite.exec("BEGIN IMMEDIATE");
    // This statement and the next are fetched once, outside the loop, so the cache does not reset
    // them between students. The loop has to do it before it binds again, because both are left
    // standing on a row.
    sqlite3_stmt *count =
        lite.statement(QStringLiteral("SELECT count(*) FROM st_gheyab WHERE numberh = ?"));
    sqlite3_stmt *onDate = lite.statement(
        QStringLiteral("SELECT 1 FROM st_gheyab WHERE numberh = ? AND date1_d = ? AND date1_m = ?"
                       " AND date1_y = ? LIMIT 1"));
    for (const QString &number : numbers) {
        // One row per student per day.
        sqlite3_reset(onDate);
        bindText(onDate, 1, number);
        sqlite3_bind_double(onDate, 2, date.day);
        sqlite3_bind_double(onDate, 3, date.month);
        sqlite3_bind_double(onDate, 4, date.year);
        if (sqlite3_step(onDate) == SQLITE_ROW)
            continue;
        sqlite3_reset(count);
        bindText(count, 1, number);
        sqlite3_step(count);
        // A count gives one row even when nothing matches, so a student's first absence reads 0
        // here. The new row gets the next serial: 0 rows give 1, and 4 rows give 5.
        const int n = sqlite3_column_int(count, 0);
        sqlite3_stmt *insert = lite.statement(QStringLiteral(
            "INSERT INTO st_gheyab (numberh, mosalsal, date1_d, date1_m, date1_y, othr,"
            " isPrinting, term, absent_dissent, remark, week_no, DayName)"
            " VALUES (?, ?, ?, ?, ?, 2, 0, 1.0, 1, 'x', 3, 2)"));
        bindText(insert, 1, number);
        sqlite3_bind_double(insert, 2, n + 1);
        sqlite3_bind_double(insert, 3, date.day);
        sqlite3_bind_double(insert, 4, date.month);
        sqlite3_bind_double(insert, 5, date.year);
        sqlite3_step(insert);
        // The rowid is read before floorLog runs, as its argument. The log insert moves SQLite's
        // last rowid on, so reading it afterwards could give the log row's number.
        floorLog(lite, "record", number, sqlite3_last_insert_rowid(lite.db()));
    }
    // Both may still stand on a row from the last student. Resetting them before the commit ends
    // their reads, so the transaction closes completely and leaves no read lock behind.
    sqlite3_reset(count);
    sqlite3_reset(onDate);
    lite.exec("COMMIT");
}

// For each student the row of the date is found, logged, deleted, and the student's other rows are
// numbered again, all in one transaction. A student with no row on the date is skipped.
void floorWithdraw(Lite &lite, const QStringList &numbers, const core::stores::DayKey &date)
{
    lite.exec("BEGIN IMMEDIATE");
    for (const QString &number : numbers) {
        sqlite3_stmt *find = lite.statement(QStringLiteral(
            "SELECT rowid FROM st_gheyab WHERE numberh = ? AND date1_d = ? AND date1_m = ?"
            " AND date1_y = ? LIMIT 1"));
        bindText(find, 1, number);
        sqlite3_bind_double(find, 2, date.day);
        sqlite3_bind_double(find, 3, date.month);
        sqlite3_bind_double(find, 4, date.year);
        if (sqlite3_step(find) != SQLITE_ROW)
            continue;
        // The rowid is copied out before the reset, since the column can no longer be read
        // afterwards.
        const qint64 target = sqlite3_column_int64(find, 0);
        sqlite3_reset(find);
        floorLog(lite, "withdraw", number, target);
        sqlite3_stmt *del = lite.statement(QStringLiteral("DELETE FROM st_gheyab WHERE rowid = ?"));
        sqlite3_bind_int64(del, 1, target);
        sqlite3_step(del);
        // The remaining rows numbered 1, 2, 3... in one pass, only those whose serial
        // changes written.
        sqlite3_stmt *rows = lite.statement(
            QStringLiteral("SELECT rowid, mosalsal FROM st_gheyab WHERE numberh = ?"));
        bindText(rows, 1, number);
        // The rows are gathered first and changed afterwards. Updating a table while still
        // stepping through a SELECT on it can make SQLite show a row again or miss one.
        QVector<QPair<qint64, double>> ids;
        while (sqlite3_step(rows) == SQLITE_ROW)
            ids.append({sqlite3_column_int64(rows, 0), sqlite3_column_double(rows, 1)});
        sqlite3_reset(rows);
        for (int k = 0; k < ids.size(); ++k) {
            // If the serials were 1, 2, 3, 4 and the second row was withdrawn, 1, 3, 4 are left.
            // At k = 0 the row already has 1 and is skipped; at k = 1 the 3 becomes 2, and at k =
            // 2 the 4 becomes 3, so two rows are written instead of three.
            if (ids[k].second == k + 1)
                continue;
            sqlite3_stmt *update =
                lite.statement(QStringLiteral("UPDATE st_gheyab SET mosalsal = ? WHERE rowid = ?"));
            sqlite3_bind_double(update, 1, k + 1);
            sqlite3_bind_int64(update, 2, ids[k].first);
            sqlite3_step(update);
        }
    }
    lite.exec("COMMIT");
}

// Reads every column of the student's rows as text and drops the result. The floor of the report
// is thus reading and converting alone, with no wording, layout or window.
void floorReport(Lite &lite, const QString &number)
{
    sqlite3_stmt *st = lite.statement(QStringLiteral("SELECT * FROM st_gheyab WHERE numberh = ?"));
    bindText(st, 1, number);
    QVector<QStringList> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList cells;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            cells.append(columnText(st, i));
        rows.append(cells);
    }
    sqlite3_reset(st);
}

// The roll one query per student, names added to sorted lists one by one and the
// absent names removed from the present list one by one, as the register once did.
// The calendar's school year as the three numbers of its first and last day.
struct YearSpan
{
    // Both ends belong to the year, as the queries below use BETWEEN, which includes its limits.
    core::stores::DayKey from, to;
};

// The calendar works with running day counts while the table stores day, month and year as three
// numbers, so the two ends are converted once here, outside the timed passes.
YearSpan yearSpan(const core::followup::SchoolDays &days)
{
    const core::details::Date a = core::details::dateOf(days.firstDay());
    const core::details::Date b = core::details::dateOf(days.lastDay());
    return {{double(a.day), double(a.month), double(a.year)},
            {double(b.day), double(b.month), double(b.year)}};
}

// Binds ?1 to ?6 as year, month, day of the first day and then of the last, the order of the row
// values in the queries, though a DayKey lists the day first. Row values compare from the left:
// (1446, 2, 1) comes after (1446, 1, 29) because the month decides before the day is looked at.
void bindSpan(sqlite3_stmt *st, const YearSpan &span)
{
    int i = 1;
    for (const core::stores::DayKey &k : {span.from, span.to}) {
        sqlite3_bind_double(st, i++, k.year);
        sqlite3_bind_double(st, i++, k.month);
        sqlite3_bind_double(st, i++, k.day);
    }
}

// The follow-up's counts as one SQL question over the year's rows, through the date
// index: each student's days absent, without an accepted excuse and with one (the rows
// of a day once).
int floorFollowUpSql(Lite &lite, const YearSpan &span)
{
    // The inner query makes one row per student and day, with ex = 1 when at least one row of that
    // day has othr = 1. The outer one counts the days and splits them by ex. A student with othr 2
    // and 1 on one day and 2 on another has ex values 1 and 0, so 2 days: 1 without an excuse and
    // 1 with one.
    sqlite3_stmt *st = lite.statement(QStringLiteral(
        "SELECT numberh, count(*), sum(ex = 0), sum(ex) FROM (SELECT numberh,"
        " max(othr = 1) AS ex FROM st_gheyab WHERE (date1_y, date1_m, date1_d)"
        " BETWEEN (?1, ?2, ?3) AND (?4, ?5, ?6) GROUP BY numberh, date1_y, date1_m, date1_d)"
        " GROUP BY numberh"));
    bindSpan(st, span);
    int total = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        total += sqlite3_column_int(st, 1) + sqlite3_column_int(st, 2);
    sqlite3_reset(st);
    return total;
}

// The follow-up list's counts with the bare C API: the roster, the year's absence rows
// through the date index matched with the roster by their number's text, each student's
// days sorted and counted once, with and without an excuse, and the longest run of
// school days.
int floorFollowUp(Lite &lite, const core::followup::SchoolDays &days, const YearSpan &span)
{
    // Maps each number's text to the student's place in the roster. The counter also moves on for
    // a student without a number, so a place stays the row's position. Should a number appear
    // twice, emplace keeps the first.
    sqlite3_stmt *roster = lite.statement(core::stores::rosterQueryText({true, false, {}, {}}));
    std::unordered_map<std::string, int> positions;
    int students = 0;
    while (sqlite3_step(roster) == SQLITE_ROW) {
        const auto *n = reinterpret_cast<const char *>(sqlite3_column_text(roster, 6));
        if (n)
            positions.emplace(std::string(n, size_t(sqlite3_column_bytes(roster, 6))), students);
        ++students;
    }
    sqlite3_stmt *rows = lite.statement(core::stores::absenceMarksQueryText() +
                                        QStringLiteral(" WHERE (date1_y, date1_m, date1_d)"
                                                       " BETWEEN (?1, ?2, ?3) AND (?4, ?5, ?6)"));
    bindSpan(rows, span);
    // One list per student, indexed by the place from the map, with the day as a running count and
    // whether the row's fifth column is 1. Rows whose number is missing or not in the roster are
    // skipped before they get here.
    std::vector<std::vector<std::pair<long, bool>>> marks(static_cast<size_t>(students));
    // Many students are absent on the same date, so each date is converted by the calendar once
    // and then looked up.
    std::unordered_map<long, long> dayCounts;
    std::string key;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        const auto *n = reinterpret_cast<const char *>(sqlite3_column_text(rows, 0));
        if (!n)
            continue;
        key.assign(n, size_t(sqlite3_column_bytes(rows, 0)));
        const auto found = positions.find(key);
        if (found == positions.end())
            continue;
        const long y = sqlite3_column_int(rows, 1), m = sqlite3_column_int(rows, 2),
                   d = sqlite3_column_int(rows, 3);
        // Year, month and day make one key: 1446, 3, 7 gives 14460307. Month and day stay below
        // 100, so two dates cannot share a key.
        const long packed = y * 10000 + m * 100 + d;
        auto dc = dayCounts.find(packed);
        if (dc == dayCounts.end()) {
            long count = 0;
            core::details::dayCountFromParts(int(y), int(m), int(d), &count);
            dc = dayCounts.emplace(packed, count).first;
        }
        marks[size_t(found->second)].emplace_back(dc->second, sqlite3_column_int(rows, 4) == 1);
    }
    sqlite3_reset(rows);
    int total = 0;
    for (auto &m : marks) {
        // Sorting puts the marks in order of days and those of one day side by side. Both the test
        // for a day already counted and the run below look just one mark back, so they depend on
        // this order.
        std::sort(m.begin(), m.end());
        int run = 0, longest = 0, with = 0, without = 0;
        for (size_t i = 0; i < m.size(); ++i) {
            if (i > 0 && m[i].first == m[i - 1].first)
                continue;
            (m[i].second ? with : without)++;
            // A run goes on when the calendar finds no school day between this absence and the one
            // before, so a weekend does not break it. Take days 10, 11, 11 and 14: the run is 1,
            // then 2, the second 11 is skipped, and 14 makes it 3 if 12 and 13 are not school
            // days, or starts again at 1 if one of them is.
            run = i > 0 && days.between(m[i - 1].first, m[i].first) == 0 ? run + 1 : 1;
            longest = std::max(longest, run);
        }
        total += with + without + longest;
    }
    // The sum uses each count, so none of the work can be left out as unneeded. The callers look
    // at the time and ignore the number.
    return total;
}

// Asks the store once per student and lets two sorted list widgets place each name as it is added.
// Each absent name is then searched for in the present list from the top, so the work grows with
// present times absent.
void literalRoll(core::SchoolStore &school, const core::stores::RollScope &scope,
                 const core::stores::DayKey &date)
{
    core::Store &store = school.connection();
    QVector<core::stores::Student> roster;
    QString error;
    school.readRoster(scope, &roster, &error);
    QListWidget present, absent;
    present.setSortingEnabled(true);
    absent.setSortingEnabled(true);
    for (const core::stores::Student &s : roster) {
        bool found = false;
        core::stores::hasRowOnDate(store, s.number, date, &found, &error);
        if (found)
            absent.addItem(s.fullName);
    }
    for (const core::stores::Student &s : roster)
        present.addItem(s.fullName);
    for (int i = 0; i < absent.count(); ++i) {
        const int end = present.count();
        for (int j = 0; j < end; ++j) {
            if (present.item(j)->text() == absent.item(i)->text()) {
                // takeItem hands the item over to the caller, who must delete it. The break
                // matters twice: the list is now one shorter than the end taken before the loop,
                // and of two students with the same name just one is removed per absent name.
                delete present.takeItem(j);
                break;
            }
        }
    }
}

// One line of the printed table. The floor may be empty, when there is nothing to compare with,
// and in some rows it is another measurement of the program, so that the ratio compares two ways
// of doing the work.
struct Row
{
    QString action;
    Series ours;
    Series floor;
};

void printRow(const Row &r)
{
    // Both sides are medians, so a single slow run hardly moves the ratio: 12 ms against a floor
    // of 4 ms prints 3.00 x. With an empty floor there is nothing to divide by, and the ratio is
    // not printed.
    const double ratio = r.floor.ms.isEmpty() ? 0 : r.ours.median() / r.floor.median();
    std::printf("  %-34s %9.2f  [%8.2f .. %8.2f]", qPrintable(r.action), r.ours.median(),
                r.ours.quantile(0.25), r.ours.quantile(0.75));
    if (!r.floor.ms.isEmpty())
        std::printf("  %9.2f   %6.2f x", r.floor.median(), ratio);
    std::printf("\n");
    std::fflush(stdout);
}

// Starts this same program again to measure memory. The peak of a process does not go down, and
// this one has already run the whole benchmark, so only a fresh process shows what the roll and
// the follow-up need. If the child prints nothing, the result is 0.
long peakRssKb(const QString &dir)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak-rss"), dir});
    p.waitForFinished(600000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toLong();
}

int runPeakRss(const QString &dir)
{
    gui::FrmMain w(dir);
    if (!w.load())
        return 1;
    w.show();
    w.Check2->setChecked(true);
    // Qt's setChecked sends no clicked signal, so the click's handler is called directly. The box
    // must be set first for the handler to find its new state.
    w.Check2_Click();
    QCoreApplication::processEvents();
    // The follow-up too: the main window's count, and its window opened once.
    {
        QString error;
        const std::unique_ptr<core::SchoolStore> store = core::Installation::openSchool(
            core::StoreAddress::file(core::stores::singleSchoolPath(dir)),
            core::Store::Mode::ReadOnly, &error);
        int pending = 0;
        if (!store || !core::followup::countPending(*store, &pending, &error))
            qFatal("%s", qPrintable(error));
        gui::FollowUpWindow followUp(w.state());
        followUp.show();
        if (!followUp.load())
            return 1;
        QCoreApplication::processEvents();
    }
    // Linux writes the peak as a line such as "VmHWM:   123456 kB". The six characters of the name
    // are cut off, the blanks trimmed and the first word printed, so the parent can read the
    // output as a plain number.
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            std::printf("%s\n", line.mid(6).trimmed().split(' ').first().constData());
    }
    return 0;
}

// Times each action on one sample school and prints its row as soon as it is measured. The window,
// the bare connection and a store opened later all work on the same file, so each step that writes
// must put the absence rows back before the next one. A return of 1 means that the school or its
// window could not be loaded.
int benchSize(const QString &root, const bench::Size &size)
{
    const QString dir = QDir(root).filePath(size.name) + QLatin1Char('/');
    if (!bench::prepare(dir, size))
        return 1;
    const QString dbPath = core::stores::singleSchoolPath(dir);
    Lite lite(dbPath);
    const qint64 rowCount = lite.scalar("SELECT count(*) FROM st_gheyab");
    const qint64 studentCount = lite.scalar("SELECT count(*) FROM st_student");
    std::printf("\n%s school: %lld students, %lld absence rows (median ms, [25%% .. 75%%], "
                "floor median ms, ratio)\n",
                qPrintable(size.name), studentCount, rowCount);

    // The school's day: the sample's newest day with absences, a school day of its
    // calendar (Sunday to Thursday), the same whatever day the benchmark runs on.
    core::stores::DayKey date;
    if (!bench::schoolDay(dbPath, &date))
        qFatal("the sample school has no absences");
    long schoolDay = 0;
    core::details::dayCountFromParts(int(date.year), int(date.month), int(date.day), &schoolDay);
    std::printf("  the school's day: %s (%s)\n", qPrintable(core::followup::dateText(schoolDay)),
                qPrintable(core::followup::weekdayName(schoolDay)));

    gui::FrmMain w(dir);
    if (!w.load())
        return 1;
    w.show();
    // The window is given the same date that the floors get as a parameter; otherwise the two
    // sides of a row would count different days.
    w.Text1[0]->setText(QString::number(int(date.day)));
    w.Text1[1]->setText(QString::number(int(date.month)));
    w.Text1[2]->setText(QString::number(int(date.year)));
    w.Command3_Click();
    const int reps = size.reps;
    const int warmup = 2;

    // The first scope is the whole school. The second takes the grade and class shown in the
    // window's two boxes, so it can be made only after the window has loaded, and it holds for the
    // class rows below because nothing here changes those boxes.
    const core::stores::RollScope school{true, false, {}, {}};
    const core::stores::RollScope klass{false, false, w.List1.currentText(), w.List2.currentText()};
    QVector<Row> rows;

    w.Check2->setChecked(true);
    w.Check2_Click();
    rows.append({QStringLiteral("roll, whole school (GGG)"),
                 measure(warmup, reps, {}, [&] { w.GGG(); }, {}),
                 measure(warmup, reps, {}, [&] { floorRoll(lite, school, date); }, {})});
    printRow(rows.last());
    // Copied now, because rows.last() means another row after the next append. It later stands as
    // the floor of the one-by-one roll, whose ratio then tells how many times slower that way is
    // than the window's.
    const Series wholeRoll = rows.last().ours;
    {
        // The same roll without the window: what the register itself costs, the rest of
        // the row above being the two lists filled.
        core::Register reg{QString(dir)};
        QString error;
        if (!reg.openInstallation(&error) || !reg.readGrades(&error) ||
            !reg.chooseScope(-1, false, true, date, &error))
            qFatal("%s", qPrintable(error));
        // Present and absent together must make up the register's roster. If they did not, the two
        // rows would time different work and their comparison would mean nothing.
        if (reg.roll().roster.size() != w.List7->count() + w.List5->count())
            qFatal("the register's roll is not the window's");
        rows.append({QStringLiteral("roll, whole school, register only"),
                     measure(warmup, reps, {}, [&] { reg.buildRoll(date, &error); }, {}),
                     rows.last().floor});
        printRow(rows.last());
    }
    QString error;
    const std::unique_ptr<core::SchoolStore> literalStore = core::Installation::openSchool(
        core::StoreAddress::file(dbPath), core::Store::Mode::ReadWrite, &error);
    if (!literalStore)
        qFatal("%s", qPrintable(error));
    // Slow actions get a third of the runs but at least three: 15 gives 5, and 6 gives 3 and not
    // 2.
    const int literalReps = qMax(3, reps / 3);
    rows.append({QStringLiteral("roll, whole school, one by one"),
                 measure(1, literalReps, {}, [&] { literalRoll(*literalStore, school, date); }, {}),
                 wholeRoll});
    printRow(rows.last());
    // From here on the window shows one class again; the recording and withdrawing below depend on
    // it, as they tick students of the class's lists.
    w.Check2->setChecked(false);
    w.Check2_Click();
    rows.append({QStringLiteral("roll, one class (GGG)"),
                 measure(warmup, reps, {}, [&] { w.GGG(); }, {}),
                 measure(warmup, reps, {}, [&] { floorRoll(lite, klass, date); }, {})});
    printRow(rows.last());

    // Record up to 30 present students of the class; the rows are removed afterwards.
    qint64 lastRowid = 0;
    QStringList checkedNumbers;
    // Draws the roll afresh, ticks up to 30 present students and remembers their numbers, so the
    // window and the floor are given the same students. A class with fewer present students gives
    // fewer, and the row's title shows the real count.
    const auto checkPresent = [&] {
        w.GGG();
        checkedNumbers.clear();
        for (int i = 0; i < w.List7->count() && checkedNumbers.size() < 30; ++i) {
            w.List7->setChecked(i, true);
            checkedNumbers.append(w.List7->number(i));
        }
        // Must be read before anything is recorded. SQLite gives a new row the highest rowid plus
        // one, so with 5000 as the last, 30 recorded rows become 5001 to 5030, and deleting all
        // above 5000 removes exactly those.
        lastRowid = lite.scalar("SELECT max(rowid) FROM st_gheyab");
    };
    const auto removeNew = [&] {
        lite.exec(QStringLiteral("DELETE FROM st_gheyab WHERE rowid > %1")
                      .arg(lastRowid)
                      .toUtf8()
                      .constData());
    };
    Series record = measure(
        warmup, reps, checkPresent, [&] { w.Command1_Click(); }, removeNew);
    // The floor uses the window's setup too, though it needs just the numbers, so that both sides
    // start from the same roll and the same rows.
    Series recordFloor = measure(
        warmup, reps, checkPresent, [&] { floorRecord(lite, checkedNumbers, date); }, removeNew);
    rows.append(
        {QStringLiteral("record %1 students").arg(checkedNumbers.size()), record, recordFloor});
    printRow(rows.last());

    // Withdraw them again; the click ends with the roll of the class.
    const auto recordAndCheckAbsent = [&] {
        // Records the students through the window, draws the roll again so that they stand in the
        // absent list, and ticks them there by number. Students of the class who were absent
        // before are left unticked, so the withdrawal does not touch the sample's own rows.
        checkPresent();
        w.Command1_Click();
        w.GGG();
        for (int i = 0; i < w.List5->count(); ++i) {
            if (checkedNumbers.contains(w.List5->number(i)))
                w.List5->setChecked(i, true);
        }
    };
    Series withdraw = measure(
        warmup, reps, recordAndCheckAbsent, [&] { w.Command2_Click(); }, removeNew);
    Series withdrawFloor = measure(
        warmup, reps, recordAndCheckAbsent,
        [&] {
            // The click being timed also shows the class's roll again at its end, so the floor has
            // to include a roll for the ratio to compare equal work.
            floorWithdraw(lite, checkedNumbers, date);
            floorRoll(lite, klass, date);
        },
        removeNew);
    rows.append({QStringLiteral("withdraw %1 students").arg(checkedNumbers.size()), withdraw,
                 withdrawFloor});
    printRow(rows.last());

    // The report of the student with 200 rows.
    w.GGG();
    gui::Form1 report(w.state());
    report.load();
    report.showStudent(QString::fromLatin1(bench::kBenchStudent));
    rows.append(
        {QStringLiteral("report of 200 rows (CALL_GYAB)"),
         measure(warmup, reps, {}, [&] { report.CALL_GYAB(); }, {}),
         measure(warmup, reps, {},
                 [&] { floorReport(lite, QString::fromLatin1(bench::kBenchStudent)); }, {})});
    printRow(rows.last());

    // The follow-up list of the whole school, both terms, and a run of 100 letters.
    {
        core::followup::List list;
        const core::followup::Request request{school, 0, schoolDay};
        core::followup::SchoolDays days;
        if (!core::details::readSchoolDays(*literalStore, &days, &error))
            qFatal("%s", qPrintable(error));
        // Done before the timed passes, because the floor and the counting of lines below use this
        // calendar again and again.
        days.prepare(days.firstDay() - 460, days.lastDay() + 460);
        const YearSpan span = yearSpan(days);
        // Kept in a variable because it is printed twice, once against the hand-written pass and
        // once against the single SQL query, without being measured again.
        const Series followUp =
            measure(warmup, reps, {},
                    [&] {
                        if (!core::followup::build(*literalStore, request, &list, &error))
                            qFatal("%s", qPrintable(error));
                    },
                    {});
        const Series sqlPass = measure(warmup, reps, {}, [&] { floorFollowUpSql(lite, span); }, {});
        rows.append({QStringLiteral("follow-up list, whole school"), followUp,
                     measure(warmup, reps, {}, [&] { floorFollowUp(lite, days, span); }, {})});
        printRow(rows.last());
        std::printf("  (%lld students in the list)\n", static_cast<long long>(list.lines.size()));
        rows.append({QStringLiteral("follow-up list, against one SQL pass of the year"), followUp,
                     sqlPass});
        printRow(rows.last());
        // The list as it was made before: every row of the file read and counted.
        {
            QVector<core::stores::Student> roster;
            QVector<core::stores::AbsenceMark> marks;
            rows.append({QStringLiteral("follow-up list, every row read (the earlier way)"),
                         measure(1, qMax(3, reps / 3), {},
                                 [&] {
                                     if (!literalStore->readRoster(school, &roster, &error) ||
                                         !literalStore->absenceMarks(roster, &marks, &error))
                                         qFatal("%s", qPrintable(error));
                                     // The lines it returns are dropped; the reading and the
                                     // counting are what is timed.
                                     core::followup::countLines(roster, marks, days, 0, schoolDay);
                                 },
                                 {}),
                         sqlPass});
            printRow(rows.last());
        }
        int pending = 0;
        rows.append({QStringLiteral("follow-up count of the main window"),
                     measure(warmup, reps, {},
                             [&] {
                                 if (!core::followup::countPending(*literalStore, &pending, &error))
                                     qFatal("%s", qPrintable(error));
                             },
                             {}),
                     sqlPass});
        printRow(rows.last());
        // The main window's count and the list reach the same figure by different calls. The
        // benchmark stops when they differ, since a fast wrong count would be worth nothing. The
        // list compared is the one left by the last timed build.
        if (pending != list.pending())
            qFatal("the count (%d) is not the list's (%d)", pending, int(list.pending()));
        {
            // The window follows the register's scope: the whole school, as the list above.
            w.Check2->setChecked(true);
            w.Check2_Click();
            gui::FollowUpWindow window(w.state());
            window.show();
            rows.append({QStringLiteral("follow-up window opened (load)"),
                         measure(1, qMax(3, reps / 3), {},
                                 [&] {
                                     window.load();
                                     QCoreApplication::processEvents();
                                 },
                                 {}),
                         sqlPass});
            printRow(rows.last());
            w.Check2->setChecked(false);
            w.Check2_Click();
        }
        const long today = schoolDay;
        QVector<output::Letter> letters;
        // A list with fewer than 100 lines gives fewer letters, whatever the row's title says.
        // Each letter is for one line of the list and for the last of its steps.
        for (int i = 0; i < 100 && i < list.lines.size(); ++i)
            letters.append(output::letterOf({QStringLiteral("مدرسة"), QString()}, list,
                                            {i, int(list.steps.size()) - 1, 1}, today));
        // The folder and the file in it are removed when this block ends, so no run leaves letters
        // behind.
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("letters.pdf"));
        rows.append({QStringLiteral("100 guardians' letters (pdf)"),
                     measure(1, qMax(3, reps / 3), {},
                             [&] { output::writeLetters(letters, path, &error); }, {}),
                     {}});
        printRow(rows.last());
    }

    // Paper and files: the day's list of the whole school, and a report of 300 rows, each
    // made and written as PDF, CSV and XLSX (no floor: the work is the writing itself).
    {
        QTemporaryDir out;
        w.Check2->setChecked(true);
        w.Check2_Click();
        output::Document day;
        QString error;
        // Making the list: the absence details of every absent student read, the rows
        // put in the order of grades and classes.
        rows.append({QStringLiteral("day's list, whole school, made (%1 absent)")
                         .arg(w.state().roll().absent.size()),
                     measure(1, qMax(3, reps / 3), {},
                             [&] {
                                 if (!output::dayList(w.state(),
                                                      {QStringLiteral("مدرسة"), QString()}, &day,
                                                      &error))
                                     qFatal("%s", qPrintable(error));
                             },
                             {}),
                     {}});
        printRow(rows.last());
        // A list where the whole school is absent: the largest a day's list can be.
        output::Document everyone = day;
        // The copy keeps everything of the day's document except its rows. Each student of the
        // roster then gets a row with the same long texts, so the size of the document depends on
        // the roster and not on who was absent.
        everyone.rows.clear();
        const core::roll::Roll &r = w.state().roll();
        for (const core::stores::Student &s : r.roster)
            everyone.rows.append({s.grade, s.klass, s.fullName, s.number, QStringLiteral("الأحد"),
                                  QStringLiteral("7"), QStringLiteral("لا"),
                                  QStringLiteral("الغياب في الأسبوع الذي يسبق الإجازة")});
        QVector<core::report::Cells> cells;
        // Spreads 300 dates over months of 29 days: i = 0 gives 1446/1/1, 28 gives 1446/1/29, 29
        // starts 1446/2/1 and 299 ends at 1446/11/10. No date comes twice.
        for (int i = 0; i < 300; ++i)
            cells.append({QStringLiteral("1446/%1/%2").arg(i / 29 + 1).arg(i % 29 + 1),
                          QStringLiteral("الأحد"), QString::number(i % 20 + 1), QStringLiteral("1"),
                          QStringLiteral("لا"),
                          QStringLiteral("الغياب في الأسبوع الذي يلي الإجازة")});
        const output::Document report =
            output::studentReport({QStringLiteral("مدرسة"), QString()}, QStringLiteral("طالب"),
                                  QStringLiteral("1"), 0, cells);
        // The table holds references and copies nothing, so the three documents must live as long
        // as it does; they are declared in the same block.
        const struct
        {
            const char *name;
            const output::Document &document;
        } documents[] = {{"day's list, whole school", day},
                         {"day's list, all 3000 absent", everyone},
                         {"report of 300 rows", report}};
        for (const auto &d : documents) {
            for (const char *extension : {"pdf", "csv", "xlsx"}) {
                // Each format has one file name, which the three documents overwrite in turn.
                const QString path = out.filePath(QStringLiteral("x.") + QLatin1String(extension));
                rows.append({QStringLiteral("%1 (%2, %3 rows)")
                                 .arg(QLatin1String(d.name), QLatin1String(extension))
                                 .arg(d.document.rows.size()),
                             measure(1, qMax(3, reps / 3), {},
                                     [&] { output::write(d.document, path, &error); }, {}),
                             {}});
                printRow(rows.last());
            }
        }
        w.Check2->setChecked(false);
        w.Check2_Click();
    }

    // Start-up as a whole process, launch to the first roll shown, against a bare Qt
    // program that opens an empty window of the main window's size. The first start of
    // the day (no backup of today yet, so the day's full check is due) and a later one.
    const QString binaries = QCoreApplication::applicationDirPath();
    // The benchmark's own program lies two folders below the main one: from build-rel/tools/bench
    // this leads to build-rel/daily-absence.
    const QString program = binaries + QStringLiteral("/../../daily-absence");
    // Waits until the program has ended, at most a minute, so the time covers the whole life of
    // the process. That is why the main program is started with --exit-when-shown.
    const auto launch = [&](const QString &exe, const QStringList &args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(exe, args);
        p.waitForFinished(60000);
        p.readAll();
    };
    // Runs as the setup before each launch and outside the timed part. A start may make the day's
    // backup, and without this the second launch would already count as one later in the day.
    const auto forgetTodaysBackups = [&] {
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QDir backups(dir + QStringLiteral("/backups"));
        for (const QString &name : backups.entryList(QDir::Files)) {
            if (name.contains(today))
                backups.remove(name);
        }
    };
    // Half the usual runs but at least five: 15 gives 7, and 8 gives 5.
    const int launchReps = qMax(5, reps / 2);
    const Series bare =
        measure(1, launchReps, {},
                [&] {
                    launch(binaries + QStringLiteral("/bare-window"),
                           {QString::number(w.width()), QString::number(w.height())});
                },
                {});
    const QStringList startArgs = {QStringLiteral("--data-dir"), dir,
                                   QStringLiteral("--exit-when-shown")};
    rows.append(
        {QStringLiteral("start-up, first of the day"),
         measure(1, launchReps, forgetTodaysBackups, [&] { launch(program, startArgs); }, {}),
         bare});
    printRow(rows.last());
    // Later in the day the day's backup is there (and the whole-file check with it).
    if (!core::safekeeping::makeDayBackup(dbPath, dir, QDateTime::currentDateTime()))
        qFatal("no backup of the day could be made in %s", qPrintable(dir));
    const Series later = measure(1, launchReps, {}, [&] { launch(program, startArgs); }, {});
    rows.append({QStringLiteral("start-up, later in the day"), later, bare});
    printRow(rows.last());
    // The same window with no school: what reading the school and the first roll add.
    const Series empty = measure(
        1, launchReps, {}, [&] { launch(binaries + QStringLiteral("/empty-window"), {}); }, {});
    rows.append({QStringLiteral("start-up, the window alone (no school)"), empty, bare});
    printRow(rows.last());
    // With the empty window as the floor, what lies above 1 in the ratio is the share of the
    // school itself: opening it, reading it and showing the first roll.
    rows.append(
        {QStringLiteral("start-up, later in the day, against the window alone"), later, empty});
    printRow(rows.last());
    std::printf("  peak resident set, whole-school roll: %ld kB\n", peakRssKb(dir));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before the QApplication, which chooses its platform when it is made. The offscreen
    // platform needs no display; a value set by the user is left as it is, so the windows can also
    // be timed on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window's questions (an unusual date, a withdrawal) are answered yes, so that the
    // timed clicks never wait for a hand; each distinct message is written once.
    gui::widgets::setErrorPresenter([](QWidget *, const QString &text) {
        static QSet<QString> seen;
        if (!seen.contains(text)) {
            seen.insert(text);
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
        gui::widgets::setNextAnswer(true);
    });
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the register's day of work."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("dir"),
                                       QStringLiteral("Folder for the sample schools."),
                                       QStringLiteral("DIR"), QStringLiteral("bench-data"));
    const QCommandLineOption sizesOption(QStringLiteral("sizes"),
                                         QStringLiteral("small, large, huge (comma separated)."),
                                         QStringLiteral("LIST"), QStringLiteral("small,large"));
    const QCommandLineOption repsOption(QStringLiteral("reps"),
                                        QStringLiteral("Timed runs per action."),
                                        QStringLiteral("N"), QStringLiteral("15"));
    const QCommandLineOption peakOption(QStringLiteral("peak-rss"),
                                        QStringLiteral("(internal) print the peak RSS of the "
                                                       "whole-school roll of DIR."),
                                        QStringLiteral("DIR"));
    parser.addOptions({dirOption, sizesOption, repsOption, peakOption});
    parser.process(app);
    // This is the child that peakRssKb starts. It leaves before the sizes are looked at, so it
    // prints its one number and starts no benchmark and no further child.
    if (parser.isSet(peakOption))
        return runPeakRss(parser.value(peakOption));

    const int reps = parser.value(repsOption).toInt();
    const QStringList wanted = parser.value(sizesOption).split(QLatin1Char(','));
    for (const bench::Size &size : bench::sizes(reps)) {
        // The sizes run in the order of bench::sizes, whatever order --sizes gives, and a name
        // that is not among them is passed over without a word. The first size that fails ends the
        // program with 1.
        if (wanted.contains(size.name) && benchSize(parser.value(dirOption), size) != 0)
            return 1;
    }
    return 0;
}
