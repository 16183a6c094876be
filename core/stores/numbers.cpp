/*
 * Turns text and stored values into numbers and back, and builds the Arabic wording and search
 * keys that go with them. Everything here works on its arguments alone and keeps no state between
 * calls, apart from the regular expressions that readWrittenNumber compiles once. westernDigits
 * comes first in both readWrittenNumber and searchKey, so their later tests need to know only
 * ASCII digits. numberKey rests on readWrittenNumber, and toWholeNumber on roundHalfEven.
 */
#include "core/stores/numbers.h"

#include <QLocale>
#include <QRegularExpression>

#include <cfenv>
#include <cmath>
#include <limits>

namespace core::stores {

// Finds the longest stretch that looks like a number and converts only that: "12.5kg" gives 12.5,
// and "1e5" gives 1 because an exponent is not read.
double leadingNumber(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    const int digitsStart = i;
    while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
        ++i;
    int digits = i - digitsStart;
    if (i < n && text.at(i) == QLatin1Char('.')) {
        int j = i + 1;
        while (j < n && text.at(j) >= QLatin1Char('0') && text.at(j) <= QLatin1Char('9'))
            ++j;
        digits += j - i - 1;
        i = j;
    }
    // digits counts both sides of the point, so "-.5" goes on to the conversion while "-", "." and
    // "+." give 0.
    if (digits == 0)
        return 0;
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    // A run of digits too long for a double gives 0, not infinity.
    return ok && std::isfinite(value) ? value : 0;
}

QString numberToText(double value)
{
    if (value == 0)
        return QStringLiteral("0"); // also turns -0 into "0"
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

bool readAsText(const QVariant &value, QString *text)
{
    if (value.isNull() || !value.isValid())
        return false;
    // Floating values go through numberToText so that a large one is not written with an exponent;
    // other types use Qt's own text.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        *text = numberToText(value.toDouble());
        return true;
    default:
        *text = value.toString();
        return true;
    }
}

double roundHalfEven(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // nearbyint follows the thread's current rounding mode, so the mode is set to nearest-even for
    // this one call and then put back for the rest of the program. With 0 decimals 2.5 gives 2 and
    // 3.5 gives 4; with 2 decimals 0.125 becomes 12.5, then 12, then 0.12.
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value * scale) / scale;
    std::fesetround(oldMode);
    return rounded;
}

bool toWholeNumber(const QVariant &value, int *result)
{
    if (value.isNull() || !value.isValid())
        return false;
    double d = 0;
    bool ok = false;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        d = value.toString().trimmed().toDouble(&ok);
    else
        d = value.toDouble(&ok);
    // Qt reads "nan" and "inf" as valid doubles, so ok alone does not prove a usable number.
    if (!ok || !std::isfinite(d))
        return false;
    // The range is tested after rounding because the rounded value is what gets cast, and casting
    // a double outside int's range is undefined. 2147483647.4 rounds down and fits; 2147483647.5
    // rounds to 2147483648 and is refused.
    d = roundHalfEven(d, 0);
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return false;
    *result = static_cast<int>(d);
    return true;
}

QString isolated(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QChar(0x2068) + text + QChar(0x2069);
}

QString westernDigits(const QString &text)
{
    QString out = text;
    // Both ranges run from 0 to 9 in order, so the distance from the first one is the digit:
    // U+0663 is 3 past U+0660 and becomes "3".
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return out;
}

WrittenNumber readWrittenNumber(const QString &text, QString *digits)
{
    QString n;
    n.reserve(text.size());
    for (const QChar c : westernDigits(text)) {
        const char16_t u = c.unicode();
        const bool directionMark = u == 0x061C || (u >= 0x200B && u <= 0x200F) ||
                                   (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
                                   u == 0xFEFF;
        if (c.isSpace() || directionMark)
            continue;
        n += u == 0x066B ? QChar(u'.') : c; // the Arabic decimal sign
    }
    // Tested after the blanks and direction marks are gone, so an apostrophe behind one of them is
    // still found at the start. The typographic apostrophe U+2019 counts too.
    if (n.startsWith(QLatin1Char('\'')) || n.startsWith(QChar(0x2019)))
        n.remove(0, 1);
    // The whole-number pattern takes no sign, so "-5" is NotANumber. "12." and "12.00" both match
    // and give "12", while "12.50" falls through to Fraction.
    static const QRegularExpression whole(QStringLiteral("^([0-9]+)(?:\\.0*)?$"));
    static const QRegularExpression fraction(QStringLiteral("^[0-9]*\\.[0-9]+$"));
    static const QRegularExpression exponent(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)[eE][+-]?[0-9]+$"));
    const QRegularExpressionMatch m = whole.match(n);
    if (m.hasMatch()) {
        *digits = m.captured(1);
        return WrittenNumber::Digits;
    }
    if (exponent.match(n).hasMatch())
        return WrittenNumber::Exponent;
    if (fraction.match(n).hasMatch())
        return WrittenNumber::Fraction;
    return WrittenNumber::NotANumber;
}

QString numberKey(const QString &number)
{
    QString digits;
    return readWrittenNumber(number, &digits) == WrittenNumber::Digits ? digits : number;
}

ArabicNoun fileNoun()
{
    return {QStringLiteral("ملف واحد"), QStringLiteral("ملفان"), QStringLiteral("ملفات"),
            QStringLiteral("ملفاً"), QStringLiteral("ملف")};
}

ArabicNoun recordNoun()
{
    return {QStringLiteral("سجل واحد"), QStringLiteral("سجلان"), QStringLiteral("سجلات"),
            QStringLiteral("سجلاً"), QStringLiteral("سجل")};
}

ArabicNoun studentNoun()
{
    return {QStringLiteral("طالب واحد"), QStringLiteral("طالبان"), QStringLiteral("طلاب"),
            QStringLiteral("طالباً"), QStringLiteral("طالب")};
}

// The fourth and fifth forms are spelt alike because a noun ending in ta marbuta takes no added
// alef in the accusative.
ArabicNoun problemNoun()
{
    return {QStringLiteral("مشكلة واحدة"), QStringLiteral("مشكلتان"), QStringLiteral("مشكلات"),
            QStringLiteral("مشكلة"), QStringLiteral("مشكلة")};
}

ArabicNoun weekNoun()
{
    return {QStringLiteral("أسبوع واحد"), QStringLiteral("أسبوعان"), QStringLiteral("أسابيع"),
            QStringLiteral("أسبوعاً"), QStringLiteral("أسبوع")};
}

ArabicNoun letterNoun()
{
    return {QStringLiteral("حرف واحد"), QStringLiteral("حرفان"), QStringLiteral("أحرف"),
            QStringLiteral("حرفاً"), QStringLiteral("حرف")};
}

ArabicNoun rowNoun()
{
    return {QStringLiteral("صف واحد"), QStringLiteral("صفان"), QStringLiteral("صفوف"),
            QStringLiteral("صفاً"), QStringLiteral("صف")};
}

QString counted(qint64 count, const ArabicNoun &noun)
{
    if (count == 1)
        return noun.one;
    if (count == 2)
        return noun.two;
    // The last two digits choose the form: 103 has tail 3 and takes the plural, 111 has tail 11
    // and takes the accusative, 100 and 102 have tails 0 and 2 and take the singular. Exactly 1
    // and 2 have already returned, without a figure.
    const qint64 tail = count % 100;
    const QString &form = count >= 3 && tail >= 3 && tail <= 10 ? noun.plural
                          : tail >= 11                          ? noun.accusative
                                                                : noun.singular;
    return QString::number(count) + QLatin1Char(' ') + form;
}

QString searchKey(const QString &text)
{
    QString key;
    key.reserve(text.size());
    for (const QChar c : westernDigits(text)) {
        const char16_t u = c.unicode();
        // The range also holds the combining madda and hamza, so an alef typed as two code points
        // ends as the bare alef, just like the single-character forms below.
        if (u == 0x0640 || (u >= 0x064B && u <= 0x065F) || u == 0x0670)
            continue; // tatweel, the short vowels, shadda, sukun and the other marks
        switch (u) {
        case 0x0622: // آ
        case 0x0623: // أ
        case 0x0625: // إ
        case 0x0671: // ٱ
            key.append(QChar(0x0627));
            break;
        case 0x0649: // ى
        case 0x06CC: // the Persian yaa, as Persian keyboards type ي
            key.append(QChar(0x064A));
            break;
        case 0x0629: // ة
            key.append(QChar(0x0647));
            break;
        default:
            key.append(c);
        }
    }
    // Simplified last, so blanks at the ends or doubled inside never make two names differ.
    return key.toCaseFolded().simplified();
}

QString shownDate(int day, int month, int year)
{
    return QStringLiteral("%1/%2/%3")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year);
}

} // namespace core::stores
