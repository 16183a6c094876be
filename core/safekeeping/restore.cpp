#include "core/safekeeping/restore.h"

#include "core/safekeeping/backups.h"
#include "core/safekeeping/health.h"
#include "core/safekeeping/messages.h"
#include "core/stores/datadir.h"
#include "core/stores/schoolheading.h"
#include "core/stores/schoolidentity.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace core::safekeeping {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Puts from in the place of to in one step, so that no one sees half a file.
bool replaceFile(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // Where renaming does not replace a file.
    return QFile::remove(to) && QFile::rename(from, to);
}

// name, or name with "-2", "-3"... before ".mdb" when the folder has it already.
QString uniqueName(const QString &folder, const QString &name)
{
    QString unique = name;
    for (int n = 2; QFileInfo::exists(folder + unique); ++n) {
        unique = name;
        unique.insert(unique.size() - 4, QStringLiteral("-%1").arg(n));
    }
    return unique;
}

// The files SQLite keeps beside a database while it writes; a journal left by a program
// that died belongs to its file and must travel with it, or SQLite would play it back
// into the file put in its place.
const char *const kCompanions[] = {"-journal", "-wal", "-shm"};

// Renames the database file from to, with its journal files, as they are.
bool moveAside(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    for (const char *suffix : kCompanions) {
        const QString companion = from + QLatin1String(suffix);
        if (QFileInfo::exists(companion))
            std::rename(QFile::encodeName(companion).constData(),
                        QFile::encodeName(to + QLatin1String(suffix)).constData());
    }
    return true;
}

// Which school a database belongs to, as far as it tells.
struct Owner
{
    bool known = false; // false when the file could not be read
    stores::SchoolIdentity identity;
    QString name; // the school's name kept in the file, if any
};

Owner ownerOf(Store &store)
{
    Owner owner;
    QString words;
    if (!stores::readSchoolIdentity(store, &owner.identity, &words))
        return owner;
    stores::SchoolHeading heading;
    if (stores::readSchoolHeading(store, &heading, &words))
        owner.name = heading.name;
    owner.known = true;
    return owner;
}

// The owner of a file that may not be opened (damaged, or with a journal left beside
// it): read from a copy of the file alone in a temporary folder, so that the file and
// its journal stay exactly as they are.
Owner ownerOfUntouched(const QString &path)
{
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("school.mdb"));
    Store store;
    QString words;
    if (!folder.isValid() || !QFile::copy(path, copy) ||
        !store.open(copy, Store::Mode::ReadOnly, &words))
        return Owner();
    return ownerOf(store);
}

} // namespace

bool restoreBackup(const QString &dataDir, const QString &backupFile, bool force,
                   Restored *restored, QString *error)
{
    *restored = Restored();
    const QString dir = dataDir;
    QString schoolFile;
    QDateTime taken;
    if (!parseBackupName(QFileInfo(backupFile).fileName(), &schoolFile, &taken)) {
        *error = QStringLiteral("الملف %1 ليس نسخة احتياطية لملف مدرسة (مثل "
                                "maTIBR-2026-12-16-073512.mdb)، فلم يتغير شيء")
                     .arg(native(backupFile));
        return false;
    }
    if (!stores::regularFileExists(backupFile)) {
        *error = QStringLiteral("هذا الملف غير موجود %1").arg(native(backupFile));
        return false;
    }
    QString problem;
    if (!checkCopy(backupFile, &problem)) {
        *error = QStringLiteral("النسخة %1 لم تنجح في الفحص، فلم تُسترجع ولم يتغير شيء\n%2")
                     .arg(native(backupFile), problem);
        return false;
    }
    Owner copyOwner;
    {
        Store copy;
        QString words;
        if (copy.open(backupFile, Store::Mode::ReadOnly, &words))
            copyOwner = ownerOf(copy);
    }
    const QString target = dir + schoolFile;
    restored->target = target;
    const QString folder = backupFolder(dir);
    QStringList &notes = restored->notes;
    QString &saved = restored->saved;
    bool &movedAside = restored->movedAside;
    Store current;
    // The copy is made ready beside the school file first, so that the school file is
    // missing for no longer than the two renames below.
    const QString incoming = target + QStringLiteral(".restoring");
    QFile::remove(incoming);
    if (!QDir().mkpath(folder) || !QFile::copy(backupFile, incoming)) {
        QFile::remove(incoming);
        *error = QStringLiteral("تعذر نسخ النسخة %1 إلى المجلد %2، فلم يتغير شيء: تأكد من "
                                "وجود مساحة على القرص وصلاحية الكتابة")
                     .arg(native(backupFile), native(dir));
        return false;
    }
    // The school file put back keeps the mode and group of the one it replaces, so the
    // other accounts that wrote in it still can; a new one is the shared folder's.
    stores::shareWithFolder(folder);
    if (QFileInfo::exists(target))
        stores::takeModeAndGroup(incoming, target);
    else
        stores::shareWithFolder(incoming);
    const auto giveUp = [&](const QString &message) {
        QFile::remove(incoming);
        if (current.isOpen())
            current.rollback();
        *error = message;
        return false;
    };
    if (QFileInfo::exists(target)) {
        // A sound school file is copied under its write lock, so that the copy is whole
        // and the restore can be undone with it. A file that cannot be opened, locked or
        // checked is never worked on: it is moved aside as it is, with its journal.
        // A journal beside the file is left by a desk that died while writing: opening
        // the file would play it back or throw it away, so such a file is not opened.
        bool journalLeft = false;
        for (const char *suffix : kCompanions)
            journalLeft = journalLeft || QFileInfo::exists(target + QLatin1String(suffix));
        QString words;
        bool sound = !journalLeft && current.open(target, Store::Mode::ReadWrite, &words) &&
                     current.beginWrite(&words);
        if (!sound && troubleOf(words) == Trouble::Busy)
            return giveUp(failure(QStringLiteral("تعذر الاسترجاع في ملف المدرسة %1، فلم يتغير "
                                                 "شيء: أغلق البرنامج في كل الأجهزة ثم أعد "
                                                 "المحاولة"),
                                  target, words, dir));
        QStringList problems;
        if (sound)
            sound = stores::runCheck(current, true, &problems, &words) && problems.isEmpty();
        // A copy of another school with the same file name is not put in place unasked.
        const Owner fileOwner = sound ? ownerOf(current) : ownerOfUntouched(target);
        if (copyOwner.identity.isEmpty()) {
            notes.append(QStringLiteral("النسخة أقدم من تعريف المدرسة في ملفاتها (لا تحمل معرّف "
                                        "مدرسة)، فقُبلت دون التحقق من أنها من المدرسة نفسها."));
        } else if (!fileOwner.known) {
            notes.append(QStringLiteral("تعذرت قراءة تعريف المدرسة من الملف التالف، فقُبلت النسخة "
                                        "دون مقارنتها به."));
        } else if (fileOwner.identity.isEmpty()) {
            notes.append(QStringLiteral("ملف المدرسة لم يكن يحمل معرّف مدرسة بعد، فقُبلت النسخة "
                                        "دون مقارنتها به."));
        } else if (fileOwner.identity.id != copyOwner.identity.id) {
            const QString schools =
                QStringLiteral("ملف المدرسة %1 من المدرسة %2، والنسخة من المدرسة %3")
                    .arg(schoolFile, stores::describeSchool(fileOwner.identity, fileOwner.name),
                         stores::describeSchool(copyOwner.identity, copyOwner.name));
            if (!force)
                return giveUp(QStringLiteral("النسخة %1 من مدرسة أخرى: %2. لم يتغير شيء. إن "
                                             "كانت هذه النسخة هي المطلوبة حقاً فأعد الأمر مع "
                                             "--force.")
                                  .arg(native(backupFile), schools));
            notes.append(QStringLiteral("وُضعت نسخة مدرسة أخرى بطلبك (--force): %1.").arg(schools));
        }
        if (sound) {
            saved =
                folder + uniqueName(folder, backupFileName(target, QDateTime::currentDateTime()));
            if (!QFile::copy(target, saved + QStringLiteral(".part")) ||
                !QFile::rename(saved + QStringLiteral(".part"), saved)) {
                QFile::remove(saved + QStringLiteral(".part"));
                return giveUp(QStringLiteral("تعذر حفظ نسخة من ملف المدرسة %1 في المجلد %2 قبل "
                                             "الاسترجاع، فلم يتغير شيء: تأكد من وجود مساحة على "
                                             "القرص وصلاحية الكتابة")
                                  .arg(schoolFile, native(folder)));
            }
            stores::shareWithFolder(saved);
        } else {
            if (current.isOpen())
                current.rollback();
            current.close();
            saved =
                folder + uniqueName(folder, damagedFileName(target, QDateTime::currentDateTime()));
            if (!moveAside(target, saved))
                return giveUp(QStringLiteral("تعذر نقل ملف المدرسة التالف %1 إلى المجلد %2، فلم "
                                             "يتغير شيء: تأكد من صلاحية الكتابة")
                                  .arg(schoolFile, native(folder)));
            movedAside = true;
        }
    }
    if (!replaceFile(incoming, target)) {
        if (movedAside)
            moveAside(saved, target);
        return giveUp(QStringLiteral("تعذر وضع النسخة %1 مكان ملف المدرسة %2، فلم يتغير شيء")
                          .arg(native(backupFile), schoolFile));
    }
    if (current.isOpen())
        current.rollback();
    current.close();
    return true;
}

} // namespace core::safekeeping
