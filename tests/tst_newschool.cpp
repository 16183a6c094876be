// A school without an older installation: a new installation written by the register
// itself, opened and written through the same paths as any other.
#include "fixture.h"
#include "sheetwriter.h"

#include "cli/actions.h"
#include "core/installation/installation.h"
#include "core/installation/servermove.h"
#include "core/details/detailcodes.h"
#include "core/details/hijricalendar.h"
#include "core/newinstall/newinstallation.h"
#include "core/report/reportrows.h"
#include "core/schoolcalendar/weekcalendar.h"
#include "core/session/register.h"
#include "core/stores/numbers.h"
#include "core/stores/schoolidentity.h"
#include "core/stores/datadir.h"
#include "core/stores/registerlog.h"
#include "core/studentimport/sheetreader.h"
#include "core/studentimport/studentimport.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QSqlError>
#include <QSqlQuery>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace {

// The options of --import-students, written as a command line.
struct ImportRequest
{
    QString file;
    QString sheet;
    QString school;
    bool dryRun = false;
    bool removeMissing = false;

    QStringList arguments() const
    {
        QStringList a{QStringLiteral("--import-students"), file};
        if (!sheet.isEmpty())
            a << QStringLiteral("--sheet") << sheet;
        if (!school.isEmpty())
            a << QStringLiteral("--school") << school;
        if (dryRun)
            a << QStringLiteral("--dry-run");
        if (removeMissing)
            a << QStringLiteral("--remove-missing");
        return a;
    }
};

// The options of --new-calendar, written as a command line.
struct CalendarRequest
{
    QStringList terms;
    QStringList holidays;
    QString school;
    bool replace = false;

    QStringList arguments() const
    {
        QStringList a{QStringLiteral("--new-calendar")};
        for (const QString &t : terms)
            a << QStringLiteral("--term") << t;
        for (const QString &h : holidays)
            a << QStringLiteral("--holiday") << h;
        if (!school.isEmpty())
            a << QStringLiteral("--school") << school;
        if (replace)
            a << QStringLiteral("--replace");
        return a;
    }
};

// --new-installation with a --school for each of schools.
QStringList newInstallationArguments(const QStringList &schools)
{
    QStringList a{QStringLiteral("--new-installation")};
    for (const QString &school : schools)
        a << QStringLiteral("--school") << school;
    return a;
}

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

QStringList madeTexts(const QVector<core::schoolcalendar::Week> &weeks)
{
    QStringList out;
    for (const core::schoolcalendar::Week &w : weeks)
        out << weekText(core::schoolcalendar::dateText(w.start),
                        core::schoolcalendar::dateText(w.end), w.id, w.term, w.weekImport);
    return out;
}

QStringList storedTexts(core::SchoolStore &store)
{
    QVector<core::stores::WeekRow> rows;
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
    for (const core::stores::WeekRow &r : rows)
        out << weekText(date(r.startY, r.startM, r.startD), date(r.endY, r.endM, r.endD),
                        r.id.toInt(), r.termId.toString().toInt(), r.weekImport.toInt());
    return out;
}

bool parseAll(const QStringList &texts, QVector<core::schoolcalendar::DayRange> *ranges)
{
    for (const QString &t : texts) {
        core::schoolcalendar::DayRange r;
        QString error;
        if (!core::schoolcalendar::parseRange(t, &r, &error)) {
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

// The student list of the import tests: an extra column first, the number column with a
// text of leading zeros and a number cell of ten digits, a name of five words.
sheetwriter::Rows baseSheet()
{
    return {{QStringLiteral("رقم الطالب"), QStringLiteral("م"), QStringLiteral("اسم الطالب"),
             QStringLiteral("الصف"), QStringLiteral("الفصل")},
            {QStringLiteral("0012"), 1, QStringLiteral("أحمد علي محمد سالم الحربي"),
             QStringLiteral("الأول"), QStringLiteral("أ")},
            {1234567890.0, 2, QStringLiteral("سعد خالد فهد"), QStringLiteral("الأول"),
             QStringLiteral("ب")},
            {QStringLiteral("14"), 3, QStringLiteral("فهد  سالم علي"), QStringLiteral("الثاني"),
             QStringLiteral("أ")}};
}

QStringList studentTexts(const QVector<core::studentimport::SheetStudent> &students)
{
    QStringList out;
    for (const core::studentimport::SheetStudent &s : students)
        out << QStringList{QString::number(s.row),
                           s.number,
                           s.names[0],
                           s.names[1],
                           s.names[2],
                           s.names[3],
                           s.grade,
                           s.klass}
                   .join(QLatin1Char('|'));
    return out;
}

// The school's students as "number|grade|class|full name", sorted by number.
QStringList rosterTexts(core::SchoolStore &store)
{
    core::stores::RollScope everyone;
    everyone.wholeSchool = true;
    QVector<core::stores::Student> roster;
    QString error;
    if (!store.readRoster(everyone, &roster, &error))
        return {error};
    QStringList out;
    for (const core::stores::Student &s : roster)
        out << QStringList{s.number, s.grade, s.klass, s.fullName}.join(QLatin1Char('|'));
    out.sort();
    return out;
}

// The school's students as "number|full name|grade name|class name", sorted: what a
// student list says of each student.
QStringList studentsWithPlaces(core::SchoolStore &store)
{
    core::stores::RollScope everyone;
    everyone.wholeSchool = true;
    QVector<core::stores::Student> roster;
    QVector<core::stores::CodedName> grades;
    QVector<core::stores::ClassRow> classes;
    QString error;
    if (!store.readRoster(everyone, &roster, &error) || !store.readGrades(&grades, &error) ||
        !store.readAllClasses(&classes, &error))
        return {error};
    QHash<QString, QString> gradeNames, classNames;
    for (const core::stores::CodedName &g : grades)
        gradeNames.insert(g.code, g.name);
    for (const core::stores::ClassRow &c : classes)
        classNames.insert(c.grade + QLatin1Char('/') + c.number, c.name);
    QStringList out;
    for (const core::stores::Student &s : roster)
        out << QStringList{s.number, s.fullName.simplified(), gradeNames.value(s.grade, s.grade),
                           classNames.value(s.grade + QLatin1Char('/') + s.klass, s.klass)}
                   .join(QLatin1Char('|'));
    out.sort();
    return out;
}

// A new single-school installation, on its file or moved to the test server, and the
// Installation the actions take for it.
struct NewSchool
{
    fixture::Installation files;
    std::unique_ptr<core::Installation> installation;
    core::StoreAddress address;

    bool make(const QString &backend, QString *error)
    {
        if (!core::newinstall::create(files.dir(), {}, error))
            return false;
        installation = std::make_unique<core::Installation>(files.dir());
        address = core::StoreAddress::file(files.singleSchoolPath());
        if (backend == QLatin1String("server")) {
            if (!files.moveToServer(error))
                return false;
            installation->useServer(fixture::serverConnInfo());
            address = core::StoreAddress::server(fixture::serverConnInfo(),
                                                 core::stores::singleSchoolSchema());
        }
        return true;
    }
    std::unique_ptr<core::SchoolStore> open(QString *error) const
    {
        return core::Installation::openSchool(address, core::Store::Mode::ReadWrite, error);
    }
    int import(const ImportRequest &request, QString *out)
    {
        return runCommand(
            [&](QTextStream &o, QTextStream &e) {
                return cli::run(request.arguments(), *installation, o, e);
            },
            out);
    }
};

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray sampleBytes(const QString &name)
{
    QFile file(QStringLiteral(SHEET_SAMPLES_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parts of the openpyxl sample (an absolute link to its sheet, inline strings) with
// parts replaced or added.
sheetwriter::Parts openpyxlWith(const sheetwriter::Parts &changes)
{
    sheetwriter::Parts parts =
        sheetwriter::readZip(QStringLiteral(SHEET_SAMPLES_DIR "/students-openpyxl.xlsx"));
    for (const auto &[changed, changedBytes] : changes) {
        bool replaced = false;
        for (auto &[name, bytes] : parts) {
            if (name == changed) {
                bytes = changedBytes;
                replaced = true;
            }
        }
        if (!replaced)
            parts.append({changed, changedBytes});
    }
    return parts;
}

sheetwriter::Parts openpyxlWithSheet(const QByteArray &sheet)
{
    return openpyxlWith({{QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
}

QByteArray worksheet(const QByteArray &data)
{
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetData>" +
           data + "</sheetData></worksheet>";
}

// An .ods of one table whose rows are given as XML.
sheetwriter::Parts odsWith(const QByteArray &rows, const QByteArray &mimetype)
{
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content"
        " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
        " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"s\">" +
        rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    return {{QStringLiteral("mimetype"), mimetype}, {QStringLiteral("content.xml"), content}};
}

QByteArray odsCell(const QString &text)
{
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text.toUtf8() +
           "</text:p></table:table-cell>";
}

QByteArray odsHeader()
{
    return "<table:table-row>" + odsCell(QStringLiteral("رقم الطالب")) +
           odsCell(QStringLiteral("اسم الطالب")) + odsCell(QStringLiteral("الصف")) +
           odsCell(QStringLiteral("الفصل")) + "</table:table-row>";
}

// Where a part's entry is in a zip package's bytes: its central directory record and its
// local header.
struct ZipEntry
{
    qsizetype central = -1, local = -1;
};
ZipEntry findEntry(const QByteArray &zip, const QByteArray &name)
{
    const auto u16 = [&](qsizetype at) {
        return int(quint8(zip.at(at))) | int(quint8(zip.at(at + 1))) << 8;
    };
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0;
         at = zip.indexOf("PK\x01\x02", at + 4)) {
        if (zip.mid(at + 46, u16(at + 28)) == name)
            return {at, qsizetype(u16(at + 42) | u16(at + 44) << 16)};
    }
    return {};
}

// The bad files of the import: made as their row of filesThatAreNotWhatTheySay says.
bool makeBadFile(const QString &how, const QString &path)
{
    const QByteArray openpyxl = sampleBytes(QStringLiteral("students-openpyxl.xlsx"));
    const QByteArray csvHead = QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل\r\n").toUtf8();
    if (how == QLatin1String("empty"))
        return writeBytes(path, QByteArray());
    if (how == QLatin1String("text"))
        return writeBytes(path, csvHead + "1100200123,سعد خالد,1,1\r\n");
    if (how == QLatin1String("xls"))
        return writeBytes(path, sampleBytes(QStringLiteral("students-xlwt.xls")));
    if (how == QLatin1String("half xlsx"))
        return writeBytes(path, openpyxl.left(openpyxl.size() / 2));
    if (how == QLatin1String("half ods")) {
        const QByteArray ods = sampleBytes(QStringLiteral("students-libreoffice.ods"));
        return writeBytes(path, ods.left(ods.size() / 2));
    }
    if (how == QLatin1String("damaged part")) {
        // Bytes changed inside the sheet's compressed data: the directory still holds.
        QByteArray bytes = openpyxl;
        const ZipEntry e = findEntry(bytes, "xl/worksheets/sheet1.xml");
        if (e.local < 0)
            return false;
        const qsizetype data =
            e.local + 30 + quint8(bytes.at(e.local + 26)) + (quint8(bytes.at(e.local + 27)) << 8) +
            quint8(bytes.at(e.local + 28)) + (quint8(bytes.at(e.local + 29)) << 8);
        for (qsizetype i = data + 200; i < data + 260; ++i)
            bytes[i] = char(bytes.at(i) ^ 0x55);
        return writeBytes(path, bytes);
    }
    if (how == QLatin1String("utf-16")) {
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        return writeBytes(path,
                          encoder(QString::fromUtf8(csvHead + "1100200123,سعد خالد,1,1\r\n")));
    }
    if (how == QLatin1String("bomb")) // 60 MB of spaces, some 60 kB zipped
        return sheetwriter::writeZip(path, openpyxlWithSheet(worksheet(QByteArray(60 << 20, ' '))));
    if (how == QLatin1String("liar")) {
        // 2 MB of sheet whose directory and header say it is 1000 bytes.
        if (!sheetwriter::writeZip(path, openpyxlWithSheet(worksheet(QByteArray(2 << 20, ' ')))))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = file.readAll();
        file.close();
        const ZipEntry e = findEntry(bytes, "xl/worksheets/sheet1.xml");
        if (e.central < 0)
            return false;
        for (const qsizetype at : {e.central + 24, e.local + 22}) {
            bytes[at] = char(1000 & 0xFF);
            bytes[at + 1] = char(1000 >> 8);
            bytes[at + 2] = bytes[at + 3] = '\0';
        }
        return writeBytes(path, bytes);
    }
    if (how == QLatin1String("rows xlsx")) {
        QByteArray rows;
        for (int r = 1; r <= 200001; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
                    "\"><v>" + QByteArray::number(r) + "</v></c></row>";
        return sheetwriter::writeZip(path, openpyxlWithSheet(worksheet(rows)));
    }
    if (how == QLatin1String("rows csv")) {
        QByteArray text = csvHead;
        for (int r = 1; r <= 200001; ++r)
            text += QByteArray::number(r) + ",\r\n";
        return writeBytes(path, text);
    }
    const QByteArray spreadsheet = "application/vnd.oasis.opendocument.spreadsheet";
    if (how == QLatin1String("ods not xml"))
        return sheetwriter::writeZip(path, {{QStringLiteral("mimetype"), spreadsheet},
                                            {QStringLiteral("content.xml"), "this is no XML <<<"}});
    if (how == QLatin1String("ods without content"))
        return sheetwriter::writeZip(path, {{QStringLiteral("mimetype"), spreadsheet}});
    if (how == QLatin1String("ods of a text document"))
        return sheetwriter::writeZip(
            path, odsWith(odsHeader(), "application/vnd.oasis.opendocument.text"));
    if (how == QLatin1String("ods deep")) {
        const int depth = 100000;
        QByteArray spans;
        for (int i = 0; i < depth; ++i)
            spans += "<text:span>";
        spans += "x";
        for (int i = 0; i < depth; ++i)
            spans += "</text:span>";
        return sheetwriter::writeZip(
            path, odsWith(odsHeader() + "<table:table-row>" + odsCell(QStringLiteral("5")) +
                              odsCell(QString::fromUtf8(spans)) + "</table:table-row>",
                          spreadsheet));
    }
    if (how == QLatin1String("ods cells")) // one cell repeated two thousand million times
        return sheetwriter::writeZip(
            path, odsWith(odsHeader() +
                              "<table:table-row><table:table-cell table:number-columns-repeated="
                              "\"2147483647\" office:value-type=\"float\" office:value=\"1\"/>"
                              "</table:table-row>",
                          spreadsheet));
    if (how == QLatin1String("word document"))
        return sheetwriter::writeZip(
            path,
            {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
             {QStringLiteral("_rels/.rels"),
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
              "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats."
              "org/officeDocument/2006/relationships/officeDocument\" Target=\"word/"
              "document.xml\"/></Relationships>"},
             {QStringLiteral("word/document.xml"), "<document/>"}});
    if (how == QLatin1String("51 MB")) { // a sparse file: no disk is filled
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(51 << 20);
    }
    if (how == QLatin1String("open quote"))
        return writeBytes(path, csvHead + "\"1100200123,سعد خالد,1,1\r\n");
    return false;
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
    void settingsForASchoolFile_data();
    void settingsForASchoolFile();

    void calendarDatesAreUmmAlQura();
    void calendarWeeksAroundHolidays_data();
    void calendarWeeksAroundHolidays();
    void calendarRefusals_data();
    void calendarRefusals();
    void calendarCommandWritesAndReplaces_data();
    void calendarCommandWritesAndReplaces();

    void sheetsOfOtherProgramsReadExactly_data();
    void sheetsOfOtherProgramsReadExactly();
    void filesThatAreNotWhatTheySay_data();
    void filesThatAreNotWhatTheySay();
    void inlineStringsAsWritten_data();
    void inlineStringsAsWritten();
    void numbersAsSchoolsWriteThem_data();
    void numbersAsSchoolsWriteThem();
    void sheetFormatsReadAlike_data();
    void sheetFormatsReadAlike();
    void unreadableXlsIsRefused_data();
    void unreadableXlsIsRefused();
    void importProblemsWriteNothing_data();
    void importProblemsWriteNothing();
    void importIsOneTransaction();
    void newGradesInSchoolOrder_data();
    void newGradesInSchoolOrder();
    void removeEmptyClasses_data();
    void removeEmptyClasses();
    void numbersFoundByTheirDigits_data();
    void numbersFoundByTheirDigits();
    void reimportMovesAndKeepsHistory_data();
    void reimportMovesAndKeepsHistory();
    void importedDatesOfJoiningAndLeaving_data();
    void importedDatesOfJoiningAndLeaving();
    void deskRoleMayNotImportNorMakeACalendar();
    void calendarCommandKeepsShortHolidays_data();
    void calendarCommandKeepsShortHolidays();
};

// On the server, a desk's role writes absences only: the import and the calendar are
// refused for it and change nothing.
void TestNewSchool::deskRoleMayNotImportNorMakeACalendar()
{
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    NewSchool school;
    QString error, out;
    QVERIFY2(school.make(QStringLiteral("server"), &error), qPrintable(error));
    // Moved again into the emptied database for the GRANT statements of the desk role.
    core::Store admin;
    QVERIFY(admin.openServer(fixture::serverConnInfo(), QString(), core::Store::Mode::ReadWrite,
                             &error));
    QVERIFY(fixture::exec(admin, QStringLiteral("DROP SCHEMA \"REP3\", \"maTIBR\" CASCADE")));
    core::installation::MoveResult result;
    QVERIFY2(core::installation::moveToServer(school.files.dir(), fixture::serverConnInfo(),
                                              &result, &error),
             qPrintable(error));
    const QString deskServer = fixture::deskLogin(result.grants, core::stores::singleSchoolSchema(),
                                                  QStringLiteral("desk_two"));
    QVERIFY(!deskServer.isEmpty());
    core::Installation desk(school.files.dir());
    desk.useServer(deskServer);

    const QString path = school.files.dir() + QStringLiteral("s.xlsx");
    QVERIFY(sheetwriter::writeXlsx(path, baseSheet()));
    QCOMPARE(
        runCommand(
            [&](QTextStream &o, QTextStream &e) {
                return cli::run(ImportRequest{path, {}, {}, false, false}.arguments(), desk, o, e);
            },
            &out),
        1);
    QVERIFY2(out.contains(QLatin1String("permission denied")), qPrintable(out));
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return cli::run(CalendarRequest{kTerms, kHolidays, {}, false}.arguments(),
                                     desk, o, e);
                 },
                 &out),
             1);
    QVERIFY2(out.contains(QLatin1String("permission denied")), qPrintable(out));
    // The terms and holidays as entered: the desk reads them and may not change them.
    {
        core::Store deskStore;
        QVERIFY2(deskStore.openServer(deskServer, core::stores::singleSchoolSchema(),
                                      core::Store::Mode::ReadWrite, &error),
                 qPrintable(error));
        QVector<core::stores::CalendarSpan> spans;
        QVERIFY2(core::stores::readCalendarSpans(deskStore, &spans, &error), qPrintable(error));
        QSqlQuery write(deskStore.db());
        QVERIFY(!write.exec(QStringLiteral("DELETE FROM register_calendar")));
        QVERIFY2(write.lastError().text().contains(QLatin1String("permission denied")),
                 qPrintable(write.lastError().text()));
    }
    std::unique_ptr<core::SchoolStore> store = school.open(&error);
    QVERIFY2(store, qPrintable(error));
    QVERIFY(rosterTexts(*store).isEmpty());
    QVERIFY(storedTexts(*store).isEmpty());
    QVector<core::stores::CodedName> grades;
    QVERIFY(store->readGrades(&grades, &error));
    QVERIFY(grades.isEmpty());
}

void TestNewSchool::sheetsOfOtherProgramsReadExactly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet"); // empty: the first
    const QStringList files =
        QDir(QStringLiteral(SHEET_SAMPLES_DIR))
            .entryList({QStringLiteral("students-*")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << file << QString();
    // The sheet named in Arabic, through the package's absolute link.
    QTest::newRow("students-openpyxl.xlsx, its sheet by name")
        << QStringLiteral("students-openpyxl.xlsx") << QStringLiteral("الطلاب");
}

// Each student list that another program wrote (tests/sheet-samples/README.md says how
// each is particular) is imported into a new school exactly: the 40 students of
// expected.csv with their numbers, names, grades and classes, and no other.
void TestNewSchool::sheetsOfOtherProgramsReadExactly()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFile expectedFile(QStringLiteral(SHEET_SAMPLES_DIR "/expected.csv"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    QStringList expected;
    const QList<QByteArray> lines = expectedFile.readAll().split('\n');
    for (const QByteArray &line : lines.mid(1)) {
        if (!line.trimmed().isEmpty())
            expected << QString::fromUtf8(line.trimmed()).split(QLatin1Char(',')).join('|');
    }
    expected.sort();
    QCOMPARE(expected.size(), 40);

    NewSchool school;
    QString error;
    QVERIFY2(school.make(QStringLiteral("sqlite"), &error), qPrintable(error));
    std::unique_ptr<core::SchoolStore> store = school.installation->openSchoolByCode(
        QString(), core::Installation::Purpose::Write, &error);
    QVERIFY2(store, qPrintable(error));
    core::studentimport::Plan plan;
    QVector<core::studentimport::Problem> problems;
    QVERIFY2(core::studentimport::planSheet(*store, QStringLiteral(SHEET_SAMPLES_DIR "/") + file,
                                            sheet, false, &plan, &problems, &error),
             qPrintable(error));
    QStringList problemTexts;
    for (const core::studentimport::Problem &p : std::as_const(problems))
        problemTexts << QStringLiteral("%1: %2").arg(p.row).arg(p.text);
    QVERIFY2(problems.isEmpty(), qPrintable(problemTexts.join(QLatin1Char('\n'))));
    QVERIFY2(core::studentimport::writePlan(*store, plan, &error), qPrintable(error));
    QCOMPARE(studentsWithPlaces(*store), expected);
}

void TestNewSchool::filesThatAreNotWhatTheySay_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("how");       // makeBadFile
    QTest::addColumn<QStringList>("words"); // each in the reason
    const auto row = [](const char *name, const char *file, const char *how,
                        const QStringList &words) {
        QTest::newRow(name) << QString::fromLatin1(file) << QString::fromLatin1(how) << words;
    };
    row("an empty .xlsx", "s.xlsx", "empty", {QStringLiteral("فارغ")});
    row("an empty .csv", "s.csv", "empty", {QStringLiteral("فارغ")});
    row("an empty .xls", "s.xls", "empty", {QStringLiteral("فارغ")});
    row("a text file named .xlsx", "s.xlsx", "text",
        {QStringLiteral("ليس ملف ‎.xlsx"), QStringLiteral("نص"),
         QStringLiteral("‎.csv")});
    row("a text file named .ods", "s.ods", "text",
        {QStringLiteral("ليس ملف ‎.ods"), QStringLiteral("نص")});
    row("an Excel 97-2003 file named .xlsx", "s.xlsx", "xls",
        {QStringLiteral("Excel 97-2003"), QStringLiteral("‎.xls")});
    row("a truncated .xlsx", "s.xlsx", "half xlsx", {QStringLiteral("ناقص")});
    row("a truncated .ods", "s.ods", "half ods", {QStringLiteral("ناقص")});
    row("a part whose bytes changed", "s.xlsx", "damaged part",
        {QStringLiteral("تالف"), QStringLiteral("xl/worksheets/sheet1.xml")});
    row("a UTF-16 CSV without its byte-order mark", "s.csv", "utf-16",
        {QStringLiteral("UTF-16"), QStringLiteral("UTF-8")});
    row("a CSV with a quote left open", "s.csv", "open quote", {QStringLiteral("علامة تنصيص")});
    row("a zip bomb: 60 MB of sheet", "s.xlsx", "bomb",
        {QStringLiteral("60.0 ميغابايت"), QStringLiteral("50 ميغابايت")});
    row("a part larger than its directory says", "s.xlsx", "liar",
        {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("1000 بايت")});
    row("200,001 rows of .xlsx", "s.xlsx", "rows xlsx", {QStringLiteral("أكثر من 200000 سطر")});
    row("200,001 rows of .csv", "s.csv", "rows csv", {QStringLiteral("أكثر من 200000 سطر")});
    row("an .ods whose content is no XML", "s.ods", "ods not xml",
        {QStringLiteral("تالف"), QStringLiteral("XML")});
    row("an .ods without content", "s.ods", "ods without content",
        {QStringLiteral("ليس فيها مصنف جداول")});
    row("a text document named .ods", "s.ods", "ods of a text document",
        {QStringLiteral("ليس جدولاً"), QStringLiteral("opendocument.text")});
    row("an .ods of spans 100,000 deep", "s.ods", "ods deep", {QStringLiteral("XML")});
    row("an .ods cell repeated past the limit", "s.ods", "ods cells",
        {QStringLiteral("أكثر من 10000000 خلية")});
    row("a file of 51 MB", "s.csv", "51 MB",
        {QStringLiteral("51.0 ميغابايت"), QStringLiteral("50 ميغابايت")});
    row("a Word document named .xlsx", "s.xlsx", "word document",
        {QStringLiteral("ليس فيها ورقة جداول")});
}

// A file that is not the list it says it is is refused with a sentence in Arabic that
// says what is wrong with it (not liborcus's or libzip's words, no empty reason), and
// nothing is written to the school.
void TestNewSchool::filesThatAreNotWhatTheySay()
{
    QFETCH(QString, file);
    QFETCH(QString, how);
    QFETCH(QStringList, words);
    NewSchool school;
    QString error, out;
    QVERIFY2(school.make(QStringLiteral("sqlite"), &error), qPrintable(error));
    const QString path = school.files.dir() + file;
    QVERIFY(makeBadFile(how, path));
    QCOMPARE(school.import({path, {}, {}, false, false}, &out), 1);
    for (const QString &w : words)
        QVERIFY2(out.contains(w), qPrintable(out));
    // Arabic words, and no Latin words but the names of formats and parts; no reason
    // left empty after its colon.
    QString text = out;
    text.remove(QDir::toNativeSeparators(path));
    QVERIFY2(text.count(QRegularExpression(QStringLiteral("[\\x{0621}-\\x{064A}]{3,}"))) >= 5,
             qPrintable(out));
    const QStringList allowed{
        QStringLiteral("xlsx"),         QStringLiteral("xls"),   QStringLiteral("ods"),
        QStringLiteral("csv"),          QStringLiteral("zip"),   QStringLiteral("XML"),
        QStringLiteral("UTF"),          QStringLiteral("BOM"),   QStringLiteral("Excel"),
        QStringLiteral("OpenDocument"), QStringLiteral("Word"),  QStringLiteral("xl"),
        QStringLiteral("worksheets"),   QStringLiteral("sheet"), QStringLiteral("xml"),
        QStringLiteral("application"),  QStringLiteral("vnd"),   QStringLiteral("oasis"),
        QStringLiteral("opendocument"), QStringLiteral("text")};
    QRegularExpressionMatchIterator latin =
        QRegularExpression(QStringLiteral("[A-Za-z]{2,}")).globalMatch(text);
    while (latin.hasNext()) {
        const QString word = latin.next().captured();
        QVERIFY2(allowed.contains(word), qPrintable(word + QStringLiteral(" in ") + out));
    }
    QVERIFY2(!QRegularExpression(QStringLiteral(":\\s*(\\n|$)")).match(out).hasMatch(),
             qPrintable(out));

    std::unique_ptr<core::SchoolStore> store = school.open(&error);
    QVERIFY2(store, qPrintable(error));
    QVERIFY(rosterTexts(*store).isEmpty());
    QVector<core::stores::CodedName> grades;
    QVector<core::stores::ClassRow> classes;
    QVERIFY(store->readGrades(&grades, &error));
    QVERIFY(store->readAllClasses(&classes, &error));
    QVERIFY(grades.isEmpty());
    QVERIFY(classes.isEmpty());
}

void TestNewSchool::inlineStringsAsWritten_data()
{
    QTest::addColumn<QByteArray>("sheet");  // the worksheet part
    QTest::addColumn<QByteArray>("shared"); // a shared strings part; empty: none
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const auto text = [](const char *t) {
        return QByteArray("<is><t>") + QString::fromUtf8(t).toUtf8() + "</t></is>";
    };
    const QByteArray head = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\">" + text("رقم الطالب") +
                            "</c><c r=\"B1\" t=\"inlineStr\">" + text("اسم الطالب") +
                            "</c><c r=\"C1\" t=\"inlineStr\">" + text("الصف") +
                            "</c><c r=\"D1\" t=\"inlineStr\">" + text("الفصل") + "</c></row>";
    const auto student = [&](const QByteArray &nameCell, const QByteArray &gradeCell) {
        return "<worksheet xmlns=\"" + main + "\"><sheetData>" + head +
               "<row r=\"2\"><c r=\"A2\"><v>1100200123</v></c>" + nameCell + gradeCell +
               "<c r=\"D2\"><v>1</v></c></row></sheetData></worksheet>";
    };
    const QByteArray grade = "<c r=\"C2\" t=\"inlineStr\">" + text("الأول") + "</c>";
    QTest::newRow("text in runs")
        << student("<c r=\"B2\" t=\"inlineStr\"><is><r><t>سعد</t></r><r><rPr><b/></rPr>"
                   "<t xml:space=\"preserve\"> خالد فهد</t></r></is></c>",
                   grade)
        << QByteArray();
    QTest::newRow("a phonetic reading beside the text")
        << student("<c r=\"B2\" t=\"inlineStr\"><is><t>سعد خالد فهد</t><rPh sb=\"0\" eb=\"1\">"
                   "<t>x</t></rPh></is></c>",
                   grade)
        << QByteArray();
    QTest::newRow("a value beside the inline text")
        << student("<c r=\"B2\" t=\"inlineStr\">" + text("سعد خالد فهد") + "<v>7</v></c>", grade)
        << QByteArray();
    QTest::newRow("an empty inline text in a cell of its own")
        << student("<c r=\"B2\" t=\"inlineStr\">" + text("سعد خالد فهد") +
                       "</c><c r=\"E2\" t=\"inlineStr\"><is/></c>",
                   grade)
        << QByteArray();
    QByteArray prefixed =
        student("<c r=\"B2\" t=\"inlineStr\">" + text("سعد خالد فهد") + "</c>", grade);
    prefixed.replace("<", "<x:").replace("<x:/", "</x:").replace("xmlns=", "xmlns:x=");
    QTest::newRow("a sheet whose names have a prefix") << prefixed << QByteArray();
    // The grade from the shared strings, whose part names its items with a prefix.
    QTest::newRow("inline texts after shared strings of a prefix")
        << student("<c r=\"B2\" t=\"inlineStr\">" + text("سعد خالد فهد") + "</c>",
                   "<c r=\"C2\" t=\"s\"><v>1</v></c>")
        << "<s:sst xmlns:s=\"" + main + "\"><s:si><s:t>غيره</s:t></s:si><s:si><s:t>" +
               QStringLiteral("الأول").toUtf8() + "</s:t></s:si></s:sst>";
}

// An .xlsx whose texts are in its cells (t="inlineStr"), in the forms the format allows:
// each reads as the same student, whatever else the cell or the package holds.
void TestNewSchool::inlineStringsAsWritten()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QByteArray, shared);
    sheetwriter::Parts changes{{QStringLiteral("xl/worksheets/sheet1.xml"), sheet}};
    if (!shared.isEmpty()) {
        changes.append({QStringLiteral("xl/sharedStrings.xml"), shared});
        changes.append(
            {QStringLiteral("xl/_rels/workbook.xml.rels"),
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
             "relationships\"><Relationship Type=\"http://schemas.openxmlformats.org/"
             "officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet1.xml\""
             " Id=\"rId1\"/><Relationship Type=\"http://schemas.openxmlformats.org/"
             "officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\""
             " Id=\"rId2\"/></Relationships>"});
    }
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("s.xlsx"));
    QVERIFY(sheetwriter::writeZip(path, openpyxlWith(changes)));
    core::studentimport::SheetParser parser;
    QString error;
    QVERIFY2(core::studentimport::readRows(
                 path, QString(),
                 [&](int row, const QStringList &cells) { parser.addRow(row, cells); }, &error),
             qPrintable(error));
    parser.finish();
    QVERIFY(parser.problems().isEmpty());
    QCOMPARE(studentTexts(parser.students()),
             QStringList{QStringLiteral("2|1100200123|سعد|خالد|فهد||الأول|1")});
}

void TestNewSchool::numbersAsSchoolsWriteThem_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("klass");
    QTest::addColumn<QString>("stored");     // the number as an older import kept it
    QTest::addColumn<QStringList>("schema"); // run on the new school first
    QTest::addColumn<QString>("refusal");    // empty: the school's one student
    const QString number = QStringLiteral("1100200123");
    const QString name = QStringLiteral("سعد خالد فهد");
    const QString one = QStringLiteral("1");
    const auto same = [&](const char *row, const QString &written) {
        QTest::newRow(row) << written << name << one << one << QString() << QStringList()
                           << QString();
    };
    same("the digits as the school has them", number);
    same("a float's text", QStringLiteral("1100200123.0"));
    same("a float's text with more zeros", QStringLiteral("1100200123.000"));
    same("Arabic-Indic digits", QStringLiteral("١١٠٠٢٠٠١٢٣"));
    same("Persian digits", QStringLiteral("۱۱۰۰۲۰۰۱۲۳"));
    same("Arabic-Indic digits and decimal sign", QStringLiteral("١١٠٠٢٠٠١٢٣٫٠"));
    same("spaces inside and around", QStringLiteral(" 1100 200 123 "));
    same("a no-break space and a mark of direction", QStringLiteral("\u200F1100\u00A0200123"));
    same("a leading apostrophe", QStringLiteral("'1100200123"));
    QTest::newRow("a grade and a class as a float's text")
        << number << name << QStringLiteral("1.0") << QStringLiteral("1.0") << QString()
        << QStringList() << QString();
    QTest::newRow("a grade and a class in Arabic-Indic digits")
        << number << name << QStringLiteral("١") << QStringLiteral("١") << QString()
        << QStringList() << QString();
    QTest::newRow("a class with an apostrophe")
        << number << name << one << QStringLiteral("'1") << QString() << QStringList() << QString();
    QTest::newRow("kept by an older import as a float's text")
        << number << name << one << one << QStringLiteral("1100200123.0") << QStringList()
        << QString();
    QTest::newRow("kept by an older import in Arabic-Indic digits")
        << QStringLiteral("1100200123.0") << name << one << one << QStringLiteral("١١٠٠٢٠٠١٢٣")
        << QStringList() << QString();
    const QString longest = name + QLatin1Char(' ') + QString(200 - name.size() - 1, QChar(u'ل'));
    QTest::newRow("a name of 200 letters")
        << number << longest << one << one << QString() << QStringList() << QString();

    const auto refused = [&](const char *row, const QString &written, const QString &words) {
        QTest::newRow(row) << written << name << one << one << QString() << QStringList() << words;
    };
    refused("an exponent's form", QStringLiteral("1.1002E+09"),
            QStringLiteral("«1.1002E+09» مكتوب بصيغة الأس"));
    refused("an exponent's form with every digit", QStringLiteral("1.100200123e9"),
            QStringLiteral("بصيغة الأس"));
    refused("a fraction", QStringLiteral("1100200123.5"), QStringLiteral("فيه كسر"));
    refused("a NUL in the number", number + QChar(0), QStringLiteral("U+0000"));
    QTest::newRow("an escape in the name")
        << number << QStringLiteral("سعد\x1B خالد") << one << one << QString() << QStringList()
        << QStringLiteral("في اسم الطالب محرف تحكم لا يُرى (U+001B)");
    QTest::newRow("a class in an exponent's form")
        << number << name << one << QStringLiteral("1E+00") << QString() << QStringList()
        << QStringLiteral("الفصل «1E+00»");
    QTest::newRow("a name of 201 letters")
        << number << longest + QChar(u'ل') << one << one << QString() << QStringList()
        << QStringLiteral("اسم الطالب طوله 201 حرف، وأطول ما يُقبل 200 حرف");
    // A school whose file declares the length of name4, as a file of Access does.
    QTest::newRow("a part of the name longer than its column")
        << number << name + QLatin1Char(' ') + QString(21, QChar(u'م')) << one << one << QString()
        << QStringList{QStringLiteral("DROP TABLE st_student"),
                       QStringLiteral("CREATE TABLE st_student (alsaf INTEGER, alfasel INTEGER,"
                                      " name1 TEXT, name2 TEXT, name3 TEXT, name4 VARCHAR(20),"
                                      " numberh TEXT)"),
                       QStringLiteral("CREATE INDEX st_student_class ON st_student"
                                      " (alsaf, alfasel)")}
        << QStringLiteral("الجزء 4 من اسم الطالب (الحقل name4 في ملف المدرسة) طوله 21 حرفاً، "
                          "وأطول ما يُقبل 20 حرفاً");
}

// A school has one student, 1100200123 in grade 1, class 1. A list that writes his
// number, grade or class as schools do is the same student in the same class (nothing
// added, no grade or class made, his number kept as the school has it); a number that
// lost its digits, a control character, or a text longer than the school keeps is
// refused with its row, and nothing is written.
void TestNewSchool::numbersAsSchoolsWriteThem()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, grade);
    QFETCH(QString, klass);
    QFETCH(QString, stored);
    QFETCH(QStringList, schema);
    QFETCH(QString, refusal);
    NewSchool school;
    QString error, out;
    QVERIFY2(school.make(QStringLiteral("sqlite"), &error), qPrintable(error));
    std::unique_ptr<core::SchoolStore> store = school.open(&error);
    QVERIFY2(store, qPrintable(error));
    for (const QString &statement : schema)
        QVERIFY(fixture::exec(store->connection(), statement));
    const QVariantList head{QStringLiteral("رقم الطالب"), QStringLiteral("اسم الطالب"),
                            QStringLiteral("الصف"), QStringLiteral("الفصل")};
    const QString first = school.files.dir() + QStringLiteral("first.csv");
    QVERIFY(sheetwriter::writeCsv(first,
                                  {head,
                                   {QStringLiteral("1100200123"), QStringLiteral("سعد خالد فهد"),
                                    QStringLiteral("1"), QStringLiteral("1")}},
                                  sheetwriter::CsvEncoding::Utf8));
    QCOMPARE(school.import({first, {}, {}, false, false}, &out), 0);
    const QString kept = stored.isEmpty() ? QStringLiteral("1100200123") : stored;
    QVERIFY(fixture::exec(store->connection(),
                          QStringLiteral("UPDATE st_student SET numberh = '%1'").arg(kept)));
    const QStringList before = rosterTexts(*store);

    const QString path = school.files.dir() + QStringLiteral("written.csv");
    QVERIFY(sheetwriter::writeCsv(path, {head, {number, name, grade, klass}},
                                  sheetwriter::CsvEncoding::Utf8));
    const int code = school.import({path, {}, {}, false, false}, &out);
    QVector<core::stores::CodedName> grades;
    QVector<core::stores::ClassRow> classes;
    QVERIFY(store->readGrades(&grades, &error));
    QVERIFY(store->readAllClasses(&classes, &error));
    QCOMPARE(grades.size(), 1);
    QCOMPARE(classes.size(), 1);
    if (!refusal.isEmpty()) {
        QCOMPARE(code, 1);
        QVERIFY2(out.contains(QStringLiteral("السطر 2: ")) && out.contains(refusal),
                 qPrintable(out));
        QCOMPARE(rosterTexts(*store), before);
        return;
    }
    QVERIFY2(code == 0, qPrintable(out));
    const QStringList after = rosterTexts(*store);
    QCOMPARE(after.size(), 1);
    QVERIFY2(after.first().startsWith(kept + QStringLiteral("|1|1|")), qPrintable(after.first()));
}

void TestNewSchool::sheetFormatsReadAlike_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("xlsx") << QStringLiteral("s.xlsx") << QString();
    QTest::newRow("xlsx, a sheet by name") << QStringLiteral("s.xlsx") << QStringLiteral("الطلاب");
    QTest::newRow("xls") << QStringLiteral("s.xls") << QString();
    QTest::newRow("xls, a sheet by name") << QStringLiteral("s.xls") << QStringLiteral("الطلاب");
    QTest::newRow("ods") << QStringLiteral("s.ods") << QString();
    QTest::newRow("csv UTF-8") << QStringLiteral("utf8.csv") << QString();
    QTest::newRow("csv UTF-8 with a byte-order mark") << QStringLiteral("bom.csv") << QString();
    QTest::newRow("csv Windows-1256") << QStringLiteral("cp1256.csv") << QString();
    QTest::newRow("csv UTF-16 with a byte-order mark") << QStringLiteral("utf16.csv") << QString();
    // Read as what it holds, whatever its name says.
    QTest::newRow("ods named .xlsx") << QStringLiteral("ods.xlsx") << QString();
}

// Every format gives the same students: leading zeros kept, a number cell with all its
// digits, a full name split into three words and the rest, the first header found
// behind a byte-order mark.
void TestNewSchool::sheetFormatsReadAlike()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(file);
    if (file == QLatin1String("ods.xlsx"))
        QVERIFY(sheetwriter::writeOds(path, baseSheet()));
    else if (file.endsWith(QLatin1String(".xlsx")))
        QVERIFY(sheetwriter::writeXlsx(path, baseSheet(), sheet));
    else if (file.endsWith(QLatin1String(".xls")))
        QVERIFY(sheetwriter::writeXls(path, baseSheet(), sheet));
    else if (file.endsWith(QLatin1String(".ods")))
        QVERIFY(sheetwriter::writeOds(path, baseSheet()));
    else
        QVERIFY(sheetwriter::writeCsv(
            path, baseSheet(),
            file == QLatin1String("utf8.csv")    ? sheetwriter::CsvEncoding::Utf8
            : file == QLatin1String("bom.csv")   ? sheetwriter::CsvEncoding::Utf8WithBom
            : file == QLatin1String("utf16.csv") ? sheetwriter::CsvEncoding::Utf16WithBom
                                                 : sheetwriter::CsvEncoding::Windows1256));
    core::studentimport::SheetParser parser;
    QString error;
    QVERIFY2(core::studentimport::readRows(
                 path, sheet, [&](int row, const QStringList &cells) { parser.addRow(row, cells); },
                 &error),
             qPrintable(error));
    parser.finish();
    QVERIFY(parser.problems().isEmpty());
    QCOMPARE(studentTexts(parser.students()),
             (QStringList{QStringLiteral("2|0012|أحمد|علي|محمد|سالم الحربي|الأول|أ"),
                          QStringLiteral("3|1234567890|سعد|خالد|فهد||الأول|ب"),
                          QStringLiteral("4|14|فهد|سالم|علي||الثاني|أ")}));
    if (!sheet.isEmpty()) {
        core::studentimport::SheetParser first;
        QVERIFY(core::studentimport::readRows(
            path, QString(), [&](int row, const QStringList &c) { first.addRow(row, c); }, &error));
        first.finish();
        QVERIFY2(first.students().isEmpty(), "the first sheet holds no students");
        QVERIFY(!core::studentimport::readRows(
            path, QStringLiteral("لا توجد"), [](int, const QStringList &) {}, &error));
        QVERIFY2(error.contains(QStringLiteral("الطلاب")), qPrintable(error));
    }
}

void TestNewSchool::unreadableXlsIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes"); // the file's bytes; empty: written by the helper
    QTest::newRow("a text cell holding an empty string") << QByteArray();
    QTest::newRow("not an Excel file at all") << QByteArray("رقم الطالب,الصف\n");
}

// An .xls that FreeXL cannot read is refused as such, with the way out, never taken for
// a file without sheets or read as an empty list.
void TestNewSchool::unreadableXlsIsRefused()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("s.xls"));
    if (bytes.isEmpty()) {
        sheetwriter::Rows rows = baseSheet();
        rows[1][0] = QString();
        QVERIFY(sheetwriter::writeXls(path, rows));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString error;
    int rowsRead = 0;
    QVERIFY(!core::studentimport::readRows(
        path, QString(), [&rowsRead](int, const QStringList &) { ++rowsRead; }, &error));
    QCOMPARE(rowsRead, 0);
    QVERIFY2(error.contains(QStringLiteral("ليس ملف Excel 97-2003 سليماً")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral(".xlsx")), qPrintable(error));
}

void TestNewSchool::importProblemsWriteNothing_data()
{
    QTest::addColumn<sheetwriter::Rows>("rows");
    QTest::addColumn<QStringList>("expected"); // each must appear in the message
    const QVariantList head = baseSheet().first();
    const auto row = [](const QVariant &number, const QString &name, const QString &klass) {
        return QVariantList{number, 9, name, QStringLiteral("الأول"), klass};
    };
    sheetwriter::Rows many{head};
    for (int i = 0; i < 60; ++i)
        many << row(QString::number(100 + i), QStringLiteral("طالب رقم %1").arg(i),
                    QStringLiteral("أ"));
    many << row(QString(), QStringLiteral("بلا رقم"), QStringLiteral("أ"));
    QTest::newRow("a problem on the last row only")
        << many << QStringList{QStringLiteral("السطر 62: ليس فيه رقم الطالب")};
    QTest::newRow("no name, no class, one number twice, and a number of the school with "
                  "other zeros, all listed")
        << sheetwriter::Rows{head, row(QStringLiteral("30"), QString(), QStringLiteral("أ")),
                             row(QStringLiteral("31"), QStringLiteral("خالد فهد"), QString()),
                             row(QStringLiteral("30"), QStringLiteral("سالم فهد"),
                                 QStringLiteral("أ")),
                             row(QStringLiteral("012"), QStringLiteral("أحمد علي"),
                                 QStringLiteral("أ"))}
        << QStringList{QStringLiteral("السطر 2: ليس فيه اسم الطالب"),
                       QStringLiteral("السطر 3: ليس فيه الفصل"),
                       QStringLiteral("السطر 4: الرقم 30 مكرر، وقد جاء في السطر 2"),
                       QStringLiteral("السطر 5: الرقم «012» يختلف عن رقم الطالب «0012»")};
    // Spaces are no part of a number: "00 012" is 00012, another zero than the school's.
    QTest::newRow("a number of the school with a space and another zero")
        << sheetwriter::Rows{head, row(QStringLiteral("00 012"), QStringLiteral("أحمد"),
                                       QStringLiteral("أ"))}
        << QStringList{QStringLiteral("السطر 2: الرقم «00012»")};
    QTest::newRow("no header row")
        << sheetwriter::Rows{{QStringLiteral("الاسم"), QStringLiteral("الرقم")},
                             {QStringLiteral("أحمد"), QStringLiteral("40")}}
        << QStringList{QStringLiteral("لم يوجد سطر عناوين")};
}

// A sheet with any problem writes nothing, and the message lists every problem with
// its row. The school has one student, 0012, before the import.
void TestNewSchool::importProblemsWriteNothing()
{
    QFETCH(sheetwriter::Rows, rows);
    QFETCH(QStringList, expected);
    NewSchool school;
    QString error, out;
    QVERIFY2(school.make(QStringLiteral("sqlite"), &error), qPrintable(error));
    const QString first = school.files.dir() + QStringLiteral("first.csv");
    QVERIFY(sheetwriter::writeCsv(first, baseSheet().mid(0, 2), sheetwriter::CsvEncoding::Utf8));
    QCOMPARE(school.import({first, {}, {}, false, false}, &out), 0);
    std::unique_ptr<core::SchoolStore> store = school.open(&error);
    QVERIFY2(store, qPrintable(error));
    const QStringList before = rosterTexts(*store);
    QCOMPARE(before.size(), 1);

    const QString path = school.files.dir() + QStringLiteral("problems.xlsx");
    QVERIFY(sheetwriter::writeXlsx(path, rows));
    QCOMPARE(school.import({path, {}, {}, false, false}, &out), 1);
    for (const QString &e : expected)
        QVERIFY2(out.contains(e), qPrintable(out));
    QCOMPARE(rosterTexts(*store), before);
    QVector<core::stores::ClassRow> classes;
    QVERIFY(store->readAllClasses(&classes, &error));
    QCOMPARE(classes.size(), 1);
}

// A write that fails on the last student leaves no student, grade or class behind.
void TestNewSchool::importIsOneTransaction()
{
    NewSchool school;
    QString error, out;
    QVERIFY2(school.make(QStringLiteral("sqlite"), &error), qPrintable(error));
    {
        std::unique_ptr<core::SchoolStore> store = school.open(&error);
        QVERIFY2(store, qPrintable(error));
        QVERIFY(fixture::exec(store->connection(),
                              QStringLiteral("CREATE TRIGGER refuse_14 BEFORE INSERT ON st_student"
                                             " WHEN NEW.numberh = '14'"
                                             " BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    }
    const QString path = school.files.dir() + QStringLiteral("s.xlsx");
    QVERIFY(sheetwriter::writeXlsx(path, baseSheet()));
    QCOMPARE(school.import({path, {}, {}, false, false}, &out), 1);
    QVERIFY2(out.contains(QStringLiteral("refused")), qPrintable(out));
    std::unique_ptr<core::SchoolStore> store = school.open(&error);
    QVERIFY(rosterTexts(*store).isEmpty());
    QVector<core::stores::CodedName> grades;
    QVERIFY(store->readGrades(&grades, &error));
    QVERIFY(grades.isEmpty());
}

void TestNewSchool::newGradesInSchoolOrder_data()
{
    QTest::addColumn<QStringList>("existing"); // the school's grades, each with class أ
    QTest::addColumn<QStringList>("sheet");    // a student in each grade, rows in this order
    QTest::addColumn<QString>("klass");        // the class of every student of the sheet
    QTest::addColumn<QStringList>("grades");   // "code|name" of the school's grades after
    QTest::addColumn<QStringList>("lines");    // lines of the preview, one after the other
    const QString a = QStringLiteral("أ");
    QTest::newRow("one stage in shuffled rows")
        << QStringList()
        << QStringList{QStringLiteral("الثالث المتوسط"), QStringLiteral("الأول المتوسط"),
                       QStringLiteral("الثاني المتوسط")}
        << a
        << QStringList{QStringLiteral("1|الأول المتوسط"), QStringLiteral("2|الثاني المتوسط"),
                       QStringLiteral("3|الثالث المتوسط")}
        << QStringList();
    QTest::newRow("three stages in shuffled rows")
        << QStringList()
        << QStringList{QStringLiteral("الأول الثانوي"),    QStringLiteral("السادس الابتدائي"),
                       QStringLiteral("الثاني المتوسط"),   QStringLiteral("الأول الابتدائي"),
                       QStringLiteral("الخامس الابتدائي"), QStringLiteral("الرابع الابتدائي")}
        << a
        << QStringList{QStringLiteral("1|الأول الابتدائي"),  QStringLiteral("2|الرابع الابتدائي"),
                       QStringLiteral("3|الخامس الابتدائي"), QStringLiteral("4|السادس الابتدائي"),
                       QStringLiteral("5|الثاني المتوسط"),   QStringLiteral("6|الأول الثانوي")}
        << QStringList();
    QTest::newRow("ranks without a stage, a feminine rank, digits, a name without a rank")
        << QStringList()
        << QStringList{QStringLiteral("تحفيظ"), QStringLiteral("الصف ٣"), QStringLiteral("السادس"),
                       QStringLiteral("الأولى"), QStringLiteral("ثاني")}
        << a
        << QStringList{QStringLiteral("1|الأولى"), QStringLiteral("2|ثاني"),
                       QStringLiteral("3|الصف ٣"), QStringLiteral("4|السادس"),
                       QStringLiteral("5|تحفيظ")}
        << QStringList();
    QTest::newRow("the school's grades keep their numbers")
        << QStringList{QStringLiteral("الثاني المتوسط")}
        << QStringList{QStringLiteral("الثالث المتوسط"), QStringLiteral("الثاني المتوسط"),
                       QStringLiteral("الأول المتوسط")}
        << a
        << QStringList{QStringLiteral("1|الثاني المتوسط"), QStringLiteral("2|الأول المتوسط"),
                       QStringLiteral("3|الثالث المتوسط")}
        << QStringList();
    QTest::newRow("a name without its hamza beside the school's")
        << QStringList{QStringLiteral("الأول المتوسط")}
        << QStringList{QStringLiteral("الاول المتوسط")} << a
        << QStringList{QStringLiteral("1|الأول المتوسط"), QStringLiteral("2|الاول المتوسط")}
        << QStringList{QStringLiteral("  صف جديد 2: الاول المتوسط (يشبه اسمه الصف 1: الأول "
                                      "المتوسط في المدرسة)")};
    QTest::newRow("a name with a Persian yaa beside the school's")
        << QStringList{QStringLiteral("الثاني المتوسط")}
        << QStringList{QStringLiteral("الثانی المتوسط"), QStringLiteral("الأول المتوسط")} << a
        << QStringList{QStringLiteral("1|الثاني المتوسط"), QStringLiteral("2|الأول المتوسط"),
                       QStringLiteral("3|الثانی المتوسط")}
        << QStringList{QStringLiteral("  صف جديد 3: الثانی المتوسط (يشبه اسمه الصف 1: الثاني "
                                      "المتوسط في المدرسة)")};
    QTest::newRow("a name with a shadda and a tatweel beside the school's")
        << QStringList{QStringLiteral("الأول المتوسط")}
        << QStringList{QStringLiteral("الأوّل المتـوسط")} << a
        << QStringList{QStringLiteral("1|الأول المتوسط"), QStringLiteral("2|الأوّل المتـوسط")}
        << QStringList{QStringLiteral("  صف جديد 2: الأوّل المتـوسط (يشبه اسمه الصف 1: الأول "
                                      "المتوسط في المدرسة)")};
    QTest::newRow("a new class of a grade the school has")
        << QStringList{QStringLiteral("الأول")}
        << QStringList{QStringLiteral("الثاني"), QStringLiteral("الأول")} << QStringLiteral("ب")
        << QStringList{QStringLiteral("1|الأول"), QStringLiteral("2|الثاني")}
        << QStringList{QStringLiteral("  فصل جديد 2: ب في الصف 1: الأول، وطلابه:"),
                       QStringLiteral("    501 طالب الأول")};
}

// New grades are numbered in the school's order (الأول to السادس within each stage, the
// stages from ابتدائي to ثانوي) whatever the order of the sheet's rows, after the grades
// the school has; the preview names each new grade and class, with its students under it,
// before anything is written.
void TestNewSchool::newGradesInSchoolOrder()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, sheet);
    QFETCH(QString, klass);
    QFETCH(QStringList, grades);
    QFETCH(QStringList, lines);
    NewSchool school;
    QString error, out;
    QVERIFY2(school.make(QStringLiteral("sqlite"), &error), qPrintable(error));
    const QVariantList head{QStringLiteral("رقم الطالب"), QStringLiteral("اسم الطالب"),
                            QStringLiteral("الصف"), QStringLiteral("الفصل")};
    if (!existing.isEmpty()) {
        sheetwriter::Rows first{head};
        for (int i = 0; i < existing.size(); ++i)
            first << QVariantList{QString::number(900 + i),
                                  QStringLiteral("قديم ") + existing.at(i), existing.at(i),
                                  QStringLiteral("أ")};
        const QString path = school.files.dir() + QStringLiteral("first.csv");
        QVERIFY(sheetwriter::writeCsv(path, first, sheetwriter::CsvEncoding::Utf8));
        QVERIFY2(school.import({path, {}, {}, false, false}, &out) == 0, qPrintable(out));
    }
    sheetwriter::Rows rows{head};
    for (int i = 0; i < sheet.size(); ++i)
        rows << QVariantList{QString::number(500 + i), QStringLiteral("طالب ") + sheet.at(i),
                             sheet.at(i), klass};
    const QString path = school.files.dir() + QStringLiteral("grades.csv");
    QVERIFY(sheetwriter::writeCsv(path, rows, sheetwriter::CsvEncoding::Utf8));

    QVERIFY2(school.import({path, {}, {}, true, false}, &out) == 0, qPrintable(out));
    const QStringList shown = out.split(QLatin1Char('\n'));
    // Each new grade by its number and name, its class, and the student who goes to it.
    for (const QString &g : std::as_const(grades)) {
        const QString code = g.section(QLatin1Char('|'), 0, 0);
        const QString name = g.section(QLatin1Char('|'), 1);
        if (existing.contains(name))
            continue;
        const QString gradeLine = QStringLiteral("  صف جديد %1: %2").arg(code, name);
        qsizetype at = -1;
        for (qsizetype l = 0; l < shown.size() && at < 0; ++l) {
            if (shown.at(l) == gradeLine ||
                shown.at(l).startsWith(gradeLine + QStringLiteral(" (")))
                at = l;
        }
        QVERIFY2(at >= 0 && at + 2 < shown.size(), qPrintable(gradeLine + '\n' + out));
        QCOMPARE(shown.at(at + 1), QStringLiteral("    فصل جديد 1: %1، وطلابه:").arg(klass));
        QCOMPARE(shown.at(at + 2),
                 QStringLiteral("      %1 طالب %2").arg(500 + sheet.indexOf(name)).arg(name));
    }
    QVERIFY2(out.contains(lines.join(QLatin1Char('\n'))), qPrintable(out));

    QVERIFY2(school.import({path, {}, {}, false, false}, &out) == 0, qPrintable(out));
    std::unique_ptr<core::SchoolStore> store = school.open(&error);
    QVERIFY2(store, qPrintable(error));
    QVector<core::stores::CodedName> stored;
    QVERIFY(store->readGrades(&stored, &error));
    QStringList made;
    for (const core::stores::CodedName &g : std::as_const(stored))
        made << g.code + QLatin1Char('|') + g.name;
    made.sort();
    QCOMPARE(made, grades);
}

// The school's grades as "code|name" and classes as "grade/number|name", sorted.
static QStringList placeTexts(core::SchoolStore &store)
{
    QVector<core::stores::CodedName> grades;
    QVector<core::stores::ClassRow> classes;
    QString error;
    if (!store.readGrades(&grades, &error) || !store.readAllClasses(&classes, &error))
        return {error};
    QStringList out;
    for (const core::stores::CodedName &g : std::as_const(grades))
        out << g.code + QLatin1Char('|') + g.name;
    for (const core::stores::ClassRow &c : std::as_const(classes))
        out << c.grade + QLatin1Char('/') + c.number + QLatin1Char('|') + c.name;
    out.sort();
    return out;
}

void TestNewSchool::removeEmptyClasses_data()
{
    fixture::addBackendRows();
}

// --remove-empty-classes removes a grade no student is in (with its class) and a class no
// student is in, and prints them; the grades and classes with students, the students and
// their absences stay. A second run finds nothing. The deletion itself keeps a grade or
// class that has a student, whatever it is given: a student put there meanwhile by
// another desk keeps his class.
void TestNewSchool::removeEmptyClasses()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    NewSchool school;
    QString error, out;
    QVERIFY2(school.make(backend, &error), qPrintable(error));
    const QString first = school.files.dir() + QStringLiteral("first.xlsx");
    QVERIFY(sheetwriter::writeXlsx(first, baseSheet()));
    QVERIFY2(school.import({first, {}, {}, false, false}, &out) == 0, qPrintable(out));
    std::unique_ptr<core::SchoolStore> store = school.open(&error);
    QVERIFY2(store, qPrintable(error));
    core::stores::AbsenceRow row;
    row.day = QStringLiteral("4");
    row.month = QStringLiteral("9");
    row.year = QStringLiteral("1445");
    row.othr = QString();
    QVERIFY2(store->recordAbsences({QStringLiteral("14")}, row, nullptr, &error),
             qPrintable(error));
    for (const char *sql :
         {"INSERT INTO st_sofoof (safname, alsaf) VALUES ('الثالث', 3)",
          "INSERT INTO st_fosool (alsaf, mosalsalf, faslname) VALUES (3, 1, 'أ')",
          "INSERT INTO st_fosool (alsaf, mosalsalf, faslname) VALUES (1, 3, 'ج')"})
        QVERIFY(fixture::exec(store->connection(), QString::fromUtf8(sql)));
    const QStringList students = rosterTexts(*store);
    const QStringList kept{QStringLiteral("1/1|أ"), QStringLiteral("1/2|ب"),
                           QStringLiteral("1|الأول"), QStringLiteral("2/1|أ"),
                           QStringLiteral("2|الثاني")};

    const auto removeEmpty = [&](QString *text) {
        return runCommand(
            [&](QTextStream &o, QTextStream &e) {
                return cli::run({QStringLiteral("--remove-empty-classes")}, *school.installation, o,
                                e);
            },
            text);
    };
    QVERIFY2(removeEmpty(&out) == 0, qPrintable(out));
    for (const char *line :
         {"  الصف 3: الثالث", "  الفصل 1: أ في الصف 3: الثالث", "  الفصل 3: ج في الصف 1: الأول"})
        QVERIFY2(out.contains(QString::fromUtf8(line) + QLatin1Char('\n')), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("صف واحد، فصلان")), qPrintable(out));
    QCOMPARE(placeTexts(*store), kept);
    QCOMPARE(rosterTexts(*store), students);
    int count = 0;
    QVERIFY(core::stores::countRowsOfStudent(store->connection(), QStringLiteral("14"), &count,
                                             &error));
    QCOMPARE(count, 1);

    QVERIFY2(removeEmpty(&out) == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("صف ولا فصل بلا طلاب، فلم يُحذف شيء")), qPrintable(out));
    QCOMPARE(placeTexts(*store), kept);

    // Given places that have students, the deletion removes none of them.
    QVector<core::stores::ClassRow> grades{
        {QString(), QStringLiteral("2"), QStringLiteral("الثاني")}};
    QVector<core::stores::ClassRow> classes{
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("ب")}};
    QVERIFY2(store->connection().beginWrite(&error), qPrintable(error));
    QVERIFY2(core::stores::deleteEmptyPlaces(store->connection(), &grades, &classes, &error),
             qPrintable(error));
    QVERIFY2(store->connection().commit(&error), qPrintable(error));
    QVERIFY(grades.isEmpty());
    QVERIFY(classes.isEmpty());
    QCOMPARE(placeTexts(*store), kept);
}

void TestNewSchool::numbersFoundByTheirDigits_data()
{
    QTest::addColumn<QString>("stored");   // the student's numberh
    QTest::addColumn<QString>("absences"); // the numberh of his two absence rows
    QTest::addColumn<QString>("typed");    // the number asked for
    QTest::addColumn<int>("rows");         // his report's rows; -1: no student found
    const QString n = QStringLiteral("123");
    QTest::newRow("the digits as kept") << n << n << n << 2;
    QTest::newRow("typed in Arabic-Indic digits") << n << n << QStringLiteral("١٢٣") << 2;
    QTest::newRow("typed in Persian digits") << n << n << QStringLiteral("۱۲۳") << 2;
    QTest::newRow("typed as a float's text") << n << n << QStringLiteral("123.0") << 2;
    QTest::newRow("typed with an apostrophe and a space") << n << n << QStringLiteral("'1 23") << 2;
    QTest::newRow("kept in Arabic-Indic digits")
        << QStringLiteral("١٢٣") << QStringLiteral("١٢٣") << n << 2;
    QTest::newRow("kept as a float's text")
        << QStringLiteral("123.0") << QStringLiteral("123.0") << QStringLiteral("١٢٣") << 2;
    QTest::newRow("absences kept as a float's text") << n << QStringLiteral("123.0") << n << 2;
    QTest::newRow("absences kept in Persian digits") << n << QStringLiteral("۱۲۳") << n << 2;
    QTest::newRow("absences of a number with a leading zero are another's")
        << n << QStringLiteral("0123") << n << 0;
    QTest::newRow("a leading zero is another number") << QStringLiteral("0123") << n << n << -1;
    QTest::newRow("a fraction is no student's number") << n << n << QStringLiteral("123.5") << -1;
}

// A student's number typed, or kept by an older import, as schools write it is found by
// its digits: by the register's lookup and by --report, whose report then holds the
// absences kept under any form of those digits.
void TestNewSchool::numbersFoundByTheirDigits()
{
    QFETCH(QString, stored);
    QFETCH(QString, absences);
    QFETCH(QString, typed);
    QFETCH(int, rows);
    NewSchool school;
    QString error, out;
    QVERIFY2(school.make(QStringLiteral("sqlite"), &error), qPrintable(error));
    const QString sheet = school.files.dir() + QStringLiteral("s.csv");
    QVERIFY(sheetwriter::writeCsv(sheet,
                                  {{QStringLiteral("رقم الطالب"), QStringLiteral("اسم الطالب"),
                                    QStringLiteral("الصف"), QStringLiteral("الفصل")},
                                   {QStringLiteral("123"), QStringLiteral("سعد خالد فهد"),
                                    QStringLiteral("الأول"), QStringLiteral("أ")}},
                                  sheetwriter::CsvEncoding::Utf8));
    QVERIFY2(school.import({sheet, {}, {}, false, false}, &out) == 0, qPrintable(out));
    {
        std::unique_ptr<core::SchoolStore> store = school.open(&error);
        QVERIFY2(store, qPrintable(error));
        QVERIFY(fixture::exec(store->connection(),
                              QStringLiteral("UPDATE st_student SET numberh = '%1'").arg(stored)));
        for (int day = 1; day <= 2; ++day)
            QVERIFY(fixture::exec(
                store->connection(),
                QStringLiteral("INSERT INTO st_gheyab (numberh, mosalsal, date1_d, date1_m,"
                               " date1_y, term, othr) VALUES ('%1', %2, %2, 9, 1445, 1, '')")
                    .arg(absences)
                    .arg(day)));
    }

    core::Register reg(*school.installation);
    QVERIFY2(reg.openSchoolByCode(QString(), core::stores::DayKey(), &error), qPrintable(error));
    QVERIFY2(reg.chooseScope(reg.schoolClass(), false, true, core::stores::DayKey(), &error),
             qPrintable(error));
    const int position = reg.positionByNumber(core::stores::westernDigits(typed));
    QCOMPARE(position >= 0, rows >= 0);
    if (position >= 0) {
        QCOMPARE(reg.roll().roster.at(position).number, stored);
        QVector<core::report::Cells> report;
        QVERIFY2(reg.readReport(stored, 0, &report, &error), qPrintable(error));
        QCOMPARE(report.size(), rows);
    }

    const QString path = school.files.dir() + QStringLiteral("report.csv");
    const int code = runCommand(
        [&](QTextStream &o, QTextStream &e) {
            return cli::run({QStringLiteral("--report"), typed, QStringLiteral("--out"), path},
                            *school.installation, o, e);
        },
        &out);
    if (rows < 0) {
        QCOMPARE(code, 1);
        QVERIFY2(out.contains(QStringLiteral("لا يوجد طالب برقم")), qPrintable(out));
        QVERIFY(!QFile::exists(path));
        return;
    }
    QVERIFY2(code == 0, qPrintable(out));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral("رقم الطالب: ") + stored), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("سعد خالد فهد")), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("1445")), rows);
}

void TestNewSchool::reimportMovesAndKeepsHistory_data()
{
    fixture::addBackendRows();
}

// A second import moves a student to a new class, renames one and adds one; the student
// missing from it stays until --remove-missing. The moved student's absence stays with
// his number. --dry-run changes nothing.
void TestNewSchool::reimportMovesAndKeepsHistory()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    NewSchool school;
    QString error, out;
    QVERIFY2(school.make(backend, &error), qPrintable(error));
    const QString first = school.files.dir() + QStringLiteral("first.xlsx");
    QVERIFY(sheetwriter::writeXlsx(first, baseSheet()));
    QCOMPARE(school.import({first, {}, {}, false, false}, &out), 0);
    std::unique_ptr<core::SchoolStore> store = school.open(&error);
    QVERIFY2(store, qPrintable(error));
    const QStringList imported{QStringLiteral("0012|1|1|أحمد علي محمد سالم الحربي"),
                               QStringLiteral("1234567890|1|2|سعد خالد فهد "),
                               QStringLiteral("14|2|1|فهد سالم علي ")};
    QCOMPARE(rosterTexts(*store), imported);
    core::stores::AbsenceRow row;
    row.day = QStringLiteral("4");
    row.month = QStringLiteral("9");
    row.year = QStringLiteral("1445");
    row.othr = QString();
    QVERIFY2(store->recordAbsences({QStringLiteral("0012")}, row, nullptr, &error),
             qPrintable(error));

    sheetwriter::Rows second = baseSheet();
    second[1][3] = QStringLiteral("الثاني"); // 0012 to a new class of grade 2
    second[1][4] = QStringLiteral("ب");
    second[3][2] = QStringLiteral("فهد سالم عبدالله");
    second.remove(2); // 1234567890 missing
    second << QVariantList{QStringLiteral("20"), 4, QStringLiteral("ماجد سعد"),
                           QStringLiteral("الثالث"), QStringLiteral("أ")};
    const QString path = school.files.dir() + QStringLiteral("second.csv");
    QVERIFY(sheetwriter::writeCsv(path, second, sheetwriter::CsvEncoding::Utf8WithBom));

    QCOMPARE(school.import({path, {}, {}, true, false}, &out), 0);
    QVERIFY2(out.contains(QStringLiteral("20 ماجد سعد")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("الأول / أ ← الثاني / ب")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("14: فهد سالم علي ← فهد سالم عبدالله")), qPrintable(out));
    QCOMPARE(rosterTexts(*store), imported);

    QCOMPARE(school.import({path, {}, {}, false, false}, &out), 0);
    const QStringList moved{QStringLiteral("0012|2|2|أحمد علي محمد سالم الحربي"),
                            QStringLiteral("1234567890|1|2|سعد خالد فهد "),
                            QStringLiteral("14|2|1|فهد سالم عبدالله "),
                            QStringLiteral("20|3|1|ماجد سعد  ")};
    QCOMPARE(rosterTexts(*store), moved);
    int count = 0;
    QVERIFY(core::stores::countRowsOfStudent(store->connection(), QStringLiteral("0012"), &count,
                                             &error));
    QCOMPARE(count, 1);
    QVector<core::stores::CodedName> classes;
    QVERIFY(store->readClasses(QStringLiteral("2"), &classes, &error));
    QCOMPARE(classes.size(), 2);
    QCOMPARE(classes.at(1).name, QStringLiteral("ب"));
    QCOMPARE(classes.at(1).code, QStringLiteral("2"));

    // With --remove-missing the student missing from the sheet is kept, as left today:
    // out of today's roll, in the school's students, and not missing from the next sheet.
    QCOMPARE(school.import({path, {}, {}, false, true}, &out), 0);
    QCOMPARE(rosterTexts(*store), moved);
    QVERIFY(core::stores::countRowsOfStudent(store->connection(), QStringLiteral("0012"), &count,
                                             &error));
    QCOMPARE(count, 1);
    QHash<QString, core::stores::Enrolment> enrolments;
    QVERIFY2(store->readEnrolments(&enrolments, &error), qPrintable(error));
    const core::details::Date today = core::details::today();
    const QString todayText = core::stores::shownDate(today.day, today.month, today.year);
    QCOMPARE(enrolments.keys(), QStringList{QStringLiteral("1234567890")});
    QCOMPARE(enrolments.value(QStringLiteral("1234567890")).leftText(), todayText);
    QVERIFY2(out.contains(QStringLiteral("فيُكتب منتقلاً منها يوم ") + todayText), qPrintable(out));
    QCOMPARE(school.import({path, {}, {}, true, true}, &out), 0);
    QVERIFY2(!out.contains(QStringLiteral("1234567890")), qPrintable(out));
}

void TestNewSchool::importedDatesOfJoiningAndLeaving_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("joined");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("keptJoined"); // after the import; empty when refused
    QTest::addColumn<QString>("keptLeft");
    QTest::addColumn<QString>("refusal"); // part of the problem, empty when none
    const struct
    {
        const char *name, *joined, *left, *keptJoined, *keptLeft, *refusal;
    } rows[] = {
        {"joined, day first", "05/03/1445", "", "05/03/1445", "", ""},
        {"joined, year first", "1445/3/5", "", "05/03/1445", "", ""},
        {"joined, Arabic digits", "٠٥/٠٣/١٤٤٥", "", "05/03/1445", "", ""},
        {"left only", "", "20/06/1447", "", "20/06/1447", ""},
        {"both", "05/03/1445", "20/06/1447", "05/03/1445", "20/06/1447", ""},
        {"a day the month has not", "30/01/1445", "", "", "", "ليس تاريخاً هجرياً صحيحاً"},
        {"a Gregorian year", "05/03/2025", "", "", "", "ليس تاريخاً هجرياً لطالب اليوم"},
        {"left before joined", "10/05/1447", "01/05/1447", "", "", "يجب أن يكون بعد تاريخ التحاقه"},
        {"an absence before joining", "10/09/1445", "", "", "", "غياب يوم 04/09/1445 قبل"},
        {"an absence after leaving", "", "01/09/1445", "", "",
         "غياب يوم 04/09/1445، وتاريخ انتقاله"},
    };
    for (const char *backend : {"sqlite", "server"}) {
        for (const auto &r : rows)
            QTest::addRow("%s: %s", backend, r.name)
                << QString::fromLatin1(backend) << QString::fromUtf8(r.joined)
                << QString::fromUtf8(r.left) << QString::fromUtf8(r.keptJoined)
                << QString::fromUtf8(r.keptLeft) << QString::fromUtf8(r.refusal);
    }
}

// The sheet's optional "تاريخ الالتحاق" and "تاريخ الانتقال" give 0012, absent on
// 04/09/1445, his dates; a date that is no Hijri date of a student of today, a left date
// before the joined one, or dates that would leave his absence outside them are refused
// and nothing of the sheet is written.
void TestNewSchool::importedDatesOfJoiningAndLeaving()
{
    QFETCH(QString, backend);
    QFETCH(QString, joined);
    QFETCH(QString, left);
    QFETCH(QString, keptJoined);
    QFETCH(QString, keptLeft);
    QFETCH(QString, refusal);
    SKIP_WITHOUT_SERVER(backend);
    NewSchool school;
    QString error, out;
    QVERIFY2(school.make(backend, &error), qPrintable(error));
    const QString first = school.files.dir() + QStringLiteral("first.csv");
    QVERIFY(sheetwriter::writeCsv(first, baseSheet(), sheetwriter::CsvEncoding::Utf8WithBom));
    QCOMPARE(school.import({first, {}, {}, false, false}, &out), 0);
    std::unique_ptr<core::SchoolStore> store = school.open(&error);
    QVERIFY2(store, qPrintable(error));
    core::stores::AbsenceRow row;
    row.day = QStringLiteral("4");
    row.month = QStringLiteral("9");
    row.year = QStringLiteral("1445");
    QVERIFY2(store->recordAbsences({QStringLiteral("0012")}, row, nullptr, &error),
             qPrintable(error));

    sheetwriter::Rows sheet = baseSheet();
    sheet[0] << QStringLiteral("تاريخ الالتحاق") << QStringLiteral("تاريخ الانتقال");
    sheet[1] << joined << left;
    sheet[1][3] = QStringLiteral("الثاني"); // and a move, written with the dates or not at all
    for (int r = 2; r < sheet.size(); ++r)
        sheet[r] << QString() << QString();
    const QString second = school.files.dir() + QStringLiteral("second.csv");
    QVERIFY(sheetwriter::writeCsv(second, sheet, sheetwriter::CsvEncoding::Utf8WithBom));
    const int code = school.import({second, {}, {}, false, false}, &out);
    QHash<QString, core::stores::Enrolment> enrolments;
    QVERIFY2(store->readEnrolments(&enrolments, &error), qPrintable(error));
    const core::stores::Enrolment kept = enrolments.value(QStringLiteral("0012"));
    if (!refusal.isEmpty()) {
        QCOMPARE(code, 1);
        QVERIFY2(out.contains(refusal), qPrintable(out));
        QVERIFY(enrolments.isEmpty());
        QVERIFY(rosterTexts(*store).contains(QStringLiteral("0012|1|1|أحمد علي محمد سالم الحربي")));
        return;
    }
    QVERIFY2(code == 0, qPrintable(out));
    QCOMPARE(kept.joinedText(), keptJoined);
    QCOMPARE(kept.leftText(), keptLeft);
    QCOMPARE(enrolments.size(), 1);
    QVERIFY(rosterTexts(*store).contains(QStringLiteral("0012|2|1|أحمد علي محمد سالم الحربي")));
    QVERIFY2(out.contains(QStringLiteral("يُحفظ تاريخ التحاق أو انتقال طالب واحد:")),
             qPrintable(out));
    // The same sheet again changes no date, and a sheet without the columns keeps them.
    QCOMPARE(school.import({second, {}, {}, false, false}, &out), 0);
    QVERIFY2(!out.contains(QStringLiteral("يُحفظ تاريخ")), qPrintable(out));
    QCOMPARE(school.import({first, {}, {}, false, false}, &out), 0);
    QVERIFY2(store->readEnrolments(&enrolments, &error), qPrintable(error));
    QCOMPARE(enrolments.value(QStringLiteral("0012")).joinedText(), keptJoined);
    QCOMPARE(enrolments.value(QStringLiteral("0012")).leftText(), keptLeft);
}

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
    QVector<core::schoolcalendar::DayRange> terms, holidays;
    QVERIFY(parseAll(kTerms, &terms));
    QVERIFY(parseAll(breakGiven ? kHolidays + QStringList{kBreak} : kHolidays, &holidays));
    QVector<core::schoolcalendar::Week> weeks;
    QString error;
    QVERIFY2(core::schoolcalendar::makeWeeks(terms, holidays, &weeks, &error), qPrintable(error));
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
    QVector<core::schoolcalendar::DayRange> termRanges, holidayRanges;
    QString error;
    bool ok = true;
    for (const QString &t : terms) {
        core::schoolcalendar::DayRange r;
        ok = ok && core::schoolcalendar::parseRange(t, &r, &error);
        termRanges << r;
    }
    QVERIFY(parseAll(holidays, &holidayRanges));
    QVector<core::schoolcalendar::Week> weeks;
    ok = ok && core::schoolcalendar::makeWeeks(termRanges, holidayRanges, &weeks, &error);
    if (reason.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(weeks.size(), core::schoolcalendar::kMaxWeeksInTerm);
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
    QVERIFY2(core::newinstall::create(inst.dir(), {}, &error), qPrintable(error));
    core::Installation installation(inst.dir());
    if (backend == QLatin1String("server")) {
        QVERIFY2(inst.moveToServer(&error), qPrintable(error));
        installation.useServer(fixture::serverConnInfo());
    }
    CalendarRequest request{kTerms, kHolidays, QString(), false};
    QString out;
    const auto run = [&] {
        return runCommand(
            [&](QTextStream &o, QTextStream &e) {
                return cli::run(request.arguments(), installation, o, e);
            },
            &out);
    };
    QCOMPARE(run(), 0);
    std::unique_ptr<core::SchoolStore> store = core::Installation::openSchool(
        backend == QLatin1String("server")
            ? core::StoreAddress::server(fixture::serverConnInfo(),
                                         core::stores::singleSchoolSchema())
            : core::StoreAddress::file(inst.singleSchoolPath()),
        core::Store::Mode::ReadOnly, &error);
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

void TestNewSchool::calendarCommandKeepsShortHolidays_data()
{
    fixture::addBackendRows();
}

// --new-calendar with a holiday of one day (its date alone), one of two days joined to a
// weekend and a first term that ends on a Monday: the weeks are those of the days, and
// the terms and holidays are kept as typed beside them, on the file and on the server.
void TestNewSchool::calendarCommandKeepsShortHolidays()
{
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    QString error;
    QVERIFY2(core::newinstall::create(inst.dir(), {}, &error), qPrintable(error));
    core::Installation installation(inst.dir());
    if (backend == QLatin1String("server")) {
        QVERIFY2(inst.moveToServer(&error), qPrintable(error));
        installation.useServer(fixture::serverConnInfo());
    }
    const CalendarRequest request{
        fixture::shortHolidayTerms(),
        {QStringLiteral("10/03/1447"), QStringLiteral("15/03/1447-16/03/1447")},
        QString(),
        false};
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return cli::run(request.arguments(), installation, o, e);
                 },
                 &out),
             0);
    std::unique_ptr<core::SchoolStore> store = core::Installation::openSchool(
        backend == QLatin1String("server")
            ? core::StoreAddress::server(fixture::serverConnInfo(),
                                         core::stores::singleSchoolSchema())
            : core::StoreAddress::file(inst.singleSchoolPath()),
        core::Store::Mode::ReadOnly, &error);
    QVERIFY2(store, qPrintable(error));
    QVector<core::stores::CalendarSpan> spans;
    QVERIFY2(store->readCalendarSpans(&spans, &error), qPrintable(error));
    const QVector<core::stores::CalendarSpan> expected = fixture::shortHolidaySpans();
    QCOMPARE(spans.size(), expected.size());
    for (int i = 0; i < spans.size(); ++i) {
        const core::stores::CalendarSpan &a = spans.at(i), &b = expected.at(i);
        QCOMPARE(QList<int>({a.term, a.firstY, a.firstM, a.firstD, a.lastY, a.lastM, a.lastD}),
                 QList<int>({b.term, b.firstY, b.firstM, b.firstD, b.lastY, b.lastM, b.lastD}));
    }
    QVector<core::stores::WeekRow> weeks;
    QVERIFY2(store->readWeeks(&weeks, &error), qPrintable(error));
    QCOMPARE(weeks.size(), fixture::shortHolidayWeeks().size());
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
    core::Installation installation(dir);
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return cli::run(newInstallationArguments(schools), installation, o, e);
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
    core::StoreAddress address;
    int position = -2;
    QVERIFY2(installation.findSchool(code, &address, &position, &error), qPrintable(error));
    QCOMPARE(address.path, dir + file);
    // Opened for writing: the checks of its opening pass.
    std::unique_ptr<core::SchoolStore> store =
        installation.openSchool(address, core::Installation::Purpose::Write, &error);
    QVERIFY2(store, qPrintable(error));
    QVERIFY(store->health().writable);
    // The school file knows its school from the start: an identity with its code.
    core::stores::SchoolIdentity identity;
    QVERIFY2(core::stores::readSchoolIdentity(store->connection(), &identity, &error),
             qPrintable(error));
    QVERIFY(!identity.isEmpty());
    QCOMPARE(identity.code, code);

    QVector<core::stores::CodedName> grades;
    QVERIFY2(store->readGrades(&grades, &error), qPrintable(error));
    QVERIFY(grades.isEmpty());
    QVector<core::stores::WeekRow> weeks;
    QVERIFY2(store->readWeeks(&weeks, &error), qPrintable(error));
    QVERIFY(weeks.isEmpty());

    // 4 Ramadan 1445 was Thursday 14 March 2024.
    core::details::Choices choices;
    choices.day = core::details::dayPositionForDateTexts(QStringLiteral("04"), QStringLiteral("9"),
                                                         QStringLiteral("1445"));
    const core::stores::AbsenceRow row = core::details::absenceRow(
        QStringLiteral("04"), QStringLiteral("9"), QStringLiteral("1445"), choices);
    QVERIFY2(store->recordAbsences({QStringLiteral("0012")}, row, nullptr, &error),
             qPrintable(error));
    core::stores::ReportRecord record;
    bool found = false;
    QVERIFY2(store->readRowOnDate(QStringLiteral("0012"), {4, 9, 1445}, &record, &found, &error),
             qPrintable(error));
    QVERIFY(found);
    QCOMPARE(record.dayName.toInt(), 6);
    QCOMPARE(core::report::cellsOf(record)[core::report::Day], QStringLiteral("الخميس"));
    QVERIFY2(store->readRowOnDate(QStringLiteral("12"), {4, 9, 1445}, &record, &found, &error),
             qPrintable(error));
    QVERIFY2(!found, "a text numberh never meets another spelling of the number");
    QVector<core::stores::Entry> log;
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
    core::Installation installation(dir);
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return cli::run(newInstallationArguments(schools), installation, o, e);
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
    core::Installation installation(dir);
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return cli::run(newInstallationArguments(schools), installation, o, e);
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
    core::Installation installation(dir);
    QString out;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return cli::run(newInstallationArguments({}), installation, o, e);
                 },
                 &out),
             0);
    QCOMPARE(filesIn(dir), (QStringList{QStringLiteral("REP3.mdb"), QStringLiteral("maTIBR.mdb")}));
    QVERIFY2(out.contains(installation.commandLine({})), qPrintable(out));
    QVERIFY2(out.contains(QLatin1Char('\'')), "a folder with a space is quoted for the shell");
}

void TestNewSchool::settingsForASchoolFile_data()
{
    QTest::addColumn<QStringList>("present"); // files of the folder before
    QTest::addColumn<bool>("written");
    QTest::newRow("a school file alone") << QStringList{QStringLiteral("maTIBR.mdb")} << true;
    QTest::newRow("REP3.mdb there already")
        << QStringList{QStringLiteral("REP3.mdb"), QStringLiteral("maTIBR.mdb")} << false;
    QTest::newRow("no school file") << QStringList() << false;
}

// A single school's file converted without its settings file gets REP3.mdb listing no
// school, and opens as an installation of one school; an existing REP3.mdb is never
// written over, and a folder without the school file gets none.
void TestNewSchool::settingsForASchoolFile()
{
    QFETCH(QStringList, present);
    QFETCH(bool, written);
    QTemporaryDir tmp;
    QTemporaryDir made;
    QString error;
    QVERIFY2(core::newinstall::create(made.path(), {}, &error), qPrintable(error));
    QByteArray rep3Before;
    for (const QString &name : present) {
        QVERIFY(QFile::copy(QDir(made.path()).filePath(name), tmp.filePath(name)));
        if (name == QLatin1String("REP3.mdb")) {
            QFile f(tmp.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            rep3Before = f.readAll();
        }
    }
    QCOMPARE(core::newinstall::createSingleSchoolSettings(tmp.path(), &error), written);
    if (!written) {
        QVERIFY(!error.isEmpty());
        QCOMPARE(filesIn(tmp.path()), present);
        if (!rep3Before.isEmpty()) {
            QFile f(tmp.filePath(QStringLiteral("REP3.mdb")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), rep3Before);
        }
        return;
    }
    core::Installation installation(tmp.path());
    QVERIFY2(installation.open(&error), qPrintable(error));
    QVERIFY(installation.schools().isEmpty());
    core::StoreAddress address;
    int position = 0;
    QVERIFY2(installation.findSchool(QString(), &address, &position, &error), qPrintable(error));
    QCOMPARE(address.path, core::stores::singleSchoolPath(installation.dataDir()));
}

QTEST_GUILESS_MAIN(TestNewSchool)
#include "tst_newschool.moc"
