#include "core/studentimport/sheetreader.h"

#include "core/studentimport/sheetformats.h"

#include <QFileInfo>
#include <QLibrary>

namespace core::studentimport {

namespace {

// The one folder where the program opens its modules: the build folder's for a build
// that is not packaged, else the installed one (lib/daily-absence/modules under the
// install prefix). Never a folder found from where the program happens to be.
QString moduleDir()
{
    return QStringLiteral(DAILY_ABSENCE_MODULE_DIR);
}

// The module of the readers, opened once and kept open; nullptr with the reason when it
// cannot be opened or is not of this build.
ReadSheet readSheetFunction(QString *why)
{
    static QString reason;
    static const ReadSheet function = []() -> ReadSheet {
        QLibrary library(moduleDir() + QStringLiteral("/") + QLatin1String(kSheetModule));
        if (!library.load()) {
            reason = library.errorString();
            return nullptr;
        }
        const auto version = reinterpret_cast<ModuleVersion>(library.resolve(kModuleVersionSymbol));
        const auto read = reinterpret_cast<ReadSheet>(library.resolve(kReadSheetSymbol));
        if (!version || !read) {
            reason = library.errorString();
            return nullptr;
        }
        if (qstrcmp(version(), DAILY_ABSENCE_VERSION) != 0) {
            reason = QStringLiteral("%1 من إصدار %2، والبرنامج من الإصدار %3")
                         .arg(library.fileName(), QString::fromUtf8(version()),
                              QStringLiteral(DAILY_ABSENCE_VERSION));
            return nullptr;
        }
        return read;
    }();
    *why = reason;
    return function;
}

} // namespace

bool readRows(const QString &path, const QString &sheetName, const RowSink &sink, QString *error,
              QStringList *sheets)
{
    if (sheets)
        sheets->clear();
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("هذا الملف غير موجود %1").arg(nativePath(path));
        return false;
    }
    // Before the kind: an empty file is empty whatever its name says.
    const qint64 size = QFileInfo(path).size();
    if (size == 0) {
        *error = QStringLiteral("الملف %1 فارغ: حجمه صفر بايت، فليس فيه طلاب؛ لعل حفظه أو نسخه "
                                "لم يكتمل")
                     .arg(nativePath(path));
        return false;
    }
    if (size > kMaxFileBytes) {
        *error = QStringLiteral("الملف %1 حجمه %2 ميغابايت، وأكبر ما يُقرأ %3 ميغابايت، وقائمة "
                                "طلاب المدرسة أصغر من ذلك بكثير؛ فلعله ليس قائمة الطلاب")
                     .arg(nativePath(path), QString::number(double(size) / 1048576.0, 'f', 1))
                     .arg(kMaxFileBytes >> 20);
        return false;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QStringList kinds{QStringLiteral("xlsx"), QStringLiteral("ods"), QStringLiteral("csv"),
                            QStringLiteral("xls")};
    if (kinds.contains(suffix)) {
        QString why;
        const ReadSheet read = readSheetFunction(&why);
        if (!read) {
            *error = QStringLiteral("تعذر تحميل وحدة قراءة الجداول (%1): %2")
                         .arg(QLatin1String(kSheetModule), why);
            return false;
        }
        return read(path, sheetName, sink, error, sheets);
    }
    *error =
        QStringLiteral(
            "الملف %1 ليس من الأنواع المقبولة: ‎.xlsx أو ‎.ods أو "
            "‎.csv "
            "أو "
            "‎.xls")
            .arg(nativePath(path));
    return false;
}

bool sheetNames(const QString &path, QStringList *names, QString *error)
{
    names->clear();
    if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return true; // one table, no sheets; reading it tells what is wrong with it
    // A name no sheet can have (sheet names hold no control character): the workbook's
    // sheets are listed and none of their cells is read.
    const RowSink none = [](int, const QStringList &) {};
    return readRows(path, QStringLiteral("\x01"), none, error, names) || !names->isEmpty();
}

} // namespace core::studentimport
