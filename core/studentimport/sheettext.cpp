#include "core/studentimport/sheetreader.h"

#include "core/studentimport/sheetformats.h"

#include <QDir>

#include <unicode/ucnv.h>

#include <cmath>
#include <vector>

namespace core::sheetreader {

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString numberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e18)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 17);
}

QString decodeCsv(const QByteArray &bytes)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // Valid UTF-8 reads back to the same bytes.
    const QString utf8 = QString::fromUtf8(body);
    if (utf8.toUtf8() == body && !utf8.contains(QChar::ReplacementCharacter))
        return utf8;
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open("windows-1256", &status);
    if (U_FAILURE(status))
        return utf8;
    std::vector<UChar> out(size_t(body.size()) * 2 + 4);
    const int32_t n = ucnv_toUChars(conv, out.data(), int32_t(out.size()), body.constData(),
                                    int32_t(body.size()), &status);
    ucnv_close(conv);
    if (U_FAILURE(status))
        return utf8;
    return QString(reinterpret_cast<const QChar *>(out.data()), n);
}

} // namespace core::sheetreader
