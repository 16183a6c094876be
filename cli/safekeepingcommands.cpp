#include "cli/safekeepingcommands.h"

#include "core/safekeeping/backups.h"
#include "core/safekeeping/health.h"
#include "core/safekeeping/messages.h"
#include "core/installation/installation.h"
#include "core/writing/schoolwrite.h"
#include "core/stores/datadir.h"
#include "core/stores/schoolstore.h"
#include "core/stores/registerlog.h"
#include "core/stores/schoolheading.h"
#include "core/stores/schoolidentity.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace cli {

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
    core::stores::SchoolIdentity identity;
    QString name; // the school's name kept in the file, if any
};

Owner ownerOf(core::Store &store)
{
    Owner owner;
    QString words;
    if (!core::stores::readSchoolIdentity(store, &owner.identity, &words))
        return owner;
    core::stores::SchoolHeading heading;
    if (core::stores::readSchoolHeading(store, &heading, &words))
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
    core::Store store;
    QString words;
    if (!folder.isValid() || !QFile::copy(path, copy) ||
        !store.open(copy, core::Store::Mode::ReadOnly, &words))
        return Owner();
    return ownerOf(store);
}

QString actionText(const QString &action)
{
    if (action == core::stores::recordAction())
        return QStringLiteral("تسجيل غياب");
    if (action == core::stores::withdrawAction())
        return QStringLiteral("حذف غياب");
    if (action == core::stores::undoWithdrawalAction())
        return QStringLiteral("إعادة غياب محذوف");
    if (action == core::stores::updateAction())
        return QStringLiteral("تعديل غياب");
    return action;
}

} // namespace

int restoreCommand(core::Installation &installation, const QString &backupFile, bool force,
                   QTextStream &out, QTextStream &err)
{
    QString error;
    if (!installation.readServerChoice(&error)) {
        err << error << Qt::endl;
        return 1;
    }
    if (!installation.can(core::Installation::Task::RestoreFileBackup, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    const QString dir = installation.dataDir();
    QString schoolFile;
    QDateTime taken;
    if (!core::safekeeping::parseBackupName(QFileInfo(backupFile).fileName(), &schoolFile,
                                            &taken)) {
        err << QStringLiteral("الملف %1 ليس نسخة احتياطية لملف مدرسة (مثل "
                              "maTIBR-2026-12-16-073512.mdb)، فلم يتغير شيء")
                   .arg(native(backupFile))
            << Qt::endl;
        return 1;
    }
    if (!core::stores::regularFileExists(backupFile)) {
        err << QStringLiteral("هذا الملف غير موجود %1").arg(native(backupFile)) << Qt::endl;
        return 1;
    }
    QString problem;
    if (!core::safekeeping::checkCopy(backupFile, &problem)) {
        err << QStringLiteral("النسخة %1 لم تنجح في الفحص، فلم تُسترجع ولم يتغير شيء\n%2")
                   .arg(native(backupFile), problem)
            << Qt::endl;
        return 1;
    }
    Owner copyOwner;
    {
        core::Store copy;
        QString words;
        if (copy.open(backupFile, core::Store::Mode::ReadOnly, &words))
            copyOwner = ownerOf(copy);
    }
    const QString target = dir + schoolFile;
    const QString folder = core::safekeeping::backupFolder(dir);
    QStringList notes;
    QString saved;
    bool movedAside = false;
    core::Store current;
    // The copy is made ready beside the school file first, so that the school file is
    // missing for no longer than the two renames below.
    const QString incoming = target + QStringLiteral(".restoring");
    QFile::remove(incoming);
    if (!QDir().mkpath(folder) || !QFile::copy(backupFile, incoming)) {
        QFile::remove(incoming);
        err << QStringLiteral("تعذر نسخ النسخة %1 إلى المجلد %2، فلم يتغير شيء: تأكد من وجود "
                              "مساحة على القرص وصلاحية الكتابة")
                   .arg(native(backupFile), native(dir))
            << Qt::endl;
        return 1;
    }
    // The school file put back keeps the mode and group of the one it replaces, so the
    // other accounts that wrote in it still can; a new one is the shared folder's.
    core::stores::shareWithFolder(folder);
    if (QFileInfo::exists(target))
        core::stores::takeModeAndGroup(incoming, target);
    else
        core::stores::shareWithFolder(incoming);
    const auto giveUp = [&](const QString &message) {
        QFile::remove(incoming);
        if (current.isOpen())
            current.rollback();
        err << message << Qt::endl;
        return 1;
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
        bool sound = !journalLeft && current.open(target, core::Store::Mode::ReadWrite, &words) &&
                     current.beginWrite(&words);
        if (!sound && core::safekeeping::troubleOf(words) == core::safekeeping::Trouble::Busy)
            return giveUp(core::safekeeping::failure(
                QStringLiteral("تعذر الاسترجاع في ملف المدرسة %1، فلم يتغير "
                               "شيء: أغلق البرنامج في كل الأجهزة ثم أعد "
                               "المحاولة"),
                target, words, dir));
        QStringList problems;
        if (sound)
            sound = core::stores::runCheck(current, true, &problems, &words) && problems.isEmpty();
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
                    .arg(schoolFile,
                         core::stores::describeSchool(fileOwner.identity, fileOwner.name),
                         core::stores::describeSchool(copyOwner.identity, copyOwner.name));
            if (!force)
                return giveUp(QStringLiteral("النسخة %1 من مدرسة أخرى: %2. لم يتغير شيء. إن "
                                             "كانت هذه النسخة هي المطلوبة حقاً فأعد الأمر مع "
                                             "--force.")
                                  .arg(native(backupFile), schools));
            notes.append(QStringLiteral("وُضعت نسخة مدرسة أخرى بطلبك (--force): %1.").arg(schools));
        }
        if (sound) {
            saved = folder + uniqueName(folder, core::safekeeping::backupFileName(
                                                    target, QDateTime::currentDateTime()));
            if (!QFile::copy(target, saved + QStringLiteral(".part")) ||
                !QFile::rename(saved + QStringLiteral(".part"), saved)) {
                QFile::remove(saved + QStringLiteral(".part"));
                return giveUp(QStringLiteral("تعذر حفظ نسخة من ملف المدرسة %1 في المجلد %2 قبل "
                                             "الاسترجاع، فلم يتغير شيء: تأكد من وجود مساحة على "
                                             "القرص وصلاحية الكتابة")
                                  .arg(schoolFile, native(folder)));
            }
            core::stores::shareWithFolder(saved);
        } else {
            if (current.isOpen())
                current.rollback();
            current.close();
            saved = folder + uniqueName(folder, core::safekeeping::damagedFileName(
                                                    target, QDateTime::currentDateTime()));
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
    out << QStringLiteral("استُرجعت النسخة %1 إلى ملف المدرسة %2.")
               .arg(native(backupFile), native(target))
        << Qt::endl;
    if (movedAside)
        out << QStringLiteral("كان الملف السابق تالفاً، فنُقل كما هو إلى %1").arg(native(saved))
            << Qt::endl;
    else if (!saved.isEmpty())
        out << QStringLiteral("حُفظ الملف السابق في %1؛ للتراجع عن الاسترجاع نفّذ:\n%2")
                   .arg(native(saved),
                        installation.commandLine({QStringLiteral("--restore"), native(saved)}))
            << Qt::endl;
    for (const QString &note : std::as_const(notes))
        out << note << Qt::endl;
    out << QStringLiteral("البرامج المفتوحة على هذا الملف في الأجهزة الأخرى تقرأه من جديد عند "
                          "الخطوة التالية.")
        << Qt::endl;
    return 0;
}

namespace {

// The school store asked for, opened; null after the message on err.
std::unique_ptr<core::SchoolStore> openSchool(core::Installation &installation,
                                              const QString &school,
                                              core::Installation::Purpose purpose, QTextStream &err)
{
    QString error;
    std::unique_ptr<core::SchoolStore> store =
        installation.openSchoolByCode(school, purpose, &error);
    if (!store)
        err << error << Qt::endl;
    return store;
}

} // namespace

int historyCommand(core::Installation &installation, const QString &number, const QString &school,
                   QTextStream &out, QTextStream &err)
{
    if (number.isEmpty()) {
        err << QStringLiteral("اذكر رقم الطالب بعد --history") << Qt::endl;
        return 1;
    }
    std::unique_ptr<core::SchoolStore> store =
        openSchool(installation, school, core::Installation::Purpose::Read, err);
    if (!store)
        return 1;
    QVector<core::stores::Entry> entries;
    QString words;
    if (!store->history(number, &entries, &words)) {
        err << core::safekeeping::failure(QStringLiteral("تعذر قراءة سجل التغييرات من ملف %1"),
                                          store->address(), words, installation.dataDir())
            << Qt::endl;
        return 1;
    }
    if (entries.isEmpty()) {
        out << QStringLiteral("لا توجد تغييرات مسجلة للطالب %1 في الملف %2")
                   .arg(number, store->address().displayName())
            << Qt::endl;
        return 0;
    }
    out << QStringLiteral("رقم التغيير\tالوقت\tالجهاز\tالتغيير\tالصف كاملاً") << Qt::endl;
    for (const core::stores::Entry &e : entries) {
        QString action = actionText(e.action);
        if (e.undoes > 0)
            action += QStringLiteral(" (يلغي التغيير %1)").arg(e.undoes);
        out << e.id << '\t' << e.at << '\t' << e.desk << '\t' << action << '\t' << e.content
            << Qt::endl;
    }
    return 0;
}

int undoWithdrawalCommand(core::Installation &installation, const QString &logId,
                          const QString &school, QTextStream &out, QTextStream &err)
{
    bool isNumber = false;
    const qint64 id = logId.toLongLong(&isNumber);
    if (!isNumber || id <= 0) {
        err << QStringLiteral("رقم التغيير «%1» غير صالح: اكتب رقماً من أرقام --history").arg(logId)
            << Qt::endl;
        return 1;
    }
    std::unique_ptr<core::SchoolStore> store =
        openSchool(installation, school, core::Installation::Purpose::Write, err);
    if (!store)
        return 1;
    const QString what = QStringLiteral("تعذر إعادة الغياب المحذوف في ملف %1، ولم يتغير شيء");
    // A log number that cannot be undone is told before anything is written.
    core::stores::Entry entry;
    QString words;
    if (!store->findUndoableWithdrawal(id, &entry, &words)) {
        err << core::safekeeping::failure(what, store->address(), words, installation.dataDir())
            << Qt::endl;
        return 1;
    }
    double serial = 0;
    const core::writing::Result result =
        core::writing::write(*store, what, [&](core::SchoolStore &school, QString *storeWords) {
            return school.undoWithdrawal(id, &serial, storeWords);
        });
    if (!result.saved()) {
        err << result.message << Qt::endl;
        return 1;
    }
    out << QStringLiteral("أُعيد الغياب الذي حذفه التغيير %1، برقم تسلسل %2.").arg(id).arg(serial)
        << Qt::endl;
    return 0;
}

} // namespace cli
