/*
 * Writes the sample schools that the benchmarks time and finds the day they are timed on. A school
 * is generated once through the sample writer and then given one extra student with a fixed set of
 * rows, added directly through SQLite. Later calls find the file and leave it alone, so a changed
 * size takes effect only after the old file is removed. The day is read back from the file,
 * leaving that extra student out.
 */
#include "tools/bench/benchschool.h"

#include "core/stores/datadir.h"
#include "tools/samplewriter.h"

#include <QFile>

#include <sqlite3.h>

#include <cstdio>

namespace bench {

// With reps 15 the huge school is timed 5 times; with reps 6 a third would be 2, so it gets 3.
QVector<Size> sizes(int reps)
{
    return {{QStringLiteral("small"), 300, 900, reps},
            {QStringLiteral("large"), 3000, 900, reps},
            {QStringLiteral("huge"), 20000, 1100, qMax(3, reps / 3)}};
}

bool prepare(const QString &dir, const Size &size)
{
    const QString path = core::stores::singleSchoolPath(dir);
    if (QFile::exists(path))
        return true;
    std::printf("writing the %s school (%d students, %d days) into %s ...\n", qPrintable(size.name),
                size.students, size.days, qPrintable(dir));
    std::fflush(stdout);
    sample::Options options;
    options.students = size.students;
    options.days = size.days;
    options.absentRate = 0.09;
    QString error;
    if (!sample::writeInstallation(dir, options, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // One student of the first class with 200 rows, for the report.
    sqlite3 *db = nullptr;
    // SQLite hands back a handle even when opening fails; the message is read from it, and it
    // still has to be closed.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), sqlite3_errmsg(db));
        sqlite3_close(db);
        return false;
    }
    // The values go in by position, so they must follow the column order of st_student.
    QByteArray sql = "BEGIN; INSERT INTO st_student VALUES (1, 1, 'طالب', 'قياس', 'الأداء',"
                     " 'التجريبي', 'BENCH200');";
    // The 200 rows fall on 200 different dates of 1430, 29 to a month: i = 0 is day 1 of month 1
    // and i = 199 is day 26 of month 7.
    for (int i = 0; i < 200; ++i) {
        sql += QStringLiteral("INSERT INTO st_gheyab (numberh, mosalsal, date1_d, date1_m, date1_y,"
                              " othr, isPrinting, term, absent_dissent, remark, week_no, DayName)"
                              " VALUES ('BENCH200', %1, %2, %3, 1430, %4, 0, %5, 2, 'x', %6, %7);")
                   .arg(i + 1)
                   .arg(i % 29 + 1)
                   .arg(i / 29 + 1)
                   .arg(i % 3 == 0 ? 1 : 2)
                   .arg(i % 2 + 1)
                   .arg(i % 20 + 1)
                   .arg(i % 5 + 1)
                   .toUtf8();
    }
    sql += "COMMIT;";
    // sqlite3_exec stops at the first error, before COMMIT, and closing the file then rolls the
    // whole addition back.
    const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

bool schoolDay(const QString &schoolPath, core::stores::DayKey *date)
{
    sqlite3 *db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(schoolPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *newest = nullptr;
        // The statement is stepped only if it was prepared. date is left untouched unless a row is
        // found, and finalizing a null statement does nothing.
        if (sqlite3_prepare_v2(db,
                               "SELECT date1_d, date1_m, date1_y FROM st_gheyab"
                               " WHERE numberh <> 'BENCH200'"
                               " ORDER BY date1_y DESC, date1_m DESC, date1_d DESC LIMIT 1",
                               -1, &newest, nullptr) == SQLITE_OK &&
            sqlite3_step(newest) == SQLITE_ROW) {
            *date = {sqlite3_column_double(newest, 0), sqlite3_column_double(newest, 1),
                     sqlite3_column_double(newest, 2)};
            found = true;
        }
        sqlite3_finalize(newest);
    }
    sqlite3_close(db);
    return found;
}

} // namespace bench
