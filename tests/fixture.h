#pragma once

#include "tools/samplewriter.h"

#include "core/roll/roll.h"
#include "core/stores/schoolstore.h"
#include "core/stores/store.h"

#include <memory>

#include <QTemporaryDir>
#include <QVariantMap>

// Small installations for tests, written into a temporary folder.
namespace fixture {

sample::Row grade(const QString &name, const QVariant &code);
sample::Row schoolClass(const QVariant &grade, const QVariant &number, const QString &name);
sample::Row student(const QVariant &grade, const QVariant &klass, const QVariant &name1,
                    const QVariant &name2, const QVariant &name3, const QVariant &name4,
                    const QVariant &number);
// A student from a full name of four words joined by single spaces.
sample::Row studentNamed(const QVariant &grade, const QVariant &klass, const QString &fullName,
                         const QString &number);
// An absence row with the fields recording writes; the details default to Null.
sample::Row absence(const QVariant &number, const QVariant &serial, const QVariant &day,
                    const QVariant &month, const QVariant &year,
                    const sample::Row &more = sample::Row());
sample::Row week(const QVariant &id, const QVariant &startY, const QVariant &startM,
                 const QVariant &startD, const QVariant &endY, const QVariant &endM,
                 const QVariant &endD, const QVariant &termId, const QVariant &weekImport);

// One grade "الأول" (code 1) with classes 1 and 2, a grade "الثاني" (code 2) with one
// class, and a grade "الثالث" (code 3) with no class.
sample::SchoolData basicSchool();

// A school year of 1447 with short holidays: the first term from Sunday 01/03 to Monday
// 23/03 (it ends on a Monday), the second from Sunday 06/04 to Wednesday 30/04; a
// holiday of one day on Tuesday 10/03 and one of two days, Sunday 15/03 and Monday
// 16/03, joined to the weekend before it.
QStringList shortHolidayTerms();
QStringList shortHolidays();
// The weeks of week_code that calendar makes, as the calendar's writing makes them.
QVector<core::stores::WeekRow> shortHolidayWeeks();
// The terms and holidays of that calendar as they are kept beside the weeks.
QVector<core::stores::CalendarSpan> shortHolidaySpans();
// Writes that calendar (the weeks and the terms and holidays as entered) into the school
// file at path.
bool writeShortHolidayCalendar(const QString &path, QString *error);

class Installation
{
public:
    Installation();
    QString dir() const { return m_dir.path() + QLatin1Char('/'); }
    // Writes REP3.mdb with the schools (none: single school) and each school's
    // database; for a single school, schoolData must hold one entry.
    bool write(const QVector<core::School> &schools, const QVector<sample::SchoolData> &schoolData);
    bool writeSingle(const sample::SchoolData &data) { return write({}, {data}); }
    QString singleSchoolPath() const;
    // Copies the installation written into the test server's database (serverConnInfo),
    // after dropping every schema the database holds.
    // grants, when given, receives the statements the move prints for the desk role.
    bool moveToServer(QString *error, QStringList *grants = nullptr) const;

private:
    QTemporaryDir m_dir;
};

// The roll of a scope on a date decided one student at a time with the per-student
// query (stores::hasRowOnDate): the check of the set-based roll the register builds.
bool rollPerStudent(core::SchoolStore &store, const core::stores::RollScope &scope,
                    const core::stores::DayKey &date, core::roll::Roll *roll, QString *error);

// The rows of a query on a database file, each as field -> value.
QVector<QVariantMap> query(const QString &path, const QString &sql);

// The rows of a query on an open store (SQLite or server), each as field name in lower
// case -> value; the values are bound in order.
QVector<QVariantMap> query(core::Store &store, const QString &sql, const QVariantList &values = {});

// Runs one statement on the store (no values, no rows: DDL and the like); false when
// it fails.
bool exec(core::Store &store, const QString &sql);

// The server of the tests: the connection string of a database of this test program's
// own (made when missing) on the throw-away server that ./test.sh starts. Empty when no
// server was started (the variable DAILY_ABSENCE_TEST_SERVER is not set).
QString serverConnInfo();

// A desk's login of the school of schema on the test server: the grants statements the
// move printed are run as the server's administrator, then login (made when missing:
// roles belong to the whole server) is made a member of that school's desk role. The
// connection string of the login; empty when a statement was refused.
QString deskLogin(const QStringList &grants, const QString &schema, const QString &login);

// Stops or starts the test server (through the script ./test.sh names in
// DAILY_ABSENCE_TEST_SERVER_CTL); false when that fails or there is none.
bool stopServer();
bool startServer();

// The back ends a store test runs on, as rows of a data table with the column
// "backend": "sqlite" and "server".
void addBackendRows();

// Opens the single school of inst on the back end: its file, or the same school moved
// to the test server.
std::unique_ptr<core::SchoolStore> openSchool(const Installation &inst, const QString &backend,
                                              QString *error);
// Opens the school database file at path on its back end.
std::unique_ptr<core::SchoolStore> openFile(const QString &path, core::Store::Mode mode,
                                            QString *error);

// The text of a PDF (of one page when page > 0) as pdftotext reads it, without the
// direction marks it puts around right-to-left lines: the letters a reader's search and
// copy find, never folded here.
QString pdfText(const QString &pdf, int page = 0);

// In a test function with a "backend" column: skips the server row when there is no
// test server.
#define SKIP_WITHOUT_SERVER(backend)                                                               \
    do {                                                                                           \
        if ((backend) == QLatin1String("server") && fixture::serverConnInfo().isEmpty())           \
            QSKIP("no PostgreSQL server for the tests (./test.sh starts one)");                    \
    } while (false)

} // namespace fixture
