// Keeping the school file safe: the health check at opening, layouts that must not be
// written, a full disk, a file replaced while open, the daily backups and their rotation,
// restoring and undoing a restore, the log and undoing a withdrawal, and desks killed in
// the middle of a write.
#include "fixture.h"

#include "core/details/detailcodes.h"
#include "core/safekeeping/backups.h"
#include "cli/actions.h"
#include "core/installation/installation.h"
#include "core/safekeeping/health.h"
#include "core/safekeeping/messages.h"
#include "core/stores/datadir.h"
#include "core/session/register.h"
#include "core/stores/registerlog.h"
#include "core/stores/schoolidentity.h"
#include "core/stores/storecheck.h"
#include "core/stores/store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QtTest>

#include <algorithm>
#include <tuple>

#include <cstdio>
#include <unistd.h>

using fixture::absence;
using fixture::studentNamed;

namespace {

const QString kDay = QStringLiteral("12"), kMonth = QStringLiteral("3"),
              kYear = QStringLiteral("1446");
const core::stores::DayKey kDate{12, 3, 1446};

// Grade 1, class 1: students 11, 12 (absent on the day) and 13.
sample::SchoolData school()
{
    sample::SchoolData d = fixture::basicSchool();
    d.students = {studentNamed(1, 1, QStringLiteral("سعد علي محمد سالم"), QStringLiteral("11")),
                  studentNamed(1, 1, QStringLiteral("أحمد علي محمد سالم"), QStringLiteral("12")),
                  studentNamed(1, 1, QStringLiteral("خالد علي محمد سالم"), QStringLiteral("13"))};
    d.absences = {absence(QStringLiteral("12"), 1.0, 12, 3, 1446)};
    return d;
}

bool exec(const QString &path, const QString &sql)
{
    core::Store store;
    QString error;
    if (!store.open(path, core::Store::Mode::ReadWrite, &error))
        return false;
    QSqlQuery q(store.db());
    const bool ok = q.exec(sql);
    if (!ok)
        qWarning() << sql << q.lastError().text();
    return ok;
}

// Every st_gheyab row as the exact values and types SQLite holds, in rowid order.
QStringList exactRows(const QString &path, const QString &where = QString())
{
    core::Store store;
    QString error;
    QStringList rows;
    if (!store.open(path, core::Store::Mode::ReadOnly, &error))
        return {QStringLiteral("cannot open: ") + error};
    QVector<core::stores::DeclaredColumn> columns;
    core::stores::columnsOf(store, QStringLiteral("st_gheyab"), &columns, &error);
    QStringList quoted;
    for (const core::stores::DeclaredColumn &c : columns)
        quoted.append(QStringLiteral("quote(\"%1\")").arg(c.name));
    QSqlQuery q(store.db());
    q.exec(QStringLiteral("SELECT %1 FROM st_gheyab %2 ORDER BY rowid")
               .arg(quoted.join(QStringLiteral(" || '|' || ")), where));
    while (q.next())
        rows.append(q.value(0).toString());
    return rows;
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

struct Desk
{
    explicit Desk(const QString &dir) : reg(dir) {}
    // waitForChecks: take in what the whole-file check of the opening found, which
    // otherwise runs behind the roll.
    bool open(bool waitForChecks = true)
    {
        QString error;
        const bool ok = reg.openInstallation(&error) && reg.readGrades(&error) &&
                        reg.chooseGrade(0, kDate, &error);
        if (waitForChecks)
            reg.waitForChecks();
        if (!ok)
            qWarning() << error;
        return ok;
    }
    // The roster position of a student number.
    int position(const QString &number) const
    {
        for (int p = 0; p < reg.roll().roster.size(); ++p) {
            if (reg.roll().roster.at(p).number == number)
                return p;
        }
        return -1;
    }
    QStringList absent() const
    {
        QStringList numbers;
        for (int p : reg.roll().absent)
            numbers.append(reg.roll().roster.at(p).number);
        numbers.sort();
        return numbers;
    }
    bool record(const QString &number, QString *error, const QString &remark = QString())
    {
        core::details::Choices choices;
        choices.reasonText = remark;
        QStringList already;
        return reg.record({position(number)},
                          core::details::absenceRow(kDay, kMonth, kYear, choices), &already, error);
    }
    core::Register reg;
};

// The installation of a data folder, for the command-line actions.
std::unique_ptr<core::Installation> installationOf(const QString &dataDir)
{
    return std::make_unique<core::Installation>(dataDir);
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

} // namespace

class TestSafekeeping : public QObject
{
    Q_OBJECT

private slots:
    void layoutRefusesWriting_data();
    void layoutRefusesWriting();
    void rowidColumnWithdrawsNothing();
    void binaryColumnIsLogged();
    void logFollowsTheTableLayout_data();
    void logFollowsTheTableLayout();
    void damagedIndexOpensReadOnly();
    void closedStoreStopsItsCheck();
    void readOnlyFileOrFolder_data();
    void readOnlyFileOrFolder();
    void backupFolderCheckedAtOpening_data();
    void backupFolderCheckedAtOpening();
    void fullDiskSavesNothing();
    void firstBackupOfTheDayTakenOnce();
    void leftBackupLockTakenOver_data();
    void leftBackupLockTakenOver();
    void twoAccountsShareOneInstallation();
    void busyStoreTellsToTryAgain();
    void remarkLongerThanKeptIsRefused();
    void fileChangedWhileOpen_data();
    void fileChangedWhileOpen();
    void firstWriteOfTheDayIsBackedUp();
    void firstChangeWaitsDrawing();
    void failedCopyNeverReplacesAGoodOne();
    void staleCopiesAreRemovedAtTheNextBackup();
    void fullDiskDuringTheBackup_data();
    void fullDiskDuringTheBackup();
    void firstWriteKeepsTheSchoolIdentity_data();
    void firstWriteKeepsTheSchoolIdentity();
    void rotationOver400Days();
    void restoreAndUndoTheRestore();
    void restoreMovesADamagedFileAside_data();
    void restoreMovesADamagedFileAside();
    void restoreRefusesBadCopies_data();
    void restoreRefusesBadCopies();
    void undoWithdrawal_data();
    void undoWithdrawal();
    void killedDesksLeaveWholeClicks_data();
    void killedDesksLeaveWholeClicks();
};

void TestSafekeeping::layoutRefusesWriting_data()
{
    // The st_gheyab layout; the word the reason must name.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("named");
    const QString rest =
        QStringLiteral("othr NUMERIC, isPrinting INTEGER, absent_dissent INTEGER, remark TEXT,"
                       " week_no INTEGER, DayName INTEGER");
    QTest::newRow("date columns as text")
        << QStringLiteral("numberh TEXT, mosalsal REAL, date1_d TEXT, date1_m TEXT, date1_y TEXT,"
                          " term REAL, ") +
               rest
        << QStringLiteral("date1_d");
    QTest::newRow("untyped term")
        << QStringLiteral("numberh TEXT, mosalsal REAL, date1_d INTEGER, date1_m INTEGER,"
                          " date1_y INTEGER, term, ") +
               rest
        << QStringLiteral("term");
    QTest::newRow("a column named rowid")
        << QStringLiteral("rowid INTEGER, numberh TEXT, mosalsal REAL, date1_d INTEGER,"
                          " date1_m INTEGER, date1_y INTEGER, term REAL, ") +
               rest
        << QStringLiteral("rowid");
    QTest::newRow("a column named OID")
        << QStringLiteral("numberh TEXT, mosalsal REAL, date1_d INTEGER, date1_m INTEGER,"
                          " date1_y INTEGER, term REAL, OID TEXT, ") +
               rest
        << QStringLiteral("oid");
    QTest::newRow("no remark column")
        << QStringLiteral("numberh TEXT, mosalsal REAL, date1_d INTEGER, date1_m INTEGER,"
                          " date1_y INTEGER, term REAL, othr NUMERIC, isPrinting INTEGER,"
                          " absent_dissent INTEGER, week_no INTEGER, DayName INTEGER")
        << QStringLiteral("remark");
}

void TestSafekeeping::layoutRefusesWriting()
{
    QFETCH(QString, layout);
    QFETCH(QString, named);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    QVERIFY(exec(path, QStringLiteral("DROP TABLE st_gheyab")));
    QVERIFY(exec(path, QStringLiteral("CREATE TABLE st_gheyab (%1)").arg(layout)));
    QVERIFY(exec(path, QStringLiteral("INSERT INTO st_gheyab (numberh, mosalsal, date1_d,"
                                      " date1_m, date1_y) VALUES ('12', 1, 12, 3, 1446)")));
    const QByteArray before = fileHash(path);

    Desk desk(inst.dir());
    QVERIFY(desk.open()); // the roll is read
    QVERIFY(!desk.reg.writable());
    QVERIFY2(desk.reg.writeRefusal().contains(named), qPrintable(desk.reg.writeRefusal()));
    // Told once, at opening.
    QCOMPARE(desk.reg.takeNotice(), desk.reg.writeRefusal());
    QVERIFY(desk.reg.takeNotice().isEmpty());

    QString error;
    QVERIFY(!desk.record(QStringLiteral("13"), &error));
    QCOMPARE(error, desk.reg.writeRefusal());
    QVERIFY(!desk.reg.withdraw({desk.position(QStringLiteral("12"))}, &error));
    QCOMPARE(error, desk.reg.writeRefusal());
    QCOMPARE(fileHash(path), before);
    QVERIFY(!QDir(core::safekeeping::backupFolder(inst.dir())).exists());
}

void TestSafekeeping::rowidColumnWithdrawsNothing()
{
    // A conversion tool left a column named rowid holding the same number in every row.
    // Without the register's own checks a withdrawal deleted the whole table; the store
    // functions alone must still delete exactly one row or nothing.
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    QVERIFY(exec(path, QStringLiteral("DROP TABLE st_gheyab")));
    QVERIFY(exec(
        path, QStringLiteral("CREATE TABLE st_gheyab (rowid INTEGER, numberh TEXT, mosalsal REAL,"
                             " date1_d INTEGER, date1_m INTEGER, date1_y INTEGER, othr NUMERIC,"
                             " isPrinting INTEGER, term REAL, absent_dissent INTEGER, remark TEXT,"
                             " week_no INTEGER, DayName INTEGER)")));
    for (int day = 1; day <= 5; ++day) {
        QVERIFY(exec(path, QStringLiteral("INSERT INTO st_gheyab (rowid, numberh, mosalsal,"
                                          " date1_d, date1_m, date1_y) VALUES (7, '%1', 1, %2,"
                                          " 3, 1446)")
                               .arg(day % 2 ? QStringLiteral("11") : QStringLiteral("12"))
                               .arg(day)));
    }
    const QStringList before = exactRows(path);
    QString error;
    std::unique_ptr<core::SchoolStore> school =
        fixture::openFile(path, core::Store::Mode::ReadWrite, &error);
    QVERIFY2(school, qPrintable(error));
    QVERIFY(!school->withdrawStudents({QStringLiteral("11")}, {1, 3, 1446}, &error));
    school.reset();
    QCOMPARE(exactRows(path), before);
}

void TestSafekeeping::binaryColumnIsLogged()
{
    // A column the register does not know, holding binary values (an OLE field of a
    // converted file): recording and withdrawing still work and are logged.
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    QVERIFY(exec(path, QStringLiteral("ALTER TABLE st_gheyab ADD COLUMN picture BLOB")));
    QVERIFY(exec(path, QStringLiteral("UPDATE st_gheyab SET picture = x'00ff10'")));
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    QString error;
    QVERIFY2(desk.reg.withdraw({desk.position(QStringLiteral("12"))}, &error), qPrintable(error));
    QVERIFY2(desk.record(QStringLiteral("13"), &error), qPrintable(error));
    const auto log = fixture::query(
        path, "SELECT action, json_extract(content, '$.picture') AS picture FROM register_log"
              " ORDER BY id");
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).value("action").toString(), core::stores::withdrawAction());
    QCOMPARE(log.at(0).value("picture").toString(), QStringLiteral("00FF10"));
    QCOMPARE(log.at(1).value("action").toString(), core::stores::recordAction());
}

void TestSafekeeping::logFollowsTheTableLayout_data()
{
    QTest::addColumn<QString>("before");  // made before the desk opens; empty: nothing
    QTest::addColumn<QString>("between"); // made by another desk between two recordings
    QTest::newRow("a column added")
        << QString() << "ALTER TABLE st_gheyab ADD COLUMN note TEXT DEFAULT 'n'";
    QTest::newRow("a column dropped") << "ALTER TABLE st_gheyab ADD COLUMN note TEXT"
                                      << "ALTER TABLE st_gheyab DROP COLUMN note";
    QTest::newRow("a column named with a quote")
        << QString() << "ALTER TABLE st_gheyab ADD COLUMN \"it's\" TEXT DEFAULT 'x'";
    QTest::newRow("the log table dropped") << QString() << "DROP TABLE register_log";
}

void TestSafekeeping::logFollowsTheTableLayout()
{
    // The desk keeps its log statement between clicks: a change of the table made
    // meanwhile shows in the next log row, which holds every column the table has then.
    QFETCH(QString, before);
    QFETCH(QString, between);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    if (!before.isEmpty())
        QVERIFY(exec(path, before));
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    QString error;
    QVERIFY2(desk.record(QStringLiteral("11"), &error), qPrintable(error));
    QVERIFY(exec(path, between));
    QVERIFY2(desk.record(QStringLiteral("13"), &error), qPrintable(error));
    QStringList columns;
    for (const QVariantMap &c : fixture::query(path, "PRAGMA table_info(st_gheyab)"))
        columns.append(c.value("name").toString());
    const auto last = fixture::query(
        path, "SELECT numberh, action FROM register_log WHERE id = (SELECT max(id) FROM"
              " register_log)");
    QCOMPARE(last.size(), 1);
    QCOMPARE(last.at(0).value("numberh").toString(), QStringLiteral("13"));
    QCOMPARE(last.at(0).value("action").toString(), core::stores::recordAction());
    QStringList keys;
    QVariantMap values;
    for (const QVariantMap &pair :
         fixture::query(path, "SELECT j.key, j.value FROM register_log l, json_each(l.content) j"
                              " WHERE l.id = (SELECT max(id) FROM register_log)")) {
        keys.append(pair.value("key").toString());
        values.insert(pair.value("key").toString(), pair.value("value"));
    }
    QCOMPARE(keys, columns);
    QCOMPARE(values.value("numberh").toString(), QStringLiteral("13"));
    if (columns.contains(QStringLiteral("it's")))
        QCOMPARE(values.value("it's").toString(), QStringLiteral("x"));
}

void TestSafekeeping::damagedIndexOpensReadOnly()
{
    fixture::Installation inst;
    sample::SchoolData d = school();
    // Reasons long enough that the end of the index page holds the text of a key.
    for (int day = 1; day <= 20; ++day)
        d.absences.append(absence(
            QStringLiteral("11"), double(day), day, 4, 1446,
            {{QStringLiteral("remark"), QStringLiteral("reason %1 ").arg(day).repeated(8)}}));
    QVERIFY(inst.writeSingle(d));
    const QString path = inst.singleSchoolPath();
    QVERIFY(exec(path, QStringLiteral("CREATE INDEX st_gheyab_remark ON st_gheyab (remark)")));

    // Yesterday's backup is good.
    QString error, made;
    {
        std::unique_ptr<core::SchoolStore> school =
            fixture::openFile(path, core::Store::Mode::ReadWrite, &error);
        QVERIFY2(school, qPrintable(error));
        core::Store &store = school->connection();
        QVERIFY2(core::safekeeping::makeBackup(
                     store, inst.dir(), QDateTime::currentDateTime().addDays(-1), &made, &error),
                 qPrintable(error));
    }
    const auto root =
        fixture::query(path, "SELECT rootpage FROM sqlite_master WHERE name = 'st_gheyab_remark'");
    const auto pageSize = fixture::query(path, "PRAGMA page_size");
    QCOMPARE(root.size(), 1);
    const qint64 size = pageSize.at(0).value("page_size").toLongLong();
    const qint64 pageEnd = root.at(0).value("rootpage").toLongLong() * size;
    {
        // 16 bytes of a key's text: the page stays well formed, the key no longer
        // matches its row.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(pageEnd - 40));
        QCOMPARE(file.write(QByteArray(16, 'Z')), qint64(16));
    }
    const QByteArray before = fileHash(path);

    Desk desk(inst.dir());
    QVERIFY(desk.open());
    QVERIFY(!desk.reg.writable());
    const QString notice = desk.reg.takeNotice();
    QVERIFY2(notice.contains(QStringLiteral("تالف")), qPrintable(notice));
    QVERIFY2(notice.contains(QFileInfo(made).fileName()), qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("daily-absence --restore")), qPrintable(notice));
    // The line names the data folder, which is not the default one, so it runs as printed.
    QVERIFY2(notice.contains(QStringLiteral(" --data-dir ") + QDir::toNativeSeparators(inst.dir())),
             qPrintable(notice));
    // The command stands alone on its line, with no invisible mark to break it when pasted
    // into a shell.
    const QStringList lines = notice.split(QLatin1Char('\n'));
    const auto command = std::find_if(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.contains(QStringLiteral("--restore"));
    });
    QVERIFY(command != lines.cend());
    QVERIFY2(command->startsWith(QStringLiteral("daily-absence --restore /")),
             qPrintable(*command));
    QCOMPARE(*command, command->trimmed());
    // The roll is shown; nothing is written.
    QCOMPARE(desk.absent(), QStringList{QStringLiteral("12")});
    QVERIFY(!desk.record(QStringLiteral("13"), &error));
    QVERIFY(error.contains(QStringLiteral("تالف")));
    QVERIFY(!desk.reg.withdraw({desk.position(QStringLiteral("12"))}, &error));
    QCOMPARE(fileHash(path), before);
    QCOMPARE(core::safekeeping::backupsOf(inst.dir(), path).size(), 1);

    // The check that reads the whole file runs behind the roll: the roll is there at once,
    // nothing is told until the check has ended, and then the file turns read-only.
    Desk later(inst.dir());
    QSignalSpy found(&later.reg, &core::Register::checksFinished);
    QVERIFY(later.open(false));
    QVERIFY(later.reg.takeNotice().isEmpty());
    QCOMPARE(later.absent(), QStringList{QStringLiteral("12")});
    later.reg.waitForChecks();
    QCOMPARE(found.count(), 1);
    QVERIFY(!later.reg.writable());
    QVERIFY(later.reg.takeNotice().contains(QStringLiteral("تالف")));
    // A write that comes before the check has ended waits for it, and is refused.
    Desk hasty(inst.dir());
    QVERIFY(hasty.open(false));
    QVERIFY(!hasty.record(QStringLiteral("13"), &error));
    QVERIFY2(error.contains(QStringLiteral("تالف")), qPrintable(error));
    QCOMPARE(fileHash(path), before);
}

void TestSafekeeping::closedStoreStopsItsCheck()
{
    // The whole-file check of a store that closes is stopped, not waited for: its
    // connection's statements end as soon as the flag is set.
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    core::Store store;
    QString error;
    QVERIFY2(store.open(inst.singleSchoolPath(), core::Store::Mode::ReadOnly, &error),
             qPrintable(error));
    core::stores::Interrupter interrupter;
    interrupter.attach(store);
    const QString count = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1"
                                         " FROM n WHERE i < 100000) SELECT count(*) FROM n");
    {
        QSqlQuery q(store.db());
        QVERIFY(q.exec(count) && q.next());
        QCOMPARE(q.value(0).toInt(), 100000);
    }
    interrupter.interrupt();
    QSqlQuery q(store.db());
    QVERIFY(!q.exec(count) || !q.next());
    QVERIFY2(q.lastError().text().contains(QStringLiteral("interrupt")),
             qPrintable(q.lastError().text()));

    // Stopped before the check's connection was even open: it runs nothing.
    core::Store late;
    QVERIFY2(late.open(inst.singleSchoolPath(), core::Store::Mode::ReadOnly, &error),
             qPrintable(error));
    core::stores::Interrupter early;
    early.interrupt();
    early.attach(late);
    QSqlQuery r(late.db());
    QVERIFY(!r.exec(count) || !r.next());
    early.detach();
}

void TestSafekeeping::readOnlyFileOrFolder_data()
{
    QTest::addColumn<bool>("folder"); // else the file
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

void TestSafekeeping::readOnlyFileOrFolder()
{
    QFETCH(bool, folder);
    if (geteuid() == 0)
        QSKIP("root may write to read-only files and folders");
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner;
    if (folder)
        QVERIFY(QFile::setPermissions(inst.dir(), readOnly));
    else
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    const QByteArray before = fileHash(path);
    Desk desk(inst.dir());
    const bool opened = desk.open();
    QString error;
    const bool recorded = desk.record(QStringLiteral("13"), &error);
    QFile::setPermissions(inst.dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(opened);
    QVERIFY(!desk.reg.writable());
    QVERIFY2(desk.reg.writeRefusal().contains(QStringLiteral("للقراءة فقط")),
             qPrintable(desk.reg.writeRefusal()));
    QVERIFY(!recorded);
    QCOMPARE(error, desk.reg.writeRefusal());
    QCOMPARE(fileHash(path), before);
}

void TestSafekeeping::backupFolderCheckedAtOpening_data()
{
    QTest::addColumn<QString>("folder"); // "none", "read-only", "file"
    QTest::addColumn<bool>("writable");
    QTest::newRow("no folder yet: made at the first change") << QStringLiteral("none") << true;
    QTest::newRow("a folder this account may not write") << QStringLiteral("read-only") << false;
    // Root writes in a read-only folder, but not in a folder that is a file.
    QTest::newRow("a file in the folder's place") << QStringLiteral("file") << false;
}

// The opening says at once, naming the folder, that the backups folder cannot be written,
// instead of the day's first change failing at its copy.
void TestSafekeeping::backupFolderCheckedAtOpening()
{
    QFETCH(QString, folder);
    QFETCH(bool, writable);
    if (folder == QLatin1String("read-only") && geteuid() == 0)
        QSKIP("root may write to read-only folders");
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString backups = core::safekeeping::backupFolder(inst.dir());
    if (folder == QLatin1String("read-only")) {
        QVERIFY(QDir().mkpath(backups));
        QVERIFY(QFile::setPermissions(backups, QFile::ReadOwner | QFile::ExeOwner));
    } else if (folder == QLatin1String("file")) {
        QFile file(backups.chopped(1));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    }
    const QByteArray before = fileHash(inst.singleSchoolPath());
    Desk desk(inst.dir());
    const bool opened = desk.open();
    QString error;
    const bool recorded = desk.record(QStringLiteral("13"), &error);
    if (folder == QLatin1String("read-only"))
        QFile::setPermissions(backups, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(opened);
    QCOMPARE(desk.reg.writable(), writable);
    QCOMPARE(recorded, writable);
    if (writable) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(core::safekeeping::backupsOf(inst.dir(), inst.singleSchoolPath()).size(), 1);
        return;
    }
    const QString refusal = desk.reg.writeRefusal();
    QVERIFY2(refusal.contains(QDir::toNativeSeparators(backups)) &&
                 refusal.contains(QStringLiteral("صلاحية الكتابة")),
             qPrintable(refusal));
    QCOMPARE(error, refusal);
    QCOMPARE(fileHash(inst.singleSchoolPath()), before);
}

void TestSafekeeping::firstBackupOfTheDayTakenOnce()
{
    // This test is the desk taking the day's first backup: it holds the backup lock while
    // a second desk (another process) makes its first change of the day.
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(fixture::basicSchool()));
    const QString school = core::stores::singleSchoolPath(inst.dir());
    QVERIFY(QDir().mkpath(core::safekeeping::backupFolder(inst.dir())));
    QLockFile lock(core::safekeeping::backupFolder(inst.dir()) +
                   QStringLiteral("maTIBR.backup-lock"));
    QVERIFY(lock.tryLock(0));
    QProcess desk;
    desk.start(QCoreApplication::applicationDirPath() + QStringLiteral("/backup_helper"),
               {inst.dir(), school, QStringLiteral("11")});
    QVERIFY(desk.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += desk.readAllStandardOutput()).contains("waiting") ||
                                 desk.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(said.contains("waiting"), desk.readAllStandardError().constData());
    // The first desk's copy is made; then the lock is let go.
    QString error, made;
    {
        core::Store store;
        QVERIFY2(store.open(school, core::Store::Mode::ReadOnly, &error), qPrintable(error));
        QVERIFY2(core::safekeeping::makeBackup(store, inst.dir(), QDateTime::currentDateTime(),
                                               &made, &error),
                 qPrintable(error));
    }
    lock.unlock();
    QVERIFY(desk.waitForFinished(60000));
    QVERIFY2(desk.exitCode() == 0, desk.readAllStandardError().constData());
    const auto copies = core::safekeeping::backupsOf(inst.dir(), school);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.first().path, made);
    QCOMPARE(fixture::query(school, QStringLiteral("SELECT numberh FROM st_gheyab")).size(), 1);
}

void TestSafekeeping::leftBackupLockTakenOver_data()
{
    // What the lock file holds, in QLockFile's lines (process, program, computer), and how
    // long ago it was last written.
    QTest::addColumn<QString>("holds");
    QTest::addColumn<int>("ageSeconds");
    QTest::newRow("empty: the desk died while making it") << QString() << 5;
    QTest::newRow("a process of this computer that has ended") << QStringLiteral("%dead") << 0;
    QTest::newRow("another computer's, older than the backup can take")
        << QStringLiteral("4242\ndaily-absence\nanother-computer\n") << 300;
}

// A backup lock whose desk is gone does not hold up the day's first change: it is taken
// over within seconds, and the change is saved after the day's copy.
void TestSafekeeping::leftBackupLockTakenOver()
{
    QFETCH(QString, holds);
    QFETCH(int, ageSeconds);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString folder = core::safekeeping::backupFolder(inst.dir());
    QVERIFY(QDir().mkpath(folder));
    if (holds == QLatin1String("%dead")) {
        // A lock file as this computer's desks write it, of a process that has ended.
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished());
        const QString sample = folder + QStringLiteral("sample-lock");
        {
            QLockFile own(sample);
            QVERIFY(own.tryLock(0));
            QFile written(sample);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QStringList lines = QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'));
            lines[0] = QString::number(endedPid);
            holds = lines.join(QLatin1Char('\n'));
        }
        QVERIFY(!QFile::exists(sample));
    }
    QFile lock(folder + QStringLiteral("maTIBR.backup-lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(holds.toUtf8());
    lock.flush();
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                             QFileDevice::FileModificationTime));
    lock.close();

    Desk desk(inst.dir());
    QVERIFY(desk.open());
    QElapsedTimer took;
    took.start();
    QString error;
    QVERIFY2(desk.record(QStringLiteral("13"), &error), qPrintable(error));
    QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(core::safekeeping::backupsOf(inst.dir(), inst.singleSchoolPath()).size(), 1);
}

// Two accounts of one computer, both of the group of a group-shared data folder (setgid,
// as the README's shared setting makes it), with the usual umask 022: the day's first
// change of one school by one account, then of the other school by the other, then a
// restore by the first and a change by the second. Each is saved at once. The accounts
// are made here with useradd, which needs root: the test fails, it does not skip, when it
// cannot make them.
void TestSafekeeping::twoAccountsShareOneInstallation()
{
    if (::geteuid() != 0)
        QFAIL("two accounts of the computer are made with useradd: run the tests as root");
    QCOMPARE(QProcess::execute(QStringLiteral("groupadd"), {"-f", "da-staff"}), 0);
    for (const char *desk : {"da-desk1", "da-desk2"}) {
        if (QProcess::execute(QStringLiteral("id"), {QString::fromLatin1(desk)}) != 0)
            QCOMPARE(QProcess::execute(QStringLiteral("useradd"),
                                       {"-M", "-N", "-g", "da-staff", QString::fromLatin1(desk)}),
                     0);
    }
    QTemporaryDir parent;
    QVERIFY(QFile::setPermissions(
        parent.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                           QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    const QString dir = parent.path() + QStringLiteral("/data/");
    QVERIFY(QDir().mkpath(dir));
    QString error;
    QVERIFY2(sample::writeSettings(core::stores::settingsPath(dir),
                                   {{QStringLiteral("أ"), QStringLiteral("1")},
                                    {QStringLiteral("ب"), QStringLiteral("2")}},
                                   &error),
             qPrintable(error));
    for (const char *code : {"1", "2"})
        QVERIFY2(sample::writeSchool(core::stores::schoolPath(dir, QString::fromLatin1(code)),
                                     school(), &error),
                 qPrintable(error));
    // The shared setting: the folder and its files the group's, the folder setgid.
    QCOMPARE(QProcess::execute(QStringLiteral("chgrp"), {"-R", "da-staff", dir}), 0);
    QCOMPARE(QProcess::execute(QStringLiteral("chmod"), {"2770", dir}), 0);
    QCOMPARE(QProcess::execute(QStringLiteral("sh"), {"-c", "chmod 660 \"$0\"/*.mdb", dir}), 0);

    const auto asDesk = [&](const char *desk, const QStringList &arguments) {
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral("runuser"),
                      QStringList{"-u", QString::fromLatin1(desk), "--", "sh", "-c",
                                  "umask 022; exec \"$0\" \"$@\"", QStringLiteral(PROGRAM_PATH),
                                  "--data-dir", dir} +
                          arguments);
        QElapsedTimer took;
        took.start();
        const bool finished = program.waitForFinished(60000);
        const QString said = QString::fromUtf8(program.readAll());
        return std::make_tuple(finished && program.exitCode() == 0, took.elapsed(), said);
    };
    const auto saved = [&](const char *desk, const QStringList &arguments) {
        const auto [ok, ms, said] = asDesk(desk, arguments);
        QVERIFY2(ok, qPrintable(QStringLiteral("%1 %2: %3").arg(desk, arguments.join(' '), said)));
        QVERIFY2(ms < 20000, qPrintable(said));
    };
    saved("da-desk1", {"--set-school-name", "مدرسة أ", "--school", "1"});
    // The second account's first change of the day of the other school takes the backup
    // lock in the folder the first account made.
    saved("da-desk2", {"--set-school-name", "مدرسة ب", "--school", "2"});
    const auto copies =
        core::safekeeping::backupsOf(dir, core::stores::schoolPath(dir, QStringLiteral("1")));
    QCOMPARE(copies.size(), 1);
    // A restore by the first account leaves a school file the second can write.
    saved("da-desk1", {"--restore", copies.first().path});
    saved("da-desk2", {"--set-school-name", "مدرسة أ", "--school", "1"});

    // A new installation made by one account in an empty shared folder is the other's too.
    const QString fresh = parent.path() + QStringLiteral("/fresh/");
    QVERIFY(QDir().mkpath(fresh));
    QCOMPARE(QProcess::execute(QStringLiteral("chgrp"), {"da-staff", fresh}), 0);
    QCOMPARE(QProcess::execute(QStringLiteral("chmod"), {"2770", fresh}), 0);
    const auto inFresh = [&](const char *desk, const QStringList &arguments) {
        QStringList all = arguments;
        all << QStringLiteral("--data-dir") << fresh; // the last --data-dir counts
        saved(desk, all);
    };
    inFresh("da-desk1", {"--new-installation"});
    inFresh("da-desk2", {"--set-school-name", "مدرسة ج"});
}

void TestSafekeeping::fullDiskSavesNothing()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    const QStringList before = exactRows(path);
    QString error;
    std::unique_ptr<core::SchoolStore> school =
        fixture::openFile(path, core::Store::Mode::ReadWrite, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();
    QSqlQuery q(store.db());
    QVERIFY(q.exec(QStringLiteral("PRAGMA page_count")) && q.next());
    const int pages = q.value(0).toInt();
    QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
    q.finish();
    QStringList numbers;
    for (int i = 0; i < 40; ++i)
        numbers.append(QString::number(100 + i));
    core::details::Choices choices;
    choices.reasonText = QStringLiteral("سبب طويل ").repeated(20);
    const core::stores::AbsenceRow row = core::details::absenceRow(kDay, kMonth, kYear, choices);
    QVERIFY(!school->recordAbsences(numbers, row, nullptr, &error));
    QCOMPARE(core::safekeeping::troubleOf(error), core::safekeeping::Trouble::DiskFull);
    const QString message = core::safekeeping::failure(
        QStringLiteral("تعذر تسجيل الغياب في ملف %1، ولم يُحفظ شيء"), path, error, inst.dir());
    QVERIFY2(message.contains(QStringLiteral("أفرغ مساحة")), qPrintable(message));
    QVERIFY(message.endsWith(error));
    QCOMPARE(exactRows(path), before);
    // With room again the same connection saves.
    QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = 1000000")));
    QVERIFY2(school->recordAbsences(numbers, row, nullptr, &error), qPrintable(error));
    QCOMPARE(exactRows(path).size(), before.size() + numbers.size());
}

void TestSafekeeping::busyStoreTellsToTryAgain()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    const QStringList before = exactRows(path);
    core::Store otherDesk;
    QString error;
    QVERIFY(otherDesk.open(path, core::Store::Mode::ReadWrite, &error));
    QVERIFY(otherDesk.beginWrite(&error));
    std::unique_ptr<core::SchoolStore> desk =
        fixture::openFile(path, core::Store::Mode::ReadWrite, &error);
    QVERIFY2(desk, qPrintable(error));
    core::Store &store = desk->connection();
    // A short wait instead of the register's few seconds, to keep the test quick.
    QSqlQuery(store.db()).exec(QStringLiteral("PRAGMA busy_timeout = 50"));
    QVERIFY(!desk->recordAbsences({QStringLiteral("13")},
                                  core::details::absenceRow(kDay, kMonth, kYear, {}), nullptr,
                                  &error));
    const QString message = core::safekeeping::failure(
        QStringLiteral("تعذر تسجيل الغياب في ملف %1، ولم يُحفظ شيء"), path, error, inst.dir());
    QVERIFY2(message.contains(QStringLiteral("جهاز آخر يحفظ")) &&
                 message.contains(QStringLiteral("أعد المحاولة")),
             qPrintable(message));
    otherDesk.rollback();
    QCOMPARE(exactRows(path), before);
    // Once the other desk is done, the same click saves.
    QVERIFY2(desk->recordAbsences({QStringLiteral("13")},
                                  core::details::absenceRow(kDay, kMonth, kYear, {}), nullptr,
                                  &error),
             qPrintable(error));
}

void TestSafekeeping::remarkLongerThanKeptIsRefused()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    QVERIFY(exec(path, QStringLiteral("ALTER TABLE st_gheyab RENAME TO old")));
    QVERIFY(exec(
        path, QStringLiteral("CREATE TABLE st_gheyab (numberh TEXT, mosalsal REAL, date1_d INTEGER,"
                             " date1_m INTEGER, date1_y INTEGER, othr NUMERIC, isPrinting INTEGER,"
                             " term REAL, absent_dissent INTEGER, remark VARCHAR(20),"
                             " week_no INTEGER, DayName INTEGER)")));
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    QCOMPARE(desk.reg.remarkLimit(), 20);
    QString error;
    QVERIFY(!desk.record(QStringLiteral("13"), &error, QStringLiteral("x").repeated(21)));
    QVERIFY2(error.contains(QStringLiteral("فيه 21 حرفاً، ويُحفظ 20 حرفاً على الأكثر")),
             qPrintable(error));
    QVERIFY(exactRows(path).isEmpty());
    QVERIFY2(desk.record(QStringLiteral("13"), &error, QStringLiteral("x").repeated(20)),
             qPrintable(error));
    QCOMPARE(exactRows(path).size(), 1);
}

void TestSafekeeping::fileChangedWhileOpen_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("replaced") << QStringLiteral("replaced");
    QTest::newRow("moved away") << QStringLiteral("moved");
    QTest::newRow("deleted") << QStringLiteral("deleted");
}

void TestSafekeeping::fileChangedWhileOpen()
{
    QFETCH(QString, change);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    QCOMPARE(desk.absent(), QStringList{QStringLiteral("12")});

    // The old file stays reachable under another name, to see that nothing reaches it.
    const QString old = inst.dir() + QStringLiteral("old.mdb");
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(old).constData()), 0);
    const QStringList oldRows = exactRows(old);
    if (change == QLatin1String("replaced")) {
        const QString other = inst.dir() + QStringLiteral("other.mdb");
        QVERIFY(QFile::copy(path, other));
        QVERIFY(exec(other, QStringLiteral("INSERT INTO st_gheyab (numberh, mosalsal, date1_d,"
                                           " date1_m, date1_y) VALUES ('11', 1, 12, 3, 1446)")));
        QCOMPARE(
            std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
            0);
    } else if (change == QLatin1String("moved")) {
        QVERIFY(QFile::rename(path, inst.dir() + QStringLiteral("elsewhere.mdb")));
    } else {
        QVERIFY(QFile::remove(path));
    }

    QString error;
    QVERIFY(!desk.record(QStringLiteral("13"), &error));
    QCOMPARE(exactRows(old), oldRows);
    if (change == QLatin1String("replaced")) {
        QVERIFY2(error.contains(QStringLiteral("استُبدل")), qPrintable(error));
        // The roll is now the new file's, and the next click writes there.
        QCOMPARE(desk.absent(), (QStringList{QStringLiteral("11"), QStringLiteral("12")}));
        QVERIFY2(desk.record(QStringLiteral("13"), &error), qPrintable(error));
        QCOMPARE(exactRows(path, QStringLiteral("WHERE numberh = '13'")).size(), 1);
        QCOMPARE(exactRows(old), oldRows);
    } else {
        QVERIFY2(error.contains(QStringLiteral("لم يعد في مكانه")), qPrintable(error));
        QVERIFY(!desk.reg.hasRoll());
        QVERIFY(desk.reg.roll().roster.isEmpty());
        QVERIFY(!desk.reg.buildRoll(kDate, &error));
    }
}

// The day's first change that comes while the copy is still being made behind the roll
// (here: held up by another desk's backup lock) waits for it without stopping the window's
// thread: the events that draw and time keep being handled, the user's input is not.
void TestSafekeeping::firstChangeWaitsDrawing()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    const QString folder = core::safekeeping::backupFolder(inst.dir());
    QVERIFY(QDir().mkpath(folder));
    QLockFile other(folder + QStringLiteral("maTIBR.backup-lock"));
    QVERIFY(other.tryLock(0));
    Desk desk(inst.dir());
    QVERIFY(desk.open(false));
    bool ticked = false;
    QTimer::singleShot(300, [&] {
        ticked = true;
        other.unlock();
    });
    QElapsedTimer clock;
    clock.start();
    QString error;
    QVERIFY2(desk.record(QStringLiteral("13"), &error), qPrintable(error));
    // Without the thread's events the other desk's lock would never be let go, and the
    // change would wait for the lock's whole time and be refused.
    QVERIFY(ticked);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    const auto copies = core::safekeeping::backupsOf(inst.dir(), path);
    QCOMPARE(copies.size(), 1);
    // The copy holds the file as it was before the change.
    QCOMPARE(
        fixture::query(copies.first().path, "SELECT 1 FROM st_gheyab WHERE numberh = '13'").size(),
        0);
}

void TestSafekeeping::firstWriteOfTheDayIsBackedUp()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    const QStringList original = exactRows(path);
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    // The copy is made behind the roll once the opening's check has passed, before any
    // change: the day's first change does not wait for it on the window's thread.
    QCOMPARE(core::safekeeping::backupsOf(inst.dir(), path).size(), 1);
    QString error;
    QVERIFY2(desk.record(QStringLiteral("13"), &error), qPrintable(error));
    QVERIFY(desk.reg.withdraw({desk.position(QStringLiteral("12"))}, &error));
    // One copy, taken before the first write: it holds the file as it was.
    const QVector<core::safekeeping::Backup> copies =
        core::safekeeping::backupsOf(inst.dir(), path);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.first().taken.date(), QDate::currentDate());
    QVERIFY(QFileInfo(copies.first().path).fileName().startsWith(QStringLiteral("maTIBR-")));
    QCOMPARE(exactRows(copies.first().path), original);
    QVERIFY(core::safekeeping::checkCopy(copies.first().path, &error));
}

void TestSafekeeping::staleCopiesAreRemovedAtTheNextBackup()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    const QString folder = core::safekeeping::backupFolder(inst.dir());
    QVERIFY(QDir().mkpath(folder));
    // Unfinished copies of this school left by desks killed while copying (one with the
    // journal SQLite was writing), and another school's, which is not this file's to touch.
    const QStringList stale = {folder + QStringLiteral("maTIBR-2026-01-05-071500.mdb.part"),
                               folder + QStringLiteral("maTIBR-2026-01-06-072000-2.mdb.part"),
                               folder + QStringLiteral("maTIBR-2026-01-06-072000-2.mdb.part") +
                                   QStringLiteral("-journal")};
    const QString others = folder + QStringLiteral("m7TIBR-2026-01-05-071500.mdb.part");
    for (const QString &file : stale + QStringList{others}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(4096, 'x')) == 4096);
    }
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    QString error;
    QVERIFY2(desk.record(QStringLiteral("13"), &error), qPrintable(error));
    for (const QString &file : stale)
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
    QVERIFY(QFileInfo::exists(others));
    QCOMPARE(core::safekeeping::backupsOf(inst.dir(), path).size(), 1);
}

void TestSafekeeping::fullDiskDuringTheBackup_data()
{
    // The disk of the backup folder: a real one with little room (a small tmpfs mounted
    // there, which needs root), or the room the code is told the disk has.
    QTest::addColumn<bool>("realDisk");
    QTest::addColumn<int>("leftKiB"); // what the tmpfs keeps free
    QTest::newRow("a disk told to have 1 KiB") << false << 0;
    QTest::newRow("a tmpfs full but for 8 KiB") << true << 8;
    // Not even the backup lock fits: the disk is still named as full.
    QTest::newRow("a tmpfs full to the last byte") << true << 0;
}

void TestSafekeeping::fullDiskDuringTheBackup()
{
    QFETCH(bool, realDisk);
    QFETCH(int, leftKiB);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    const QStringList before = exactRows(path);
    const QString folder = core::safekeeping::backupFolder(inst.dir());
    QVERIFY(QDir().mkpath(folder));
    QString filler = folder + QStringLiteral("filler");
    auto unmount = qScopeGuard([&] {
        core::safekeeping::setFreeSpaceProbe({});
        if (realDisk)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
    });
    if (realDisk) {
        if (::geteuid() != 0 ||
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=2m"), QStringLiteral("tmpfs"), folder}) != 0) {
            unmount.dismiss();
            QSKIP("mounting a tmpfs needs root");
        }
        // Fill the disk but for a few kilobytes.
        QFile f(filler);
        QVERIFY(f.open(QIODevice::WriteOnly));
        while (QStorageInfo(folder).bytesAvailable() > leftKiB * 1024 &&
               f.write(QByteArray(leftKiB > 0 ? 4096 : 512, 'x')) > 0 && f.flush())
            ;
    } else {
        core::safekeeping::setFreeSpaceProbe([](const QString &) { return qint64(1024); });
    }
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    QString error;
    QVERIFY(!desk.record(QStringLiteral("13"), &error));
    // The copy needs the school file's size (it has no free pages).
    const qint64 kib = (QFileInfo(path).size() + 1023) / 1024;
    QVERIFY2(kib * 1024 > (realDisk ? QStorageInfo(folder).bytesAvailable() : 1024),
             "the school file fits on the disk");
    // In Arabic: the disk is full, what the copy needs and what to free; nothing saved.
    QVERIFY2(error.contains(QStringLiteral("ممتلئ")) && error.contains(QStringLiteral("أفرغ")) &&
                 error.contains(QStringLiteral("لم يُحفظ شيء")),
             qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("تحتاج إلى %1 كيلوبايت").arg(kib)), qPrintable(error));
    QVERIFY2(!error.contains(QLatin1String("disk is full")), qPrintable(error));
    QCOMPARE(exactRows(path), before);
    QVERIFY(core::safekeeping::backupsOf(inst.dir(), path).isEmpty());
    QVERIFY(core::safekeeping::staleParts(inst.dir(), path).isEmpty());

    // With room again the same click saves, after its copy.
    if (realDisk)
        QVERIFY(QFile::remove(filler));
    core::safekeeping::setFreeSpaceProbe({});
    QVERIFY2(desk.record(QStringLiteral("13"), &error), qPrintable(error));
    QCOMPARE(core::safekeeping::backupsOf(inst.dir(), path).size(), 1);
    QCOMPARE(exactRows(path).size(), before.size() + 1);
}

void TestSafekeeping::firstWriteKeepsTheSchoolIdentity_data()
{
    QTest::addColumn<QString>("write");
    QTest::newRow("recording") << QStringLiteral("record");
    QTest::newRow("withdrawal") << QStringLiteral("withdraw");
    QTest::newRow("the school's name") << QStringLiteral("name");
}

// The first write of the register gives the file its identity, before the day's copy is
// taken, so the copy carries it; later writes keep it as it is.
void TestSafekeeping::firstWriteKeepsTheSchoolIdentity()
{
    QFETCH(QString, write);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    const auto identityOf = [](const QString &file) {
        core::Store store;
        QString error;
        core::stores::SchoolIdentity identity;
        if (!store.open(file, core::Store::Mode::ReadOnly, &error) ||
            !core::stores::readSchoolIdentity(store, &identity, &error))
            qWarning() << error;
        return identity;
    };
    QVERIFY(identityOf(path).isEmpty());
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    QString error;
    bool ok = false;
    if (write == QLatin1String("record"))
        ok = desk.record(QStringLiteral("13"), &error);
    else if (write == QLatin1String("withdraw"))
        ok = desk.reg.withdraw({desk.position(QStringLiteral("12"))}, &error);
    else
        ok = desk.reg.setSchoolHeading({QStringLiteral("ابتدائية الفاروق"), QString()}, &error);
    QVERIFY2(ok, qPrintable(error));
    const core::stores::SchoolIdentity kept = identityOf(path);
    QVERIFY(!kept.isEmpty());
    QCOMPARE(kept.code, QString()); // the school of a one-school installation
    const auto copies = core::safekeeping::backupsOf(inst.dir(), path);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(identityOf(copies.first().path).id, kept.id);
    QVERIFY2(desk.record(QStringLiteral("11"), &error), qPrintable(error));
    QCOMPARE(identityOf(path).id, kept.id);
    // Another school's file gets an identity of its own.
    fixture::Installation other;
    QVERIFY(other.writeSingle(school()));
    Desk otherDesk(other.dir());
    QVERIFY(otherDesk.open());
    QVERIFY2(otherDesk.record(QStringLiteral("13"), &error), qPrintable(error));
    const core::stores::SchoolIdentity otherKept = identityOf(other.singleSchoolPath());
    QVERIFY(!otherKept.isEmpty());
    QVERIFY(otherKept.id != kept.id);
}

void TestSafekeeping::failedCopyNeverReplacesAGoodOne()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    QString error, made;
    std::unique_ptr<core::SchoolStore> school =
        fixture::openFile(path, core::Store::Mode::ReadWrite, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();
    const QDateTime first(QDate(2026, 1, 10), QTime(8, 0));
    QVERIFY2(core::safekeeping::makeBackup(store, inst.dir(), first, &made, &error),
             qPrintable(error));
    const QByteArray good = fileHash(made);
    // The next copy cannot be written: its temporary name is taken by a folder.
    const QDateTime second = first.addDays(1);
    const QString blocked = core::safekeeping::backupFolder(inst.dir()) +
                            core::safekeeping::backupFileName(path, second) +
                            QStringLiteral(".part");
    QVERIFY(QDir().mkpath(blocked));
    QString secondMade;
    QVERIFY(!core::safekeeping::makeBackup(store, inst.dir(), second, &secondMade, &error));
    QVERIFY2(error.contains(QStringLiteral("نسخة احتياطية")), qPrintable(error));
    QVERIFY(secondMade.isEmpty());
    const auto copies = core::safekeeping::backupsOf(inst.dir(), path);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(fileHash(copies.first().path), good);
    QCOMPARE(core::safekeeping::newestGoodBackup(inst.dir(), path), made);
}

void TestSafekeeping::rotationOver400Days()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    QString error, made;
    std::unique_ptr<core::SchoolStore> school =
        fixture::openFile(path, core::Store::Mode::ReadWrite, &error);
    QVERIFY2(school, qPrintable(error));
    core::Store &store = school->connection();
    const QDate start(2025, 11, 20);
    QVERIFY(core::safekeeping::makeBackup(store, inst.dir(), QDateTime(start, QTime(7, 0)), &made,
                                          &error));
    // A copy every morning for 400 days, a second one some afternoons (a restore), and
    // the rotation after each, as the register does. The copies are the first one under
    // each day's name (writing each anew would only make the test slower).
    QVector<QDateTime> taken = {QDateTime(start, QTime(7, 0))};
    const QString source = inst.dir() + QStringLiteral("copy.mdb");
    QVERIFY(QFile::copy(made, source));
    for (int day = 0; day < 400; ++day) {
        QVector<QDateTime> times = {QDateTime(start.addDays(day), QTime(7, 30))};
        if (day % 9 == 4)
            times.append(QDateTime(start.addDays(day), QTime(13, 5, 9)));
        for (const QDateTime &t : times) {
            QVERIFY(QFile::copy(source, core::safekeeping::backupFolder(inst.dir()) +
                                            core::safekeeping::backupFileName(path, t)));
            taken.append(t);
        }
        core::safekeeping::rotateBackups(inst.dir(), path);
    }
    // Expected: the last copy of each of the last 30 days, and the last copy of each of
    // the last 12 months.
    QMap<QDate, QDateTime> lastOfDay;
    QMap<QPair<int, int>, QDateTime> lastOfMonth;
    for (const QDateTime &t : taken) {
        lastOfDay[t.date()] = qMax(lastOfDay.value(t.date()), t);
        const QPair<int, int> month(t.date().year(), t.date().month());
        lastOfMonth[month] = qMax(lastOfMonth.value(month), t);
    }
    QSet<QDateTime> expected;
    const QList<QDateTime> days = lastOfDay.values();
    for (int i = days.size() - 30; i < days.size(); ++i)
        expected.insert(days.at(i));
    const QList<QDateTime> months = lastOfMonth.values();
    for (int i = months.size() - 12; i < months.size(); ++i)
        expected.insert(months.at(i));
    QSet<QDateTime> kept;
    for (const core::safekeeping::Backup &b : core::safekeeping::backupsOf(inst.dir(), path))
        kept.insert(b.taken);
    QCOMPARE(kept, expected);
    // 30 days reach back into the month before the last, so 30 + 10 copies.
    QCOMPARE(kept.size(), 40);
    // No temporary file is left behind.
    QCOMPARE(QDir(core::safekeeping::backupFolder(inst.dir()))
                 .entryList({QStringLiteral("*.part")}, QDir::Files)
                 .size(),
             0);
}

void TestSafekeeping::restoreAndUndoTheRestore()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    const QStringList stateA = exactRows(path);
    QString error, backupA;
    {
        std::unique_ptr<core::SchoolStore> school =
            fixture::openFile(path, core::Store::Mode::ReadWrite, &error);
        QVERIFY2(school, qPrintable(error));
        core::Store &store = school->connection();
        QVERIFY(core::safekeeping::makeBackup(
            store, inst.dir(), QDateTime::currentDateTime().addDays(-2), &backupA, &error));
    }
    Desk desk(inst.dir());
    QVERIFY(desk.open());
    QVERIFY2(desk.record(QStringLiteral("13"), &error), qPrintable(error));
    const QStringList stateB = exactRows(path);
    QVERIFY(stateB != stateA);
    const int copiesBefore = core::safekeeping::backupsOf(inst.dir(), path).size();

    QString output;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return cli::run({QStringLiteral("--restore"), backupA},
                                     *installationOf(inst.dir()), o, e);
                 },
                 &output),
             0);
    QCOMPARE(exactRows(path), stateA);
    // The file as it was is now the newest copy, and the message names it.
    const auto copies = core::safekeeping::backupsOf(inst.dir(), path);
    QCOMPARE(copies.size(), copiesBefore + 1);
    const QString saved = copies.first().path;
    QCOMPARE(exactRows(saved), stateB);
    QVERIFY2(output.contains(QStringLiteral("--restore ") + QDir::toNativeSeparators(saved)),
             qPrintable(output));
    // The desk that was open sees the restored file at its next step.
    QVERIFY(desk.reg.buildRoll(kDate, &error));
    QCOMPARE(desk.absent(), QStringList{QStringLiteral("12")});

    // Undo the restore.
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return cli::run({QStringLiteral("--restore"), saved},
                                     *installationOf(inst.dir()), o, e);
                 },
                 &output),
             0);
    QCOMPARE(exactRows(path), stateB);
    QVERIFY(desk.reg.buildRoll(kDate, &error));
    QCOMPARE(desk.absent(), (QStringList{QStringLiteral("12"), QStringLiteral("13")}));
}

void TestSafekeeping::restoreMovesADamagedFileAside_data()
{
    // How the school file is damaged: cut short, its header or its schema page overwritten
    // (none of these opens), or a data page overwritten (opens, fails the check). With a
    // journal, a desk that died left one beside the file.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("journal");
    QTest::newRow("truncated") << QStringLiteral("truncated") << false;
    QTest::newRow("truncated, with a journal") << QStringLiteral("truncated") << true;
    QTest::newRow("header") << QStringLiteral("header") << false;
    QTest::newRow("schema page") << QStringLiteral("schema") << false;
    QTest::newRow("data page") << QStringLiteral("page") << true;
}

void TestSafekeeping::restoreMovesADamagedFileAside()
{
    QFETCH(QString, damage);
    QFETCH(bool, journal);
    fixture::Installation inst;
    sample::SchoolData d = school();
    for (int day = 1; day <= 20; ++day)
        d.absences.append(absence(QStringLiteral("11"), double(day), day, 4, 1446,
                                  {{QStringLiteral("remark"), QStringLiteral("x").repeated(400)}}));
    QVERIFY(inst.writeSingle(d));
    const QString path = inst.singleSchoolPath();
    QString error, made;
    {
        std::unique_ptr<core::SchoolStore> school =
            fixture::openFile(path, core::Store::Mode::ReadWrite, &error);
        QVERIFY2(school, qPrintable(error));
        QVERIFY(core::safekeeping::makeBackup(school->connection(), inst.dir(),
                                              QDateTime::currentDateTime().addDays(-1), &made,
                                              &error));
    }
    const QStringList good = exactRows(made);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        QVERIFY(size > 4 * 4096);
        if (damage == QLatin1String("truncated")) {
            QVERIFY(file.resize(3000));
        } else if (damage == QLatin1String("header")) {
            QCOMPARE(file.write(QByteArray(16, '\0')), qint64(16));
        } else if (damage == QLatin1String("schema")) {
            QVERIFY(file.seek(100));
            QCOMPARE(file.write(QByteArray(4000, '\x5a')), qint64(4000));
        } else {
            QVERIFY(file.seek(size / 2));
            file.write(QByteArray(size / 2, '\xff'));
        }
    }
    const QByteArray journalBytes("a journal of a desk that died");
    if (journal) {
        QFile j(path + QStringLiteral("-journal"));
        QVERIFY(j.open(QIODevice::WriteOnly));
        j.write(journalBytes);
    }
    const QByteArray damagedHash = fileHash(path);

    QString output;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return cli::run({QStringLiteral("--restore"), made},
                                     *installationOf(inst.dir()), o, e);
                 },
                 &output),
             0);
    QCOMPARE(exactRows(path), good);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    // The damaged file lies in backups/ as it was, under a name that says so and that
    // no restore or rotation takes for a backup.
    const QStringList aside = QDir(core::safekeeping::backupFolder(inst.dir()))
                                  .entryList({QStringLiteral("*damaged*.mdb")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    const QString asidePath = core::safekeeping::backupFolder(inst.dir()) + aside.first();
    QCOMPARE(fileHash(asidePath), damagedHash);
    QVERIFY2(output.contains(QDir::toNativeSeparators(asidePath)), qPrintable(output));
    QCOMPARE(core::safekeeping::backupsOf(inst.dir(), path).size(), 1);
    if (journal) {
        QFile j(asidePath + QStringLiteral("-journal"));
        QVERIFY(j.open(QIODevice::ReadOnly));
        QCOMPARE(j.readAll(), journalBytes);
    }
}

void TestSafekeeping::restoreRefusesBadCopies_data()
{
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("message");
    QTest::newRow("damaged copy") << QStringLiteral("damaged") << QStringLiteral("الفحص");
    QTest::newRow("not a backup's name")
        << QStringLiteral("misnamed") << QStringLiteral("ليس نسخة احتياطية");
    QTest::newRow("a name leading out of the folder")
        << QStringLiteral("escaping") << QStringLiteral("ليس نسخة احتياطية");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("غير موجود");
}

void TestSafekeeping::restoreRefusesBadCopies()
{
    QFETCH(QString, copy);
    QFETCH(QString, message);
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    const QString path = inst.singleSchoolPath();
    QString error, made;
    {
        std::unique_ptr<core::SchoolStore> school =
            fixture::openFile(path, core::Store::Mode::ReadWrite, &error);
        QVERIFY2(school, qPrintable(error));
        core::Store &store = school->connection();
        QVERIFY(core::safekeeping::makeBackup(
            store, inst.dir(), QDateTime::currentDateTime().addDays(-1), &made, &error));
    }
    QString file = made;
    if (copy == QLatin1String("damaged")) {
        QFile f(made);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(f.size() / 2));
        f.write(QByteArray(f.size() / 2, '\xff'));
    } else if (copy == QLatin1String("misnamed")) {
        file = inst.dir() + QStringLiteral("copy.mdb");
        QVERIFY(QFile::copy(made, file));
    } else if (copy == QLatin1String("escaping")) {
        file = core::safekeeping::backupFolder(inst.dir()) +
               QStringLiteral("m..%2FTIBR-2026-01-01-080000.mdb");
        QVERIFY(QFile::copy(made, file));
    } else {
        file = core::safekeeping::backupFolder(inst.dir()) +
               QStringLiteral("maTIBR-2020-01-01-080000.mdb");
    }
    const QByteArray before = fileHash(path);
    const int copies =
        QDir(core::safekeeping::backupFolder(inst.dir())).entryList(QDir::Files).size();
    QString output;
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return cli::run({QStringLiteral("--restore"), file},
                                     *installationOf(inst.dir()), o, e);
                 },
                 &output),
             1);
    QVERIFY2(output.contains(message), qPrintable(output));
    QCOMPARE(fileHash(path), before);
    QCOMPARE(QDir(core::safekeeping::backupFolder(inst.dir())).entryList(QDir::Files).size(),
             copies);
}

void TestSafekeeping::undoWithdrawal_data()
{
    // The day withdrawn (of days 5, 6, 7 with serials 1, 2, 3) and the serial the row
    // gets back: that of a new recording, the count of the other rows + 1.
    QTest::addColumn<int>("day");
    QTest::addColumn<double>("serial");
    QTest::newRow("the last row") << 7 << 3.0;
    QTest::newRow("a row in the middle") << 6 << 3.0;
    QTest::newRow("the first row") << 5 << 3.0;
}

void TestSafekeeping::undoWithdrawal()
{
    QFETCH(int, day);
    QFETCH(double, serial);
    fixture::Installation inst;
    sample::SchoolData d = school();
    // Values of every kind: text, the empty text, whole and real numbers, Null.
    for (int i = 0; i < 3; ++i)
        d.absences.append(absence(QStringLiteral("11"), double(i + 1), 5 + i, 3, 1446,
                                  {{QStringLiteral("othr"), i == 1 ? QVariant(QString()) : 2},
                                   {QStringLiteral("isPrinting"), 0},
                                   {QStringLiteral("term"), 1.0},
                                   {QStringLiteral("absent_dissent"), i + 1},
                                   {QStringLiteral("remark"), QStringLiteral("مرض %1").arg(i)},
                                   {QStringLiteral("week_no"), 3 + i},
                                   {QStringLiteral("DayName"), QVariant()}}));
    QVERIFY(inst.writeSingle(d));
    const QString path = inst.singleSchoolPath();
    const QString where = QStringLiteral("WHERE numberh = '11' AND date1_d = %1").arg(day);
    const QStringList withdrawnRow = exactRows(path, where);
    QCOMPARE(withdrawnRow.size(), 1);

    QString error;
    std::unique_ptr<core::SchoolStore> school =
        fixture::openFile(path, core::Store::Mode::ReadWrite, &error);
    QVERIFY2(school, qPrintable(error));
    QVERIFY2(school->withdrawStudents({QStringLiteral("11")}, {double(day), 3, 1446}, &error),
             qPrintable(error));
    school.reset();
    QVERIFY(exactRows(path, where).isEmpty());
    const auto log = fixture::query(path, "SELECT id, action FROM register_log");
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.at(0).value("action").toString(), core::stores::withdrawAction());
    const QString id = log.at(0).value("id").toString();

    QString output;
    const auto undo = [&] {
        return runCommand(
            [&](QTextStream &o, QTextStream &e) {
                return cli::run({QStringLiteral("--undo-withdrawal"), id},
                                *installationOf(inst.dir()), o, e);
            },
            &output);
    };
    // Not while the student has a row of that day again; the day is named as the program
    // writes every date.
    fixture::query(path, QStringLiteral("INSERT INTO st_gheyab (numberh, mosalsal, date1_d, "
                                        "date1_m, date1_y) VALUES ('11', 9, %1, 3, 1446)")
                             .arg(day));
    QCOMPARE(undo(), 1);
    QVERIFY2(output.contains(QStringLiteral("للطالب 11 غياب مسجل في %1/03/1446 الآن")
                                 .arg(day, 2, 10, QLatin1Char('0'))),
             qPrintable(output));
    fixture::query(path, "DELETE FROM st_gheyab WHERE mosalsal = 9");
    QCOMPARE(undo(), 0);
    // Every value as it was, of the same type; the serial as recording gives it.
    QStringList expected = withdrawnRow;
    expected.first().replace(QRegularExpression(QStringLiteral("^('11')\\|[0-9.]+\\|")),
                             QStringLiteral("\\1|%1|").arg(serial, 0, 'f', 1));
    QCOMPARE(exactRows(path, where), expected);
    QStringList serials;
    for (const auto &r : fixture::query(path, "SELECT mosalsal FROM st_gheyab WHERE numberh = '11'"
                                              " ORDER BY mosalsal"))
        serials.append(r.value("mosalsal").toString());
    QCOMPARE(serials, (QStringList{"1", "2", "3"}));

    // Once only.
    QCOMPARE(undo(), 1);
    QVERIFY2(output.contains(QStringLiteral("أُعيد هذا الغياب من قبل")), qPrintable(output));
    QCOMPARE(exactRows(path, where).size(), 1);
    // The history shows both changes with the whole row.
    QCOMPARE(runCommand(
                 [&](QTextStream &o, QTextStream &e) {
                     return cli::run({QStringLiteral("--history"), QStringLiteral("11")},
                                     *installationOf(inst.dir()), o, e);
                 },
                 &output),
             0);
    QVERIFY2(output.contains(QStringLiteral("حذف غياب")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("إعادة غياب محذوف (يلغي التغيير %1)").arg(id)),
             qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("\"remark\":\"مرض %1\"").arg(day - 5)),
             qPrintable(output));
}

void TestSafekeeping::killedDesksLeaveWholeClicks_data()
{
    fixture::addBackendRows();
}

void TestSafekeeping::killedDesksLeaveWholeClicks()
{
    // A desk killed (SIGKILL) at a random moment of recording and withdrawing, again and
    // again on the same school. After each kill: a sound file, every click whole (each day
    // holds rows for all three students or none), serials 1..n, and a log that matches
    // the rows. KILL_ROUNDS sets the number of kills (tools/soak-kill.sh runs many).
    QFETCH(QString, backend);
    SKIP_WITHOUT_SERVER(backend);
    const bool server = backend == QLatin1String("server");
    const int rounds =
        qEnvironmentVariableIsSet("KILL_ROUNDS") ? qEnvironmentVariableIntValue("KILL_ROUNDS") : 12;
    const quint32 seed = qEnvironmentVariableIsSet("KILL_SEED")
                             ? quint32(qEnvironmentVariableIntValue("KILL_SEED"))
                             : QRandomGenerator::global()->generate() % 100000;
    qInfo("kill -9 loop: %d rounds, KILL_SEED=%u", rounds, seed);
    QRandomGenerator random(seed);
    fixture::Installation inst;
    sample::SchoolData d = fixture::basicSchool();
    QVERIFY(inst.writeSingle(d));
    const QString path = inst.singleSchoolPath();
    QString school = path;
    std::unique_ptr<core::SchoolStore> onServer;
    if (server) {
        QString error;
        QVERIFY2(inst.moveToServer(&error), qPrintable(error));
        const core::StoreAddress address = core::StoreAddress::server(
            fixture::serverConnInfo(), core::stores::singleSchoolSchema());
        school = QStringLiteral("server:%1:%2").arg(address.schema, address.conninfo);
        onServer = core::Installation::openSchool(address, core::Store::Mode::ReadOnly, &error);
        QVERIFY2(onServer, qPrintable(error));
    }
    // A query as the next desk would make it: on the file (rolling back what the killed
    // desk left half done), or on the server.
    const auto rows = [&](const QString &sql) {
        return server ? fixture::query(onServer->connection(), sql) : fixture::query(path, sql);
    };
    // The log's own view of a row's day; the server's renumbering rows change no count.
    const QString day = server ? QStringLiteral("(content::json->>'date1_%1')::numeric")
                               : QStringLiteral("json_extract(content, '$.date1_%1')");
    const QString dayColumn =
        server ? QStringLiteral("date1_%1::numeric") : QStringLiteral("date1_%1");
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/churn_helper");
    int interrupted = 0;
    for (int round = 0; round < rounds; ++round) {
        // On a loaded machine a desk may not reach its first click before it is killed:
        // once half the rounds have written nothing, the kills come later, so that the
        // loop still kills desks in the middle of their writing.
        const int later =
            round >= rounds / 2 && rows(QStringLiteral("SELECT 1 FROM st_gheyab")).isEmpty() ? 5
                                                                                             : 1;
        QProcess desk;
        desk.start(helper, {school, QString::number(1400 + round), QStringLiteral("2000")});
        QVERIFY(desk.waitForStarted());
        // A desk on the server takes longer to connect before its first click.
        QTest::qWait(later * int(server ? random.bounded(150, 700) : random.bounded(20, 200)));
        if (desk.state() == QProcess::Running) {
            desk.kill();
            ++interrupted;
        }
        QVERIFY(desk.waitForFinished(30000));
        if (desk.exitStatus() == QProcess::NormalExit)
            QVERIFY2(desk.exitCode() == 0, desk.readAllStandardError().constData());

        if (!server) {
            const auto check = rows(QStringLiteral("PRAGMA integrity_check"));
            QCOMPARE(check.size(), 1);
            QCOMPARE(check.at(0).first().toString(), QStringLiteral("ok"));
        }
        QVERIFY(rows(QStringLiteral("SELECT date1_d, date1_m, date1_y FROM st_gheyab"
                                    " GROUP BY 1, 2, 3 HAVING count(*) <> 3"
                                    " OR count(DISTINCT numberh) <> 3"))
                    .isEmpty());
        for (const char *number : {"1", "2", "3"}) {
            const auto serials = rows(QStringLiteral("SELECT mosalsal FROM st_gheyab WHERE "
                                                     "numberh = '%1' ORDER BY mosalsal")
                                          .arg(QLatin1String(number)));
            for (int i = 0; i < serials.size(); ++i)
                QCOMPARE(serials.at(i).value("mosalsal").toDouble(), double(i + 1));
        }
        // A file gets its log at its first change: before it, no row either.
        if (!server &&
            rows(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'register_log'"))
                .isEmpty()) {
            QVERIFY(rows(QStringLiteral("SELECT 1 FROM st_gheyab")).isEmpty());
            continue;
        }
        // For each student and day: rows = recordings - withdrawals in the log.
        const auto mismatches = rows(
            QStringLiteral(
                "WITH logged AS (SELECT numberh, %1 AS d, %2 AS m, %3 AS y,"
                "   sum(CASE action WHEN 'withdraw' THEN -1 WHEN 'update' THEN 0 ELSE 1 END) AS n"
                "   FROM register_log GROUP BY 1, 2, 3, 4),"
                " stored AS (SELECT numberh, %4 AS d, %5 AS m, %6 AS y, count(*) AS n"
                "   FROM st_gheyab GROUP BY 1, 2, 3, 4)"
                " SELECT l.numberh FROM logged l LEFT JOIN stored s USING (numberh, d, m, y)"
                "   WHERE l.n <> coalesce(s.n, 0)"
                " UNION ALL SELECT s.numberh FROM stored s LEFT JOIN logged l"
                "   USING (numberh, d, m, y) WHERE l.n IS NULL"
                // A query that fails returns no row at all, so a sound one ends with this.
                " UNION ALL SELECT 'end'")
                .arg(day.arg(QLatin1Char('d')), day.arg(QLatin1Char('m')),
                     day.arg(QLatin1Char('y')), dayColumn.arg(QLatin1Char('d')),
                     dayColumn.arg(QLatin1Char('m')), dayColumn.arg(QLatin1Char('y'))));
        QVERIFY2(mismatches.size() == 1 && mismatches.first().first().toString() == "end",
                 qPrintable(QStringLiteral("round %1").arg(round)));
    }
    qInfo("kill -9 loop: %d of %d desks killed in the middle of their work", interrupted, rounds);
    QVERIFY(rows(QStringLiteral("SELECT 1 FROM st_gheyab")).size() > 0);
}

QTEST_GUILESS_MAIN(TestSafekeeping)
#include "tst_safekeeping.moc"
