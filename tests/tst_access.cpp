// Access installations: telling the formats apart, converting every table of the sample
// files exactly as mdb-json prints them, the all-or-nothing import, refusals that change
// nothing, a refresh that keeps the absences, and a converted school in the register.
#include "fixture.h"

#include "cli/actions.h"
#include "cli/conversioncommands.h"

#include "core/access/conversion.h"
#include "core/stores/fileformat.h"
#include "core/access/mdbreader.h"
#include "core/details/datecheck.h"
#include "core/installation/installation.h"
#include "core/session/register.h"
#include "core/stores/datadir.h"
#include "core/stores/store.h"
#include "core/stores/tablecopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTextStream>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using core::stores::FileFormat;

namespace {

// The folder of the sample files, set by the build as a string literal.
const QString kSamples = QStringLiteral(SAMPLES_DIR);

QString samplePath(const QString &name)
{
    return kSamples + QLatin1Char('/') + name;
}

// With keepBytes the target gets just the first so many bytes, which makes a file cut short; -1
// copies it whole. Only the content is copied, not the permissions as QFile::copy would do, so the
// new file gets the mode the umask allows. An existing target is overwritten.
bool copyFile(const QString &from, const QString &to, qint64 keepBytes = -1)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = in.readAll();
    return out.write(keepBytes < 0 ? bytes : bytes.left(keepBytes)) >= 0;
}

// An empty array is valid and leaves a file of 0 bytes, which the tests of empty files rely on.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// Every file below dir (relative name -> checksum), to show that nothing changed.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    // Hidden entries are listed because the import's temporary files start with a dot, and folders
    // because a leftover empty one is a change too.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // Folders keep this word in place of a checksum, so they are compared by name alone.
        QByteArray sum = "dir";
        if (QFileInfo(path).isFile() && f.open(QIODevice::ReadOnly))
            sum = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        // Relative names let snapshots of two different folders be compared, as when originals are
        // looked up in the folder they were moved to.
        files.insert(QDir(dir).relativeFilePath(path), sum);
    }
    return files;
}

// The first item is the program, the rest its arguments. A program that is missing, takes over 30
// seconds or exits with an error gives an empty string, so callers must check that there is output
// before they conclude anything from it.
QString runTool(const QStringList &arguments)
{
    QProcess p;
    p.start(arguments.first(), arguments.mid(1));
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The rows as mdb-json prints them, dates in ISO form.
QVector<QJsonObject> mdbJson(const QString &file, const QString &table)
{
    QVector<QJsonObject> rows;
    // One format for both options, so that every date carries its time, as the converter stores
    // it: "1974-09-21 00:00:00".
    const QString iso = QStringLiteral("%Y-%m-%d %H:%M:%S");
    const QString text = runTool({QStringLiteral("mdb-json"), QStringLiteral("-T"), iso,
                                  QStringLiteral("-D"), iso, file, table});
    // Each line is one row, a JSON object keyed by column name.
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return rows;
}

// The storage class is kept beside the value because the value alone does not settle it: text "12"
// and the number 12 read the same once turned into a string.
struct Cell
{
    QString type; // SQLite's typeof()
    QVariant value;
};

// Every row of a converted table in its stored order, each cell with its storage class.
QVector<QVector<Cell>> storedRows(const QString &path, const QString &table, QStringList *columns,
                                  QStringList *types)
{
    QVector<QVector<Cell>> rows;
    core::Store store;
    QString error;
    // On failure the rows and both lists stay as they were; a caller that compares row or column
    // counts notices it.
    if (!store.open(path, core::Store::Mode::ReadOnly, &error))
        return rows;
    QSqlQuery info(store.db());
    // The declared types come from the table's definition, in column order. They are what the
    // columns were created with, while typeof() below tells how each single value was stored. Both
    // lists are appended to, so they must come in empty.
    info.exec(QStringLiteral("SELECT name, type FROM pragma_table_info('%1')").arg(table));
    while (info.next()) {
        columns->append(info.value(0).toString());
        types->append(info.value(1).toString());
    }
    QStringList select;
    // Every column is selected twice, first its storage class and then its value. Column i is
    // therefore found at 2 * i and 2 * i + 1: column 3 at positions 6 and 7.
    for (const QString &c : *columns)
        select << QStringLiteral("typeof(%1), %1").arg(core::stores::quoteIdentifier(c));
    QSqlQuery q(store.db());
    // rowid follows the order of insertion in a freshly converted table, so row r here can be held
    // against row r of mdb-json.
    q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
               .arg(select.join(QLatin1Char(',')), core::stores::quoteIdentifier(table)));
    while (q.next()) {
        QVector<Cell> row;
        for (int i = 0; i < columns->size(); ++i)
            row.append({q.value(2 * i).toString(), q.value(2 * i + 1)});
        rows.append(row);
    }
    return rows;
}

// Runs the import as the command line would and returns its exit code, 0 or 1 in these tests. The
// streams live only for this call, so both strings are complete when it returns.
int importAndReport(const QString &src, const QString &data, QString *out, QString *err)
{
    QTextStream outStream(out), errStream(err);
    return cli::runImport(src, data, outStream, errStream);
}

// testV1997.mdb with one 2048-byte page overwritten with zeros.
bool copyWithZeroedPage(const QString &to, int page)
{
    if (!copyFile(samplePath(QStringLiteral("testV1997.mdb")), to))
        return false;
    // Opened for reading and writing, since write-only would empty the file first. Page 18 starts
    // at byte 36864 (18 * 2048). The length stays the same, so this damage is not the kind that a
    // check of the file's size could find.
    QFile f(to);
    return f.open(QIODevice::ReadWrite) && f.seek(qint64(page) * 2048) &&
           f.write(QByteArray(2048, '\0')) == 2048;
}

// What the process writes on standard error while it lives: the descriptor is pointed
// at a file of its own and put back at the end.
class StandardErrorCatcher
{
public:
    // Earlier text still in stdio's buffer is flushed first, so that it goes to the real standard
    // error and is not taken for something caught. Working on the descriptor rather than on a
    // stream also catches what a C library prints.
    StandardErrorCatcher()
    {
        std::fflush(stderr);
        // If the file cannot be opened nothing is redirected, and m_saved stays at -1.
        if (m_file.open()) {
            m_saved = ::dup(2);
            ::dup2(m_file.handle(), 2);
        }
    }
    // Puts the descriptor back even when a failed check leaves the test early; after an explicit
    // release() there is nothing left to restore.
    ~StandardErrorCatcher() { release(); }
    // Restores standard error and returns what was caught. The order matters: the flush must come
    // while descriptor 2 still points at the file, or the buffered text would escape to the real
    // one.
    QByteArray release()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
        // The duplicated descriptor shares its position with m_file, which therefore stands at the
        // end of what was written; without the seek nothing would be read.
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    QTemporaryFile m_file;
    // A copy of the original descriptor 2, or -1 while nothing is redirected. It is what keeps a
    // second release() from closing a descriptor twice.
    int m_saved = -1;
};

} // namespace

// QtTest runs each private slot as a test; a slot whose name ends in _data supplies the rows for
// the one without the ending, which then runs once for each row. The tests make the files they
// need in temporary folders and leave the samples untouched, so a new test should copy a sample
// before it changes it.
class TestAccess : public QObject
{
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void accessInstallationAtStartUp();
    void dateText_data();
    void dateText();
    void tablesEqualMdbJson_data();
    void tablesEqualMdbJson();
    void declaredTypes();
    void arabicTextAndColumnName();
    void nullAndEmptyTextStayApart();
    void importMovesOriginalsAside_data();
    void importMovesOriginalsAside();
    void allOrNothing_data();
    void allOrNothing();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void damagedFileAfterAGoodOne_data();
    void damagedFileAfterAGoodOne();
    void libmdbWordsStayOut_data();
    void libmdbWordsStayOut();
    void failedImportKeepsTheDataFolder();
    void refreshKeepsAbsences();
    void refreshRefusals_data();
    void refreshRefusals();
    void refreshOnBothBackends_data();
    void refreshOnBothBackends();
    void refreshOnServerRefusedToDesk_data();
    void refreshOnServerRefusedToDesk();
    void convertedSchoolRecordsAnAbsence();
};

void TestAccess::formats_data()
{
    // Two values are instructions, not content: "@sqlite" has a school written by the fixture, and
    // "@" with a name copies that sample.
    QTest::addColumn<QByteArray>("bytes"); // the file's content; "@name" copies a sample
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("refusal"); // a piece of Store::open's message; empty: it opens
    // The literal macro keeps the zero bytes inside the text, where a plain C string would end at
    // the first one. The format's name stands at offset 4, and the zeros after it fill the file
    // up.
    QByteArray ace = QByteArrayLiteral("\x00\x01\x00\x00Standard ACE DB\x00\x02");
    ace.append(QByteArray(4096, '\0'));
    QTest::newRow("Jet 3") << QByteArray("@testV1997.mdb") << int(FileFormat::Jet3)
                           << QStringLiteral("بصيغة Access القديمة");
    QTest::newRow("Jet 4") << QByteArray("@testV2000.mdb") << int(FileFormat::Jet4)
                           << QStringLiteral("--import-access");
    QTest::newRow("ACE") << ace << int(FileFormat::Ace) << QStringLiteral("(ACE)");
    QTest::newRow("neither") << QByteArray(4096, 'x') << int(FileFormat::Unknown)
                             << QStringLiteral("ليس قاعدة بيانات SQLite ولا Access");
    // A file of 0 bytes has a format of its own and is opened without a refusal, though the import
    // turns it down when it is given as a source.
    QTest::newRow("empty") << QByteArray() << int(FileFormat::Empty) << QString();
    QTest::newRow("SQLite") << QByteArray("@sqlite") << int(FileFormat::Sqlite) << QString();
}

// Each kind of file gets the same store name, so the format can only be told from the content.
// Detection and opening are checked apart, and neither may alter a byte.
void TestAccess::formats()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("maTIBR.mdb"));
    // The order of the branches matters, as "@sqlite" starts with "@" as well and would be looked
    // up among the samples.
    if (bytes == "@sqlite") {
        QString error;
        QVERIFY(sample::writeSchool(path, fixture::basicSchool(), &error));
    } else if (bytes.startsWith('@')) {
        QVERIFY(copyFile(samplePath(QString::fromLatin1(bytes.mid(1))), path));
    } else {
        QVERIFY(writeBytes(path, bytes));
    }
    const QByteArray before = snapshot(dir.path()).value(QStringLiteral("maTIBR.mdb"));
    QCOMPARE(int(core::stores::detectFormat(path)), format);
    core::Store store;
    QString error;
    // Opening must succeed exactly when the row names no refusal.
    QCOMPARE(store.open(path, core::Store::Mode::ReadWrite, &error), refusal.isEmpty());
    if (!refusal.isEmpty())
        QVERIFY2(error.contains(refusal), qPrintable(error));
    // Closed before the second checksum, so that anything written on closing would show up too.
    store.close();
    QCOMPARE(snapshot(dir.path()).value(QStringLiteral("maTIBR.mdb")), before);
}

// A folder that still holds Access files must not open as an installation; the error has to carry
// a command that can be typed as it stands.
void TestAccess::accessInstallationAtStartUp()
{
    QTemporaryDir dir;
    QVERIFY(copyFile(samplePath(QStringLiteral("testV1997.mdb")), dir.filePath("REP3.mdb")));
    core::Register r(dir.path());
    QString error;
    QVERIFY(!r.openInstallation(&error));
    QVERIFY2(error.contains(QStringLiteral("بصيغة Access القديمة")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("daily-absence --import-access")), qPrintable(error));
    // In place: the folder, which is not the default one, is named as the data folder too.
    const QString folder = QDir::toNativeSeparators(QDir(dir.path()).absolutePath());
    // The one argument fills both places marked %1, so the folder is expected twice.
    QVERIFY2(error.contains(QStringLiteral("--import-access %1 --data-dir %1").arg(folder)),
             qPrintable(error));
}

// A date is a count of days from 1899-12-30 with the time as its fraction: 1.5 is one day later at
// half a day, so noon on 1899-12-31.
void TestAccess::dateText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("day zero") << 0.0 << QStringLiteral("1899-12-30 00:00:00");
    QTest::newRow("noon of day one") << 1.5 << QStringLiteral("1899-12-31 12:00:00");
    // The whole part -1 gives 1899-12-29, and the fraction .25 is added as 06:00. Taken as plain
    // arithmetic, -1.25 would be 18:00 on the 28th.
    QTest::newRow("before day zero: the fraction is still the time")
        << -1.25 << QStringLiteral("1899-12-29 06:00:00");
    // The value lies about 0.009 seconds before midnight. Rounded to whole seconds it must carry
    // over into the next day and not give 24:00:00 or the old date.
    QTest::newRow("a time that rounds to midnight")
        << 29220.9999999 << QStringLiteral("1980-01-01 00:00:00");
    // Day 36585 is 29 February 2000, and .75 of a day is 18:00.
    QTest::newRow("leap day") << 36585.75 << QStringLiteral("2000-02-29 18:00:00");
}

void TestAccess::dateText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(core::access::MdbReader::dateText(value), text);
}

void TestAccess::tablesEqualMdbJson_data()
{
    QTest::addColumn<QString>("file");
    // The file name serves as the row's label too, so a failure tells which sample it came from.
    for (const char *name :
         {"testV1997.mdb", "testV2000.mdb", "fixedNumericTestV2000.mdb", "testUnicodeCompV2003.mdb",
          "arabicPatched_from_testUnicodeCompV2003.mdb",
          "arabicColname_from_testUnicodeCompV2003.mdb"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Converts a sample and then holds it against the command-line tools of mdbtools: mdb-tables for
// the list of tables, mdb-export for the column order and mdb-json for the values. Each JSON type
// demands a matching storage class, so a number stored as text fails even when it reads the same.
void TestAccess::tablesEqualMdbJson()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString target = dir.filePath(file);
    core::access::ImportReport report;
    QString error;
    QVERIFY2(core::access::convertFile(samplePath(file), target, &report, &error),
             qPrintable(error));
    QVERIFY(report.notConverted.isEmpty());

    const QStringList tables =
        runTool({QStringLiteral("mdb-tables"), QStringLiteral("-1"), samplePath(file)})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // runTool gives an empty text when the tool is missing or fails; without this check the loop
    // would have nothing to do.
    QVERIFY(!tables.isEmpty());
    QCOMPARE(report.tables.size(), tables.size());
    // Counts the cells checked, so that the test cannot pass on tables without rows.
    int valuesCompared = 0;
    for (const QString &table : tables) {
        // The header line of mdb-export names the columns in their order.
        const QString header =
            runTool({QStringLiteral("mdb-export"), samplePath(file), table}).section('\n', 0, 0);
        QStringList columns, types;
        const QVector<QVector<Cell>> rows = storedRows(target, table, &columns, &types);
        QCOMPARE(columns.join(QLatin1Char(',')), header);
        const QVector<QJsonObject> expected = mdbJson(samplePath(file), table);
        QCOMPARE(rows.size(), expected.size());
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < columns.size(); ++c) {
                const Cell &cell = rows.at(r).at(c);
                // Looked up by column name, as a JSON object keeps no column order. A key that is
                // absent gives an undefined value, which the first branch below takes.
                const QJsonValue json = expected.at(r).value(columns.at(c));
                const QString where = QStringLiteral("%1 row %2 column %3: %4 %5")
                                          .arg(table)
                                          .arg(r + 1)
                                          .arg(columns.at(c), cell.type, cell.value.toString());
                if (json.isUndefined()) {
                    // mdb-json leaves out a Null and an empty text alike.
                    QVERIFY2(
                        cell.type == QLatin1String("null") ||
                            (cell.type == QLatin1String("text") && cell.value.toString().isEmpty()),
                        qPrintable(where));
                } else if (json.isString()) {
                    QVERIFY2(cell.type == QLatin1String("text"), qPrintable(where));
                    QCOMPARE(cell.value.toString(), json.toString());
                } else if (json.isDouble()) {
                    QVERIFY2(cell.type == QLatin1String("integer") ||
                                 cell.type == QLatin1String("real"),
                             qPrintable(where));
                    // Exactly: libmdb prints these sample values in full.
                    QVERIFY2(cell.value.toDouble() == json.toDouble(), qPrintable(where));
                } else if (json.isObject()) {
                    // mdb-json writes binary data as an object whose $binary member is base64
                    // text, so it is decoded before the comparison.
                    QVERIFY2(cell.type == QLatin1String("blob"), qPrintable(where));
                    QCOMPARE(cell.value.toByteArray(),
                             QByteArray::fromBase64(json.toObject()
                                                        .value(QStringLiteral("$binary"))
                                                        .toString()
                                                        .toLatin1()));
                } else {
                    QFAIL(qPrintable(QStringLiteral("unexpected JSON value at ") + where));
                }
                ++valuesCompared;
            }
        }
    }
    QVERIFY(valuesCompared > 0);
}

// Checks the types the converter declares for one table in both Jet versions, which must come out
// the same, and then a few values of the row that has every column filled.
void TestAccess::declaredTypes()
{
    // Text stays TEXT (numberh is compared as text), whole numbers stay INTEGER and
    // Double and Currency REAL (the date parts and term are compared as numbers).
    for (const QString &file : {QStringLiteral("testV1997.mdb"), QStringLiteral("testV2000.mdb")}) {
        QTemporaryDir dir;
        core::access::ImportReport report;
        QString error;
        QVERIFY2(core::access::convertFile(samplePath(file), dir.filePath(file), &report, &error),
                 qPrintable(error));
        QStringList columns, types;
        const auto rows =
            storedRows(dir.filePath(file), QStringLiteral("Table1"), &columns, &types);
        QCOMPARE(types.join(QLatin1Char(',')),
                 QStringLiteral("TEXT,TEXT,INTEGER,INTEGER,INTEGER,REAL,TEXT,REAL,INTEGER"));
        QCOMPARE(rows.size(), 2);
        // The filled row is the second in the 1997 sample and the first in the 2000 one.
        const QVector<Cell> &full = rows.at(file == QLatin1String("testV1997.mdb") ? 1 : 0);
        // Compared with == because QCOMPARE allows doubles a small difference, and here no digit
        // may be lost.
        QVERIFY(full.at(5).value.toDouble() == 444.555); // Double, exactly as stored
        QVERIFY(full.at(7).value.toDouble() == 3.5);     // Currency 3.5000
        QCOMPARE(full.at(8).value.toInt(), 1);           // Yes
        QCOMPARE(full.at(6).value.toString(), QStringLiteral("1974-09-21 00:00:00"));
    }
}

// Arabic must survive both as the content of a cell and as the name of a column, which the query
// then uses.
void TestAccess::arabicTextAndColumnName()
{
    QTemporaryDir dir;
    QString error;
    core::access::ImportReport report;
    const QString file = QStringLiteral("arabicColname_from_testUnicodeCompV2003.mdb");
    QVERIFY2(core::access::convertFile(samplePath(file), dir.filePath(file), &report, &error),
             qPrintable(error));
    // "Table" is quoted because it is a keyword of SQL. Should the column name be wrong, SQLite
    // may take the quoted name for plain text; the comparisons below would then meet that text in
    // place of the students' names and fail.
    const auto rows = fixture::query(dir.filePath(file),
                                     QStringLiteral("SELECT ID, \"الطالبة\" AS name FROM \"Table\" "
                                                    "WHERE ID IN (3, 5) ORDER BY ID"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).value(QStringLiteral("name")).toString(), QStringLiteral("علي"));
    QCOMPARE(rows.at(1).value(QStringLiteral("name")).toString(), QStringLiteral("محمد علي"));
}

void TestAccess::nullAndEmptyTextStayApart()
{
    // No sample holds a Null or an empty text, so the writer is checked on its own.
    QTemporaryDir dir;
    core::Store s;
    QString error;
    QVERIFY(s.open(dir.filePath(QStringLiteral("t.mdb")), core::Store::Mode::Create, &error));
    // The quotes in a column's and the table's name are deliberate: they show that names are
    // escaped when the statements are built, as in "t ""x""" in the query below.
    const QVector<core::stores::Column> columns = {
        {QStringLiteral("a"), QStringLiteral("TEXT")},
        {QStringLiteral("b"), QStringLiteral("TEXT")},
        {QStringLiteral("c \"q\""), QStringLiteral("BLOB")},
        {QStringLiteral("d"), QStringLiteral("REAL")}};
    QVERIFY2(core::stores::createTable(s, QStringLiteral("t \"x\""), columns, false, &error),
             qPrintable(error));
    core::stores::RowWriter writer;
    // The table has to exist by now, and the count must match the number of values handed to each
    // write.
    QVERIFY(writer.prepare(s, QStringLiteral("t \"x\""), columns.size(), &error));
    // An invalid QVariant stands for Null, while an empty but valid string must remain a text. The
    // byte array is given its length, 2, because it starts with a zero byte at which the text
    // would otherwise end.
    QVERIFY2(writer.write({QVariant(), QStringLiteral(""), QByteArray("\0\1", 2), 0.1}, &error),
             qPrintable(error));
    QSqlQuery q(s.db());
    QVERIFY(q.exec(QStringLiteral("SELECT typeof(a), typeof(b), length(b), hex(\"c \"\"q\"\"\"), d "
                                  "FROM \"t \"\"x\"\"\"")));
    QVERIFY(q.next());
    // typeof() tells the two apart where reading them as strings would give an empty text for
    // both.
    QCOMPARE(q.value(0).toString(), QStringLiteral("null"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("text"));
    QCOMPARE(q.value(2).toInt(), 0);
    QCOMPARE(q.value(3).toString(), QStringLiteral("0001"));
    QVERIFY(q.value(4).toDouble() == 0.1);
}

void TestAccess::importMovesOriginalsAside_data()
{
    QTest::addColumn<bool>("inPlace"); // the Access files are in the data folder itself
    QTest::newRow("copied from another folder") << false;
    QTest::newRow("moved in the data folder") << true;
}

// One test for both ways to import, as they should end alike: converted files under the old names,
// the originals together in one folder below access-originals, and no temporary file. In place,
// src and data are the same folder, so the checks of data then cover the source as well.
void TestAccess::importMovesOriginalsAside()
{
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("old"));
    // The choice of folder is the only thing that tells the two rows apart during the import.
    const QString data = inPlace ? src : dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(src));
    // The data folder is shared by a group (setgid, group-writable): what the conversion
    // makes in it is the group's to write, whatever the umask of the account converting.
    QVERIFY(QDir().mkpath(data));
    QCOMPARE(::chmod(QFile::encodeName(data).constData(), 02770), 0);
    // With 022 new files lose the group's right to write. If they have it in the end, the
    // conversion must have set it itself.
    const mode_t mask = ::umask(022);
    // The umask belongs to the whole process, so it is put back even when a check returns early;
    // the tests that follow would otherwise run with this one.
    const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
    const QStringList names = QDir(kSamples).entryList({QStringLiteral("*.mdb")}, QDir::Files);
    // The same six samples that tablesEqualMdbJson_data lists. A sample added to the folder needs
    // both places changed.
    QCOMPARE(names.size(), 6);
    for (const QString &name : names)
        QVERIFY(copyFile(samplePath(name), QDir(src).filePath(name)));
    // An SQLite store and a file of another kind are left alone.
    QString error;
    // It has the same ending as the Access files, so it can only be told from them by its content.
    QVERIFY(sample::writeSchool(QDir(src).filePath(QStringLiteral("m9TIBR.mdb")),
                                fixture::basicSchool(), &error));
    QVERIFY(writeBytes(QDir(src).filePath(QStringLiteral("notes.txt")), "x"));
    const auto before = snapshot(src);

    QString out, err;
    // The return code comes before the checks of the folder, so that a refusal is not mistaken for
    // a wrong result.
    QCOMPARE(importAndReport(src, data, &out, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QVERIFY(out.contains(QStringLiteral("Table1: سجلان")));
    QVERIFY(out.contains(QStringLiteral("حُوّلت كل الجداول والأعمدة")));
    // From another folder the source stays byte for byte as it was: other desks may still
    // run the old program there.
    if (!inPlace)
        QCOMPARE(snapshot(src), before);

    // Taken from data after the import: the folder for the originals is made by it and not by the
    // test.
    const QStringList stamps =
        QDir(data).entryList(QStringList(), QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QVERIFY(stamps.contains(QStringLiteral("access-originals")));
    const QDir originals(QDir(data).filePath(QStringLiteral("access-originals")));
    // One import makes one folder here, whose name the test does not know beforehand and so takes
    // from the listing.
    QCOMPARE(originals.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    const QString stampDir =
        originals.filePath(originals.entryList(QDir::Dirs | QDir::NoDotAndDotDot).first());
    const auto moved = snapshot(stampDir);
    // Both lists are in name order. Being equal, they also show that neither the SQLite store nor
    // notes.txt was moved along with the Access files.
    QCOMPARE(moved.keys(), names);
    for (const QString &name : names) {
        QCOMPARE(moved.value(name), before.value(name)); // unchanged
        // The file under the old name is now the converted one, while the original's checksum is
        // found in the other folder.
        QCOMPARE(core::stores::detectFormat(QDir(data).filePath(name)), FileFormat::Sqlite);
        QVERIFY2(QFileInfo(QDir(data).filePath(name)).permissions() & QFile::WriteGroup,
                 qPrintable(name));
    }
    for (const QString &folder : {originals.path(), stampDir})
        QVERIFY2(QFileInfo(folder).permissions() & QFile::WriteGroup, qPrintable(folder));
    // Holds for both rows: a store that is already SQLite stays where it is, byte for byte.
    QCOMPARE(snapshot(src).value(QStringLiteral("m9TIBR.mdb")), before.value("m9TIBR.mdb"));
    QVERIFY(QFile::exists(QDir(src).filePath(QStringLiteral("notes.txt"))));
    // The temporary names start with a dot, so without the Hidden flag the list would be empty
    // whatever was left behind.
    QVERIFY(QDir(data)
                .entryList({QStringLiteral(".*.importing")}, QDir::Files | QDir::Hidden)
                .isEmpty());
}

void TestAccess::allOrNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    // A file that ends too early, found while it is read.
    QTest::newRow("second file cut short")
        << QStringLiteral("cut") << QStringLiteral("ناقص أو تالف");
    // A sound file whose converted copy has no place to go, so the failure is on the writing side.
    QTest::newRow("second file cannot be written")
        << QStringLiteral("blocked") << QStringLiteral("تعذر إنشاء الملف");
}

// a.mdb is sound in both rows and b.mdb is the one that fails, so there is a good file whose
// conversion must not remain.
void TestAccess::allOrNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QDir src(dir.filePath(QStringLiteral("old"))), data(dir.filePath(QStringLiteral("data")));
    QVERIFY(QDir().mkpath(src.path()) && QDir().mkpath(data.path()));
    QVERIFY(copyFile(samplePath(QStringLiteral("testV1997.mdb")), src.filePath("a.mdb")));
    // The cut leaves the header whole, so the file is still known as Access and fails for its
    // missing pages; -1 copies all of it.
    QVERIFY(copyFile(samplePath(QStringLiteral("testV2000.mdb")), src.filePath("b.mdb"),
                     fault == QLatin1String("cut") ? 100000 : -1));
    // A folder that bears the name of the temporary file keeps that file from being created. It
    // belongs to the snapshot taken below, so the import may not clear it away either.
    if (fault == QLatin1String("blocked"))
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral(".b.mdb.importing"))));
    const auto srcBefore = snapshot(src.path());
    const auto dataBefore = snapshot(data.path());

    QString out, err;
    QCOMPARE(importAndReport(src.path(), data.path(), &out, &err), 1);
    // The message must name the file at fault as well as the reason, as the user has several.
    QVERIFY2(err.contains(QStringLiteral("b.mdb")) && err.contains(message), qPrintable(err));
    // No table may be reported as converted when nothing was kept.
    QVERIFY(out.isEmpty());
    QCOMPARE(snapshot(src.path()), srcBefore);
    QCOMPARE(snapshot(data.path()), dataBefore); // no converted file, no temporary one
}

void TestAccess::refusalsChangeNothing_data()
{
    // The setup is a word that the test turns into files; the message is a piece of the refusal
    // that belongs to it.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("ACE file") << QStringLiteral("ace") << QStringLiteral("(ACE)");
    QTest::newRow("neither format")
        << QStringLiteral("junk") << QStringLiteral("ليس قاعدة بيانات SQLite ولا Access");
    QTest::newRow("empty .mdb") << QStringLiteral("empty")
                                << QStringLiteral("ليس قاعدة بيانات SQLite ولا Access");
    QTest::newRow("truncated") << QStringLiteral("truncated") << QStringLiteral("ناقص أو تالف");
    QTest::newRow("REP3.mdb without MAR1")
        << QStringLiteral("nomar1") << QStringLiteral("الجدول MAR1 غير موجود");
    QTest::newRow("no Access file")
        << QStringLiteral("none") << QStringLiteral("لا يوجد في المجلد");
    // The source is sound in this row; what stops the import is the data folder, where replacing
    // the store would lose recorded absences. The refusal points to the refresh, which keeps them.
    QTest::newRow("data folder with absences")
        << QStringLiteral("absences") << QStringLiteral("--refresh-from-access");
    QTest::newRow("catalog's map page zeroed, libmdb warns and goes on")
        << QStringLiteral("zero18") << QStringLiteral("z.mdb تالف: وجدت مكتبة قراءة Access");
    QTest::newRow("column data page zeroed, libmdb warns and goes on")
        << QStringLiteral("zero20") << QStringLiteral("z.mdb تالف: وجدت مكتبة قراءة Access");
    // A whole and readable file can still be refused: under the name of a school's store it must
    // have the register's tables, and the message lists those it lacks.
    QTest::newRow("school file without the register's tables")
        << QStringLiteral("school")
        << QStringLiteral("maTIBR.mdb: ليس ملف مدرسة للسجل: الجداول st_sofoof، st_fosool، "
                          "st_student، week_code، st_gheyab غير موجودة فيه");
}

// Puts one bad thing next to a sound a.mdb and imports the lot. Whatever the reason, the answer
// has the same shape: exit code 1, an error that opens by saying nothing was converted, and both
// folders as they were.
void TestAccess::refusalsChangeNothing()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QDir src(dir.filePath(QStringLiteral("old"))), data(dir.filePath(QStringLiteral("data")));
    QVERIFY(QDir().mkpath(src.path()) && QDir().mkpath(data.path()));
    if (setup != QLatin1String("none"))
        QVERIFY(copyFile(samplePath(QStringLiteral("testV2000.mdb")), src.filePath("a.mdb")));
    const QString bad = src.filePath(QStringLiteral("z.mdb"));
    if (setup == QLatin1String("ace")) {
        QVERIFY(copyFile(samplePath(QStringLiteral("testV2000.mdb")), bad));
        QFile f(bad);
        // Only the name at offset 4 is overwritten in a sound Jet 4 file, so the refusal must rest
        // on the header and not on damage further on.
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(4));
        f.write(QByteArrayLiteral("Standard ACE DB\x00\x02"));
    } else if (setup == QLatin1String("junk")) {
        QVERIFY(writeBytes(bad, QByteArray(8192, 'x')));
    } else if (setup == QLatin1String("empty")) {
        QVERIFY(writeBytes(bad, QByteArray()));
    } else if (setup == QLatin1String("truncated")) {
        // Two whole pages of 2048 bytes and 904 bytes of a third, so the header is there but most
        // of the file is not.
        QVERIFY(copyFile(samplePath(QStringLiteral("testV1997.mdb")), bad, 5000));
    } else if (setup == QLatin1String("nomar1")) {
        // REP3.mdb is expected to hold MAR1, which the sample lacks. The name makes the
        // difference, since the same sample converts well under its own.
        QVERIFY(copyFile(samplePath(QStringLiteral("testV1997.mdb")), src.filePath("REP3.mdb")));
    } else if (setup == QLatin1String("none")) {
        QVERIFY(writeBytes(src.filePath(QStringLiteral("notes.txt")), "x"));
    } else if (setup.startsWith(QLatin1String("zero"))) {
        // The page number follows the word: "zero18" gives 18.
        QVERIFY(copyWithZeroedPage(bad, setup.mid(4).toInt()));
    } else if (setup == QLatin1String("school")) {
        QVERIFY(copyFile(samplePath(QStringLiteral("testV1997.mdb")), src.filePath("maTIBR.mdb")));
    } else if (setup == QLatin1String("absences")) {
        sample::SchoolData school = fixture::basicSchool();
        school.absences = {fixture::absence(QStringLiteral("11"), 1.0, 12, 3, 1446)};
        QString error;
        // The one setup that writes to the data folder; the others leave it empty.
        QVERIFY(sample::writeSchool(data.filePath(QStringLiteral("maTIBR.mdb")), school, &error));
    }
    const auto srcBefore = snapshot(src.path());
    const auto dataBefore = snapshot(data.path());
    QString out, err;
    QCOMPARE(importAndReport(src.path(), data.path(), &out, &err), 1);
    QVERIFY2(err.contains(message), qPrintable(err));
    // Every refusal opens with the same words, so the user learns first that nothing was changed.
    QVERIFY(err.startsWith(QStringLiteral("لم يُحوَّل شيء")));
    QCOMPARE(snapshot(src.path()), srcBefore);
    QCOMPARE(snapshot(data.path()), dataBefore);
}

void TestAccess::damagedFileAfterAGoodOne_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message"); // a piece of the refusal
    QTest::newRow("truncated") << QStringLiteral("truncated") << QStringLiteral("ناقص أو تالف");
    QTest::newRow("neither format")
        << QStringLiteral("junk") << QStringLiteral("ليس قاعدة بيانات SQLite ولا Access");
    // No particular words are asked for here: every text contains the empty one, and the test
    // itself still demands that there is a refusal.
    QTest::newRow("the catalog's first page zeroed") << QStringLiteral("zero2") << QString();
    QTest::newRow("a page of the catalog's map zeroed")
        << QStringLiteral("zero18") << QStringLiteral("z.mdb تالف: وجدت مكتبة قراءة Access");
    QTest::newRow("a page of column data zeroed")
        << QStringLiteral("zero20") << QStringLiteral("z.mdb تالف: وجدت مكتبة قراءة Access");
}

// One reader reads a sound file through, then a damaged one: the damaged file is refused
// with the words a reader that read nothing before gives, and nothing of the sound file
// can be read through the reader any more; the sound file reads again after it.
void TestAccess::damagedFileAfterAGoodOne()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString good = samplePath(QStringLiteral("testV2000.mdb"));
    const QString bad = dir.filePath(QStringLiteral("z.mdb"));
    // The last branch takes the page from the damage word, as "zero20" gives 20, so a new word
    // needs its own branch above it.
    if (damage == QLatin1String("truncated"))
        QVERIFY(copyFile(samplePath(QStringLiteral("testV1997.mdb")), bad, 5000));
    else if (damage == QLatin1String("junk"))
        QVERIFY(writeBytes(bad, QByteArray(8192, 'x')));
    else
        QVERIFY(copyWithZeroedPage(bad, damage.mid(4).toInt()));
    // Every table and every row; the first refusal, empty when all was read.
    const auto readAll = [](core::access::MdbReader &reader, const QString &path) {
        // Returns the error text rather than true or false, so that two runs can be compared word
        // for word. Damage may show at opening, at a table's definition or only among its rows,
        // hence the reading of everything.
        QString error;
        if (!reader.open(path, &error))
            return error;
        for (const QString &name : reader.tableNames()) {
            core::access::SourceTable table;
            qint64 rows = 0;
            // The callback accepts each row and throws it away; only whether reading succeeds
            // matters.
            if (!reader.readTable(name, &table, &error) ||
                !reader.readRows(
                    table, [](const QVector<QVariant> &, QString *) { return true; }, &rows,
                    &error))
                return error;
        }
        return QString();
    };
    QString alone;
    {
        core::access::MdbReader fresh;
        // What a new reader says about the damaged file. It is the measure for the used reader
        // below.
        alone = readAll(fresh, bad);
    }
    QVERIFY(!alone.isEmpty());
    QVERIFY2(alone.contains(message), qPrintable(alone));

    // One reader for good, bad and good again, in that order: state kept from the first file would
    // show up in the second, and harm done by the second in the third.
    core::access::MdbReader reader;
    QCOMPARE(readAll(reader, good), QString());
    const QStringList goodTables = reader.tableNames();
    QVERIFY(!goodTables.isEmpty());
    // Equal to the fresh reader's words, so neither tables nor errors of the sound file slipped
    // into the answer.
    QCOMPARE(readAll(reader, bad), alone);
    QString error;
    // Some of the damage is found only while reading, and then opening succeeds and this block is
    // skipped. When opening is refused, the reader must have let go of the previous file: no
    // names, and no table of it that can still be read.
    if (!reader.open(bad, &error)) {
        QVERIFY(reader.tableNames().isEmpty());
        core::access::SourceTable table;
        QVERIFY(!reader.readTable(goodTables.first(), &table, &error));
    }
    // A refusal must not leave the reader unusable.
    QCOMPARE(readAll(reader, good), QString());
    QCOMPARE(reader.tableNames(), goodTables);
}

void TestAccess::libmdbWordsStayOut_data()
{
    // Damaged files on which libmdb writes English lines of its own.
    QTest::addColumn<int>("page");
    QTest::newRow("the catalog's first page") << 2; // "... is not a valid table definition page"
    QTest::newRow("a page of the catalog's map") << 18; // "warning: page 18 from map ..."
    QTest::newRow("a page of column data") << 20;       // "Unrecognized format."
}

// Looks for the library's words in two places: on the process's own standard error, where it would
// print them directly, and in the import's messages, where they might be passed on.
void TestAccess::libmdbWordsStayOut()
{
    QFETCH(int, page);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("old")), data = dir.filePath("data");
    QVERIFY(QDir().mkpath(src));
    QVERIFY(copyWithZeroedPage(QDir(src).filePath(QStringLiteral("a.mdb")), page));
    QString out, err;
    StandardErrorCatcher catcher;
    // The result is not checked here, as other tests cover the refusals; this one asks only what
    // was printed.
    importAndReport(src, data, &out, &err);
    // Taken before the checks, so that nothing printed by a failing check is caught too.
    const QByteArray leaked = catcher.release();
    QVERIFY2(leaked.isEmpty(), leaked.constData());
    // Two words of three or more Latin letters with a space between them: "from map" matches,
    // while a lone "Access" among Arabic words or a file name such as a.mdb does not.
    static const QRegularExpression english(QStringLiteral("[A-Za-z]{3,} [A-Za-z]{3,}"));
    QVERIFY2(!english.match(out + err).hasMatch(), qPrintable(out + err));
}

void TestAccess::failedImportKeepsTheDataFolder()
{
    // The user made the empty data folder; a source file goes away after it was converted
    // (another desk's program renamed it), so copying the originals fails at the end.
    QTemporaryDir dir;
    const QDir src(dir.filePath(QStringLiteral("old"))), data(dir.filePath(QStringLiteral("data")));
    QVERIFY(QDir().mkpath(src.path()) && QDir().mkpath(data.path()));
    QVERIFY(copyFile(samplePath(QStringLiteral("testV1997.mdb")), src.filePath("a.mdb")));
    QVERIFY(copyFile(samplePath(QStringLiteral("testV1997.mdb")), src.filePath("b.mdb")));
    core::access::ImportReport report;
    QString error;
    // The callback is told which file is at hand, and a.mdb is removed when b.mdb comes up. That
    // makes the failure fall after the first conversion without any waiting or second process.
    const bool ok = core::access::importInstallation(
        src.path(), data.path(), &report, &error, [&](int, int, const QString &file) {
            if (file == QLatin1String("b.mdb"))
                QFile::remove(src.filePath(QStringLiteral("a.mdb")));
        });
    QVERIFY(!ok);
    QVERIFY2(error.contains(QStringLiteral("a.mdb")), qPrintable(error));
    // The folder was there before the import, so the clean-up may empty it of the import's files
    // but not remove it.
    QVERIFY(data.exists());
    // Hidden entries count as well, as the temporary files have names that start with a dot.
    QVERIFY(data.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void TestAccess::refreshKeepsAbsences()
{
    // The register's tables cannot be written in Access here, so a sample's table stands
    // for st_student: converted from one file, then refreshed from a copy where two names
    // were changed, next to an st_gheyab of the register's own.
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("maTIBR.mdb"));
    core::access::ImportReport report;
    QString error;
    QVERIFY2(core::access::convertFile(samplePath(QStringLiteral("testUnicodeCompV2003.mdb")),
                                       store, &report, &error),
             qPrintable(error));
    {
        // The block closes this connection before the file is read again below.
        core::Store s;
        QVERIFY(s.open(store, core::Store::Mode::ReadWrite, &error));
        QSqlQuery q(s.db());
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE st_gheyab (numberh TEXT, mosalsal REAL)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO st_gheyab VALUES ('3', 1), ('5', 1)")));
    }
    // Read before and after through the same query. The refresh is not told about this table, so
    // its rows must come out equal.
    const QString absences = QStringLiteral("SELECT numberh, mosalsal FROM st_gheyab");
    const auto absencesBefore = fixture::query(store, absences);
    const QString names =
        QStringLiteral("SELECT ID, \"Unicode\" AS name FROM \"Table\" ORDER BY rowid");
    const auto namesBefore = fixture::query(store, names);
    // Only the tables named here are replaced. The rows keep their IDs in both samples, which is
    // why changed names count as changes and not as rows removed and added.
    const QVector<core::access::RefreshedTable> tables = {
        {QStringLiteral("Table"), {QStringLiteral("ID")}}};

    // A damaged source changes nothing.
    const QString cut = dir.filePath(QStringLiteral("cut.mdb"));
    // Large enough for the file to be known as Access, but without the rest of its pages.
    QVERIFY(copyFile(samplePath(QStringLiteral("arabicPatched_from_testUnicodeCompV2003.mdb")), cut,
                     20000));
    {
        core::Store s;
        // The transaction belongs to the caller: it begins before refreshStore and ends with a
        // commit or a rollback after it. That way a refresh that fails half-way can be undone as a
        // whole.
        QVERIFY(s.open(store, core::Store::Mode::ReadWrite, &error) && s.beginWrite(&error));
        QVector<core::access::TableChange> changes;
        QVERIFY(!core::access::refreshStore(cut, s, tables, &changes, &error));
        s.rollback();
    }
    QCOMPARE(fixture::query(store, names), namesBefore);

    core::Store s;
    QVERIFY(s.open(store, core::Store::Mode::ReadWrite, &error) && s.beginWrite(&error));
    QVector<core::access::TableChange> changes;
    QVERIFY2(core::access::refreshStore(
                 samplePath(QStringLiteral("arabicPatched_from_testUnicodeCompV2003.mdb")), s,
                 tables, &changes, &error),
             qPrintable(error));
    // Committed before the queries below, which are given the file's path and not this connection.
    QVERIFY(s.commit(&error));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).added, 0);
    QCOMPARE(changes.at(0).removed, 0);
    // Two names differ between the samples and the other six rows are the same, so 2 of 8 are
    // changed.
    QCOMPARE(changes.at(0).changed, 2);
    QCOMPARE(changes.at(0).total, 8);
    const auto namesAfter = fixture::query(store, names);
    QCOMPARE(namesAfter.size(), 8);
    // The rows are in stored order, so index 2 is the third row. That the names are found at their
    // old places shows the order was kept.
    QCOMPARE(namesAfter.at(2).value(QStringLiteral("name")).toString(), QStringLiteral("علي"));
    QCOMPARE(namesAfter.at(4).value(QStringLiteral("name")).toString(), QStringLiteral("محمد علي"));
    QCOMPARE(namesAfter.at(0), namesBefore.at(0));
    QCOMPARE(fixture::query(store, absences), absencesBefore);
}

void TestAccess::refreshRefusals_data()
{
    QTest::addColumn<QString>("settings"); // the sample copied as REP3.mdb; empty: none
    QTest::addColumn<QString>("message");
    QTest::newRow("no REP3.mdb") << QString() << QStringLiteral("REP3.mdb بصيغة Access");
    QTest::newRow("REP3.mdb without MAR1")
        << QStringLiteral("testV2000.mdb") << QStringLiteral("الجدول MAR1 غير موجود");
}

// The absences make this a store that matters: whatever is wrong with the source, the
// installation's folder must stay the same byte for byte.
void TestAccess::refreshRefusals()
{
    QFETCH(QString, settings);
    QFETCH(QString, message);
    fixture::Installation inst;
    sample::SchoolData school = fixture::basicSchool();
    school.absences = {fixture::absence(QStringLiteral("11"), 1.0, 12, 3, 1446)};
    QVERIFY(inst.writeSingle(school));
    QTemporaryDir src;
    // With no name given the source folder stays empty, which is the first row's case.
    if (!settings.isEmpty())
        QVERIFY(copyFile(samplePath(settings), src.filePath(QStringLiteral("REP3.mdb"))));
    const auto before = snapshot(inst.dir());
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // Source first, then the installation: the other way round, the folder to be protected would
    // be read as the source.
    QCOMPARE(cli::runRefresh(src.path(), inst.dir(), outStream, errStream), 1);
    QVERIFY2(err.contains(message), qPrintable(err));
    QCOMPARE(snapshot(inst.dir()), before);
}

void TestAccess::refreshOnBothBackends_data()
{
    fixture::addBackendRows();
}

void TestAccess::refreshOnBothBackends()
{
    // A sample's table stands for a table the refresh replaces, in a school's store on
    // either back end: made by the first refresh, then two names changed by the second;
    // the absences and the rows' order stay, and a damaged source changes nothing.
    QFETCH(QString, backend);
    // The rows for the server are skipped on machines that have none set up, so a run there checks
    // only the file.
    SKIP_WITHOUT_SERVER(backend);
    fixture::Installation inst;
    sample::SchoolData school = fixture::basicSchool();
    school.absences = {fixture::absence(QStringLiteral("11"), 1.0, 12, 3, 1446),
                       fixture::absence(QStringLiteral("12"), 1.0, 13, 3, 1446)};
    QVERIFY(inst.writeSingle(school));
    QString error;
    const std::unique_ptr<core::SchoolStore> store = fixture::openSchool(inst, backend, &error);
    QVERIFY2(store, qPrintable(error));
    // All reading and writing below goes through this one connection, so the test needs no path
    // and works the same on both back ends.
    core::Store &s = store->connection();
    const QVector<core::access::RefreshedTable> tables = {
        {QStringLiteral("Table"), {QStringLiteral("ID")}}};
    const QString absences =
        QStringLiteral("SELECT numberh, mosalsal, date1_d FROM st_gheyab ORDER BY numberh");
    // One text for both back ends: the names are in lower case, which SQLite matches without
    // regard to case, and the order is by id because rowid is SQLite's own.
    const QString names = QStringLiteral("SELECT id, unicode AS name FROM \"table\" ORDER BY id");
    const auto absencesBefore = fixture::query(s, absences);
    QCOMPARE(absencesBefore.size(), 2);

    // One refresh in one transaction: a failure rolls back and returns false, with the reason in
    // error. Without the rollback the connection would still be in a transaction when the next
    // refresh begins.
    const auto refresh = [&](const QString &source, QVector<core::access::TableChange> *changes) {
        if (!s.beginWrite(&error))
            return false;
        if (!core::access::refreshStore(source, s, tables, changes, &error)) {
            s.rollback();
            return false;
        }
        return s.commit(&error);
    };
    QVector<core::access::TableChange> changes;
    QVERIFY2(refresh(samplePath(QStringLiteral("testUnicodeCompV2003.mdb")), &changes),
             qPrintable(error));
    QCOMPARE(changes.size(), 1);
    // The table did not exist before, so all 8 rows count as added.
    QCOMPARE(changes.at(0).added, 8);
    QCOMPARE(changes.at(0).total, 8);
    const auto namesBefore = fixture::query(s, names);
    QCOMPARE(namesBefore.size(), 8);

    const QString cut = QDir(inst.dir()).filePath(QStringLiteral("cut.mdb"));
    QVERIFY(copyFile(samplePath(QStringLiteral("arabicPatched_from_testUnicodeCompV2003.mdb")), cut,
                     20000));
    // Emptied before each run, so that the counts looked at belong to that run alone.
    changes.clear();
    // The table made by the first refresh is there to be lost now, so a failure that had already
    // cleared it would show in the next comparison.
    QVERIFY(!refresh(cut, &changes));
    QCOMPARE(fixture::query(s, names), namesBefore);

    changes.clear();
    QVERIFY2(refresh(samplePath(QStringLiteral("arabicPatched_from_testUnicodeCompV2003.mdb")),
                     &changes),
             qPrintable(error));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).added, 0);
    QCOMPARE(changes.at(0).removed, 0);
    QCOMPARE(changes.at(0).changed, 2);
    QCOMPARE(changes.at(0).total, 8);
    // The change names the store: its file, or its schema on the server.
    QCOMPARE(changes.at(0).file, backend == QLatin1String("server")
                                     ? core::stores::singleSchoolSchema()
                                     : QStringLiteral("maTIBR.mdb"));
    const auto namesAfter = fixture::query(s, names);
    QCOMPARE(namesAfter.size(), 8);
    int differ = 0;
    for (int i = 0; i < namesAfter.size(); ++i) {
        // Compared as whole numbers, so the types in which a back end returns its integers do not
        // matter.
        QCOMPARE(namesAfter.at(i).value(QStringLiteral("id")).toLongLong(),
                 namesBefore.at(i).value(QStringLiteral("id")).toLongLong());
        // A comparison adds 1 for a row that differs and 0 for one that is equal, so the sum is
        // the number of changed rows, to be held against the reported count.
        differ += namesAfter.at(i) != namesBefore.at(i);
    }
    QCOMPARE(differ, 2);
    // Finds the name wherever it stands, where refreshKeepsAbsences looks at a fixed row.
    QVERIFY(std::any_of(namesAfter.cbegin(), namesAfter.cend(), [](const QVariantMap &row) {
        return row.value(QStringLiteral("name")).toString() == QStringLiteral("محمد علي");
    }));
    QCOMPARE(fixture::query(s, absences), absencesBefore);
}

// Both rows end with exit code 1, so only the message shows which check stopped the command: the
// desk fails at its rights, the owner later at the missing files.
void TestAccess::refreshOnServerRefusedToDesk_data()
{
    QTest::addColumn<bool>("desk"); // the command run by a desk's login, or by the owner's
    QTest::addColumn<QString>("message");
    QTest::newRow("a desk") << true << QStringLiteral("لمالكها وحده");
    // The owner passes the check of rights and reaches the Access files (none here).
    QTest::newRow("the owner") << false << QStringLiteral("REP3.mdb بصيغة Access");
}

void TestAccess::refreshOnServerRefusedToDesk()
{
    QFETCH(bool, desk);
    QFETCH(QString, message);
    // There is no row for the file here, as rights by login exist only on the server.
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation inst;
    sample::SchoolData school = fixture::basicSchool();
    school.students = {fixture::studentNamed(1, 1, QStringLiteral("سعد علي فهد الحربي"), "11")};
    school.absences = {fixture::absence(QStringLiteral("11"), 1.0, 12, 3, 1446)};
    QVERIFY(inst.writeSingle(school));
    QString error;
    QStringList grants;
    // Moving the school also hands back the grants, from which a desk's login is made below.
    QVERIFY2(inst.moveToServer(&error, &grants), qPrintable(error));
    const QString conninfo = desk ? fixture::deskLogin(grants, core::stores::singleSchoolSchema(),
                                                       QStringLiteral("refresh_desk"))
                                  : fixture::serverConnInfo();
    QVERIFY(!conninfo.isEmpty());
    // A connection of its own with the owner's login, so the students are read with the same
    // rights in both rows, before and after.
    core::Store owner;
    QVERIFY2(owner.openServer(fixture::serverConnInfo(), core::stores::singleSchoolSchema(),
                              core::Store::Mode::ReadOnly, &error),
             qPrintable(error));
    const QString students = QStringLiteral("SELECT * FROM st_student ORDER BY numberh");
    const auto before = fixture::query(owner, students);
    // Two empty results would be equal as well, so there must be something to compare.
    QVERIFY(!before.isEmpty());
    const auto folderBefore = snapshot(inst.dir());

    QTemporaryDir src;
    // An Access file, but not REP3.mdb, so the owner's run ends with that file missing and never
    // gets to replace anything.
    QVERIFY(copyFile(samplePath(QStringLiteral("testV2000.mdb")), src.filePath("other.mdb")));
    core::Installation installation(inst.dir());
    installation.useServer(conninfo);
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // Goes through the full command line and an installation set to the server, unlike
    // refreshRefusals, which calls the refresh directly with a folder.
    QCOMPARE(cli::run({QStringLiteral("--refresh-from-access"), src.path()}, installation,
                      outStream, errStream),
             1);
    errStream.flush();
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(out.isEmpty());
    QCOMPARE(fixture::query(owner, students), before);
    QCOMPARE(snapshot(inst.dir()), folderBefore);
}

// Follows a converted school through a whole day's work: open, choose a grade, find the student,
// record, read back. The column types come from a real conversion, so a change in what the
// converter declares would show here.
void TestAccess::convertedSchoolRecordsAnAbsence()
{
    // No Access file with the register's tables can be written on these machines, so the
    // school is built from the column types the converter gave a sample's Text, Integer
    // and Double columns, next to the converted sample itself.
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("old")), data = dir.filePath("data");
    QVERIFY(QDir().mkpath(src));
    QVERIFY(
        copyFile(samplePath(QStringLiteral("testV2000.mdb")), QDir(src).filePath("testV2000.mdb")));
    core::access::ImportReport report;
    QString error;
    // This import makes the data folder that the two stores below are written to.
    QVERIFY2(core::access::importInstallation(src, data, &report, &error), qPrintable(error));
    QStringList columns, types;
    storedRows(QDir(data).filePath(QStringLiteral("testV2000.mdb")), QStringLiteral("Table1"),
               &columns, &types);
    QCOMPARE(columns.size(), 9);
    // Taken by position from the nine columns of Table1, so they depend on the order that
    // declaredTypes checks.
    const QString text = types.at(0), integer = types.at(3), real = types.at(5); // A, D, F

    // Creates a store with the given tables, fills in the rows and adds the register's indexes. A
    // table without an entry in rows stays empty. The store is closed when the lambda returns,
    // before the register opens the same file.
    const auto makeStore = [&](const QString &name,
                               const QVector<QPair<QString, QVector<core::stores::Column>>> &tables,
                               const QMap<QString, QVector<QVector<QVariant>>> &rows) {
        core::Store s;
        QString e;
        QVERIFY2(s.open(QDir(data).filePath(name), core::Store::Mode::Create, &e), qPrintable(e));
        for (const auto &t : tables) {
            QVERIFY2(core::stores::createTable(s, t.first, t.second, false, &e), qPrintable(e));
            core::stores::RowWriter writer;
            QVERIFY(writer.prepare(s, t.first, t.second.size(), &e));
            for (const QVector<QVariant> &row : rows.value(t.first))
                QVERIFY2(writer.write(row, &e), qPrintable(e));
        }
        QStringList indexes;
        QVERIFY(core::stores::addRegisterIndexes(s, &indexes, &e));
    };
    // Only shortens the lists below: pairs of a name and a type become columns, in the order
    // given.
    const auto cols = [](std::initializer_list<QPair<const char *, QString>> list) {
        QVector<core::stores::Column> result;
        for (const auto &c : list)
            result.append({QString::fromLatin1(c.first), c.second});
        return result;
    };
    // MAR1 may be empty, but it has to be there, since REP3.mdb without it is refused.
    makeStore(QStringLiteral("REP3.mdb"),
              {{QStringLiteral("MAR1"), cols({{"mar1", text}, {"code", text}})}}, {});
    makeStore(QStringLiteral("maTIBR.mdb"),
              {{QStringLiteral("st_sofoof"), cols({{"safname", text}, {"alsaf", integer}})},
               {QStringLiteral("st_fosool"),
                cols({{"alsaf", integer}, {"mosalsalf", integer}, {"faslname", text}})},
               {QStringLiteral("st_student"), cols({{"alsaf", integer},
                                                    {"alfasel", integer},
                                                    {"name1", text},
                                                    {"name2", text},
                                                    {"name3", text},
                                                    {"name4", text},
                                                    {"numberh", text}})},
               {QStringLiteral("week_code"), cols({{"id", integer},
                                                   {"start_y", integer},
                                                   {"start_m", integer},
                                                   {"start_d", integer},
                                                   {"end_y", integer},
                                                   {"end_m", integer},
                                                   {"end_d", integer},
                                                   {"term_id", text},
                                                   {"week_import", integer}})},
               {QStringLiteral("st_gheyab"), cols({{"numberh", text},
                                                   {"mosalsal", real},
                                                   {"date1_d", integer},
                                                   {"date1_m", integer},
                                                   {"date1_y", integer},
                                                   {"othr", text},
                                                   {"isPrinting", integer},
                                                   {"term", real},
                                                   {"absent_dissent", integer},
                                                   {"remark", text},
                                                   {"week_no", integer},
                                                   {"DayName", integer}})}},
              {{QStringLiteral("st_sofoof"), {{QStringLiteral("الأول"), 1}}},
               {QStringLiteral("st_fosool"), {{1, 1, QStringLiteral("أ")}}},
               {QStringLiteral("st_student"),
                {{1, 1, QStringLiteral("سعد"), QVariant(), QStringLiteral("محمد"),
                  QStringLiteral("سالم"), QStringLiteral("0012")},
                 {1, 1, QStringLiteral("فهد"), QStringLiteral("علي"), QStringLiteral("محمد"),
                  QStringLiteral("سالم"), QStringLiteral("12")}}}});
    // A failed check inside the lambda leaves only the lambda, so the test would go on with
    // half-made stores; this stops it.
    if (QTest::currentTestFailed())
        return;

    core::Register r(data);
    // Opening, reading the grades and choosing one must come in this order, as each step works on
    // what the one before has loaded.
    QVERIFY2(r.openInstallation(&error), qPrintable(error));
    QVERIFY2(r.readGrades(&error), qPrintable(error));
    const core::stores::DayKey date{12, 3, 1446};
    QVERIFY2(r.chooseGrade(0, date, &error), qPrintable(error));
    // Compared as numbers, "0012" and "12" would be one student.
    QCOMPARE(r.roll().roster.size(), 2);
    // "0012" and "12" are two students: numberh stayed text.
    const int position = r.positionByName(QStringLiteral("سعد  محمد سالم"));
    // The name is asked for with two spaces, because the second part is Null and leaves its place
    // empty between the first and the third. A negative position means that no student was found.
    QVERIFY(position >= 0);
    core::stores::AbsenceRow row;
    row.day = QStringLiteral("12");
    row.month = QStringLiteral("3");
    row.year = QStringLiteral("1446");
    row.othr = QStringLiteral("");
    row.term = 1.0;
    QStringList already;
    QVERIFY2(r.record({position}, row, &already, &error), qPrintable(error));
    // The roll is built anew, so the absence is seen as read from the store and not as remembered
    // from recording.
    QVERIFY(r.buildRoll(date, &error));
    QCOMPARE(r.roll().absent.size(), 1);
    // The list of absent students holds positions in the roster, so the number is looked up
    // through it. It must be "0012" and not the other student's "12".
    QCOMPARE(r.roll().roster.at(r.roll().absent.first()).number, QStringLiteral("0012"));
    // Asks the file itself, past the register, for the storage classes: the number must have kept
    // its zeros as text, and the day given as the text "12" must have become an integer through
    // the column's type.
    const auto stored = fixture::query(
        QDir(data).filePath(QStringLiteral("maTIBR.mdb")),
        QStringLiteral(
            "SELECT numberh, typeof(numberh) AS n, typeof(date1_d) AS d FROM st_gheyab"));
    // One row for the one student recorded; a match by numeric value could have brought in the
    // second.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).value(QStringLiteral("numberh")).toString(), QStringLiteral("0012"));
    QCOMPARE(stored.at(0).value(QStringLiteral("n")).toString(), QStringLiteral("text"));
    QCOMPARE(stored.at(0).value(QStringLiteral("d")).toString(), QStringLiteral("integer"));
}

// Makes a QCoreApplication and no graphical one, so the tests run without a display. The include
// below it is needed because a class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestAccess)
#include "tst_access.moc"
