// A school without an older installation: a new installation written by the register
// itself, opened and written through the same paths as any other.
#include "fixture.h"

#include "cli/newschoolcommands.h"
#include "core/installation/installation.h"
#include "core/details/detailcodes.h"
#include "core/newinstall/newinstallation.h"
#include "core/report/reportrows.h"
#include "core/schoolcalendar/weekcalendar.h"
#include "core/stores/datadir.h"
#include "core/stores/registerlog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace {

int runCommand(const std::function<int(QTextStream &, QTextStream &)> &command, QString *out)
{
    QString text, err;
    QTextStream o(&text), e(&err);
    const int code = command(o, e);
    o.flush();
    e.flush();
    *out = text + err;
    return code;
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The Umm al-Qura date of a Gregorian day, asked of ICU directly (the moment of noon UTC
// on that day), so the expected weeks owe nothing to the register's own day counts.
QString hijriOf(const QDate &gregorian)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(
        icu::TimeZone::getGMT()->clone(), icu::Locale("en@calendar=islamic-umalqura"), status));
    if (U_FAILURE(status))
        return QString();
    const QDateTime noon(gregorian, QTime(12, 0), Qt::UTC);
    cal->setTime(UDate(noon.toMSecsSinceEpoch()), status);
    const int year = cal->get(UCAL_EXTENDED_YEAR, status);
    const int month = cal->get(UCAL_MONTH, status) + 1;
    const int day = cal->get(UCAL_DATE, status);
    if (U_FAILURE(status))
        return QString();
    return QStringLiteral("%1/%2/%3")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year);
}

QString span(const QDate &first, const QDate &last)
{
    return hijriOf(first) + QLatin1Char('-') + hijriOf(last);
}

// A week as the test expects it: its Sunday (Gregorian), number, term and mark.
struct Expected
{
    QDate sunday;
    int id, term, weekImport;
};

QString weekText(const QString &start, const QString &end, int id, int term, int weekImport)
{
    return QStringLiteral("%1..%2 #%3 t%4 i%5").arg(start, end).arg(id).arg(term).arg(weekImport);
}

QStringList expectedTexts(const QVector<Expected> &weeks)
{
    QStringList out;
    for (const Expected &w : weeks)
        out << weekText(hijriOf(w.sunday), hijriOf(w.sunday.addDays(4)), w.id, w.term,
                        w.weekImport);
    return out;
}

QStringList madeTexts(const QVector<weekcalendar::Week> &weeks)
{
    QStringList out;
    for (const weekcalendar::Week &w : weeks)
        out << weekText(weekcalendar::dateText(w.start), weekcalendar::dateText(w.end), w.id,
                        w.term, w.weekImport);
    return out;
}

QStringList storedTexts(SchoolStore &store)
{
    QVector<schooldb::WeekRow> rows;
    QString error;
    if (!store.readWeeks(&rows, &error))
        return {error};
    QStringList out;
    const auto date = [](const QVariant &y, const QVariant &m, const QVariant &d) {
        return QStringLiteral("%1/%2/%3")
            .arg(d.toInt(), 2, 10, QLatin1Char('0'))
            .arg(m.toInt(), 2, 10, QLatin1Char('0'))
            .arg(y.toInt());
    };
    for (const schooldb::WeekRow &r : rows)
        out << weekText(date(r.startY, r.startM, r.startD), date(r.endY, r.endM, r.endD),
                        r.id.toInt(), r.termId.toString().toInt(), r.weekImport.toInt());
    return out;
}

bool parseAll(const QStringList &texts, QVector<weekcalendar::DayRange> *ranges)
{
    for (const QString &t : texts) {
        weekcalendar::DayRange r;
        QString error;
        if (!weekcalendar::parseRange(t, &r, &error)) {
            qWarning() << error;
            return false;
        }
        ranges->append(r);
    }
    return true;
}

// A school year on Gregorian days: term 1 from Wednesday 4 September to Thursday
// 28 November 2024, with a holiday of one whole week (6 to 12 October) and one of two
// days in the middle of a week (Tuesday 12 and Wednesday 13 November); term 2 from
// Sunday 8 December 2024 to Wednesday 15 January 2025.
const QStringList kTerms{span(QDate(2024, 9, 4), QDate(2024, 11, 28)),
                         span(QDate(2024, 12, 8), QDate(2025, 1, 15))};
const QStringList kHolidays{span(QDate(2024, 10, 6), QDate(2024, 10, 12)),
                            span(QDate(2024, 11, 12), QDate(2024, 11, 13))};
// The break between the terms given as a holiday too: 29 November to 7 December.
const QString kBreak = span(QDate(2024, 11, 29), QDate(2024, 12, 7));

QVector<Expected> expectedYear(bool breakGiven)
{
    const int lastOfTerm1 = breakGiven ? 2 : 0, firstOfTerm2 = breakGiven ? 1 : 0;
    return {
        {QDate(2024, 9, 1), 1, 1, 0},
        {QDate(2024, 9, 8), 2, 1, 0},
        {QDate(2024, 9, 15), 3, 1, 0},
        {QDate(2024, 9, 22), 4, 1, 0},
        {QDate(2024, 9, 29), 5, 1, 2}, // the last week before the October holiday
        // the week of 6 October is all holiday: no row
        {QDate(2024, 10, 13), 6, 1, 1}, // the first week after it
        {QDate(2024, 10, 20), 7, 1, 0},
        {QDate(2024, 10, 27), 8, 1, 0},
        {QDate(2024, 11, 3), 9, 1, 0},
        {QDate(2024, 11, 10), 10, 1, 1}, // before and after the two days: 1
        {QDate(2024, 11, 17), 11, 1, 0},
        {QDate(2024, 11, 24), 12, 1, lastOfTerm1},
        {QDate(2024, 12, 8), 1, 2, firstOfTerm2},
        {QDate(2024, 12, 15), 2, 2, 0},
        {QDate(2024, 12, 22), 3, 2, 0},
        {QDate(2024, 12, 29), 4, 2, 0},
        {QDate(2025, 1, 5), 5, 2, 0},
        {QDate(2025, 1, 12), 6, 2, 0},
    };
}

} // namespace

class TestNewSchool : public QObject
{
    Q_OBJECT

private slots:
    void newInstallationOpensAndRecords_data();
    void newInstallationOpensAndRecords();
    void newInstallationRefusesAnExistingFile_data();
    void newInstallationRefusesAnExistingFile();
    void newInstallationRefusesBadSchools_data();
    void newInstallationRefusesBadSchools();
    void newInstallationCommandMakesTheFolder();

    void calendarDatesAreUmmAlQura();
    void calendarWeeksAroundHolidays_data();
    void calendarWeeksAroundHolidays();
    void calendarRefusals_data();
    void calendarRefusals();
    void calendarCommandWritesAndReplaces_data();
    void calendarCommandWritesAndReplaces();
};

// The independent conversion itself is pinned to dates of the published Umm al-Qura
// calendar: 1 Muharram 1446 was Sunday 7 July 2024, 1 Ramadan 1446 Saturday 1 March 2025.
void TestNewSchool::calendarDatesAreUmmAlQura()
{
    QCOMPARE(hijriOf(QDate(2024, 7, 7)), QStringLiteral("01/01/1446"));
    QCOMPARE(hijriOf(QDate(2025, 3, 1)), QStringLiteral("01/09/1446"));
    QCOMPARE(hijriOf(QDate(2025, 2, 28)), QStringLiteral("29/08/1446"));
}

void TestNewSchool::calendarWeeksAroundHolidays_data()
{
    QTest::addColumn<bool>("breakGiven");
    QTest::newRow("the break between the terms not given") << false;
    QTest::newRow("the break between the terms given as a holiday") << true;
}

void TestNewSchool::calendarWeeksAroundHolidays()
{
    QFETCH(bool, breakGiven);
    QVector<weekcalendar::DayRange> terms, holidays;
    QVERIFY(parseAll(kTerms, &terms));
    QVERIFY(parseAll(breakGiven ? kHolidays + QStringList{kBreak} : kHolidays, &holidays));
    QVector<weekcalendar::Week> weeks;
    QString error;
    QVERIFY2(weekcalendar::makeWeeks(terms, holidays, &weeks, &error), qPrintable(error));
    QCOMPARE(madeTexts(weeks), expectedTexts(expectedYear(breakGiven)));
}

void TestNewSchool::calendarRefusals_data()
{
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<QStringList>("holidays");
    QTest::addColumn<QString>("reason");
    const QDate sunday(2024, 9, 1);
    QTest::newRow("20 weeks are the most")
        << QStringList{span(sunday, sunday.addDays(7 * 19 + 4))} << QStringList() << QString();
    QTest::newRow("21 weeks") << QStringList{span(sunday, sunday.addDays(7 * 20 + 4))}
                              << QStringList() << QStringLiteral("21");
    QTest::newRow("a term that ends before it starts")
        << QStringList{span(QDate(2024, 11, 28), QDate(2024, 9, 4))} << QStringList()
        << QStringLiteral("تنتهي قبل أن تبدأ");
    QTest::newRow("a second term inside the first")
        << QStringList{kTerms.at(0), span(QDate(2024, 11, 1), QDate(2025, 1, 15))} << QStringList()
        << QStringLiteral("بعد نهاية الفصل الأول");
    QTest::newRow("three terms") << QStringList{kTerms.at(0), kTerms.at(1), kTerms.at(1)}
                                 << QStringList() << QStringLiteral("--term");
    QTest::newRow("a holiday after the year")
        << kTerms << QStringList{span(QDate(2025, 6, 1), QDate(2025, 6, 5))}
        << QStringLiteral("خارج العام الدراسي");
    QTest::newRow("a holiday long before the year")
        << kTerms << QStringList{span(QDate(2024, 8, 1), QDate(2024, 8, 20))}
        << QStringLiteral("خارج العام الدراسي");
    QTest::newRow("a holiday over a whole term")
        << kTerms << QStringList{kTerms.at(1)} << QStringLiteral("ليس فيه يوم دراسي");
    QTest::newRow("a term of a Friday and a Saturday")
        << QStringList{span(QDate(2024, 9, 6), QDate(2024, 9, 7))} << QStringList()
        << QStringLiteral("ليس فيه يوم دراسي");
    QTest::newRow("a month 13") << QStringList{QStringLiteral("01/13/1446-05/01/1447")}
                                << QStringList() << QStringLiteral("ليست مدة صحيحة");
    QTest::newRow("one date") << QStringList{QStringLiteral("01/03/1446")} << QStringList()
                              << QStringLiteral("ليست مدة صحيحة");
    QTest::newRow("letters after a date") << QStringList{QStringLiteral("01/03/1446x-05/06/1446")}
                                          << QStringList() << QStringLiteral("ليست مدة صحيحة");
}

// Each refusal gives its reason; the boundary case is accepted.
void TestNewSchool::calendarRefusals()
{
    QFETCH(QStringList, terms);
    QFETCH(QStringList, holidays);
    QFETCH(QString, reason);
    QVector<weekcalendar::DayRange> termRanges, holidayRanges;
    QString error;
    bool ok = true;
    for (const QString &t : terms) {
        weekcalendar::DayRange r;
        ok = ok && weekcalendar::parseRange(t, &r, &error);
        termRanges << r;
    }
    QVERIFY(parseAll(holidays, &holidayRanges));
    QVector<weekcalendar::Week> weeks;
    ok = ok && weekcalendar::makeWeeks(termRanges, holidayRanges, &weeks, &error);
    if (reason.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(weeks.size(), weekcalendar::kMaxWeeksInTerm);
        QCOMPARE(weeks.last().id, 20);
        return;
    }
    QVERIFY(!ok);
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestNewSchool::calendarCommandWritesAndReplaces_data()
{
    fixture::addBackendRows();
}

// The command on a new installation, on its file or moved to the server: the weeks are
// written, a second calendar is refused without --replace (the first one kept) and
// written with it.
void TestNewSchool::calendarCommandWritesAndReplaces()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QString error;
    QVERIFY2(newinstall::create(inst.dir(), {}, &error), qPrintable(error));
    Installation installation(inst.dir());
    if (backend == QLatin1String("server")) {
        QVERIFY2(inst.moveToServer(&error), qPrintable(error));
        installation.useServer(fixture::serverConnInfo());
    }
    newschool::CalendarRequest request{kTerms, kHolidays, QString(), false};
    QString out;
    const auto run = [&] {
        return runCommand(
            [&](QTextStream &o, QTextStream &e) {
                return newschool::newCalendarCommand(installation, request, o, e);
            },
            &out);
    };
    QCOMPARE(run(), 0);
    std::unique_ptr<SchoolStore> store = Installation::openSchool(
        backend == QLatin1String("server")
            ? StoreAddress::server(fixture::serverConnInfo(), datadir::singleSchoolSchema())
            : StoreAddress::file(inst.singleSchoolPath()),
        Store::Mode::ReadOnly, &error);
    QVERIFY2(store, qPrintable(error));
    QCOMPARE(storedTexts(*store), expectedTexts(expectedYear(false)));

    request.holidays << kBreak;
    QCOMPARE(run(), 1);
    QVERIFY2(out.contains(QStringLiteral("--replace")), qPrintable(out));
    QCOMPARE(storedTexts(*store), expectedTexts(expectedYear(false)));

    request.replace = true;
    QCOMPARE(run(), 0);
    QCOMPARE(storedTexts(*store), expectedTexts(expectedYear(true)));
}

void TestNewSchool::newInstallationOpensAndRecords_data()
{
    QTest::addColumn<QStringList>("schools");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("file");
    QTest::newRow("one school") << QStringList() << QString() << QStringLiteral("maTIBR.mdb");
    QTest::newRow("two schools") << QStringList{QStringLiteral("7:ابتدائية الفاروق"),
                                                QStringLiteral("12:متوسطة النور")}
                                 << QStringLiteral("12") << QStringLiteral("m12TIBR.mdb");
}

// The files written are a whole installation: Installation opens it, lists its schools,
// and a recording on a Thursday with a number that has leading zeros is found again on
// the date (numberh a text column, the date parts numbers), logged, and reported with
// its day.
void TestNewSchool::newInstallationOpensAndRecords()
{
    QFETCH(QStringList, schools);
    QFETCH(QString, code);
    QFETCH(QString, file);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/school/");
    Installation installation(dir);
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return newschool::newInstallationCommand(installation, schools, o, e);
                 },
                 &out),
             0);
    QVERIFY2(filesIn(dir).contains(file), qPrintable(filesIn(dir).join(' ')));
    QCOMPARE(filesIn(dir).size(), schools.isEmpty() ? 2 : schools.size() + 1);

    QString error;
    QVERIFY2(installation.open(&error), qPrintable(error));
    QCOMPARE(installation.schools().size(), schools.size());
    for (int i = 0; i < schools.size(); ++i) {
        QCOMPARE(installation.schools().at(i).code + QLatin1Char(':') +
                     installation.schools().at(i).name,
                 schools.at(i));
    }
    StoreAddress address;
    int position = -2;
    QVERIFY2(installation.findSchool(code, &address, &position, &error), qPrintable(error));
    QCOMPARE(address.path, dir + file);
    std::unique_ptr<SchoolStore> store =
        Installation::openSchool(address, Store::Mode::ReadWrite, &error);
    QVERIFY2(store, qPrintable(error));
    QVERIFY(store->checkAtOpening(dir).writable);

    QVector<schooldb::CodedName> grades;
    QVERIFY2(store->readGrades(&grades, &error), qPrintable(error));
    QVERIFY(grades.isEmpty());
    QVector<schooldb::WeekRow> weeks;
    QVERIFY2(store->readWeeks(&weeks, &error), qPrintable(error));
    QVERIFY(weeks.isEmpty());

    // 4 Ramadan 1445 was Thursday 14 March 2024.
    details::Choices choices;
    choices.day = details::dayPositionForDateTexts(QStringLiteral("04"), QStringLiteral("9"),
                                                   QStringLiteral("1445"));
    const schooldb::AbsenceRow row = details::absenceRow(QStringLiteral("04"), QStringLiteral("9"),
                                                         QStringLiteral("1445"), choices);
    QVERIFY2(store->recordAbsences({QStringLiteral("0012")}, row, nullptr, &error),
             qPrintable(error));
    schooldb::ReportRecord record;
    bool found = false;
    QVERIFY2(store->readRowOnDate(QStringLiteral("0012"), {4, 9, 1445}, &record, &found, &error),
             qPrintable(error));
    QVERIFY(found);
    QCOMPARE(record.dayName.toInt(), 6);
    QCOMPARE(report::cellsOf(record)[report::Day], QStringLiteral("الخميس"));
    QVERIFY2(store->readRowOnDate(QStringLiteral("12"), {4, 9, 1445}, &record, &found, &error),
             qPrintable(error));
    QVERIFY2(!found, "a text numberh never meets another spelling of the number");
    QVector<registerlog::Entry> log;
    QVERIFY2(store->history(QStringLiteral("0012"), &log, &error), qPrintable(error));
    QCOMPARE(log.size(), 1);
}

void TestNewSchool::newInstallationRefusesAnExistingFile_data()
{
    QTest::addColumn<QStringList>("schools");
    QTest::addColumn<QString>("existing");
    const QStringList two{QStringLiteral("7:أ"), QStringLiteral("8:ب")};
    QTest::newRow("REP3.mdb, one school") << QStringList() << QStringLiteral("REP3.mdb");
    QTest::newRow("maTIBR.mdb") << QStringList() << QStringLiteral("maTIBR.mdb");
    QTest::newRow("REP3.mdb, two schools") << two << QStringLiteral("REP3.mdb");
    QTest::newRow("the last school's file") << two << QStringLiteral("m8TIBR.mdb");
}

// Nothing is ever overwritten, and a refusal writes no file at all.
void TestNewSchool::newInstallationRefusesAnExistingFile()
{
    QFETCH(QStringList, schools);
    QFETCH(QString, existing);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    QFile old(dir + existing);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    Installation installation(dir);
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return newschool::newInstallationCommand(installation, schools, o, e);
                 },
                 &out),
             1);
    QVERIFY2(out.contains(existing), qPrintable(out));
    QCOMPARE(filesIn(dir), QStringList{existing});
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old contents"));
}

void TestNewSchool::newInstallationRefusesBadSchools_data()
{
    QTest::addColumn<QStringList>("schools");
    QTest::newRow("no colon") << QStringList{QStringLiteral("7")};
    QTest::newRow("no code") << QStringList{QStringLiteral(":النور")};
    QTest::newRow("no name") << QStringList{QStringLiteral("7:")};
    QTest::newRow("a path in the code") << QStringList{QStringLiteral("../x:النور")};
    QTest::newRow("a separator in the code") << QStringList{QStringLiteral("a/b:النور")};
    QTest::newRow("a quote in the code") << QStringList{QStringLiteral("7';--:النور")};
    QTest::newRow("one code twice")
        << QStringList{QStringLiteral("7:النور"), QStringLiteral("7:الفاروق")};
    QTest::newRow("codes that differ in case")
        << QStringList{QStringLiteral("a:النور"), QStringLiteral("A:الفاروق")};
}

void TestNewSchool::newInstallationRefusesBadSchools()
{
    QFETCH(QStringList, schools);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/new/");
    Installation installation(dir);
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return newschool::newInstallationCommand(installation, schools, o, e);
                 },
                 &out),
             1);
    QVERIFY(!out.isEmpty());
    QVERIFY2(filesIn(dir).isEmpty(), qPrintable(filesIn(dir).join(' ')));
    QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/x")));
}

// A folder several levels down is made; the message names the command that opens it.
void TestNewSchool::newInstallationCommandMakesTheFolder()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/a b/c/");
    Installation installation(dir);
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return newschool::newInstallationCommand(installation, {}, o, e);
                 },
                 &out),
             0);
    QCOMPARE(filesIn(dir), (QStringList{QStringLiteral("REP3.mdb"), QStringLiteral("maTIBR.mdb")}));
    QVERIFY2(out.contains(installation.commandLine({})), qPrintable(out));
    QVERIFY2(out.contains(QLatin1Char('\'')), "a folder with a space is quoted for the shell");
}

QTEST_GUILESS_MAIN(TestNewSchool)
#include "tst_newschool.moc"
