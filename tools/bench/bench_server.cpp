// bench-server: the register's roll and recording on a PostgreSQL server, each against
// its floor done with bare libpq (the same statements, the same sorting), and the roll
// against the same roll on the SQLite store. The large sample school (3,000 students,
// about 250,000 rows) is written into --dir and moved onto the server of --server
// (a database that does not hold the school yet; the benchmark drops the schemas it
// made when it ends).
#include "tools/bench/series.h"
#include "core/roll/roll.h"
#include "core/details/hijricalendar.h"
#include "core/details/schooldays.h"
#include "core/followup/followup.h"
#include "core/installation/installation.h"
#include "core/stores/datadir.h"
#include "core/stores/schoolstore.h"
#include "core/installation/servermove.h"
#include "core/stores/store.h"
#include "tools/samplewriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Calls the action reps + 2 times and keeps all but the first two timings, which warm the caches
// and connections: 15 reps make 17 calls and 15 entries. The time is taken before cleanup runs, so
// cleanup costs nothing in the series, yet it follows the two warm-up calls as well.
Series measure(int reps, const std::function<void()> &action,
               const std::function<void()> &cleanup = {})
{
    Series series;
    for (int i = 0; i < reps + 2; ++i) {
        QElapsedTimer timer;
        timer.start();
        action();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (cleanup)
            cleanup();
        if (i >= 2)
            series.ms.append(ms);
    }
    return series;
}

// Sends one statement with its parameters as text, leaving their types for the server to infer,
// and asks for text back. A failed statement is printed and its result still returned. The caller
// owns the result and must PQclear it in either case.
PGresult *run(PGconn *c, const char *sql, const QVector<QByteArray> &params = {})
{
    // These pointers borrow the bytes held by params, which the caller's argument keeps alive
    // until PQexecParams returns.
    QVector<const char *> values;
    for (const QByteArray &p : params)
        values.append(p.constData());
    PGresult *r =
        PQexecParams(c, sql, int(values.size()), nullptr, values.constData(), nullptr, nullptr, 0);
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK)
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(c));
    return r;
}

// The roll with bare libpq: the roster, the date's numbers, the same sorting.
void floorRoll(PGconn *c, const core::stores::DayKey &date)
{
    // The register's own statement (every column), and the same four texts a student.
    PGresult *r = run(c, core::stores::rosterQueryText({true, false, {}, {}}).toUtf8().constData());
    // Columns are looked up by name once, before the loop, so the order in which the roster
    // statement lists them does not matter.
    const int names[4] = {PQfnumber(r, "name1"), PQfnumber(r, "name2"), PQfnumber(r, "name3"),
                          PQfnumber(r, "name4")};
    const int number = PQfnumber(r, "numberh"), grade = PQfnumber(r, "alsaf"),
              klass = PQfnumber(r, "alfasel");
    QVector<core::stores::Student> students;
    for (int i = 0; i < PQntuples(r); ++i) {
        // The four parts are always joined by three spaces. PQgetvalue gives an empty text for
        // NULL, so a student without name2 gets two spaces in a row between name1 and name3.
        QString name;
        for (int f = 0; f < 4; ++f) {
            if (f > 0)
                name += QLatin1Char(' ');
            name += QString::fromUtf8(PQgetvalue(r, i, names[f]));
        }
        students.append({name, QString::fromUtf8(PQgetvalue(r, i, number)),
                         QString::fromUtf8(PQgetvalue(r, i, grade)),
                         QString::fromUtf8(PQgetvalue(r, i, klass))});
    }
    // The texts were copied into QStrings above, so the roster's result can go before r is used
    // again for the absences.
    PQclear(r);
    // DISTINCT folds several rows of one student on the date into one number, and the set below
    // then answers for each student without a search.
    r = run(c,
            "SELECT DISTINCT numberh FROM st_gheyab WHERE date1_d = $1 AND date1_m = $2"
            " AND date1_y = $3",
            {QByteArray::number(date.day), QByteArray::number(date.month),
             QByteArray::number(date.year)});
    QSet<QString> absent;
    for (int i = 0; i < PQntuples(r); ++i)
        absent.insert(QString::fromUtf8(PQgetvalue(r, i, 0)));
    PQclear(r);
    // The two lists hold positions in students, not students. Each position lands in exactly one
    // of them, and the sorts then reorder the positions and leave students as it is.
    QVector<int> present, away;
    for (int i = 0; i < students.size(); ++i)
        (absent.contains(students.at(i).number) ? away : present).append(i);
    core::roll::sortByName(students, &present);
    core::roll::sortByName(students, &away);
}

// Recording with bare libpq, writing what the register writes: one transaction stamped
// with the desk, time and action (the server's trigger writes each row's log row from
// them), the students' locks, then per student the count and the insert.
void floorRecord(PGconn *c, const QStringList &numbers, const core::stores::DayKey &date)
{
    // The settings and the advisory locks that follow last only for a transaction, so BEGIN has to
    // come first; COMMIT ends them all together.
    PQclear(run(c, "BEGIN"));
    // The last argument, true, makes each setting local to this transaction, so nothing of it
    // reaches the next run on the same connection.
    PQclear(run(c, "SELECT set_config('register.at', '2026-01-01 00:00:00', true),"
                   " set_config('register.desk', 'desk', true),"
                   " set_config('register.action', 'record', true),"
                   " set_config('register.undoes', '', true)"));
    // Locks are asked for in sorted order. Two transactions with overlapping students then meet at
    // the first shared one and one waits, where opposite orders could leave each waiting for the
    // other. The numbers travel as one comma-separated text, so a number must not contain a comma.
    QStringList sorted = numbers;
    sorted.sort();
    PQclear(run(c,
                "SELECT pg_advisory_xact_lock(hashtext('maTIBR'), hashtext(n))"
                " FROM unnest(string_to_array($1, ',')) AS n ORDER BY n",
                {sorted.join(QLatin1Char(',')).toUtf8()}));
    const QVector<QByteArray> day = {QByteArray::number(date.day), QByteArray::number(date.month),
                                     QByteArray::number(date.year)};
    for (const QString &number : numbers) {
        // Only the first count is read below. It covers the student's rows of all dates, because
        // mosalsal runs on through the whole table: a student with 12 rows gets 13. The lock taken
        // above keeps another transaction that takes it too from counting the same 12.
        PGresult *r = run(c,
                          "SELECT count(*), count(*) FILTER (WHERE date1_d = $1 AND date1_m = $2"
                          " AND date1_y = $3) FROM st_gheyab WHERE numberh = $4",
                          day + QVector<QByteArray>{number.toUtf8()});
        const int n = atoi(PQgetvalue(r, 0, 0));
        PQclear(r);
        // RETURNING has the server build and send back the whole new row as JSON, so that work and
        // its transfer are part of the timing.
        r = run(c,
                "INSERT INTO st_gheyab (numberh, mosalsal, date1_d, date1_m, date1_y, othr,"
                " isprinting, term, absent_dissent, week_no, dayname)"
                " VALUES ($1, $2, $3, $4, $5, '', 0, 1, 0, NULL, NULL)"
                " RETURNING row_to_json(st_gheyab)",
                {number.toUtf8(), QByteArray::number(n + 1), day[0], day[1], day[2]});
        PQclear(r);
    }
    PQclear(run(c, "COMMIT"));
}

// Prints our median with its quartiles, then the floor's median alone, then the ratio of the
// medians: 12 ms against 8 ms prints 1.50. A ratio above 1 means that ours is slower.
void line(const char *action, const Series &ours, const Series &floor, const char *floorName)
{
    std::printf("%-44s %8.2f [%.2f .. %.2f]  %s %8.2f  ratio %.2f\n", action, ours.quantile(0.5),
                ours.quantile(0.25), ours.quantile(0.75), floorName, floor.quantile(0.5),
                ours.quantile(0.5) / floor.quantile(0.5));
}

} // namespace

// The order of the steps matters. The roll comes first because the recording takes its students
// from it, the series with the index come before the index is dropped, and the schemas go last,
// after every series and the printed report.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Sample folder."),
                                       QStringLiteral("DIR"), QStringLiteral("bench-data"));
    const QCommandLineOption serverOption(QStringLiteral("server"),
                                          QStringLiteral("The server's connection string."),
                                          QStringLiteral("CONNINFO"));
    const QCommandLineOption repsOption(QStringLiteral("reps"), QStringLiteral("Timed runs."),
                                        QStringLiteral("N"), QStringLiteral("15"));
    parser.addOptions({dirOption, serverOption, repsOption});
    parser.addHelpOption();
    parser.process(app);
    const QString conninfo = parser.value(serverOption);
    const QString dir = parser.value(dirOption) + QStringLiteral("/large-server/");
    const int reps = parser.value(repsOption).toInt();
    QString error;
    // A school file already in the folder is used as it is; the options below count only when it
    // is first written.
    if (!QFile::exists(core::stores::singleSchoolPath(dir))) {
        std::printf("writing the large school into %s ...\n", qPrintable(dir));
        std::fflush(stdout);
        sample::Options options;
        // 3,000 students on 900 days at a rate of 0.09 give about 243,000 absence rows.
        options.students = 3000;
        options.days = 900;
        options.absentRate = 0.09;
        if (!sample::writeInstallation(dir, options, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    std::printf("moving it onto the server ...\n");
    std::fflush(stdout);
    core::installation::MoveResult moved;
    QElapsedTimer moveTimer;
    moveTimer.start();
    if (!core::installation::moveToServer(dir, conninfo, &moved, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    qint64 rows = 0;
    // Only the absence table counts towards the sum; the other moved tables add 0.
    for (const core::installation::MovedTable &t : moved.tables)
        rows += t.table == QLatin1String("st_gheyab") ? t.rows : 0;
    std::printf("moved %lld absence rows in %.1f s\n", rows, moveTimer.elapsed() / 1000.0);

    const std::unique_ptr<core::SchoolStore> serverSchool = core::Installation::openSchool(
        core::StoreAddress::server(conninfo, core::stores::singleSchoolSchema()),
        core::Store::Mode::ReadWrite, &error);
    const std::unique_ptr<core::SchoolStore> liteSchool = core::Installation::openSchool(
        core::StoreAddress::file(core::stores::singleSchoolPath(dir)), core::Store::Mode::ReadWrite,
        &error);
    if (!serverSchool || !liteSchool) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // A reference into serverSchool, which must therefore outlive its uses down to the dropping of
    // the index.
    core::Store &server = serverSchool->connection();
    PGconn *c = PQconnectdb(conninfo.toUtf8().constData());
    // The floor's statements name their tables without a schema, so this connection has to look in
    // the school's. The quotes keep the capitals, which PostgreSQL would otherwise fold to lower
    // case.
    PQclear(run(c, "SET search_path TO \"maTIBR\""));

    // The busiest day of the sample.
    QSqlQuery q(server.db());
    // This one date serves the server's roll, the floor and the SQLite roll, so all three sort the
    // same absent and present students.
    q.exec(QStringLiteral("SELECT date1_d, date1_m, date1_y FROM st_gheyab GROUP BY 1, 2, 3"
                          " ORDER BY count(*) DESC LIMIT 1"));
    q.next();
    const core::stores::DayKey date{q.value(0).toDouble(), q.value(1).toDouble(),
                                    q.value(2).toDouble()};
    const core::stores::RollScope school{true, false, {}, {}};
    core::roll::Roll r;
    // Each run fills the same r again. The summary printed next shows the server's roll, and the
    // SQLite series further down then overwrites it.
    const Series rollServer =
        measure(reps, [&] { core::roll::buildRoll(*serverSchool, school, date, &r, &error); });
    std::printf("whole-school roll: %d students, %d absent\n", int(r.roster.size()),
                int(r.absent.size()));
    const Series rollFloor = measure(reps, [&] { floorRoll(c, date); });
    const Series rollLite =
        measure(reps, [&] { core::roll::buildRoll(*liteSchool, school, date, &r, &error); });

    // Thirty present students on a day of the year after the sample's.
    QStringList thirty;
    // present holds positions in r.roster, so both must come from the same roll. With fewer than
    // 30 present, mid gives as many as there are.
    for (int p : r.present.mid(0, 30))
        thirty.append(r.roster.at(p).number);
    core::stores::AbsenceRow row;
    row.day = QStringLiteral("3");
    row.month = QStringLiteral("4");
    // The year stands in three places that must change together: this row, recordDay for the
    // floor, and the DELETE in clear. It must be a year without sample rows, since clear removes
    // everything in it.
    row.year = QStringLiteral("1499");
    row.othr = QString();
    row.term = 1.0;
    const core::stores::DayKey recordDay{3, 4, 1499};
    // Runs after each recording, outside the timing, so that every run starts from the same table.
    // Without it the students would already have rows on the day, and their counts would grow from
    // run to run.
    const auto clear = [&] { PQclear(run(c, "DELETE FROM st_gheyab WHERE date1_y = 1499")); };
    const Series record = measure(
        reps, [&] { serverSchool->recordAbsences(thirty, row, nullptr, &error); }, clear);
    const Series recordFloor = measure(
        reps, [&] { floorRecord(c, thirty, recordDay); }, clear);

    // The follow-up: the main window's count and the whole school's list, against the
    // same days counted by the server in one bare question over the year's rows.
    core::details::SchoolDays days;
    if (!core::details::readSchoolDays(*serverSchool, &days, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // firstDay and lastDay are turned into dates because the table stores year, month and day in
    // separate columns.
    const core::details::Date first = core::details::dateOf(days.firstDay());
    const core::details::Date last = core::details::dateOf(days.lastDay());
    // Year, month, day is the order of $1 to $6 in the statement below. Row values compare from
    // left to right, so 1446/12/29 comes before 1447/1/1 only with the year first.
    const QVector<QByteArray> span = {
        QByteArray::number(first.year), QByteArray::number(first.month),
        QByteArray::number(first.day),  QByteArray::number(last.year),
        QByteArray::number(last.month), QByteArray::number(last.day)};
    // The inner question makes one row per student and day, with ex true when any row of that day
    // has othr '1'; the outer one counts those days. Three rows on two days, one of them with '1',
    // give 2 days, 1 without ex and 1 with it. A day whose othr values are all NULL counts only in
    // the first number.
    const Series aggregate = measure(reps, [&] {
        PQclear(run(c,
                    "SELECT numberh, count(*), count(*) FILTER (WHERE NOT ex),"
                    " count(*) FILTER (WHERE ex) FROM (SELECT numberh, bool_or(othr = '1') AS ex"
                    " FROM st_gheyab WHERE (date1_y, date1_m, date1_d) BETWEEN ($1, $2, $3)"
                    " AND ($4, $5, $6) GROUP BY numberh, date1_y, date1_m, date1_d) d"
                    " GROUP BY numberh",
                    span));
    });
    int pending = 0;
    // A failed run is printed and still timed, so a message on stderr means that the series is not
    // to be relied on.
    const Series count = measure(reps, [&] {
        if (!core::followup::countPending(*serverSchool, &pending, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
    });
    core::followup::List list;
    // The list is built up to the last school day over the same scope as the roll. The result of
    // the last run is what the summary below prints.
    const Series followUp = measure(reps, [&] {
        if (!core::followup::build(*serverSchool, {school, 0, days.lastDay()}, &list, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
    });
    std::printf("follow-up: %d students listed, %d with a letter due (the count: %d)\n",
                int(list.lines.size()), int(list.pending()), pending);
    // The same on a school moved before the index of the rows without a real date
    // existed, opened read-only (which does not make it): those rows are found by a pass
    // over the whole table, as every school's were before.
    QSqlQuery(server.db())
        .exec(
            QStringLiteral("DROP INDEX st_gheyab_undated; DROP STATISTICS st_gheyab_undated_rows"));
    // A second connection to the same school, now without the index. serverSchool stays open, but
    // a series meant to show the index at work has to be timed above the drop.
    const std::unique_ptr<core::SchoolStore> earlierSchool = core::Installation::openSchool(
        core::StoreAddress::server(conninfo, core::stores::singleSchoolSchema()),
        core::Store::Mode::ReadOnly, &error);
    if (!earlierSchool) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Kept apart from pending, so that the two summary lines can be compared: both passes read the
    // same rows and differ only in how they find them.
    int pendingEarlier = 0;
    const Series countEarlier = measure(reps, [&] {
        if (!core::followup::countPending(*earlierSchool, &pendingEarlier, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
    });
    core::followup::List listEarlier;
    const Series followUpEarlier = measure(reps, [&] {
        if (!core::followup::build(*earlierSchool, {school, 0, days.lastDay()}, &listEarlier,
                                   &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
    });
    std::printf("without the index: %d students listed, %d with a letter due (the count: %d)\n",
                int(listEarlier.lines.size()), int(listEarlier.pending()), pendingEarlier);

    std::printf("\nmedians in ms [25%% .. 75%%], %d runs\n", reps);
    line("roll, whole school, server", rollServer, rollFloor, "libpq");
    line("roll, whole school, server vs SQLite", rollServer, rollLite, "SQLite");
    line("record 30 students, server", record, recordFloor, "libpq");
    // The four follow-up lines share one floor, the aggregate, so their ratios can be compared
    // with each other as well.
    line("follow-up count, server", count, aggregate, "libpq aggregate");
    line("follow-up list, server", followUp, aggregate, "libpq aggregate");
    line("follow-up count, server, no index (earlier)", countEarlier, aggregate, "libpq aggregate");
    line("follow-up list, server, no index (earlier)", followUpEarlier, aggregate,
         "libpq aggregate");
    PQfinish(c);

    // Leave the server as it was found.
    core::Store admin;
    if (admin.openServer(conninfo, QString(), core::Store::Mode::ReadWrite, &error)) {
        // CASCADE takes the tables and all else inside the two schemas. The drop needs exclusive
        // locks, so it would wait for any transaction still holding one of the tables.
        QSqlQuery(admin.db()).exec(QStringLiteral("DROP SCHEMA \"REP3\", \"maTIBR\" CASCADE"));
    }
    return 0;
}
