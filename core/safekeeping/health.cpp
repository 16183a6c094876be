#include "core/safekeeping/health.h"

#include "core/safekeeping/backups.h"
#include "core/safekeeping/messages.h"
#include "core/stores/datadir.h"
#include "core/stores/schoolidentity.h"
#include "core/stores/store.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

namespace core::safekeeping {

namespace {

enum class Affinity { Integer, Text, Blob, Real, Numeric };

// SQLite's rule for the affinity of a declared type.
Affinity affinityOf(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
        t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.contains(QLatin1String("BLOB")) || t.trimmed().isEmpty())
        return Affinity::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

constexpr int kBackupWaitMs = 30000;
const QString kNothingBeforeBackup =
    QStringLiteral("لم يُحفظ شيء: لا يُكتب في ملف المدرسة قبل أن تُحفظ نسخة اليوم الاحتياطية.\n");
std::function<void()> &backupWaitNotice()
{
    static std::function<void()> notice;
    return notice;
}

QHash<QString, QDate> &fullChecks()
{
    static QHash<QString, QDate> checks;
    return checks;
}

QString key(const QString &schoolPath)
{
    return QFileInfo(schoolPath).absoluteFilePath();
}

// A lock file with nothing in it this long after it was made was left by a desk that died
// between making it and writing its process into it.
constexpr qint64 kEmptyLockMs = 2000;

// How old a backup lock may grow before it counts as left by a desk that went away (a
// desk of another computer, whose process cannot be asked about): the longest the day's
// check and copy of this school file can take, at 5 MB a second (a slow shared folder),
// and a minute more.
qint64 backupLockStaleMs(const QString &schoolPath)
{
    return 60000 + QFileInfo(schoolPath).size() / 5000;
}

// Takes the backup lock of the school file, waiting for a desk that holds it. A lock
// whose desk is gone is taken over: one of a process of this computer that no longer
// runs (QLockFile's own check), one left empty by a desk killed while making it, one of
// another computer older than backupLockStaleMs. False with the reason: another desk
// still busy after kBackupWaitMs, a folder this account may not write in, a full disk.
bool takeBackupLock(QLockFile &lock, const QString &dataDir, const QString &schoolPath,
                    QString *error)
{
    const QString lockPath = lock.fileName();
    const QString folder = backupFolder(dataDir);
    lock.setStaleLockTime(int(backupLockStaleMs(schoolPath)));
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        if (lock.tryLock(0)) {
            // A desk of another account of the computer can take it over if this one dies.
            stores::shareWithFolder(lockPath);
            return true;
        }
        if (lock.error() == QLockFile::PermissionError) {
            *error = QStringLiteral("لا يُسمح لهذا الحساب بالكتابة في مجلد النسخ الاحتياطية %1، "
                                    "فلم يُحفظ شيء: اطلب من مسؤول الجهاز صلاحية الكتابة عليه.")
                         .arg(QDir::toNativeSeparators(folder));
            return false;
        }
        if (lock.error() == QLockFile::UnknownError) {
            const QString full = noRoomForBackupText(schoolPath, dataDir);
            *error = full.isEmpty() ? QStringLiteral("تعذر إنشاء ملف القفل في مجلد النسخ "
                                                     "الاحتياطية %1، فلم يُحفظ شيء.")
                                          .arg(QDir::toNativeSeparators(folder))
                                    : kNothingBeforeBackup + full;
            return false;
        }
        // Held by another desk, or left empty by one that died. Its removal is refused
        // while a living desk holds the file's own lock, so a desk that has just made it
        // keeps it.
        const QFileInfo info(lockPath);
        if (info.exists() && info.size() == 0 &&
            info.lastModified().msecsTo(QDateTime::currentDateTime()) > kEmptyLockMs) {
            QLockFile left(lockPath);
            if (left.removeStaleLockFile())
                continue;
        }
        if (!told) {
            told = true;
            if (backupWaitNotice())
                backupWaitNotice()();
        }
        if (waited.elapsed() >= kBackupWaitMs) {
            *error = QStringLiteral("جهاز آخر يحفظ نسخة اليوم الاحتياطية من الملف %1 منذ أكثر من "
                                    "%2 ثانية، فلم يُحفظ شيء: انتظر قليلاً ثم أعد المحاولة.")
                         .arg(QFileInfo(schoolPath).fileName())
                         .arg(kBackupWaitMs / 1000);
            return false;
        }
        QThread::msleep(100);
    }
}

} // namespace

QString damagedReason(const StoreAddress &store, const QString &dataDir,
                      const QStringList &problems)
{
    return QStringLiteral("ملف %1 تالف، ففُتح للعرض فقط: يمكن رؤية الكشف والتقرير، "
                          "ولا يُسجَّل غياب ولا يُحذف.\n")
               .arg(store.shownName()) +
           nextStep(Trouble::Damaged, store, dataDir) + QLatin1Char('\n') +
           problems.mid(0, 3).join(QLatin1Char('\n'));
}

QString layoutProblem(const QVector<stores::DeclaredColumn> &columns)
{
    if (columns.isEmpty())
        return QStringLiteral("لا يوجد فيه الجدول st_gheyab");
    const auto find = [&columns](const QString &name) -> const stores::DeclaredColumn * {
        for (const stores::DeclaredColumn &c : columns) {
            if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                return &c;
        }
        return nullptr;
    };
    for (const char *reserved : {"rowid", "oid", "_rowid_"}) {
        if (find(QLatin1String(reserved)))
            return QStringLiteral("في الجدول st_gheyab حقل اسمه %1، وهو اسم يحجزه SQLite لمفتاح "
                                  "الصف، فقد يصيب الحذف صفوفاً غير المقصودة")
                .arg(QLatin1String(reserved));
    }
    for (const char *name :
         {"numberh", "mosalsal", "date1_d", "date1_m", "date1_y", "othr", "isPrinting", "term",
          "absent_dissent", "remark", "week_no", "DayName"}) {
        if (!find(QLatin1String(name)))
            return QStringLiteral("الحقل %1 غير موجود في الجدول st_gheyab")
                .arg(QLatin1String(name));
    }
    const stores::DeclaredColumn *number = find(QStringLiteral("numberh"));
    const Affinity numberAffinity = affinityOf(number->declaredType);
    if (numberAffinity != Affinity::Text && numberAffinity != Affinity::Blob)
        return QStringLiteral("الحقل numberh في الجدول st_gheyab من النوع %1 لا نص، فيصير رقم "
                              "الطالب 0777 مثل 777")
            .arg(number->declaredType);
    for (const char *name : {"date1_d", "date1_m", "date1_y", "term"}) {
        const stores::DeclaredColumn *c = find(QLatin1String(name));
        const Affinity a = affinityOf(c->declaredType);
        if (a == Affinity::Text || a == Affinity::Blob)
            return QStringLiteral("الحقل %1 في الجدول st_gheyab من النوع «%2» لا رقم، فلا يظهر "
                                  "الغياب المسجل فيه في الكشف")
                .arg(QLatin1String(name), c->declaredType);
    }
    return QString();
}

int remarkLimit(const QVector<stores::DeclaredColumn> &columns)
{
    static const QRegularExpression length(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    for (const stores::DeclaredColumn &c : columns) {
        if (c.name.compare(QLatin1String("remark"), Qt::CaseInsensitive) != 0)
            continue;
        const QRegularExpressionMatch m = length.match(c.declaredType);
        const int n = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (n > 0)
            return n;
    }
    return 255;
}

Health checkOpened(Store &store, const QString &dataDir, bool full)
{
    const QString path = store.path();
    QStringList problems;
    QString words;
    if (!stores::runCheck(store, full, &problems, &words))
        problems.append(words);
    if (!problems.isEmpty()) {
        Health health;
        health.writable = false;
        health.damaged = true;
        health.reason = damagedReason(store.address(), dataDir, problems);
        return health;
    }
    if (full)
        noteFullCheck(path, QDate::currentDate());
    return checkLayout(store);
}

QStringList checkWholeFile(const QString &path, bool full, stores::Interrupter *interrupter)
{
    QStringList problems;
    QString words;
    Store store;
    if (!store.open(path, Store::Mode::ReadOnly, &words))
        return {words};
    if (interrupter)
        interrupter->attach(store);
    if (!stores::runCheck(store, full, &problems, &words))
        problems.append(words);
    if (interrupter) {
        interrupter->detach();
        if (interrupter->interrupted())
            return {}; // nobody reads the result of a check stopped half-way
    }
    return problems;
}

Health checkLayout(Store &store)
{
    Health health;
    const QString name = store.address().shownName();
    QString words;
    QVector<stores::DeclaredColumn> columns;
    if (!stores::columnsOf(store, QStringLiteral("st_gheyab"), &columns, &words)) {
        health.writable = false;
        health.reason =
            QStringLiteral("تعذر قراءة بنية الجدول st_gheyab من ملف %1\n%2").arg(name, words);
        return health;
    }
    health.remarkLimit = remarkLimit(columns);
    const QString layout = layoutProblem(columns);
    if (!layout.isEmpty()) {
        health.writable = false;
        health.reason = QStringLiteral("لا يمكن تسجيل الغياب ولا حذفه في ملف %1: %2.\n"
                                       "أصلح بنية الجدول أو حوّل الملف من Access من جديد، ثم "
                                       "افتح البرنامج مرة أخرى.")
                            .arg(name, layout);
        return health;
    }
    health.reason = readOnlyReason(store);
    health.writable = health.reason.isEmpty();
    return health;
}

QString readOnlyReason(Store &store)
{
    const QFileInfo file(store.path());
    const QFileInfo folder(file.absolutePath());
    QString readOnly;
    if (!file.isWritable())
        readOnly = QStringLiteral("الملف نفسه للقراءة فقط");
    else if (!folder.isWritable())
        readOnly = QStringLiteral("المجلد %1 للقراءة فقط، وSQLite يحتاج إلى الكتابة فيه أثناء "
                                  "الحفظ")
                       .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    else if (stores::connectionIsReadOnly(store))
        readOnly = QStringLiteral("لم يُسمح بفتح الملف للكتابة");
    if (readOnly.isEmpty())
        return QString();
    return QStringLiteral("لا يمكن تسجيل الغياب ولا حذفه في ملف %1 من هذا الجهاز: %2.\n"
                          "يمكن رؤية الكشف والتقرير. ليحفظ البرنامج اطلب من مسؤول الجهاز صلاحية "
                          "الكتابة على الملف ومجلده.")
        .arg(store.address().shownName(), readOnly);
}

QString backupFolderProblem(const QString &dataDir)
{
    const QString folder = backupFolder(dataDir);
    const QString shown = QDir::toNativeSeparators(folder);
    const QFileInfo info(folder.chopped(1));
    if (info.exists() && !info.isDir())
        return QStringLiteral("في مكان مجلد النسخ الاحتياطية %1 ملف بالاسم نفسه لا مجلد، فلا "
                              "تُحفظ نسخة اليوم قبل أول تغيير: اطلب من مسؤول الجهاز نقل الملف "
                              "وصلاحية الكتابة على المجلد.")
            .arg(shown);
    // A file is made and removed where the copies go (or, before the first copy, where
    // the folder will be made): the account's rights as the system applies them, which
    // the permission bits alone do not tell (root, access lists, a read-only share).
    QString where = QDir::cleanPath(info.exists() ? folder : dataDir);
    while (!QFileInfo::exists(where) && QFileInfo(where).absolutePath() != where)
        where = QFileInfo(where).absolutePath();
    QTemporaryFile probe(where + QStringLiteral("/.write-check-XXXXXX"));
    if (probe.open())
        return QString();
    return QStringLiteral("لا يُسمح لهذا الحساب بالكتابة في مجلد النسخ الاحتياطية %1، فلا "
                          "تُحفظ نسخة اليوم قبل أول تغيير: اطلب من مسؤول الجهاز صلاحية الكتابة "
                          "عليه.")
        .arg(shown);
}

Health checkBackupFolder(Health health, const QString &dataDir)
{
    if (!health.writable)
        return health;
    const QString problem = backupFolderProblem(dataDir);
    if (problem.isEmpty())
        return health;
    health.writable = false;
    health.reason = QStringLiteral("لا يمكن تسجيل الغياب ولا حذفه من هذا الجهاز، ويمكن رؤية "
                                   "الكشف والتقرير: ") +
                    problem;
    return health;
}

bool fullCheckDue(const QString &dataDir, const QString &schoolPath, const QDate &today)
{
    if (fullChecks().value(key(schoolPath)) == today)
        return false;
    return !hasBackupOn(dataDir, schoolPath, today);
}

void noteFullCheck(const QString &schoolPath, const QDate &today)
{
    fullChecks().insert(key(schoolPath), today);
}

namespace {

// The day's backup lock of the school file, with the backup folder made; false with the
// reason when the folder cannot be made or the lock is held by a living desk too long.
bool lockDay(QLockFile &lock, const QString &folder, const QString &dataDir, const QString &path,
             QString *error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("لم يُحفظ شيء: تعذر إنشاء مجلد النسخ الاحتياطية %1")
                     .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    stores::shareWithFolder(folder);
    return takeBackupLock(lock, dataDir, path, error);
}

QString lockPath(const QString &folder, const QString &path)
{
    return folder + QFileInfo(path).completeBaseName() + QStringLiteral(".backup-lock");
}

// Under the day's lock, on a file checked today: the school's identity kept in the file,
// then the copy made and the copies rotated.
bool backUpLocked(Store &store, const QString &dataDir, const QDateTime &now, QString *error)
{
    // The school's identity goes in before the copy, so that the copy carries it.
    QString words;
    if (!stores::keepSchoolIdentity(store, stores::schoolCodeOfFile(store.path()), &words)) {
        *error = failure(QStringLiteral("لم يُحفظ شيء: تعذر حفظ تعريف المدرسة في الملف %1"),
                         store.path(), words, dataDir);
        return false;
    }
    QString made;
    if (!makeBackup(store, dataDir, now, &made, error)) {
        error->prepend(kNothingBeforeBackup);
        return false;
    }
    rotateBackups(dataDir, store.path());
    return true;
}

} // namespace

bool prepareWrite(Store &store, const QString &dataDir, const QDateTime &now, bool *damaged,
                  QString *error)
{
    *damaged = false;
    const QDate today = now.date();
    if (hasBackupOn(dataDir, store.path(), today))
        return true;
    const QString folder = backupFolder(dataDir);
    // Two desks making the day's first change at once take one copy, not two at once.
    QLockFile lock(lockPath(folder, store.path()));
    if (!lockDay(lock, folder, dataDir, store.path(), error))
        return false;
    if (hasBackupOn(dataDir, store.path(), today))
        return true; // the other desk's copy
    if (fullChecks().value(key(store.path())) != today) {
        QStringList problems;
        QString words;
        if (!stores::runCheck(store, true, &problems, &words))
            problems.append(words);
        if (!problems.isEmpty()) {
            *damaged = true;
            *error = damagedReason(store.address(), dataDir, problems);
            return false;
        }
        noteFullCheck(store.path(), today);
    }
    return backUpLocked(store, dataDir, now, error);
}

bool makeDayBackup(const QString &path, const QString &dataDir, const QDateTime &now,
                   stores::Interrupter *interrupter)
{
    if (hasBackupOn(dataDir, path, now.date()))
        return true;
    if (interrupter && interrupter->interrupted())
        return false;
    Store store;
    QString error;
    if (!store.open(path, Store::Mode::ReadWrite, &error) || !readOnlyReason(store).isEmpty())
        return false;
    const QString folder = backupFolder(dataDir);
    QLockFile lock(lockPath(folder, path));
    if (!lockDay(lock, folder, dataDir, path, &error))
        return false;
    if (hasBackupOn(dataDir, path, now.date()))
        return true;
    if (interrupter)
        interrupter->attach(store);
    const bool made = backUpLocked(store, dataDir, now, &error);
    if (interrupter)
        interrupter->detach();
    return made;
}

void setBackupWaitNotice(const std::function<void()> &notice)
{
    backupWaitNotice() = notice;
}

} // namespace core::safekeeping
