#include "core/safekeeping/messages.h"

#include "core/stores/datadir.h"
#include "core/stores/numbers.h"
#include "core/stores/storeaddress.h"

#include "core/safekeeping/backups.h"

#include <QDir>
#include <QFileInfo>

namespace core::safekeeping {

Trouble troubleOf(const QString &storeWords)
{
    const QString w = storeWords.toLower();
    const auto has = [&w](const char *text) { return w.contains(QLatin1String(text)); };
    if (has("database is locked") || has("database table is locked") || has("busy") ||
        has("lock timeout"))
        return Trouble::Busy;
    if (has("disk is full") || has("database or disk is full") || has("no space"))
        return Trouble::DiskFull;
    if (has("readonly") || has("read-only") || has("read only"))
        return Trouble::ReadOnly;
    if (has("malformed") || has("not a database") || has("corrupt"))
        return Trouble::Damaged;
    if (has("no such table") || has("no such column") || has("has no column named") ||
        storeWords.contains(QStringLiteral("غير موجود")))
        return Trouble::Missing;
    return Trouble::Other;
}

namespace {

// The next step, the file named by file ("الملف maTIBR.mdb", "ملف المدرسة «...»") and
// found at path (for its backups).
QString stepFor(Trouble trouble, const QString &path, const QString &file, const QString &dataDir)
{
    switch (trouble) {
    case Trouble::Busy:
        return QStringLiteral("جهاز آخر يحفظ في %1 الآن، فلم يُحفظ شيء: انتظر قليلاً ثم "
                              "أعد المحاولة.")
            .arg(file);
    case Trouble::DiskFull:
        return QStringLiteral("القرص الذي عليه %1 ممتلئ، فلم يُحفظ شيء: أفرغ مساحة على "
                              "القرص ثم أعد المحاولة.")
            .arg(file);
    case Trouble::ReadOnly:
        return QStringLiteral("%1 أو مجلده للقراءة فقط، فلا يمكن الحفظ فيه من هذا الجهاز: "
                              "اطلب من مسؤول الجهاز صلاحية الكتابة على الملف ومجلده.")
            .arg(file);
    case Trouble::Damaged: {
        const QString backup = newestGoodBackup(dataDir, path);
        if (backup.isEmpty())
            return QStringLiteral("%1 تالف، ولا توجد له نسخة احتياطية سليمة: اطلب من "
                                  "الدعم الفني إصلاحه.")
                .arg(file);
        // The path on a line of its own, isolated, reads as it is typed. The command stands
        // alone on its line with no mark around it: it starts with Latin letters, so it
        // reads left to right anyway, and it runs exactly as pasted.
        const QString copy = QDir::toNativeSeparators(QFileInfo(backup).absoluteFilePath());
        return QStringLiteral("%1 تالف. آخر نسخة احتياطية سليمة:\n%2\nلاسترجاعها "
                              "أغلق البرنامج في كل الأجهزة ثم نفّذ الأمر:\n%3")
            .arg(file, stores::isolated(copy),
                 stores::commandLine(QStringList{QStringLiteral("--restore"), copy} +
                                     stores::dataDirArguments(dataDir)));
    }
    case Trouble::Missing:
        return QStringLiteral("%1 ينقصه جدول أو حقل يحتاجه البرنامج: تأكد أنه ملف المدرسة "
                              "الصحيح، أو حوّله من Access من جديد.")
            .arg(file);
    case Trouble::Other:
        break;
    }
    return QString();
}

} // namespace

QString nextStep(Trouble trouble, const QString &path, const QString &dataDir)
{
    return stepFor(trouble, path, QStringLiteral("الملف ") + QFileInfo(path).fileName(), dataDir);
}

QString nextStep(Trouble trouble, const StoreAddress &store, const QString &dataDir)
{
    // A school is named as its users know it; another store by its file or schema.
    const QString file = store.school.isEmpty()
                             ? QStringLiteral("الملف ") + QFileInfo(store.displayName()).fileName()
                             : QStringLiteral("ملف ") + store.school;
    return stepFor(trouble, store.path.isEmpty() ? store.displayName() : store.path, file, dataDir);
}

QString failure(const QString &what, const StoreAddress &store, const QString &storeWords,
                const QString &dataDir)
{
    QString text = what.arg(store.shownName());
    const QString step = nextStep(troubleOf(storeWords), store, dataDir);
    if (!step.isEmpty())
        text += QLatin1Char('\n') + step;
    if (!storeWords.isEmpty())
        text += QLatin1Char('\n') + storeWords;
    return text;
}

QString failure(const QString &what, const QString &path, const QString &storeWords,
                const QString &dataDir)
{
    return failure(what, StoreAddress::file(path), storeWords, dataDir);
}

} // namespace core::safekeeping
