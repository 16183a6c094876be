#include "core/studentimport/sheetreader.h"

#include "core/studentimport/sheetformats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace core::sheetreader {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The module of the readers, opened once and kept open; nullptr with the reason when it
// cannot be opened.
ReadSheet readSheetFunction(QString *why)
{
    static QString reason;
    static const ReadSheet function = []() -> ReadSheet {
        for (const QString &dir : moduleDirs()) {
            QLibrary library(dir + QStringLiteral("/") + QLatin1String(kSheetModule));
            if (!library.load()) {
                reason = library.errorString();
                continue;
            }
            if (auto f = reinterpret_cast<ReadSheet>(library.resolve(kReadSheetSymbol)))
                return f;
            reason = library.errorString();
        }
        return nullptr;
    }();
    *why = reason;
    return function;
}

} // namespace

QStringList moduleDirs()
{
    // Installed, the modules are in lib/daily-absence/modules beside the program's bin folder;
    // a program built here finds them in the build folder.
    QStringList dirs{QCoreApplication::applicationDirPath() +
                     QStringLiteral("/../lib/daily-absence/modules")};
#ifdef DAILY_ABSENCE_BUILD_MODULES
    dirs.append(QStringLiteral(DAILY_ABSENCE_BUILD_MODULES));
#endif
    return dirs;
}

bool readRows(const QString &path, const QString &sheetName, const RowSink &sink, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("هذا الملف غير موجود %1").arg(native(path));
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
        return read(path, sheetName, sink, error);
    }
    *error =
        QStringLiteral(
            "الملف %1 ليس من الأنواع المقبولة: ‎.xlsx أو ‎.ods أو "
            "‎.csv "
            "أو "
            "‎.xls")
            .arg(native(path));
    return false;
}

} // namespace core::sheetreader
