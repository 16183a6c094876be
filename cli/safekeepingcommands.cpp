/*
 * Restores a school's file from a backup, prints the logged changes of one student, and brings
 * back an absence that a logged withdrawal removed. Restoring works on files in the data folder
 * through the installation, while the other two go through the store in i.school. They are linked
 * by the log number: the first column that historyCommand prints is the value
 * undoWithdrawalCommand takes. The check functions look only at the typed value and return an
 * empty text when it is acceptable.
 */
#include "cli/safekeepingcommands.h"

#include "cli/actions.h"
#include "core/safekeeping/restore.h"
#include "core/safekeeping/messages.h"
#include "core/installation/installation.h"
#include "core/writing/schoolwrite.h"
#include "core/stores/schoolstore.h"
#include "core/stores/registerlog.h"

#include <QDir>
#include <QTextStream>

namespace cli {

namespace {

// Turns the action word kept in the log into Arabic for display. A word that matches none of the
// known actions is returned as it is, so its row still shows what was logged.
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
    if (action == core::stores::noticeAction())
        return QStringLiteral("إشعار غياب");
    if (action == core::stores::withdrawNoticeAction())
        return QStringLiteral("سحب إشعار غياب");
    if (action == core::stores::joinedAction())
        return QStringLiteral("تاريخ التحاق");
    if (action == core::stores::leftAction())
        return QStringLiteral("تاريخ انتقال");
    return action;
}

} // namespace

int restoreCommand(const Invocation &i)
{
    core::Installation &installation = i.installation;
    QTextStream &out = i.out, &err = i.err;
    QString error;
    // The server choice is read before asking whether a file backup may be restored here. Either
    // step can refuse, with its reason in error, and the backup is not touched until both agree.
    if (!installation.readServerChoice(&error) ||
        !installation.can(core::Installation::Task::RestoreFileBackup, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    core::safekeeping::Restored restored;
    if (!core::safekeeping::restoreBackup(i.installation.dataDir(), i.value, i.has("force"),
                                          &restored, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    // For display only: on Windows it shows C:\a\b for C:/a/b. The restore itself gets i.value
    // unchanged.
    const auto native = [](const QString &path) { return QDir::toNativeSeparators(path); };
    out << QStringLiteral("استُرجعت النسخة %1 إلى ملف المدرسة %2.")
               .arg(native(i.value), native(restored.target))
        << Qt::endl;
    // Three outcomes for the file that was there before. A damaged one was moved aside, and no
    // command to go back to it is offered. A sound one was kept as a copy, and the printed command
    // restores that copy. With neither, saved is empty and nothing is said.
    if (restored.movedAside)
        out << QStringLiteral("كان الملف السابق تالفاً، فنُقل كما هو إلى %1")
                   .arg(native(restored.saved))
            << Qt::endl;
    else if (!restored.saved.isEmpty())
        out << QStringLiteral("حُفظ الملف السابق في %1؛ للتراجع عن الاسترجاع نفّذ:\n%2")
                   .arg(native(restored.saved),
                        installation.commandLine(
                            {QStringLiteral("--restore"), native(restored.saved)}))
            << Qt::endl;
    for (const QString &note : std::as_const(restored.notes))
        out << note << Qt::endl;
    out << QStringLiteral("البرامج المفتوحة على هذا الملف في الأجهزة الأخرى تقرأه من جديد عند "
                          "الخطوة التالية.")
        << Qt::endl;
    return 0;
}

QString historyCheck(const Invocation &i)
{
    // Only an empty value is refused; the student number stays text and need not be numeric.
    if (i.value.isEmpty())
        return QStringLiteral("اذكر رقم الطالب بعد --history");
    return QString();
}

int historyCommand(const Invocation &i)
{
    QTextStream &out = i.out, &err = i.err;
    core::SchoolStore *store = i.school;
    const QString number = i.value;
    QVector<core::stores::Entry> entries;
    QString words;
    if (!store->history(number, &entries, &words)) {
        err << core::safekeeping::failure(QStringLiteral("تعذر قراءة سجل التغييرات من ملف %1"),
                                          store->address(), words, i.installation.dataDir())
            << Qt::endl;
        return 1;
    }
    // An empty log is an answer and not an error, so it gets a sentence without the table heading,
    // and exit code 0.
    if (entries.isEmpty()) {
        out << QStringLiteral("لا توجد تغييرات مسجلة للطالب %1 في ملف %2")
                   .arg(number, store->address().shownName())
            << Qt::endl;
        return 0;
    }
    // The five headings are separated by tabs in the same order as the fields written for each
    // entry below; change both together.
    out << QStringLiteral("رقم التغيير\tالوقت\tالجهاز\tالتغيير\tالصف كاملاً") << Qt::endl;
    for (const core::stores::Entry &e : entries) {
        QString action = actionText(e.action);
        // A positive undoes is the log number of the change this entry reverses: with 12, the
        // action is followed by a note that it cancels change 12.
        if (e.undoes > 0)
            action += QStringLiteral(" (يلغي التغيير %1)").arg(e.undoes);
        out << e.id << '\t' << e.at << '\t' << e.desk << '\t' << action << '\t' << e.content
            << Qt::endl;
    }
    return 0;
}

QString undoWithdrawalCheck(const Invocation &i)
{
    bool isNumber = false;
    // The flag catches text such as "12a" or "1.5" and numbers too large for 64 bits; the second
    // test refuses 0 and negative numbers, which do parse.
    const qint64 id = i.value.toLongLong(&isNumber);
    if (!isNumber || id <= 0)
        return QStringLiteral("رقم التغيير «%1» غير صالح: اكتب رقماً من أرقام --history")
            .arg(i.value);
    return QString();
}

int undoWithdrawalCommand(const Invocation &i)
{
    QTextStream &out = i.out, &err = i.err;
    core::SchoolStore *store = i.school;
    // Converted without the flag, so this relies on undoWithdrawalCheck having accepted the value:
    // text that is no number would become 0 here.
    const qint64 id = i.value.toLongLong();
    // The %1 is left open on purpose, as both failure and write receive this text together with
    // the store or its address.
    const QString what = QStringLiteral("تعذر إعادة الغياب المحذوف في ملف %1، ولم يتغير شيء");
    // A log number that cannot be undone is told before anything is written.
    core::stores::Entry entry;
    QString words;
    if (!store->findUndoableWithdrawal(id, &entry, &words)) {
        err << core::safekeeping::failure(what, store->address(), words, i.installation.dataDir())
            << Qt::endl;
        return 1;
    }
    double serial = 0;
    const core::writing::Result result =
        core::writing::write(*store, what, [&](core::SchoolStore &school, QString *storeWords) {
            // Fills serial with the number of the absence put back; it is printed only after the
            // result is known to be saved.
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
