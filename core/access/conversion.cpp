#include "core/access/conversion.h"

#include "core/stores/numbers.h"

#include "core/stores/fileformat.h"
#include "core/access/mdbreader.h"
#include "core/installation/installation.h"
#include "core/installation/servermove.h"
#include "core/safekeeping/backups.h"
#include "core/stores/datadir.h"
#include "core/stores/schoolstore.h"
#include "core/stores/schoolidentity.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"
#include "core/stores/tablecopy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <iterator>
#include <memory>

namespace core::access {

namespace {

const QString kSettingsName = QStringLiteral("REP3.mdb");
const QString kOriginalsFolder = QStringLiteral("access-originals");

// The tables a school file must have, and those a refresh replaces with their keys.
const QStringList kSchoolTables = {QStringLiteral("st_sofoof"), QStringLiteral("st_fosool"),
                                   QStringLiteral("st_student"), QStringLiteral("week_code"),
                                   QStringLiteral("st_gheyab")};

QVector<RefreshedTable> schoolRefresh()
{
    return {{QStringLiteral("st_sofoof"), {QStringLiteral("alsaf")}},
            {QStringLiteral("st_fosool"), {QStringLiteral("alsaf"), QStringLiteral("mosalsalf")}},
            {QStringLiteral("st_student"), {QStringLiteral("numberh")}},
            {QStringLiteral("week_code"), {QStringLiteral("id")}}};
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString inFile(const QString &what, const QString &path)
{
    return QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), what);
}

// The Access .mdb files of a folder, by name; false when one is damaged or of a format
// that is neither SQLite nor Access. SQLite files and other files are left out.
bool accessFilesOf(const QString &dir, QStringList *names, QString *error)
{
    names->clear();
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : entries) {
        if (info.suffix().compare(QStringLiteral("mdb"), Qt::CaseInsensitive) != 0)
            continue;
        const stores::FileFormat format = stores::detectFormat(info.filePath());
        if (stores::isJet(format)) {
            names->append(info.fileName());
        } else if (format != stores::FileFormat::Sqlite) {
            *error = stores::refusalText(
                format == stores::FileFormat::Empty ? stores::FileFormat::Unknown : format,
                info.filePath());
            return false;
        }
    }
    return true;
}

// The school files an Access REP3.mdb names through MAR1 (maTIBR.mdb when it lists
// none), with the school's name for messages.
bool schoolFilesOf(const QString &settingsPath, QVector<QPair<QString, QString>> *files,
                   QString *error)
{
    files->clear();
    MdbReader reader;
    SourceTable mar1;
    if (!reader.open(settingsPath, error) ||
        !reader.readTable(QStringLiteral("MAR1"), &mar1, error))
        return false;
    int nameColumn = -1, codeColumn = -1, converted = 0;
    for (const SourceColumn &c : mar1.columns) {
        if (c.sqlType.isEmpty())
            continue;
        if (c.name.compare(QStringLiteral("mar1"), Qt::CaseInsensitive) == 0)
            nameColumn = converted;
        if (c.name.compare(QStringLiteral("code"), Qt::CaseInsensitive) == 0)
            codeColumn = converted;
        ++converted;
    }
    if (nameColumn < 0 || codeColumn < 0) {
        *error = inFile(QStringLiteral("الحقل %1 غير موجود في الجدول MAR1")
                            .arg(nameColumn < 0 ? QStringLiteral("mar1") : QStringLiteral("code")),
                        settingsPath);
        return false;
    }
    qint64 rows = 0;
    const bool ok = reader.readRows(
        mar1,
        [&](const QVector<QVariant> &row, QString *rowError) {
            const QVariant name = row.at(nameColumn), code = row.at(codeColumn);
            if (!code.isValid() || !stores::isSafeSchoolCode(code.toString()) ||
                code.toString().isEmpty()) {
                *rowError =
                    inFile(QStringLiteral("رمز المدرسة «%1» في MAR1 غير صالح").arg(code.toString()),
                           settingsPath);
                return false;
            }
            files->append({QStringLiteral("m%1TIBR.mdb").arg(code.toString()), name.toString()});
            return true;
        },
        &rows, error);
    if (!ok)
        return false;
    if (files->isEmpty())
        files->append({QStringLiteral("maTIBR.mdb"), QString()});
    return true;
}

// True for the name of a school file: maTIBR.mdb, or m<code>TIBR.mdb with a code.
bool isSchoolFileName(const QString &name)
{
    return name.compare(QStringLiteral("maTIBR.mdb"), Qt::CaseInsensitive) == 0 ||
           (name.size() > 9 && name.startsWith(QLatin1Char('m'), Qt::CaseInsensitive) &&
            name.endsWith(QStringLiteral("TIBR.mdb"), Qt::CaseInsensitive) &&
            name.compare(kSettingsName, Qt::CaseInsensitive) != 0);
}

// Checks that an Access school file holds the tables the register reads and writes;
// the message names every table that is missing.
bool checkSchoolTables(const QString &path, const QStringList &tables, QString *error)
{
    MdbReader reader;
    if (!reader.open(path, error))
        return false;
    QStringList missing;
    for (const QString &t : tables) {
        if (!reader.tableNames().contains(t))
            missing.append(t);
    }
    if (missing.isEmpty())
        return true;
    *error = inFile(
        missing.size() == 1
            ? QStringLiteral("ليس ملف مدرسة للسجل: الجدول %1 غير موجود فيه").arg(missing.first())
            : QStringLiteral("ليس ملف مدرسة للسجل: الجداول %1 غير موجودة فيه")
                  .arg(missing.join(QStringLiteral("، "))),
        path);
    return false;
}

// True when the two files hold the same bytes.
bool sameContent(const QString &first, const QString &second)
{
    QFile a(first), b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        if (a.read(1 << 20) != b.read(1 << 20))
            return false;
    }
    return true;
}

// Copies a file and reads the copy back; a copy that differs is removed.
bool copyVerified(const QString &from, const QString &to)
{
    if (!QFile::copy(from, to))
        return false;
    if (sameContent(from, to))
        return true;
    QFile::remove(to);
    return false;
}

// Moves a file; across file systems it is copied, compared and only then removed at its
// old place.
bool moveFile(const QString &from, const QString &to)
{
    if (QFile::rename(from, to))
        return true;
    if (!QFile::copy(from, to))
        return false;
    if (sameContent(from, to) && QFile::remove(from))
        return true;
    QFile::remove(to); // the copy we made, never the original
    return false;
}

// Whether the converted table holds as many rows as libmdb read from the Access file.
bool storedRowsMatch(Store &store, const QString &table, qint64 read, QString *why)
{
    QSqlQuery q(store.db());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(stores::quoteIdentifier(table))) ||
        !q.next()) {
        *why = q.lastError().text();
        return false;
    }
    if (q.value(0).toLongLong() == read)
        return true;
    *why = QStringLiteral("في الجدول %1 بعد تحويله %2، وقُرئ من ملف Access %3")
               .arg(table, stores::counted(q.value(0).toLongLong(), stores::recordNoun()),
                    stores::counted(read, stores::recordNoun()));
    return false;
}

} // namespace

bool convertFile(const QString &source, const QString &target, ImportReport *report, QString *error)
{
    MdbReader reader;
    if (!reader.open(source, error))
        return false;
    const QString file = QFileInfo(source).fileName();
    ImportReport local;
    QString why; // the reader's or the store's words when a step fails
    bool ok = true;
    {
        Store store;
        if (!store.open(target, Store::Mode::Create, &why)) {
            *error = QStringLiteral("تعذر إنشاء الملف %1\n%2").arg(nativePath(target), why);
            return false;
        }
        ok = store.beginWrite(&why);
        for (const QString &name : reader.tableNames()) {
            SourceTable table;
            ok = ok && reader.readTable(name, &table, &why);
            if (!ok)
                break;
            QVector<stores::Column> columns;
            for (const SourceColumn &c : table.columns) {
                if (c.sqlType.isEmpty())
                    local.notConverted.append(
                        QStringLiteral("%1: %2.%3 (%4): نوع لا يحوّله البرنامج")
                            .arg(file, name, c.name, c.accessType));
                else
                    columns.append({c.name, c.sqlType});
            }
            if (name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive) ||
                columns.isEmpty()) {
                local.notConverted.append(QStringLiteral("%1: %2: %3")
                                              .arg(file, name,
                                                   columns.isEmpty()
                                                       ? QStringLiteral("لا عمود فيه يمكن تحويله")
                                                       : QStringLiteral("اسم محجوز في SQLite")));
                continue;
            }
            stores::RowWriter writer;
            qint64 rows = 0;
            ok = stores::createTable(store, name, columns, false, &why) &&
                 writer.prepare(store, name, columns.size(), &why) &&
                 reader.readRows(
                     table,
                     [&writer](const QVector<QVariant> &row, QString *rowError) {
                         return writer.write(row, rowError);
                     },
                     &rows, &why) &&
                 storedRowsMatch(store, name, rows, &why);
            local.tables.append({file, name, rows});
        }
        // A school file gets its identity at its conversion, named by the Access file's
        // name (the store is written under a temporary one).
        QVector<stores::DeclaredColumn> absences;
        ok = ok && stores::columnsOf(store, QStringLiteral("st_gheyab"), &absences, &why) &&
             (absences.isEmpty() ||
              stores::makeSchoolIdentity(store, stores::schoolCodeOfFile(source), &why));
        QStringList indexes;
        ok = ok && stores::addRegisterIndexes(store, &indexes, &why) && store.commit(&why) &&
             stores::analyze(store, &why);
        if (!ok)
            store.rollback();
        for (const QString &index : indexes)
            local.indexes.append(QStringLiteral("%1: %2").arg(file, index));
    }
    if (!ok) {
        QFile::remove(target); // our own unfinished file
        *error = QStringLiteral("تعذر تحويل الملف %1\n%2").arg(file, why);
        return false;
    }
    report->files.append(file);
    report->tables += local.tables;
    report->notConverted += local.notConverted;
    report->indexes += local.indexes;
    return true;
}

bool importInstallation(const QString &sourceDir, const QString &dataDir, ImportReport *report,
                        QString *error, const Progress &progress)
{
    *report = ImportReport();
    error->clear();
    if (!QFileInfo(sourceDir).isDir()) {
        *error = QStringLiteral("المجلد %1 غير موجود").arg(nativePath(sourceDir));
        return false;
    }
    QStringList sources;
    if (!accessFilesOf(sourceDir, &sources, error))
        return false;
    if (sources.isEmpty()) {
        *error =
            QStringLiteral("لا يوجد في المجلد %1 ملف بصيغة Access (‎.mdb)")
                .arg(nativePath(sourceDir));
        return false;
    }
    const QDir src(sourceDir);
    // REP3.mdb must come with every school file it names, and each with its tables.
    if (sources.contains(kSettingsName)) {
        QVector<QPair<QString, QString>> schools;
        if (!schoolFilesOf(src.filePath(kSettingsName), &schools, error))
            return false;
        for (const auto &school : schools) {
            if (!sources.contains(school.first)) {
                *error = school.second.isEmpty()
                             ? QStringLiteral("الملف %1 غير موجود في المجلد %2 بصيغة Access، "
                                              "وREP3.mdb لا يذكر مدارس فهو ملف المدرسة")
                                   .arg(school.first, nativePath(sourceDir))
                             : QStringLiteral("الجدول MAR1 في REP3.mdb يذكر المدرسة «%1» وملفها "
                                              "%2 غير موجود في المجلد %3 بصيغة Access")
                                   .arg(school.second, school.first, nativePath(sourceDir));
                return false;
            }
        }
    }
    // A school file that lacks the register's tables would only fail at the next start.
    for (const QString &name : sources) {
        if (isSchoolFileName(name) && !checkSchoolTables(src.filePath(name), kSchoolTables, error))
            return false;
    }

    const bool created = !QFileInfo(dataDir).exists();
    // Converting into another folder leaves the source as it is (the old program may
    // still run there); only a conversion in place moves the Access files.
    const bool inPlace = !created && QFileInfo(sourceDir).canonicalFilePath() ==
                                         QFileInfo(dataDir).canonicalFilePath();
    if (created && !QDir().mkpath(dataDir)) {
        *error = QStringLiteral("تعذر إنشاء مجلد البيانات %1").arg(nativePath(dataDir));
        return false;
    }
    const auto fail = [&]() {
        if (created)
            QDir().rmdir(dataDir); // only when still empty
        return false;
    };
    const QDir data(dataDir);
    // Stores that already hold absences are never replaced by an import.
    const QFileInfoList existing =
        data.entryInfoList({QStringLiteral("*.mdb"), QStringLiteral("*.MDB")}, QDir::Files);
    for (const QFileInfo &info : existing) {
        if (stores::detectFormat(info.filePath()) != stores::FileFormat::Sqlite)
            continue;
        Store store;
        qint64 absences = 0;
        QString storeWords;
        if (!store.open(info.filePath(), Store::Mode::ReadOnly, &storeWords) ||
            !stores::countAbsenceRows(store, &absences, &storeWords)) {
            *error = QStringLiteral("تعذر قراءة الملف %1 في مجلد البيانات\n%2")
                         .arg(info.fileName(), storeWords);
            return fail();
        }
        if (absences > 0) {
            *error = QStringLiteral("في مجلد البيانات %1 ملف %2 فيه من الغياب %3، فلا يُستبدل "
                                    "بالتحويل. لتحديث الطلاب والفصول والأسابيع من Access "
                                    "استعمل --refresh-from-access")
                         .arg(nativePath(dataDir), info.fileName(),
                              stores::counted(absences, stores::recordNoun()));
            return fail();
        }
    }

    // Every file under a temporary name first; nothing takes its place until all are done.
    QStringList temporaries;
    const auto removeTemporaries = [&]() {
        for (const QString &t : temporaries)
            QFile::remove(t);
    };
    for (const QString &name : sources) {
        if (progress)
            progress(int(temporaries.size()), int(sources.size()), name);
        const QString temporary = data.filePath(QStringLiteral(".%1.importing").arg(name));
        if (QFileInfo(temporary).isFile())
            QFile::remove(temporary); // left by an import that was cut off
        if (!convertFile(src.filePath(name), temporary, report, error)) {
            removeTemporaries();
            *report = ImportReport();
            return fail();
        }
        temporaries.append(temporary);
    }

    // The originals, and any file of the data folder that a store replaces, are moved
    // aside; on any failure everything moved goes back.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString originals = data.filePath(kOriginalsFolder + QLatin1Char('/') + stamp);
    for (int n = 2; QFileInfo::exists(originals); ++n)
        originals = data.filePath(kOriginalsFolder + QLatin1Char('/') + stamp +
                                  QStringLiteral("-%1").arg(n));
    const QString originalsParent = data.filePath(kOriginalsFolder);
    const bool parentExisted = QFileInfo(originalsParent).isDir();
    QVector<QPair<QString, QString>> moved; // from, to
    QStringList copies;                     // originals copied from another folder
    const auto undo = [&]() {
        for (int i = moved.size() - 1; i >= 0; --i)
            moveFile(moved.at(i).second, moved.at(i).first);
        for (const QString &copy : copies)
            QFile::remove(copy);
        removeTemporaries();
        // Only the folders made here, and only when empty: never the data folder.
        QDir(originals).rmdir(QStringLiteral("replaced"));
        QDir().rmdir(originals);
        if (!parentExisted)
            QDir().rmdir(originalsParent);
    };
    if (!QDir().mkpath(originals)) {
        removeTemporaries();
        *error = QStringLiteral("تعذر إنشاء المجلد %1").arg(nativePath(originals));
        *report = ImportReport();
        return fail();
    }
    for (const QString &name : sources) {
        const QString from = src.filePath(name), to = QDir(originals).filePath(name);
        if (inPlace ? !moveFile(from, to) : !copyVerified(from, to)) {
            undo();
            *error = (inPlace ? QStringLiteral("تعذر نقل الملف %1 إلى %2")
                              : QStringLiteral("تعذر نسخ الملف %1 إلى %2"))
                         .arg(nativePath(from), nativePath(originals));
            *report = ImportReport();
            return fail();
        }
        if (inPlace)
            moved.append({from, to});
        else
            copies.append(to);
    }
    for (const QString &name : sources) {
        const QString target = data.filePath(name);
        if (!QFileInfo::exists(target))
            continue;
        const QString aside = QDir(originals).filePath(QStringLiteral("replaced/") + name);
        if (!QDir().mkpath(QFileInfo(aside).path()) || !moveFile(target, aside)) {
            undo();
            *error = QStringLiteral("تعذر نقل الملف %1 جانباً").arg(nativePath(target));
            *report = ImportReport();
            return fail();
        }
        moved.append({target, aside});
        report->replaced.append(name);
    }
    for (int i = 0; i < sources.size(); ++i) {
        const QString target = data.filePath(sources.at(i));
        if (!QFile::rename(temporaries.at(i), target)) {
            for (int j = 0; j < i; ++j)
                QFile::rename(data.filePath(sources.at(j)), temporaries.at(j));
            undo();
            *error = QStringLiteral("تعذر وضع الملف %1 في مكانه").arg(nativePath(target));
            *report = ImportReport();
            return fail();
        }
    }
    // In a folder shared by a group of accounts, the new school files and the originals
    // kept aside are the group's, so that every account may write and restore them.
    for (const QString &name : sources)
        stores::shareWithFolder(data.filePath(name));
    for (const QString &folder : {originalsParent, originals})
        stores::shareWithFolder(folder);
    report->originalsDir = originals;
    report->originalsMoved = inPlace;
    return true;
}

namespace {

// One store being refreshed: its open transaction and what it will report.
struct Refresh
{
    QString source; // the Access file
    QString target; // the SQLite store
    QVector<RefreshedTable> tables;
    std::unique_ptr<Store> store;
};

// The rows added, removed and changed between two readings of a table.
void countChanges(const QHash<QString, QString> &before, const QHash<QString, QString> &after,
                  TableChange *change)
{
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            ++change->added;
        else if (before.value(it.key()) != it.value())
            ++change->changed;
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            ++change->removed;
    }
}

bool refreshTable(MdbReader &reader, Store &store, const QString &target, const QString &name,
                  const QStringList &keys, TableChange *change, QString *error)
{
    SourceTable table;
    if (!reader.readTable(name, &table, error))
        return false;
    QHash<QString, QString> before;
    QString storeWords;
    if (!stores::keyedRows(store, name, keys, &before, &storeWords)) {
        *error = inFile(storeWords, target);
        return false;
    }
    QVector<stores::Column> columns;
    QVector<int> keyPositions;
    for (const SourceColumn &c : table.columns) {
        if (c.sqlType.isEmpty())
            continue;
        if (keys.contains(c.name))
            keyPositions.append(columns.size());
        columns.append({c.name, c.sqlType});
    }
    if (keyPositions.size() != keys.size())
        keyPositions.clear();
    stores::RowWriter writer;
    if (!stores::createTable(store, name, columns, true, &storeWords) ||
        !writer.prepare(store, name, columns.size(), &storeWords)) {
        *error = inFile(storeWords, target);
        return false;
    }
    QHash<QString, QString> after;
    qint64 rows = 0;
    const bool ok = reader.readRows(
        table,
        [&](const QVector<QVariant> &row, QString *rowError) {
            QVector<QVariant> key;
            for (int k : keyPositions)
                key.append(row.at(k));
            const QString content = stores::rowText(row);
            after.insert(keyPositions.isEmpty() ? content : stores::rowText(key), content);
            return writer.write(row, rowError);
        },
        &rows, error);
    if (!ok)
        return false;
    change->table = name;
    change->total = int(rows);
    countChanges(before, after, change);
    return true;
}

// Where messages name a store being refreshed: its file's name, or its schema.
// On a server, the schema the connection searches (one connection may refresh several).
QString storeName(Store &store)
{
    if (store.address().kind != StoreAddress::Kind::Server)
        return QFileInfo(store.path()).fileName();
    QSqlQuery q(store.db());
    return q.exec(QStringLiteral("SELECT current_schema()")) && q.next() ? q.value(0).toString()
                                                                         : store.address().schema;
}

// A column of a table on the server: its name and type (text, bytea, bigint, double
// precision).
struct ServerColumn
{
    QString name;
    QString type;
};

// The columns of a table of the store's schema, in their order; empty when there is no
// such table.
bool serverColumns(Store &store, const QString &table, QVector<ServerColumn> *columns,
                   QString *error)
{
    columns->clear();
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns"
                                  " WHERE table_schema = current_schema() AND table_name = ?"
                                  " ORDER BY ordinal_position"))) {
        *error = queryErrorText(q);
        return false;
    }
    q.addBindValue(table);
    if (!q.exec()) {
        *error = queryErrorText(q);
        return false;
    }
    while (q.next())
        columns->append({q.value(0).toString(), q.value(1).toString()});
    return true;
}

QString serverIdentifier(Store &store, const QString &name)
{
    return store.db().driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

// The rows of a server table as keyedRows gives those of a file: key -> content, the key
// made of the key columns (compared without regard to case, as the server folds the
// register's names), the whole row when one is missing.
bool serverKeyedRows(Store &store, const QString &table, const QStringList &keyColumns,
                     QHash<QString, QString> *rows, QString *error)
{
    rows->clear();
    QVector<ServerColumn> columns;
    if (!serverColumns(store, table, &columns, error))
        return false;
    if (columns.isEmpty())
        return true;
    QVector<int> keys;
    for (const QString &k : keyColumns) {
        int found = -1;
        for (int i = 0; i < columns.size() && found < 0; ++i) {
            if (columns.at(i).name.compare(k, Qt::CaseInsensitive) == 0)
                found = i;
        }
        if (found < 0) {
            keys.clear();
            break;
        }
        keys.append(found);
    }
    QStringList names;
    for (const ServerColumn &c : std::as_const(columns))
        names.append(serverIdentifier(store, c.name));
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2")
                    .arg(names.join(QStringLiteral(", ")), serverIdentifier(store, table)))) {
        *error = queryErrorText(q);
        return false;
    }
    stores::collectKeyedRows(q, int(columns.size()), keys, rows);
    if (q.lastError().isValid()) {
        *error = queryErrorText(q);
        rows->clear();
        return false;
    }
    return true;
}

// One table of a school's (or the settings') schema refreshed from the Access table of
// the same name, inside the caller's transaction. The table is kept, so the desks' rights
// on it stay; a column of the Access table that it lacks is added (typed as the move
// types a column without values), one the Access table lacks is dropped, and its rows
// become the Access rows. The changes are told from the table read before and after, in
// the server's own forms on both sides.
bool refreshServerTable(MdbReader &reader, Store &store, const QString &name,
                        const QStringList &keys, TableChange *change, QString *error)
{
    SourceTable table;
    if (!reader.readTable(name, &table, error))
        return false;
    const QString target = name.toLower();
    const QString where = storeName(store);
    const auto storeFailed = [&](const QString &words) {
        *error = inFile(words, where);
        return false;
    };
    QString words;
    QHash<QString, QString> before;
    QVector<ServerColumn> present;
    if (!serverKeyedRows(store, target, keys, &before, &words) ||
        !serverColumns(store, target, &present, &words))
        return storeFailed(words);
    QVector<ServerColumn> columns; // the Access table's converted columns, as on the server
    for (const SourceColumn &c : table.columns) {
        if (c.sqlType.isEmpty())
            continue;
        const QString columnName = c.name.toLower();
        QString type = installation::serverType(columnName, c.sqlType, 0, 0, 0, 0);
        for (const ServerColumn &p : std::as_const(present)) {
            if (p.name == columnName)
                type = p.type;
        }
        columns.append({columnName, type});
    }
    QSqlQuery q(store.db());
    const auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        words = queryErrorText(q);
        return false;
    };
    const QString quotedTable = serverIdentifier(store, target);
    QStringList definitions, names, marks;
    for (const ServerColumn &c : std::as_const(columns)) {
        definitions.append(serverIdentifier(store, c.name) + QLatin1Char(' ') + c.type);
        names.append(serverIdentifier(store, c.name));
        marks.append(QStringLiteral("?"));
    }
    if (present.isEmpty()) {
        if (!run(QStringLiteral("CREATE TABLE %1 (%2)")
                     .arg(quotedTable, definitions.join(QStringLiteral(", ")))))
            return storeFailed(words);
    } else {
        for (const ServerColumn &p : std::as_const(present)) {
            bool kept = false;
            for (const ServerColumn &c : std::as_const(columns))
                kept = kept || c.name == p.name;
            if (!kept && !run(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                                  .arg(quotedTable, serverIdentifier(store, p.name))))
                return storeFailed(words);
        }
        for (int i = 0; i < columns.size(); ++i) {
            bool there = false;
            for (const ServerColumn &p : std::as_const(present))
                there = there || p.name == columns.at(i).name;
            if (!there && !run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                   .arg(quotedTable, definitions.at(i))))
                return storeFailed(words);
        }
        if (!run(QStringLiteral("DELETE FROM ") + quotedTable))
            return storeFailed(words);
    }
    if (columns.isEmpty())
        return storeFailed(QStringLiteral("الجدول %1: لا عمود فيه يمكن تحويله").arg(name));
    QSqlQuery insert(store.db());
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(quotedTable, names.join(QStringLiteral(", ")),
                                 marks.join(QStringLiteral(", ")))))
        return storeFailed(queryErrorText(insert));
    qint64 rows = 0;
    const bool ok = reader.readRows(
        table,
        [&](const QVector<QVariant> &row, QString *rowError) {
            for (int i = 0; i < columns.size(); ++i) {
                QVariant value;
                if (!installation::serverValue(row.at(i), columns.at(i).type, &value)) {
                    *rowError = inFile(QStringLiteral("الجدول %1، الحقل %2: القيمة «%3» ليست عدداً")
                                           .arg(name, columns.at(i).name, row.at(i).toString()),
                                       where);
                    return false;
                }
                insert.bindValue(i, value);
            }
            if (insert.exec())
                return true;
            *rowError = inFile(queryErrorText(insert), where);
            return false;
        },
        &rows, error);
    if (!ok)
        return false;
    QHash<QString, QString> after;
    if (!serverKeyedRows(store, target, keys, &after, &words))
        return storeFailed(words);
    change->table = name;
    change->total = int(rows);
    countChanges(before, after, change);
    return true;
}

// The register's indexes on a refreshed schema, each one whose table and columns it
// holds, made where missing (a column dropped takes its index with it).
bool addServerIndexes(Store &store, QString *error)
{
    for (const stores::IndexDefinition &index : stores::registerIndexes()) {
        QVector<ServerColumn> columns;
        if (!serverColumns(store, index.table.toLower(), &columns, error))
            return false;
        bool complete = !columns.isEmpty();
        QStringList quoted;
        for (const QString &c : index.columns) {
            bool there = false;
            for (const ServerColumn &p : std::as_const(columns))
                there = there || p.name == c.toLower();
            complete = complete && there;
            quoted.append(serverIdentifier(store, c.toLower()));
        }
        if (!complete)
            continue;
        QSqlQuery q(store.db());
        if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                        .arg(serverIdentifier(store, index.name),
                             serverIdentifier(store, index.table.toLower()),
                             quoted.join(QStringLiteral(", "))))) {
            *error = queryErrorText(q);
            return false;
        }
    }
    return true;
}

} // namespace

bool refreshStore(const QString &source, Store &store, const QVector<RefreshedTable> &tables,
                  QVector<TableChange> *changes, QString *error)
{
    MdbReader reader;
    if (!reader.open(source, error))
        return false;
    const bool server = store.address().kind == StoreAddress::Kind::Server;
    for (const RefreshedTable &t : tables) {
        TableChange change;
        change.file = storeName(store);
        if (server ? !refreshServerTable(reader, store, t.name, t.keys, &change, error)
                   : !refreshTable(reader, store, store.path(), t.name, t.keys, &change, error))
            return false;
        changes->append(change);
    }
    QStringList indexes;
    QString storeWords;
    if (server ? !addServerIndexes(store, &storeWords)
               : !stores::addRegisterIndexes(store, &indexes, &storeWords)) {
        *error = inFile(storeWords, storeName(store));
        return false;
    }
    return true;
}

namespace {

// One Access file a refresh reads: REP3.mdb or a school file it names, by the name its
// store has, with the tables it replaces.
struct RefreshSource
{
    QString source; // the Access file
    QString file;   // its name: the store's file name, or its schema's with ".mdb"
    QVector<RefreshedTable> tables;
};

// The Access files of sourceDir that a refresh reads; false when REP3.mdb is missing, a
// school file it names is missing, or lacks the register's tables.
bool refreshSources(const QString &sourceDir, QVector<RefreshSource> *sources, QString *error)
{
    sources->clear();
    const QDir src(sourceDir);
    const QString settingsSource = src.filePath(kSettingsName);
    if (!stores::isJet(stores::detectFormat(settingsSource))) {
        *error = QStringLiteral("لا يوجد في المجلد %1 ملف REP3.mdb بصيغة Access")
                     .arg(nativePath(sourceDir));
        return false;
    }
    QVector<QPair<QString, QString>> schools;
    if (!schoolFilesOf(settingsSource, &schools, error))
        return false;
    sources->append(
        {settingsSource, kSettingsName, {{QStringLiteral("MAR1"), {QStringLiteral("code")}}}});
    QStringList schoolTables;
    for (const RefreshedTable &t : schoolRefresh())
        schoolTables.append(t.name);
    for (const auto &school : schools) {
        const QString source = src.filePath(school.first);
        if (!stores::isJet(stores::detectFormat(source))) {
            *error = QStringLiteral("ملف المدرسة %1 غير موجود في المجلد %2 بصيغة Access")
                         .arg(school.first, nativePath(sourceDir));
            return false;
        }
        if (!checkSchoolTables(source, schoolTables, error))
            return false;
        sources->append({source, school.first, schoolRefresh()});
    }
    return true;
}

} // namespace

bool refreshInstallation(const QString &sourceDir, const QString &dataDir,
                         QVector<TableChange> *changes, QString *error)
{
    changes->clear();
    error->clear();
    const QDir data(dataDir);
    QVector<RefreshSource> sources;
    if (!refreshSources(sourceDir, &sources, error))
        return false;
    std::vector<Refresh> stores;
    for (const RefreshSource &s : std::as_const(sources))
        stores.push_back({s.source, data.filePath(s.file), s.tables, nullptr});
    for (Refresh &r : stores) {
        if (stores::detectFormat(r.target) != stores::FileFormat::Sqlite) {
            *error = QStringLiteral("الملف %1 غير موجود في مجلد البيانات %2 بصيغة SQLite؛ حوّل "
                                    "التثبيت أولاً بالأمر --import-access")
                         .arg(QFileInfo(r.target).fileName(), nativePath(dataDir));
            return false;
        }
    }

    // Every store is rewritten inside its own open transaction; they are committed only
    // when all are ready, so a damaged Access file changes no store.
    const auto rollbackAll = [&]() {
        for (Refresh &r : stores) {
            if (r.store)
                r.store->rollback();
        }
        changes->clear();
        return false;
    };
    for (Refresh &r : stores) {
        r.store = std::make_unique<Store>();
        QString storeWords;
        if (!r.store->open(r.target, Store::Mode::ReadWrite, &storeWords)) {
            r.store.reset();
            *error = QStringLiteral("تعذر فتح الملف %1 للكتابة\n%2")
                         .arg(nativePath(r.target), storeWords);
            return rollbackAll();
        }
        // A school file is copied into backups/ before its tables are replaced.
        QString schoolFile, made;
        QDateTime taken;
        if (safekeeping::parseBackupName(
                QFileInfo(safekeeping::backupFileName(r.target, QDateTime::currentDateTime()))
                    .fileName(),
                &schoolFile, &taken)) {
            if (!safekeeping::makeBackup(*r.store, dataDir, QDateTime::currentDateTime(), &made,
                                         error)) {
                r.store.reset();
                return rollbackAll();
            }
            safekeeping::rotateBackups(dataDir, r.target);
        }
        if (!r.store->beginWrite(&storeWords)) {
            r.store.reset();
            *error = QStringLiteral("تعذر فتح الملف %1 للكتابة\n%2")
                         .arg(nativePath(r.target), storeWords);
            return rollbackAll();
        }
        // A school file refreshed from Access keeps its identity, or gets one now.
        if (!schoolFile.isEmpty() &&
            !stores::makeSchoolIdentity(*r.store, stores::schoolCodeOfFile(r.target),
                                        &storeWords)) {
            *error = QStringLiteral("تعذر حفظ تعريف المدرسة في الملف %1\n%2")
                         .arg(nativePath(r.target), storeWords);
            return rollbackAll();
        }
        if (!refreshStore(r.source, *r.store, r.tables, changes, error))
            return rollbackAll();
    }
    for (Refresh &r : stores) {
        QString storeWords;
        if (!r.store->commit(&storeWords)) {
            *error = QStringLiteral("تعذر حفظ التحديث في الملف %1\n%2")
                         .arg(nativePath(r.target), storeWords);
            return rollbackAll();
        }
    }
    return true;
}

bool refreshServer(const QString &sourceDir, const QString &conninfo, QVector<TableChange> *changes,
                   QString *error)
{
    changes->clear();
    error->clear();
    Store server;
    if (!server.openServer(conninfo, QString(), Store::Mode::ReadWrite, error))
        return false;
    QSqlQuery q(server.db());
    q.setForwardOnly(true);
    const auto failed = [&]() {
        *error = queryErrorText(q);
        return false;
    };
    // Only the owner of the schemas (who moved them, or a role of his) replaces their
    // tables; a desk may not, and is told so before anything is read or tried.
    const auto ownsAll = [&](const QStringList &schemas) {
        if (!q.prepare(QStringLiteral(
                "SELECT n.nspname FROM pg_namespace n"
                " WHERE n.nspname = ANY (string_to_array(?, ','))"
                " AND (NOT pg_has_role(n.nspowner, 'USAGE') OR EXISTS (SELECT 1 FROM pg_class c"
                " WHERE c.relnamespace = n.oid AND c.relkind = 'r'"
                " AND NOT pg_has_role(c.relowner, 'USAGE'))) ORDER BY 1")))
            return failed();
        q.addBindValue(schemas.join(QLatin1Char(',')));
        if (!q.exec())
            return failed();
        QStringList refused;
        while (q.next())
            refused.append(q.value(0).toString());
        if (refused.isEmpty())
            return true;
        const QString login = q.exec(QStringLiteral("SELECT session_user")) && q.next()
                                  ? q.value(0).toString()
                                  : QString();
        *error = QStringLiteral("الحساب %1 لا يملك على الخادم المخططات %2، والتحديث من Access "
                                "لمالكها وحده (من نقل السجل إلى الخادم)، لا لأجهزة المكاتب")
                     .arg(login, refused.join(QStringLiteral("، ")));
        return false;
    };
    if (!ownsAll({stores::settingsSchema()}))
        return false;
    QVector<RefreshSource> sources;
    if (!refreshSources(sourceDir, &sources, error))
        return false;
    // Each file's schema: REP3, maTIBR or m<code>TIBR, the file's name without ".mdb".
    QStringList schemas;
    for (const RefreshSource &s : std::as_const(sources)) {
        const QString schema = s.file.left(s.file.size() - 4);
        if (!isSafeIdentifier(schema)) {
            *error = QStringLiteral("اسم الملف %1 لا يصلح اسماً لمخطط على الخادم").arg(s.file);
            return false;
        }
        schemas.append(schema);
    }
    for (const QString &schema : std::as_const(schemas)) {
        if (!q.prepare(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = ?")))
            return failed();
        q.addBindValue(schema);
        if (!q.exec() || !q.next())
            return failed();
        if (q.value(0).toInt() == 0) {
            *error = QStringLiteral("المخطط «%1» غير موجود على الخادم").arg(schema);
            return false;
        }
    }
    if (!ownsAll(schemas))
        return false;
    q.finish();

    // One transaction for every schema: committed only when all are ready.
    if (!server.beginWrite(error))
        return false;
    for (int i = 0; i < sources.size(); ++i) {
        if (!q.exec(QStringLiteral("SET LOCAL search_path TO ") +
                    server.db().driver()->escapeIdentifier(schemas.at(i), QSqlDriver::TableName))) {
            failed();
            server.rollback();
            changes->clear();
            return false;
        }
        if (!refreshStore(sources.at(i).source, server, sources.at(i).tables, changes, error)) {
            server.rollback();
            changes->clear();
            return false;
        }
    }
    if (!server.commit(error)) {
        changes->clear();
        return false;
    }
    return true;
}

bool refreshInstallation(const QString &sourceDir, Installation &installation,
                         QVector<TableChange> *changes, QString *error)
{
    changes->clear();
    if (!installation.readServerChoice(error))
        return false;
    if (installation.onServer())
        return refreshServer(sourceDir, installation.settingsAddress().conninfo, changes, error);
    return refreshInstallation(sourceDir, installation.dataDir(), changes, error);
}

QString importSummary(const ImportReport &report, const QString &dataDir)
{
    QString text;
    QTextStream out(&text);
    out << QStringLiteral("حُوّل إلى مجلد البيانات %1: %2")
               .arg(nativePath(dataDir), stores::counted(report.files.size(), stores::fileNoun()))
        << Qt::endl;
    for (const TableCount &t : report.tables)
        out << QStringLiteral("  %1: %2: %3")
                   .arg(t.file, t.table, stores::counted(t.rows, stores::recordNoun()))
            << Qt::endl;
    if (!report.indexes.isEmpty())
        out << QStringLiteral("الفهارس المضافة: ") << report.indexes.join(QStringLiteral("، "))
            << Qt::endl;
    if (report.notConverted.isEmpty()) {
        out << QStringLiteral("حُوّلت كل الجداول والأعمدة.") << Qt::endl;
    } else {
        out << QStringLiteral("لم يُحوَّل:") << Qt::endl;
        for (const QString &line : report.notConverted)
            out << QStringLiteral("  ") << line << Qt::endl;
    }
    if (!report.replaced.isEmpty())
        out << QStringLiteral("ملفات كانت في مجلد البيانات ونُقلت إلى replaced: ")
            << report.replaced.join(QStringLiteral("، ")) << Qt::endl;
    out << (report.originalsMoved
                ? QStringLiteral("نُقلت ملفات Access الأصلية كما هي إلى %1")
                : QStringLiteral("نُسخت ملفات Access الأصلية كما هي إلى %1، وبقيت في مكانها"))
               .arg(nativePath(report.originalsDir))
        << Qt::endl;
    return text;
}

QString refreshSummary(const QVector<TableChange> &changes, const QString &sourceDir)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("MAR1"), QStringLiteral("المدارس")},
        {QStringLiteral("st_sofoof"), QStringLiteral("الصفوف")},
        {QStringLiteral("st_fosool"), QStringLiteral("الفصول")},
        {QStringLiteral("st_student"), QStringLiteral("الطلاب")},
        {QStringLiteral("week_code"), QStringLiteral("الأسابيع")}};
    QString text;
    QTextStream out(&text);
    out << QStringLiteral("حُدّثت الجداول من %1 (سجلات الغياب st_gheyab لم تُمس):")
               .arg(nativePath(sourceDir))
        << Qt::endl;
    for (const TableChange &c : changes)
        out << QStringLiteral("  %1: %2 (%3): أُضيف %4، حُذف %5، تغيّر %6، والعدد الآن %7")
                   .arg(c.file, labels.value(c.table), c.table,
                        stores::counted(c.added, stores::recordNoun()),
                        stores::counted(c.removed, stores::recordNoun()),
                        stores::counted(c.changed, stores::recordNoun()),
                        stores::counted(c.total, stores::recordNoun()))
            << Qt::endl;
    return text;
}

} // namespace core::access
