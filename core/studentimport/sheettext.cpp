#include "core/studentimport/sheetreader.h"

#include "core/studentimport/sheetformats.h"

#include <QDir>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <cmath>
#include <vector>

namespace core::studentimport {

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

bool decodeCsv(const QByteArray &bytes, QString *text, QString *why)
{
    const bool littleEndian = bytes.startsWith("\xFF\xFE");
    if (littleEndian || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        *text = decoder.decode(bytes.mid(2));
        return true;
    }
    // UTF-16 without its mark: the high byte of every Latin letter, digit, comma and line
    // end is NUL, always at the same place in its pair (in Windows-1256 or UTF-8 text a
    // NUL is a stray byte).
    const QByteArray head = bytes.left(4096);
    qsizetype nulAt[2] = {0, 0};
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head.at(i) == '\0')
            ++nulAt[i % 2];
    }
    if ((nulAt[0] == 0) != (nulAt[1] == 0) && (nulAt[0] + nulAt[1]) * 20 >= head.size()) {
        *why = QStringLiteral("مكتوب بترميز UTF-16 بلا علامة ترتيب البايتات (BOM) في أوله، فلا "
                              "يُعرف ترتيب بايتاته؛ احفظه من برنامج الجداول بترميز UTF-8");
        return false;
    }

    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // Valid UTF-8 reads back to the same bytes.
    const QString utf8 = QString::fromUtf8(body);
    if (utf8.toUtf8() == body && !utf8.contains(QChar::ReplacementCharacter)) {
        *text = utf8;
        return true;
    }
    *text = utf8;
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open("windows-1256", &status);
    if (U_FAILURE(status))
        return true;
    std::vector<UChar> out(size_t(body.size()) * 2 + 4);
    const int32_t n = ucnv_toUChars(conv, out.data(), int32_t(out.size()), body.constData(),
                                    int32_t(body.size()), &status);
    ucnv_close(conv);
    if (U_SUCCESS(status))
        *text = QString(reinterpret_cast<const QChar *>(out.data()), n);
    return true;
}

} // namespace core::studentimport
