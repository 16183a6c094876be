/*
 * Writes the empty SQLite files of a new installation: a settings store whose MAR1 table lists the
 * schools, and one database per school. create() checks every code and every target path before it
 * touches the disk, then writes the files in the order filesOf() gives them. Each file is filled
 * inside one transaction by writeSettings() or writeSchool(). parseSchool() turns typed text into
 * the School values that create() takes, while createSingleSchoolSettings() uses the settings
 * writer alone, beside a school file that is already there.
 */
#include "core/newinstall/newinstallation.h"

#include "core/stores/datadir.h"
#include "core/stores/registerlog.h"
#include "core/stores/schoolidentity.h"
#include "core/stores/schoolstore.h"
#include "core/stores/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>

namespace core::newinstall {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Runs one statement on the open store. On failure it only reports the query's words; rolling back
// is left to the caller, which owns the transaction.
bool run(Store &store, const QString &sql, QString *error)
{
    QSqlQuery q(store.db());
    if (q.exec(sql))
        return true;
    *error = queryErrorText(q);
    return false;
}

// An empty list still makes MAR1, with no rows, which is how an installation of a single school is
// told from one with a list.
bool writeSettings(const QString &path, const QVector<School> &schools, QString *error)
{
    Store store;
    if (!store.open(path, Store::Mode::Create, error) || !store.beginWrite(error))
        return false;
    if (!run(store, QStringLiteral("CREATE TABLE MAR1 (mar1 TEXT, code TEXT)"), error)) {
        store.rollback();
        return false;
    }
    // The statement is prepared once and run for each school. Names and codes are bound rather
    // than pasted into the SQL, so a quote in a name is stored as it is.
    QSqlQuery q(store.db());
    q.prepare(QStringLiteral("INSERT INTO MAR1 (mar1, code) VALUES (?, ?)"));
    for (const School &s : schools) {
        q.bindValue(0, s.name);
        q.bindValue(1, s.code);
        if (!q.exec()) {
            *error = queryErrorText(q);
            store.rollback();
            return false;
        }
    }
    return store.commit(error);
}

bool writeSchool(const QString &path, QString *error)
{
    Store store;
    if (!store.open(path, Store::Mode::Create, error) || !store.beginWrite(error))
        return false;
    // Once ok is false the && chain skips every later step, so error keeps the words of the first
    // failure and one rollback below covers them all.
    bool ok = true;
    for (const QString &sql : schoolTableStatements(true))
        ok = ok && run(store, sql, error);
    ok = ok && stores::ensureTable(store, error);
    // The code is taken back out of the file's name, so path must already be the final name from
    // filesOf() and not a temporary one.
    ok = ok && stores::makeSchoolIdentity(store, stores::schoolCodeOfFile(path), error);
    if (!ok) {
        store.rollback();
        return false;
    }
    return store.commit(error);
}

} // namespace

// The order matters: the tables come first because CREATE INDEX needs its table. With
// weekImportColumn the last table ends in "term_id TEXT, week_import INTEGER)", without it in
// "term_id TEXT)".
QStringList schoolTableStatements(bool weekImportColumn)
{
    // numberh is text (compared as text), the date parts and term are numbers (compared
    // as numbers), othr takes the empty text as well as 1 and 2.
    QStringList statements{
        QStringLiteral("CREATE TABLE st_sofoof (safname TEXT, alsaf INTEGER)"),
        QStringLiteral("CREATE TABLE st_fosool (alsaf INTEGER, mosalsalf INTEGER, faslname TEXT)"),
        QStringLiteral("CREATE TABLE st_student (alsaf INTEGER, alfasel INTEGER, name1 TEXT,"
                       " name2 TEXT, name3 TEXT, name4 TEXT, numberh TEXT)"),
        QStringLiteral("CREATE TABLE st_gheyab (numberh TEXT, mosalsal REAL, date1_d INTEGER,"
                       " date1_m INTEGER, date1_y INTEGER, othr NUMERIC, isPrinting INTEGER,"
                       " term REAL, absent_dissent INTEGER, remark TEXT, week_no INTEGER,"
                       " DayName INTEGER)"),
        QStringLiteral("CREATE TABLE week_code (id INTEGER, start_y INTEGER, start_m INTEGER,"
                       " start_d INTEGER, end_y INTEGER, end_m INTEGER, end_d INTEGER,"
                       " term_id TEXT%1)")
            .arg(weekImportColumn ? QStringLiteral(", week_import INTEGER") : QString()),
    };
    for (const stores::IndexDefinition &index : stores::registerIndexes())
        statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                          .arg(index.name, index.table, index.columns.join(QStringLiteral(", ")));
    return statements;
}

QStringList filesOf(const QString &dir, const QVector<School> &schools)
{
    const QString folder = stores::withSeparator(dir);
    // The settings path must stay first: create() gives files.first() to writeSettings() and
    // everything after it to writeSchool().
    QStringList files{stores::settingsPath(folder)};
    if (schools.isEmpty())
        files << stores::singleSchoolPath(folder);
    for (const School &s : schools)
        files << stores::schoolPath(folder, s.code);
    return files;
}

bool parseSchool(const QString &text, School *school, QString *error)
{
    // Only the first colon splits, so "7:a:b" gives the code "7" and the name "a:b". Text without
    // a colon leaves both parts empty and meets the same refusal as a missing part.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString code = colon < 0 ? QString() : text.left(colon).trimmed();
    const QString name = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
    if (code.isEmpty() || name.isEmpty()) {
        *error = QStringLiteral("اكتب المدرسة بالصورة الرمز:الاسم (مثل 7:ابتدائية الفاروق)، "
                                "لا «%1»")
                     .arg(text);
        return false;
    }
    if (!stores::isSafeSchoolCode(code) || !isSafeIdentifier(code)) {
        *error = QStringLiteral("رمز المدرسة «%1» لا يصلح اسماً لملف: استعمل حروفاً وأرقاماً فقط")
                     .arg(code);
        return false;
    }
    // The output is written only after both checks, so a refused text leaves *school as it was.
    school->code = code;
    school->name = name;
    return true;
}

bool create(const QString &dir, const QVector<School> &schools, QString *error)
{
    // The codes are checked here again, since the list need not have come through parseSchool(),
    // and only here can two schools be compared with each other.
    QSet<QString> codes;
    for (const School &s : schools) {
        if (!stores::isSafeSchoolCode(s.code) || !isSafeIdentifier(s.code)) {
            *error = QStringLiteral("رمز المدرسة «%1» لا يصلح اسماً لملف، فلم يُكتب شيء").arg(s.code);
            return false;
        }
        // Codes that differ only in case name one file on a case-blind file system.
        if (codes.contains(s.code.toLower())) {
            *error = QStringLiteral("رمز المدرسة %1 مذكور مرتين، فلم يُكتب شيء").arg(s.code);
            return false;
        }
        codes.insert(s.code.toLower());
    }
    const QStringList files = filesOf(dir, schools);
    for (const QString &file : files) {
        // exists() follows links and answers false for a link whose target is missing. The
        // isSymLink() test refuses such a link too, so the new store is not written through it to
        // another place.
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
            *error = QStringLiteral("الملف %1 موجود، ولا يُكتب تثبيت جديد فوق ملف قائم، فلم "
                                    "يُكتب شيء")
                         .arg(native(file));
            return false;
        }
    }
    // The folder is made only after all refusals, so a refused call leaves no new folder behind.
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("تعذر إنشاء المجلد %1").arg(native(dir));
        return false;
    }
    QStringList written;
    // Removes the files finished so far and builds the message. It returns false so that a caller
    // can return its result directly. The folder itself stays.
    const auto undo = [&](const QString &file, const QString &words) {
        for (const QString &f : written)
            QFile::remove(f);
        *error = QStringLiteral("تعذر كتابة الملف %1، فلم يُكتب شيء: %2").arg(native(file), words);
        return false;
    };
    QString words;
    if (!writeSettings(files.first(), schools, &words))
        return undo(files.first(), words);
    written << files.first();
    // Starts at 1 because index 0 is the settings file written above.
    for (qsizetype i = 1; i < files.size(); ++i) {
        if (!writeSchool(files.at(i), &words)) {
            // The file that failed is not yet in written, so it is removed here; undo() then
            // removes the ones before it. The existence check above showed that none of them was
            // there before this call.
            QFile::remove(files.at(i));
            return undo(files.at(i), words);
        }
        written << files.at(i);
    }
    // In a group-shared folder every account of the group records in them.
    for (const QString &file : files)
        stores::shareWithFolder(file);
    return true;
}

bool createSingleSchoolSettings(const QString &dir, QString *error)
{
    const QString folder = stores::withSeparator(dir);
    const QString settings = stores::settingsPath(folder);
    if (QFileInfo::exists(settings)) {
        *error = QStringLiteral("الملف %1 موجود، ولا يُكتب فوقه").arg(native(settings));
        return false;
    }
    // isFile() also refuses a folder that bears the school file's name.
    if (!QFileInfo(stores::singleSchoolPath(folder)).isFile()) {
        *error = QStringLiteral("لا يوجد في المجلد %1 ملف المدرسة maTIBR.mdb").arg(native(dir));
        return false;
    }
    if (writeSettings(settings, {}, error)) {
        stores::shareWithFolder(settings);
        return true;
    }
    // No settings file existed when this call began, so what is removed is its own partial work.
    // The message below reads the writer's words out of *error before it replaces them.
    QFile::remove(settings);
    *error = QStringLiteral("تعذرت كتابة الملف %1: %2").arg(native(settings), *error);
    return false;
}

} // namespace core::newinstall
