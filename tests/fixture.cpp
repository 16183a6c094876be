/*
 * Builds small school installations for tests and reads back what the program made of them. Row
 * builders feed a sample::SchoolData, Installation writes that data as files in a temporary
 * folder, and openSchool opens the result either as a file or after moving it to the PostgreSQL
 * test server. The server functions rest on serverConnInfo, which settles the connection string
 * once per process and gives an empty string when there is no usable server. Files must be written
 * before a move, because the move copies what is in the folder. Further helpers give a second way
 * to compute a roll, a fixed calendar with short holidays and the text of a PDF.
 */
#include "fixture.h"

#include "core/stores/datadir.h"
#include "core/installation/installation.h"
#include "core/installation/servermove.h"
#include "core/schoolcalendar/weekcalendar.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace fixture {

// Codes and numbers are QVariant in these row builders, so a test can also store a null or a text
// where a number is usual.
sample::Row grade(const QString &name, const QVariant &code)
{
    return {{QStringLiteral("safname"), name}, {QStringLiteral("alsaf"), code}};
}

sample::Row schoolClass(const QVariant &grade, const QVariant &number, const QString &name)
{
    return {{QStringLiteral("alsaf"), grade},
            {QStringLiteral("mosalsalf"), number},
            {QStringLiteral("faslname"), name}};
}

sample::Row student(const QVariant &grade, const QVariant &klass, const QVariant &name1,
                    const QVariant &name2, const QVariant &name3, const QVariant &name4,
                    const QVariant &number)
{
    return {{QStringLiteral("alsaf"), grade},   {QStringLiteral("alfasel"), klass},
            {QStringLiteral("name1"), name1},   {QStringLiteral("name2"), name2},
            {QStringLiteral("name3"), name3},   {QStringLiteral("name4"), name4},
            {QStringLiteral("numberh"), number}};
}

sample::Row studentNamed(const QVariant &grade, const QVariant &klass, const QString &fullName,
                         const QString &number)
{
    // value() gives an empty string for a missing word, so "A B" fills name1 and name2 and leaves
    // the other two names empty. A fifth word would not be stored.
    const QStringList p = fullName.split(QLatin1Char(' '));
    return student(grade, klass, p.value(0), p.value(1), p.value(2), p.value(3), number);
}

sample::Row absence(const QVariant &number, const QVariant &serial, const QVariant &day,
                    const QVariant &month, const QVariant &year, const sample::Row &more)
{
    sample::Row r = {{QStringLiteral("numberh"), number},
                     {QStringLiteral("mosalsal"), serial},
                     {QStringLiteral("date1_d"), day},
                     {QStringLiteral("date1_m"), month},
                     {QStringLiteral("date1_y"), year}};
    // The extra fields follow the five that every absence row here has.
    r += more;
    return r;
}

sample::Row week(const QVariant &id, const QVariant &startY, const QVariant &startM,
                 const QVariant &startD, const QVariant &endY, const QVariant &endM,
                 const QVariant &endD, const QVariant &termId, const QVariant &weekImport)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("start_y"), startY},
            {QStringLiteral("start_m"), startM},
            {QStringLiteral("start_d"), startD},
            {QStringLiteral("end_y"), endY},
            {QStringLiteral("end_m"), endM},
            {QStringLiteral("end_d"), endD},
            {QStringLiteral("term_id"), termId},
            {QStringLiteral("week_import"), weekImport}};
}

sample::SchoolData basicSchool()
{
    // Only grades and classes are filled in; a test appends its own students and absences to the
    // copy it receives.
    sample::SchoolData d;
    d.grades = {grade(QStringLiteral("الأول"), 1), grade(QStringLiteral("الثاني"), 2),
                grade(QStringLiteral("الثالث"), 3)};
    d.classes = {schoolClass(1, 1, QStringLiteral("أ")), schoolClass(1, 2, QStringLiteral("ب")),
                 schoolClass(2, 1, QStringLiteral("ج"))};
    return d;
}

// Asks the store about one student after another, so the answer does not depend on the code that
// builds a roll in one query. The caller's roll is assigned only at the end and stays as it was
// when a read fails.
bool rollPerStudent(core::SchoolStore &store, const core::stores::RollScope &scope,
                    const core::stores::DayKey &date, core::roll::Roll *roll, QString *error)
{
    core::roll::Roll result;
    if (!store.readRoster(scope, &result.roster, error))
        return false;
    // The present and absent lists hold positions in the roster, not student numbers, so the
    // roster must not be reordered after this loop.
    for (int p = 0; p < result.roster.size(); ++p) {
        bool found = false;
        if (!core::stores::hasRowOnDate(store.connection(), result.roster.at(p).number, date,
                                        &found, error))
            return false;
        (found ? result.absent : result.present).append(p);
    }
    // Sorting moves only the positions; the roster is passed along because the names are found
    // there.
    core::roll::sortByName(result.roster, &result.present);
    core::roll::sortByName(result.roster, &result.absent);
    *roll = std::move(result);
    return true;
}

// A constructor cannot return a failure, so a missing temporary folder is only reported here; the
// writes that follow have no valid folder to go to.
Installation::Installation()
{
    if (!m_dir.isValid())
        qWarning() << "fixture: no temporary folder" << m_dir.errorString();
}

bool Installation::write(const QVector<core::School> &schools,
                         const QVector<sample::SchoolData> &schoolData)
{
    QString error;
    // ok carries the first failure through the rest, so a failed settings file means that no
    // school file is written and error keeps its text.
    bool ok = sample::writeSettings(core::stores::settingsPath(dir()), schools, &error);
    if (schools.isEmpty()) {
        ok = ok && sample::writeSchool(singleSchoolPath(), schoolData.value(0), &error);
    } else {
        // Schools and data are paired by position, and the loop ends with the shorter list: with
        // three schools and two data entries, the third school gets no file.
        for (int i = 0; ok && i < schools.size() && i < schoolData.size(); ++i)
            ok = sample::writeSchool(core::stores::schoolPath(dir(), schools.at(i).code),
                                     schoolData.at(i), &error);
    }
    if (!ok)
        qWarning() << "fixture:" << error;
    return ok;
}

QString Installation::singleSchoolPath() const
{
    return core::stores::singleSchoolPath(dir());
}

bool Installation::moveToServer(QString *error, QStringList *grants) const
{
    // serverConnInfo names a database of this test program's own, which is what allows the schemas
    // in it to be dropped below.
    const QString conninfo = serverConnInfo();
    if (conninfo.isEmpty()) {
        *error = QStringLiteral("no test server");
        return false;
    }
    {
        // The inner block ends the life of this administrative store before the move begins.
        core::Store server;
        if (!server.openServer(conninfo, QString(), core::Store::Mode::ReadWrite, error))
            return false;
        // The backslash makes the underscore literal in LIKE, so only names starting with "pg_"
        // are passed over, not one such as "pgschool". The system schemas and public are kept.
        const QVector<QVariantMap> schemas =
            query(server, QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname NOT LIKE "
                                         "'pg\\_%' AND nspname NOT IN ('information_schema', "
                                         "'public')"));
        for (const QVariantMap &row : schemas) {
            // An SQL identifier cannot be a bound value, so the schema's name is quoted into the
            // statement. CASCADE is needed because a schema that still holds tables is otherwise
            // refused.
            QSqlQuery drop(server.db());
            if (!drop.exec(QStringLiteral("DROP SCHEMA %1 CASCADE")
                               .arg(server.db().driver()->escapeIdentifier(
                                   row.value("nspname").toString(), QSqlDriver::TableName)))) {
                *error = drop.lastError().text();
                return false;
            }
        }
    }
    core::installation::MoveResult result;
    if (!core::installation::moveToServer(dir(), conninfo, &result, error))
        return false;
    if (grants)
        *grants = result.grants;
    return true;
}

// A failed statement gives an empty list, just as a query without rows does; only the warning
// tells them apart. Callers that test isEmpty() treat both alike.
QVector<QVariantMap> query(core::Store &store, const QString &sql, const QVariantList &values)
{
    QVector<QVariantMap> rows;
    QSqlQuery q(store.db());
    if (!q.prepare(sql)) {
        qWarning() << "fixture query failed:" << sql << q.lastError().text();
        return rows;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning() << "fixture query failed:" << sql << q.lastError().text();
        return rows;
    }
    while (q.next()) {
        QVariantMap row;
        const QSqlRecord rec = q.record();
        // Lower-case keys let a test look up a field in the same way whatever case the back end
        // reports. Two columns of the same name share one key, and the later one wins.
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i).toLower(), q.value(i));
        rows.append(row);
    }
    return rows;
}

bool exec(core::Store &store, const QString &sql)
{
    QSqlQuery q(store.db());
    if (q.exec(sql))
        return true;
    qWarning() << "fixture statement failed:" << sql << q.lastError().text();
    return false;
}

QString serverConnInfo()
{
    static QString conninfo;
    static bool asked = false;
    if (asked)
        return conninfo;
    // Set before the work, so a failure is remembered too: later calls return the empty string at
    // once instead of trying the server again.
    asked = true;
    const QString base = qEnvironmentVariable("DAILY_ABSENCE_TEST_SERVER");
    if (base.isEmpty())
        return conninfo;
    // One database per test program, so that programs run side by side do not meet.
    const QString database = QStringLiteral("t_") +
                             QCoreApplication::applicationName().toLower().remove(QLatin1Char('-'));
    core::Store admin;
    QString error;
    if (!admin.openServer(base, QString(), core::Store::Mode::ReadWrite, &error)) {
        qWarning() << "test server:" << error;
        return conninfo;
    }
    // PostgreSQL has no "CREATE DATABASE IF NOT EXISTS", so the catalogue is asked first. For an
    // application named "test-roll" the database is "t_testroll", and a later run finds it and
    // uses it again.
    if (query(admin, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {database})
            .isEmpty()) {
        QSqlQuery create(admin.db());
        if (!create.exec(QStringLiteral("CREATE DATABASE ") +
                         admin.db().driver()->escapeIdentifier(database, QSqlDriver::TableName))) {
            qWarning() << "test server:" << create.lastError().text();
            return conninfo;
        }
    }
    // conninfo is filled only here, after the database is known to exist, so every earlier return
    // leaves it empty.
    conninfo = base + QStringLiteral(" dbname=") + database;
    return conninfo;
}

QString deskLogin(const QStringList &grants, const QString &schema, const QString &login)
{
    core::Store admin;
    QString error;
    if (!admin.openServer(serverConnInfo(), QString(), core::Store::Mode::ReadWrite, &error)) {
        qWarning() << "test server:" << error;
        return QString();
    }
    // The grants run first because both statements at the end name the desk role, and PostgreSQL
    // refuses them when that role does not exist.
    for (const QString &statement : grants) {
        if (!exec(admin, statement))
            return QString();
    }
    const QVector<QVariantMap> database = query(admin, QStringLiteral("SELECT current_database()"));
    if (database.isEmpty())
        return QString();
    // The role's name depends on the database as well as the schema, so the server is asked which
    // database this connection is in.
    const QString role =
        core::installation::deskRole(database.first().value("current_database").toString(), schema);
    // The role's name holds dots: quoted whole (the driver would quote each part).
    const auto quoted = [](QString name) {
        // A quote inside a quoted identifier is written twice: a"b becomes "a""b".
        return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    };
    const QString quotedRole = quoted(role);
    const QString quotedLogin = quoted(login);
    const bool made =
        !query(admin, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {login})
             .isEmpty();
    // An existing login is only joined to the role; a new one is created as a member in the same
    // statement. PostgreSQL answers a membership granted twice with a notice, not an error, so the
    // call can be repeated for the same login and school.
    if (!exec(admin,
              made
                  ? QStringLiteral("GRANT %1 TO %2").arg(quotedRole, quotedLogin)
                  : QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2").arg(quotedLogin, quotedRole)))
        return QString();
    return serverConnInfo() + QStringLiteral(" user=") + login;
}

namespace {

bool serverControl(const QString &action)
{
    const QString script = qEnvironmentVariable("DAILY_ABSENCE_TEST_SERVER_CTL");
    if (script.isEmpty())
        return false;
    // execute() waits for the script to end and returns a negative number when it cannot start or
    // crashes, so zero means that it ran and reported success.
    return QProcess::execute(script, {action}) == 0;
}

} // namespace

bool stopServer()
{
    return serverControl(QStringLiteral("stop"));
}

bool startServer()
{
    return serverControl(QStringLiteral("start"));
}

void addBackendRows()
{
    // QTest needs the column declared before the first row. Call this from a test's _data
    // function.
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("server") << QStringLiteral("server");
}

// The installation must have been written before. A backend other than "sqlite" is taken as the
// server, and each such call drops the schemas of the test database and moves the school again, so
// a store opened by an earlier call loses its tables.
std::unique_ptr<core::SchoolStore> openSchool(const Installation &inst, const QString &backend,
                                              QString *error)
{
    if (backend == QLatin1String("sqlite"))
        return openFile(inst.singleSchoolPath(), core::Store::Mode::ReadWrite, error);
    if (!inst.moveToServer(error))
        return nullptr;
    return core::Installation::openSchool(
        core::StoreAddress::server(serverConnInfo(), core::stores::singleSchoolSchema()),
        core::Store::Mode::ReadWrite, error);
}

std::unique_ptr<core::SchoolStore> openFile(const QString &path, core::Store::Mode mode,
                                            QString *error)
{
    return core::Installation::openSchool(core::StoreAddress::file(path), mode, error);
}

QVector<QVariantMap> query(const QString &path, const QString &sql)
{
    // Qt keeps connections in a global list by name, and adding a name twice replaces the first
    // one. The counter gives each call a name of its own.
    static QAtomicInt counter;
    const QString name = QStringLiteral("fixture-query-%1").arg(counter.fetchAndAddRelaxed(1));
    QVector<QVariantMap> rows;
    {
        // db and the query must be destroyed before removeDatabase below, which otherwise warns
        // that the connection is still in use; the inner block sees to that.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next()) {
                    QVariantMap row;
                    const QSqlRecord rec = q.record();
                    // Field names keep the case the database reports here, unlike in the query on
                    // an open store.
                    for (int i = 0; i < rec.count(); ++i)
                        row.insert(rec.fieldName(i), q.value(i));
                    rows.append(row);
                }
            } else {
                qWarning() << "fixture query failed:" << sql;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

namespace {

// Parses both lists of texts for the weeks and the spans alike, so the two are built from the same
// days. Holidays are not read once a term has failed, so error tells of the first bad range.
bool shortHolidayRanges(QVector<core::schoolcalendar::DayRange> *terms,
                        QVector<core::schoolcalendar::DayRange> *holidays, QString *error)
{
    const auto read = [error](const QStringList &texts,
                              QVector<core::schoolcalendar::DayRange> *ranges) {
        for (const QString &t : texts) {
            core::schoolcalendar::DayRange r;
            if (!core::schoolcalendar::parseRange(t, &r, error))
                return false;
            ranges->append(r);
        }
        return true;
    };
    return read(shortHolidayTerms(), terms) && read(shortHolidays(), holidays);
}

} // namespace

QStringList shortHolidayTerms()
{
    return {QStringLiteral("01/03/1447-23/03/1447"), QStringLiteral("06/04/1447-30/04/1447")};
}

QStringList shortHolidays()
{
    // A holiday of one day is written as a range with the same day at both ends.
    return {QStringLiteral("10/03/1447-10/03/1447"), QStringLiteral("15/03/1447-16/03/1447")};
}

QVector<core::stores::WeekRow> shortHolidayWeeks()
{
    QVector<core::schoolcalendar::DayRange> terms, holidays;
    QVector<core::schoolcalendar::Week> weeks;
    QString error;
    // Both steps report through the same error, and the second runs only on ranges that were all
    // parsed.
    if (!shortHolidayRanges(&terms, &holidays, &error) ||
        !core::schoolcalendar::makeWeeks(terms, holidays, &weeks, &error)) {
        qWarning() << "the short holidays' calendar:" << error;
        return {};
    }
    QVector<core::stores::WeekRow> rows;
    for (const core::schoolcalendar::Week &w : std::as_const(weeks))
        rows.append(core::schoolcalendar::rowOf(w));
    return rows;
}

QVector<core::stores::CalendarSpan> shortHolidaySpans()
{
    QVector<core::schoolcalendar::DayRange> terms, holidays;
    QString error;
    if (!shortHolidayRanges(&terms, &holidays, &error)) {
        qWarning() << "the short holidays' calendar:" << error;
        return {};
    }
    return core::schoolcalendar::spansOf(terms, holidays);
}

bool writeShortHolidayCalendar(const QString &path, QString *error)
{
    std::unique_ptr<core::SchoolStore> store = openFile(path, core::Store::Mode::ReadWrite, error);
    // When the file does not open, the null store ends the expression and error keeps the reason
    // from openFile. Weeks and spans are handed over in one call.
    return store && store->replaceCalendar(shortHolidayWeeks(), shortHolidaySpans(), error);
}

QString pdfText(const QString &pdf, int page)
{
    QStringList args;
    // The same number as first and last page limits the output to that page: page 2 gives "-f 2 -l
    // 2". With 0 the options are left out and the whole document is read.
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    // The dash as output name makes pdftotext write to standard output, from which the text is
    // read below.
    args << pdf << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    p.waitForFinished(30000);
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The set holds the marks U+200E and U+200F and the embedding and override marks U+202A to
    // U+202E. Left in, they would sit between letters and keep a plain search for a phrase from
    // matching.
    text.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
    return text;
}

} // namespace fixture
