// bench-district: a district's schools on one PostgreSQL server, and many desks recording
// and withdrawing at once, each through the program's own register with a desk login of
// its school. The sample installation of --schools schools is written into --dir once,
// moved onto the server of --server (an owner's login that may make roles) once, and each
// desk gets a login of its own in its school's desk role. Then, for each count of
// --desks, every desk (a thread) opens its school, takes a class of its own and works
// for --seconds: its first recording in the first five seconds (the morning's rush), then
// one click every 5 to 15 seconds (a teacher's pace): the roll read again, a few present
// students recorded, and now and then one of them withdrawn. It prints the median, 95th
// and 99th percentile of each kind of click, the errors, and the rows lost or doubled:
// at the end each desk reads its class's roll again and compares it with what it did, and
// each school's rows of the day are counted on the server.
//
// On a throw-away server (tools/test-server.sh) whose max_connections is raised first:
//   psql -h DIR -U postgres -c "ALTER SYSTEM SET max_connections = 1000"
//   bash tools/test-server.sh stop DIR && bash tools/test-server.sh restart DIR
//   ./build-rel/tools/bench/bench-district --dir district-data
//       --server "host=DIR user=postgres dbname=postgres" --desks 100,200
// (one command line).
#include "tools/bench/series.h"
#include "core/details/detailcodes.h"
#include "core/details/hijricalendar.h"
#include "core/installation/servermove.h"
#include "core/session/register.h"
#include "core/stores/datadir.h"
#include "core/stores/schoolstore.h"
#include "tools/samplewriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench-district: %s\n", qPrintable(why));
    std::exit(1);
}

// A connection of the owner, for the logins and the final counts.
class Owner
{
public:
    explicit Owner(const QString &conninfo)
    {
        m_conn = PQconnectdb(conninfo.toUtf8().constData());
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail(QStringLiteral("the server: %1").arg(QString::fromUtf8(PQerrorMessage(m_conn))));
        // A login granted its role again says so; nothing to tell.
        PQsetNoticeProcessor(
            m_conn, [](void *, const char *) {}, nullptr);
    }
    ~Owner() { PQfinish(m_conn); }
    // The first value of the first row; fails the benchmark on an error.
    QString exec(const QString &sql)
    {
        PGresult *r = PQexec(m_conn, sql.toUtf8().constData());
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK)
            fail(QStringLiteral("%1\n%2").arg(QString::fromUtf8(PQerrorMessage(m_conn)), sql));
        const QString value = s == PGRES_TUPLES_OK && PQntuples(r) > 0
                                  ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                                  : QString();
        PQclear(r);
        return value;
    }

private:
    PGconn *m_conn = nullptr;
};

QString quoted(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// What one desk did and saw.
struct Desk
{
    int school = 0;
    QString schema;
    QString login;
    Series roll, record, withdraw;
    QStringList errors;
    // The class's absent students on the day as the desk left them, and as read again.
    QSet<QString> expected, found;
    int recorded = 0, withdrawn = 0;
};

struct Run
{
    QString dir;
    QString conninfo;
    core::stores::DayKey day;
    qint64 seconds = 120;
};

double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// One desk's session: its school, the classOrder-th class of the school (the desks of a
// school take different classes), then, once ready() returns, the clicks until the time
// is up.
void work(const Run &run, Desk &desk, int classOrder, quint32 seed,
          const std::function<void()> &ready)
{
    QRandomGenerator random(seed);
    core::Register reg{run.dir};
    reg.useServer(run.conninfo + QStringLiteral(" user=") + desk.login);
    QString error;
    bool open = reg.openInstallation(&error) && reg.chooseSchool(desk.school, run.day, &error) &&
                reg.readGrades(&error);
    // The class: the grades in turn, each grade's classes in turn.
    int seen = 0;
    bool placed = false;
    for (int g = 0; open && !placed && g < reg.grades().size(); ++g) {
        open = reg.chooseGrade(g, run.day, &error);
        if (open && seen + reg.classes().size() > classOrder) {
            open = reg.chooseScope(classOrder - seen, false, false, run.day, &error);
            placed = true;
        }
        seen += reg.classes().size();
    }
    if (!open || !placed) {
        desk.errors.append(open ? QStringLiteral("no class left for the desk") : error);
        ready();
        return;
    }
    for (int p : reg.roll().absent)
        desk.expected.insert(reg.roll().roster.at(p).number);
    ready();
    QElapsedTimer clock;
    clock.start();
    const core::stores::AbsenceRow row = core::details::absenceRow(
        QString::number(int(run.day.day)), QString::number(int(run.day.month)),
        QString::number(int(run.day.year)), {0, 0, 0, 0, 0, QString()});
    // The morning's rush: every desk's first click within the first five seconds.
    qint64 next = random.bounded(5000);
    QStringList mine; // recorded by this desk and not withdrawn
    while (clock.elapsed() < run.seconds * 1000) {
        const qint64 wait = next - clock.elapsed();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        next = clock.elapsed() + 5000 + random.bounded(10000);
        QElapsedTimer t;
        t.start();
        if (!reg.buildRoll(run.day, &error)) {
            desk.errors.append(error);
            continue;
        }
        desk.roll.ms.append(msSince(t));
        const core::roll::Roll &roll = reg.roll();
        if (!mine.isEmpty() && random.bounded(4) == 0) {
            const QString number = mine.takeAt(random.bounded(int(mine.size())));
            int position = -1;
            for (int p : roll.absent) {
                if (roll.roster.at(p).number == number)
                    position = p;
            }
            if (position < 0) {
                desk.errors.append(QStringLiteral("a student recorded is not absent: ") + number);
                continue;
            }
            t.start();
            if (reg.withdraw({position}, &error)) {
                desk.withdraw.ms.append(msSince(t));
                desk.expected.remove(number);
                ++desk.withdrawn;
            } else {
                desk.errors.append(error);
                mine.append(number);
            }
            continue;
        }
        QVector<int> positions;
        QStringList numbers;
        for (int i = 0; i < 3 && !roll.present.isEmpty(); ++i) {
            const int p = roll.present.at(random.bounded(int(roll.present.size())));
            if (!positions.contains(p)) {
                positions.append(p);
                numbers.append(roll.roster.at(p).number);
            }
        }
        if (positions.isEmpty())
            continue;
        QStringList already;
        t.start();
        if (reg.record(positions, row, &already, &error)) {
            desk.record.ms.append(msSince(t));
            for (const QString &n : numbers)
                desk.expected.insert(n);
            mine += numbers;
            desk.recorded += int(numbers.size());
            if (!already.isEmpty())
                desk.errors.append(QStringLiteral("recorded by another desk: ") +
                                   already.join(QLatin1Char(' ')));
        } else {
            desk.errors.append(error);
        }
    }
    if (reg.buildRoll(run.day, &error)) {
        for (int p : reg.roll().absent)
            desk.found.insert(reg.roll().roster.at(p).number);
    } else {
        desk.errors.append(error);
    }
}

// A desk as a process of its own (the register keeps one desk's caches per program):
// it says "ready" once its class is open, starts at the line "go", and ends with what it
// did, one line a kind.
int runDesk(const Run &run, int school, int classOrder, const QString &login)
{
    Desk desk;
    desk.school = school;
    desk.login = login;
    work(run, desk, classOrder, quint32(qHash(login)), [] {
        std::printf("ready\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            std::exit(1);
    });
    const auto series = [](const char *name, const Series &s) {
        std::printf("%s", name);
        for (double ms : s.ms)
            std::printf(" %.3f", ms);
        std::printf("\n");
    };
    series("roll", desk.roll);
    series("record", desk.record);
    series("withdraw", desk.withdraw);
    std::printf("counts %d %d\n", desk.recorded, desk.withdrawn);
    std::printf("expected %s\n", qPrintable(QStringList(desk.expected.values()).join(' ')));
    std::printf("found %s\n", qPrintable(QStringList(desk.found.values()).join(' ')));
    for (const QString &e : desk.errors)
        std::printf("error %s\n", qPrintable(e.simplified()));
    return 0;
}

// What a desk's process said at its end.
void readDesk(const QByteArray &output, Desk *desk)
{
    for (const QByteArray &raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QString kind = line.section(QLatin1Char(' '), 0, 0);
        const QStringList values =
            line.section(QLatin1Char(' '), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        Series *series = kind == QLatin1String("roll")       ? &desk->roll
                         : kind == QLatin1String("record")   ? &desk->record
                         : kind == QLatin1String("withdraw") ? &desk->withdraw
                                                             : nullptr;
        if (series) {
            for (const QString &v : values)
                series->ms.append(v.toDouble());
        } else if (kind == QLatin1String("counts") && values.size() == 2) {
            desk->recorded = values.at(0).toInt();
            desk->withdrawn = values.at(1).toInt();
        } else if (kind == QLatin1String("expected")) {
            desk->expected = QSet<QString>(values.begin(), values.end());
        } else if (kind == QLatin1String("found")) {
            desk->found = QSet<QString>(values.begin(), values.end());
        } else if (kind == QLatin1String("error")) {
            desk->errors.append(line.section(QLatin1Char(' '), 1));
        }
    }
}

void printSeries(const char *name, const QVector<Desk> &desks, Series Desk::*field)
{
    Series all;
    for (const Desk &d : desks)
        all.ms += (d.*field).ms;
    if (all.ms.isEmpty()) {
        std::printf("  %-10s none\n", name);
        return;
    }
    std::printf("  %-10s %6lld clicks  median %8.2f  p95 %8.2f  p99 %8.2f  max %8.2f ms\n", name,
                static_cast<long long>(all.ms.size()), all.median(), all.quantile(0.95),
                all.quantile(0.99), all.quantile(1));
}

// The day's rows of every school on the server.
qint64 dayRows(Owner &owner, const QStringList &schemas, const core::stores::DayKey &day)
{
    qint64 rows = 0;
    for (const QString &schema : schemas)
        rows += owner
                    .exec(QStringLiteral("SELECT count(*) FROM %1.st_gheyab WHERE date1_d = %2"
                                         " AND date1_m = %3 AND date1_y = %4")
                              .arg(quoted(schema))
                              .arg(day.day)
                              .arg(day.month)
                              .arg(day.year))
                    .toLongLong();
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Many desks of many schools on one server, recording at once."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("dir"),
                                       QStringLiteral("Folder for the sample installation."),
                                       QStringLiteral("DIR"), QStringLiteral("district-data"));
    const QCommandLineOption serverOption(QStringLiteral("server"),
                                          QStringLiteral("libpq connection string of an owner."),
                                          QStringLiteral("CONNINFO"));
    const QCommandLineOption desksOption(QStringLiteral("desks"),
                                         QStringLiteral("Desk counts (comma separated)."),
                                         QStringLiteral("LIST"), QStringLiteral("100,200"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("How long the desks work."),
                                           QStringLiteral("N"), QStringLiteral("120"));
    const QCommandLineOption schoolsOption(QStringLiteral("schools"),
                                           QStringLiteral("Schools of the district."),
                                           QStringLiteral("N"), QStringLiteral("50"));
    const QCommandLineOption studentsOption(QStringLiteral("students"),
                                            QStringLiteral("Students of each school."),
                                            QStringLiteral("N"), QStringLiteral("600"));
    const QCommandLineOption weekOption(
        QStringLiteral("weeks-back"),
        QStringLiteral("The first count works this many weeks before the sample's last day"
                       " (a day an earlier run left untouched)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption deskOption(QStringLiteral("desk"),
                                        QStringLiteral("(internal) work as the desk of LOGIN."),
                                        QStringLiteral("LOGIN"));
    const QCommandLineOption schoolIndexOption(QStringLiteral("school-index"),
                                               QStringLiteral("(internal) the desk's school."),
                                               QStringLiteral("N"));
    const QCommandLineOption classOrderOption(QStringLiteral("class-order"),
                                              QStringLiteral("(internal) the desk's class."),
                                              QStringLiteral("N"));
    const QCommandLineOption dayOption(QStringLiteral("day"),
                                       QStringLiteral("(internal) the day, y/m/d."),
                                       QStringLiteral("DATE"));
    parser.addOptions({dirOption, serverOption, desksOption, secondsOption, schoolsOption,
                       studentsOption, weekOption, deskOption, schoolIndexOption, classOrderOption,
                       dayOption});
    parser.process(app);
    if (parser.isSet(deskOption)) {
        const QStringList parts = parser.value(dayOption).split(QLatin1Char('/'));
        Run run;
        run.dir = parser.value(dirOption);
        run.conninfo = parser.value(serverOption);
        run.seconds = parser.value(secondsOption).toLongLong();
        run.day = {parts.value(2).toDouble(), parts.value(1).toDouble(), parts.value(0).toDouble()};
        return runDesk(run, parser.value(schoolIndexOption).toInt(),
                       parser.value(classOrderOption).toInt(), parser.value(deskOption));
    }
    if (!parser.isSet(serverOption))
        fail(QStringLiteral("--server is needed"));
    const QString dir = QDir(parser.value(dirOption)).absolutePath() + QLatin1Char('/');
    const QString conninfo = parser.value(serverOption);
    const int schools = parser.value(schoolsOption).toInt();
    Owner owner(conninfo);

    // The installation, written and moved once.
    core::installation::GrantPlan plan;
    QString error;
    if (!core::installation::readGrantPlan(conninfo, &plan, &error)) {
        if (!QFile::exists(core::stores::settingsPath(dir))) {
            std::printf("writing %d schools of %s students into %s ...\n", schools,
                        qPrintable(parser.value(studentsOption)), qPrintable(dir));
            std::fflush(stdout);
            sample::Options options;
            options.schools = schools;
            options.students = parser.value(studentsOption).toInt();
            options.days = 180;
            options.absentRate = 0.09;
            if (!sample::writeInstallation(dir, options, &error))
                fail(error);
        }
        std::printf("moving them onto the server ...\n");
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        core::installation::MoveResult moved;
        if (!core::installation::moveToServer(dir, conninfo, &moved, &error))
            fail(error);
        std::printf("  moved in %.1f s\n", t.elapsed() / 1000.0);
        plan = moved.plan;
    }
    for (const QString &statement : core::installation::grantStatements(plan))
        owner.exec(statement);
    QStringList schemas;
    for (const core::installation::DeskSchool &s : plan.schools)
        schemas.append(s.schema);
    if (schemas.isEmpty())
        fail(QStringLiteral("no school on the server"));

    core::stores::DayKey day;
    {
        const QString newest =
            owner.exec(QStringLiteral("SELECT date1_y * 10000 + date1_m * 100 + date1_d FROM"
                                      " %1.st_gheyab ORDER BY date1_y DESC, date1_m DESC,"
                                      " date1_d DESC LIMIT 1")
                           .arg(quoted(schemas.first())));
        const long packed = long(newest.toDouble());
        day = {double(packed % 100), double(packed / 100 % 100), double(packed / 10000)};
    }
    const int connections = owner.exec(QStringLiteral("SHOW max_connections")).toInt();
    std::printf("%lld schools on the server, the day %d/%d/%d, max_connections %d\n",
                static_cast<long long>(schemas.size()), int(day.day), int(day.month), int(day.year),
                connections);

    // Each count of desks works on a day of its own, a week before the last one's, so that
    // the students the last one recorded are present again.
    int week = parser.value(weekOption).toInt();
    for (const QString &count : parser.value(desksOption).split(QLatin1Char(','))) {
        const int desks = count.toInt();
        Run run;
        run.dir = dir;
        run.conninfo = conninfo;
        long dayCount = 0;
        core::details::dayCountFromParts(int(day.year), int(day.month), int(day.day), &dayCount);
        const core::details::Date d = core::details::dateOf(dayCount - 7 * week++);
        run.day = {double(d.day), double(d.month), double(d.year)};
        run.seconds = parser.value(secondsOption).toLongLong();
        QVector<Desk> all(desks);
        for (int i = 0; i < desks; ++i) {
            Desk &d = all[i];
            d.school = i % int(schemas.size());
            d.schema = schemas.at(d.school);
            d.login = QStringLiteral("bench_desk_%1").arg(i);
            const bool made = !owner
                                   .exec(QStringLiteral("SELECT rolname FROM pg_roles WHERE"
                                                        " rolname = '%1'")
                                             .arg(d.login))
                                   .isEmpty();
            if (made)
                owner.exec(QStringLiteral("GRANT %1 TO %2")
                               .arg(quoted(plan.schools.at(d.school).role), quoted(d.login)));
            else
                owner.exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2")
                               .arg(quoted(d.login), quoted(plan.schools.at(d.school).role)));
        }
        const qint64 rowsBefore = dayRows(owner, schemas, run.day);
        std::printf("\n%d desks, %lld seconds, the day %d/%d/%d, load average %s\n", desks,
                    static_cast<long long>(run.seconds), int(run.day.day), int(run.day.month),
                    int(run.day.year), qPrintable(loadAverage()));
        std::fflush(stdout);
        const QString dayText = QStringLiteral("%1/%2/%3")
                                    .arg(int(run.day.year))
                                    .arg(int(run.day.month))
                                    .arg(int(run.day.day));
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < desks; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--desk"), all[i].login, QStringLiteral("--school-index"),
                      QString::number(all[i].school), QStringLiteral("--class-order"),
                      QString::number(i / int(schemas.size())), QStringLiteral("--day"), dayText,
                      QStringLiteral("--dir"), dir, QStringLiteral("--server"), conninfo,
                      QStringLiteral("--seconds"), QString::number(run.seconds)});
            processes.push_back(std::move(p));
        }
        // Every desk open on its class before any starts.
        for (auto &p : processes) {
            while (!p->canReadLine()) {
                if (!p->waitForReadyRead(300000))
                    fail(QStringLiteral("a desk did not open"));
            }
            p->readLine();
        }
        const QString sessions =
            owner.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity"));
        for (auto &p : processes) {
            p->write("go\n");
            p->waitForBytesWritten();
        }
        for (int i = 0; i < desks; ++i) {
            QProcess &p = *processes[size_t(i)];
            if (!p.waitForFinished(int(run.seconds + 300) * 1000) || p.exitCode() != 0)
                all[i].errors.append(QStringLiteral("the desk's process failed"));
            readDesk(p.readAllStandardOutput(), &all[i]);
        }
        const qint64 rowsAfter = dayRows(owner, schemas, run.day);

        printSeries("roll", all, &Desk::roll);
        printSeries("record", all, &Desk::record);
        printSeries("withdraw", all, &Desk::withdraw);
        {
            // Each desk's first click is a recording within the first five seconds.
            Series rush;
            for (const Desk &d : all) {
                if (!d.record.ms.isEmpty())
                    rush.ms.append(d.record.ms.first());
            }
            if (!rush.ms.isEmpty())
                std::printf("  %-10s %6lld clicks  median %8.2f  p95 %8.2f  p99 %8.2f  max %8.2f ms"
                            " (each desk's first recording, the first five seconds)\n",
                            "rush", static_cast<long long>(rush.ms.size()), rush.median(),
                            rush.quantile(0.95), rush.quantile(0.99), rush.quantile(1));
        }
        int errors = 0, lost = 0, extra = 0, recorded = 0, withdrawn = 0;
        QStringList firstErrors;
        for (const Desk &d : all) {
            errors += int(d.errors.size());
            if (firstErrors.size() < 5)
                firstErrors += d.errors.mid(0, 5 - int(firstErrors.size()));
            recorded += d.recorded;
            withdrawn += d.withdrawn;
            for (const QString &n : d.expected)
                lost += !d.found.contains(n);
            for (const QString &n : d.found)
                extra += !d.expected.contains(n);
        }
        std::printf("  sessions on the server while the desks were open: %s\n",
                    qPrintable(sessions));
        std::printf("  recorded %d, withdrawn %d; the day's rows %lld before, %lld after"
                    " (%lld expected)\n",
                    recorded, withdrawn, rowsBefore, rowsAfter, rowsBefore + recorded - withdrawn);
        std::printf("  errors %d, students lost %d, students absent though withdrawn or"
                    " never recorded %d\n",
                    errors, lost, extra);
        for (const QString &e : firstErrors)
            std::printf("    %s\n", qPrintable(e.simplified()));
        std::printf("  load average after: %s\n", qPrintable(loadAverage()));
        std::fflush(stdout);
    }
    return 0;
}
