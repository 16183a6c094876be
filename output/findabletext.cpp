#include "findabletext.h"

#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cctype>
#include <optional>

namespace output {

namespace {

// ---- The PDF as QPdfWriter lays it out: numbered objects, one cross-reference table.

struct PdfFile
{
    QByteArray bytes;
    QMap<int, qsizetype> offsets; // object number -> where "N 0 obj" starts
    QList<qsizetype> starts;      // the same offsets in the file's order
    qsizetype xref = -1;
    QByteArray trailer; // from "trailer" up to "startxref"

    // The object's text from "N 0 obj" up to where the next object (or the table) starts.
    QByteArray object(int number) const
    {
        const auto it = offsets.constFind(number);
        if (it == offsets.constEnd())
            return {};
        const auto next = std::upper_bound(starts.begin(), starts.end(), it.value());
        const qsizetype end = next == starts.end() ? xref : *next;
        return bytes.mid(it.value(), end - it.value());
    }
};

std::optional<PdfFile> readPdf(const QByteArray &bytes)
{
    PdfFile pdf;
    pdf.bytes = bytes;
    const qsizetype start = bytes.lastIndexOf("startxref");
    if (start < 0)
        return std::nullopt;
    bool ok = false;
    pdf.xref = bytes.mid(start + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || pdf.xref <= 0 || pdf.xref >= start ||
        !QByteArrayView(bytes).sliced(pdf.xref).startsWith("xref"))
        return std::nullopt;
    const qsizetype trailer = bytes.indexOf("trailer", pdf.xref);
    if (trailer < 0 || trailer > start)
        return std::nullopt;
    pdf.trailer = bytes.mid(trailer, start - trailer);
    const QList<QByteArray> lines = bytes.mid(pdf.xref, trailer - pdf.xref).split('\n');
    int number = 0;
    int left = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (left == 0 && fields.size() == 2) {
            number = fields.at(0).toInt();
            left = fields.at(1).toInt();
        } else if (left > 0 && fields.size() == 3) {
            if (fields.at(2) == "n") {
                const qsizetype at = fields.at(0).toLongLong();
                if (!QByteArrayView(bytes)
                         .sliced(std::min(at, bytes.size()))
                         .startsWith(QByteArray::number(number) + " 0 obj"))
                    return std::nullopt;
                pdf.offsets.insert(number, at);
            }
            ++number;
            --left;
        }
    }
    if (pdf.offsets.isEmpty())
        return std::nullopt;
    pdf.starts = pdf.offsets.values();
    std::sort(pdf.starts.begin(), pdf.starts.end());
    return pdf;
}

// The object's dictionary: what comes before its stream, if it has one.
QByteArray dictionary(const QByteArray &object)
{
    const qsizetype stream = object.indexOf("stream");
    return stream < 0 ? object : object.left(stream);
}

int reference(const QByteArray &dict, const char *key)
{
    const QRegularExpression re(
        QStringLiteral("/%1\\s*\\[?\\s*(\\d+) 0 R").arg(QLatin1String(key)));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(dict));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString name(const QByteArray &dict, const char *key)
{
    const QRegularExpression re(
        QStringLiteral("/%1\\s*/([^\\s/<>\\[\\]()]+)").arg(QLatin1String(key)));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(dict));
    return m.hasMatch() ? m.captured(1) : QString();
}

// The stream's bytes as stored (compressed or not), or nothing when it cannot be found.
std::optional<QByteArray> streamData(const PdfFile &pdf, const QByteArray &object)
{
    const QByteArray dict = dictionary(object);
    qsizetype length = -1;
    const int lengthObject = reference(dict, "Length");
    if (lengthObject >= 0) {
        QByteArray value = pdf.object(lengthObject);
        value = value.mid(value.indexOf("obj") + 3);
        value = value.left(value.indexOf("endobj")).trimmed();
        bool ok = false;
        length = value.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("/Length\\s+(\\d+)"))
                                              .match(QString::fromLatin1(dict));
        if (!m.hasMatch())
            return std::nullopt;
        length = m.captured(1).toLongLong();
    }
    qsizetype begin = object.indexOf("stream") + 6;
    if (object.mid(begin, 2) == "\r\n")
        begin += 2;
    else if (object.mid(begin, 1) == "\n")
        begin += 1;
    else
        return std::nullopt;
    if (begin + length > object.size())
        return std::nullopt;
    return object.mid(begin, length);
}

std::optional<QByteArray> inflated(const QByteArray &dict, const QByteArray &data)
{
    if (!dict.contains("/FlateDecode"))
        return data;
    // qUncompress wants the expected size in front; it grows its buffer when it is short.
    QByteArray framed(4, '\0');
    const quint32 hint = quint32(std::max<qsizetype>(data.size() * 16, 1024));
    framed[0] = char(hint >> 24);
    framed[1] = char(hint >> 16);
    framed[2] = char(hint >> 8);
    framed[3] = char(hint);
    framed += data;
    const QByteArray out = qUncompress(framed);
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QString fromUtf16Hex(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    QString text;
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
        text.append(QChar(ushort((uchar(raw.at(i)) << 8) | uchar(raw.at(i + 1)))));
    return text;
}

// The letters a ToUnicode map gives each glyph, from its bfchar and bfrange entries.
QHash<uint, QString> readToUnicode(const QByteArray &cmap)
{
    QHash<uint, QString> map;
    const QString text = QString::fromLatin1(cmap);
    static const QRegularExpression range(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(\\[[^\\]]*\\]|<[0-9A-Fa-f]*>)"));
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]*)>"));
    static const QRegularExpression single(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]*)>"));
    for (const QString &block : {QStringLiteral("bfrange"), QStringLiteral("bfchar")}) {
        const QRegularExpression section(QStringLiteral("begin%1(.*?)end%1").arg(block),
                                         QRegularExpression::DotMatchesEverythingOption);
        for (auto s = section.globalMatch(text); s.hasNext();) {
            const QString body = s.next().captured(1);
            if (block == QLatin1String("bfchar")) {
                for (auto e = single.globalMatch(body); e.hasNext();) {
                    const QRegularExpressionMatch m = e.next();
                    map.insert(m.captured(1).toUInt(nullptr, 16),
                               fromUtf16Hex(m.captured(2).toLatin1()));
                }
                continue;
            }
            for (auto e = range.globalMatch(body); e.hasNext();) {
                const QRegularExpressionMatch m = e.next();
                const uint first = m.captured(1).toUInt(nullptr, 16);
                const uint last = m.captured(2).toUInt(nullptr, 16);
                const QString target = m.captured(3);
                if (target.startsWith(QLatin1Char('['))) {
                    uint glyph = first;
                    for (auto h = hex.globalMatch(target); h.hasNext() && glyph <= last; ++glyph)
                        map.insert(glyph, fromUtf16Hex(h.next().captured(1).toLatin1()));
                } else {
                    QString letters = fromUtf16Hex(target.mid(1, target.size() - 2).toLatin1());
                    for (uint glyph = first; glyph <= last && !letters.isEmpty(); ++glyph) {
                        map.insert(glyph, letters);
                        letters[letters.size() - 1] = QChar(letters.back().unicode() + 1);
                    }
                }
            }
        }
    }
    return map;
}

QByteArray writeToUnicode(const QMap<uint, QString> &map)
{
    QByteArray out = "/CIDInit /ProcSet findresource begin\n"
                     "12 dict begin\n"
                     "begincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n"
                     "/CMapType 2 def\n"
                     "1 begincodespacerange\n"
                     "<0000> <FFFF>\n"
                     "endcodespacerange\n";
    // At most 100 entries to a block, as the CMap format asks.
    const QList<uint> glyphs = map.keys();
    for (qsizetype from = 0; from < glyphs.size(); from += 100) {
        const qsizetype count = std::min<qsizetype>(100, glyphs.size() - from);
        out += QByteArray::number(count) + " beginbfchar\n";
        for (qsizetype i = from; i < from + count; ++i) {
            const QString &letters = map.value(glyphs.at(i));
            QByteArray hex;
            for (const QChar c : letters)
                hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
            out += '<' + QByteArray::number(glyphs.at(i), 16).rightJustified(4, '0').toUpper() +
                   "> <" + hex + ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\n"
           "CMapName currentdict /CMap defineresource pop\n"
           "end\n"
           "end\n";
    return out;
}

// ---- Which letters each glyph of a font was shaped from.

constexpr qreal outlineSize = 100;

// What a glyph looks like, roughly: its advance and the box of its outline, at
// outlineSize pixels. Qt's subset of a font draws each glyph again from its outline, so
// the two never agree to the bit; they agree to a fraction of a pixel.
struct GlyphShape
{
    qreal advance = 0;
    QRectF box;

    static GlyphShape of(const QRawFont &font, quint32 glyph)
    {
        const QList<QPointF> advance = font.advancesForGlyphIndexes(QList<quint32>{glyph});
        return {advance.value(0).x(), font.pathForGlyph(glyph).boundingRect()};
    }

    qreal distance(const GlyphShape &other) const
    {
        return std::abs(advance - other.advance) + std::abs(box.left() - other.box.left()) +
               std::abs(box.right() - other.box.right()) + std::abs(box.top() - other.box.top()) +
               std::abs(box.bottom() - other.box.bottom());
    }
};

// A cluster the font draws with glyphs that no character of its own table reaches (a
// ligature, a joined alternate, a lam-alef drawn as two glyphs), with the letters it
// was shaped from. Its widest glyph stands for the letters; the others (the alef of a
// lam-alef) have no width and stand for nothing, as a reader takes a glyph drawn on top
// of another for a copy of it.
struct ShapedCluster
{
    QString letters;
    QList<GlyphShape> glyphs;
    QList<bool> charted; // reached by a character of the font's table: not looked up
    qsizetype widest = 0;
};

// Short texts that make a font show each Arabic letter in each of its joined forms
// (a zero-width joiner stands for the neighbour), each lam-alef and the word of God.
QStringList probes()
{
    QStringList texts;
    QString letters;
    for (ushort c = 0x0621; c <= 0x064A; ++c)
        if (c < 0x063B || c > 0x0640)
            letters.append(QChar(c));
    for (ushort c : {0x0671, 0x067E, 0x0686, 0x0698, 0x06A4, 0x06A9, 0x06AF, 0x06CC})
        letters.append(QChar(c));
    const QChar joiner(0x200D);
    for (const QChar c : letters)
        texts << QString(c) << QString(c) + joiner << QString(joiner) + c + joiner
              << QString(joiner) + c;
    for (const QChar alef : {QChar(0x0627), QChar(0x0623), QChar(0x0625), QChar(0x0622)}) {
        const QString lamAlef = QString(QChar(0x0644)) + alef;
        texts << lamAlef << QString(joiner) + lamAlef;
    }
    texts << QStringLiteral("الله") << QStringLiteral("لله") << QStringLiteral("عبدالله");
    return texts;
}

bool isJoiner(QChar c)
{
    return c.unicode() == 0x200C || c.unicode() == 0x200D;
}

QList<ShapedCluster> shapedClusters(const QFont &font)
{
    QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Arabic);
    if (!raw.isValid())
        return {};
    raw.setPixelSize(outlineSize);
    QSet<quint32> charted;
    {
        QString all;
        for (ushort c = 0x0600; c <= 0x06FF; ++c)
            all.append(QChar(c));
        for (ushort c = 0xFB50; c <= 0xFEFC; ++c)
            all.append(QChar(c));
        for (quint32 glyph : raw.glyphIndexesForString(all))
            charted.insert(glyph);
    }
    QList<ShapedCluster> found;
    QSet<QList<quint32>> seen;
    for (const QString &probe : probes()) {
        QTextLayout layout(probe, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // Each letter with the glyphs drawn for it. Letters that share their glyphs make
        // one cluster, and so does a letter drawn with no width of its own (the alef of a
        // lam-alef that the font draws as two glyphs) with the letter before it.
        QList<QPair<QString, QList<quint32>>> clusters;
        for (int i = 0; i < probe.size(); ++i) {
            QList<quint32> glyphs;
            for (const QGlyphRun &run : layout.glyphRuns(i, 1))
                glyphs += run.glyphIndexes();
            const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
            const bool noWidth = std::all_of(advances.begin(), advances.end(),
                                             [](QPointF a) { return qFuzzyIsNull(a.x()); });
            const QChar c = probe.at(i);
            if (!clusters.isEmpty() && clusters.last().second == glyphs) {
                clusters.last().first += c;
            } else if (!clusters.isEmpty() && noWidth && !glyphs.isEmpty() && !c.isMark() &&
                       !isJoiner(c) && !isJoiner(clusters.last().first.back())) {
                clusters.last().first += c;
                clusters.last().second += glyphs;
            } else {
                clusters.append({QString(c), glyphs});
            }
        }
        for (auto &[text, glyphs] : clusters) {
            text.erase(std::remove_if(text.begin(), text.end(), isJoiner), text.end());
            const bool allCharted = std::all_of(glyphs.begin(), glyphs.end(),
                                                [&](quint32 g) { return charted.contains(g); });
            if (text.isEmpty() || glyphs.isEmpty() || allCharted || seen.contains(glyphs))
                continue;
            seen.insert(glyphs);
            ShapedCluster cluster;
            cluster.letters = text;
            const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
            for (qsizetype g = 0; g < glyphs.size(); ++g) {
                cluster.glyphs.append(GlyphShape::of(raw, glyphs.at(g)));
                cluster.charted.append(charted.contains(glyphs.at(g)));
                if (advances.at(g).x() > advances.at(cluster.widest).x())
                    cluster.widest = g;
            }
            found.append(cluster);
        }
    }
    return found;
}

// The system's font that a PDF font name such as "NotoNaskhArabic-Bold" stands for.
std::optional<QFont> systemFont(const QString &postScriptName)
{
    const QString family = postScriptName.section(QLatin1Char('-'), 0, 0);
    const QString style = postScriptName.section(QLatin1Char('-'), 1);
    for (const QString &candidate : QFontDatabase::families()) {
        if (QString(candidate).remove(QLatin1Char(' ')).compare(family, Qt::CaseInsensitive))
            continue;
        QFont font(candidate);
        font.setStyleStrategy(QFont::NoFontMerging);
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setPixelSize(int(outlineSize));
        if (style.contains(QLatin1String("SemiBold")) || style.contains(QLatin1String("DemiBold")))
            font.setWeight(QFont::DemiBold);
        else if (style.contains(QLatin1String("Bold")))
            font.setWeight(QFont::Bold);
        else if (style.contains(QLatin1String("Medium")))
            font.setWeight(QFont::Medium);
        else if (style.contains(QLatin1String("Light")))
            font.setWeight(QFont::Light);
        font.setItalic(style.contains(QLatin1String("Italic")) ||
                       style.contains(QLatin1String("Oblique")));
        return font;
    }
    return std::nullopt;
}

// The shaped letters of a font, worked out once for the program's life.
QList<ShapedCluster> clustersOfFont(const QString &postScriptName)
{
    static QMutex mutex;
    static QHash<QString, QList<ShapedCluster>> known;
    QMutexLocker lock(&mutex);
    const auto it = known.constFind(postScriptName);
    if (it != known.constEnd())
        return it.value();
    const std::optional<QFont> font = systemFont(postScriptName);
    return known[postScriptName] = font ? shapedClusters(*font) : QList<ShapedCluster>();
}

bool allRightToLeft(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
}

// Letters as a ToUnicode map gives them to poppler: a glyph for more than one
// right-to-left letter lists them last first.
QString asMapped(QString letters)
{
    if (letters.size() > 1 && allRightToLeft(letters))
        std::reverse(letters.begin(), letters.end());
    return letters;
}

bool isPresentationForm(QChar c)
{
    return (c.unicode() >= 0xFB50 && c.unicode() <= 0xFDFF) ||
           (c.unicode() >= 0xFE70 && c.unicode() <= 0xFEFF);
}

QByteArray streamObject(int number, const QByteArray &dictEntries, const QByteArray &data)
{
    return QByteArray::number(number) + " 0 obj\n<< /Length " + QByteArray::number(data.size()) +
           dictEntries + " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

QByteArray deflated(const QByteArray &data)
{
    // Quick rather than small: the page is written again only for its lams.
    return qCompress(data, 1).mid(4); // without qCompress's size in front: a zlib stream
}

// One embedded font, mended.
struct MendedFont
{
    QMap<uint, QString> letters; // glyph number (CID) -> letters, as mapped
    // A lam followed by the glyph of an alef other than the one the lam's glyph names
    // (the font draws لأ with the lam of لا): the lam is written with a number of its
    // own whose letters are right. (lam, alef) -> new number.
    QHash<QPair<uint, uint>, uint> pairs;
    QMap<uint, uint> extraGlyphs; // new number -> the glyph it draws
};

std::optional<MendedFont> mendFont(const PdfFile &pdf, const QByteArray &fontDict)
{
    const int toUnicode = reference(fontDict, "ToUnicode");
    const int descendant = reference(fontDict, "DescendantFonts");
    if (toUnicode < 0 || descendant < 0)
        return std::nullopt;
    const int descriptor = reference(dictionary(pdf.object(descendant)), "FontDescriptor");
    const int fontFile = reference(dictionary(pdf.object(descriptor)), "FontFile2");
    const QByteArray fileObject = pdf.object(fontFile);
    const QByteArray cmapObject = pdf.object(toUnicode);
    const std::optional<QByteArray> fileData = streamData(pdf, fileObject);
    const std::optional<QByteArray> cmapData = streamData(pdf, cmapObject);
    if (!fileData || !cmapData)
        return std::nullopt;
    const std::optional<QByteArray> fontBytes = inflated(dictionary(fileObject), *fileData);
    const std::optional<QByteArray> cmapBytes = inflated(dictionary(cmapObject), *cmapData);
    if (!fontBytes || !cmapBytes)
        return std::nullopt;

    QRawFont subset;
    subset.loadFromData(*fontBytes, outlineSize, QFont::PreferNoHinting);
    const QByteArray maxp = subset.fontTable("maxp");
    if (!subset.isValid() || maxp.size() < 6)
        return std::nullopt;
    const uint glyphCount = (uchar(maxp.at(4)) << 8) | uchar(maxp.at(5));

    const QHash<uint, QString> qtLetters = readToUnicode(*cmapBytes);
    QList<ShapedCluster> clusters;
    bool clustersRead = false;
    MendedFont mended;
    QHash<uint, qsizetype> leads, parts; // glyph -> its cluster
    for (uint glyph = 1; glyph < glyphCount; ++glyph) {
        QString letters = qtLetters.value(glyph);
        if (std::any_of(letters.begin(), letters.end(), isPresentationForm)) {
            letters = letters.normalized(QString::NormalizationForm_KC);
        } else if (letters.isEmpty()) {
            // A glyph Qt could not name: the nearest glyph of the clusters shaped with
            // the system's font, if one is near enough.
            if (!clustersRead) {
                clusters = clustersOfFont(name(fontDict, "BaseFont"));
                clustersRead = true;
            }
            const GlyphShape shape = GlyphShape::of(subset, glyph);
            qreal best = 2;
            qsizetype bestCluster = -1, bestGlyph = -1;
            for (qsizetype c = 0; c < clusters.size(); ++c) {
                for (qsizetype g = 0; g < clusters.at(c).glyphs.size(); ++g) {
                    const qreal d = clusters.at(c).glyphs.at(g).distance(shape);
                    if (!clusters.at(c).charted.at(g) && d < best) {
                        best = d;
                        bestCluster = c;
                        bestGlyph = g;
                    }
                }
            }
            if (bestCluster >= 0) {
                const ShapedCluster &cluster = clusters.at(bestCluster);
                if (bestGlyph == cluster.widest) {
                    letters = cluster.letters;
                    leads.insert(glyph, bestCluster);
                } else {
                    parts.insert(glyph, bestCluster);
                }
            }
        }
        if (!letters.isEmpty() && letters != QString(QChar(0)))
            mended.letters.insert(glyph, asMapped(letters));
    }
    // The lam glyphs that stand for other letters after some alef glyphs.
    uint next = glyphCount;
    for (auto part = parts.constBegin(); part != parts.constEnd(); ++part) {
        const ShapedCluster &cluster = clusters.at(part.value());
        for (auto lead = leads.constBegin(); lead != leads.constEnd(); ++lead) {
            const ShapedCluster &leadCluster = clusters.at(lead.value());
            const GlyphShape leadShape = leadCluster.glyphs.at(leadCluster.widest);
            if (leadCluster.letters == cluster.letters ||
                cluster.glyphs.at(cluster.widest).distance(leadShape) >= 2)
                continue;
            mended.pairs.insert({lead.key(), part.key()}, next);
            mended.extraGlyphs.insert(next, lead.key());
            mended.letters.insert(next, asMapped(cluster.letters));
            ++next;
        }
    }
    return mended;
}

// The descendant font's dictionary with the new numbers: their widths, and a map from
// numbers to glyphs in place of the identity. Nothing when its widths cannot be read.
std::optional<QByteArray> withExtraGlyphs(const QByteArray &object, const MendedFont &font,
                                          int mapObject)
{
    const QRegularExpression widths(QStringLiteral("/W\\s*\\[\\s*0\\s*\\[([^\\]]*)\\]"));
    const QRegularExpressionMatch m = widths.match(QString::fromLatin1(object));
    const qsizetype identity = object.indexOf("/CIDToGIDMap /Identity");
    if (!m.hasMatch() || identity < 0)
        return std::nullopt;
    const QStringList known = m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QByteArray extra;
    for (auto it = font.extraGlyphs.constBegin(); it != font.extraGlyphs.constEnd(); ++it) {
        if (it.value() >= uint(known.size()))
            return std::nullopt;
        extra += ' ' + QByteArray::number(it.key()) + " [" + known.at(it.value()).toLatin1() + ']';
    }
    QByteArray out = object;
    out.insert(m.capturedEnd(0), extra);
    out.replace("/CIDToGIDMap /Identity", "/CIDToGIDMap " + QByteArray::number(mapObject) + " 0 R");
    return out;
}

QByteArray glyphMap(const MendedFont &font)
{
    const uint count = font.extraGlyphs.lastKey() + 1;
    QByteArray map;
    map.reserve(count * 2);
    for (uint cid = 0; cid < count; ++cid) {
        const uint glyph = font.extraGlyphs.value(cid, cid);
        map.append(char(glyph >> 8));
        map.append(char(glyph & 0xFF));
    }
    return map;
}

// The page's text with each lam that needs it written with its new number. Qt writes
// a run's glyphs in the order of its letters, one "<XXXX> Tj" each, so the alef's glyph
// comes right after its lam's.
QByteArray withPairs(QByteArray content, const QHash<QByteArray, const MendedFont *> &fonts,
                     bool *changed)
{
    // A scan of the bytes rather than a parser: a long day's list has a glyph for every
    // letter of every name.
    const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    char *d = content.data();
    const qsizetype n = content.size();
    const MendedFont *font = nullptr;
    qsizetype previousAt = -1;
    uint previous = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] == '/') {
            // "/F7 67 Tf": the font of the glyphs that follow.
            qsizetype j = i + 1;
            while (j < n && !space(d[j]))
                ++j;
            qsizetype k = j;
            while (k < n && space(d[k]))
                ++k;
            while (k < n && (std::isdigit(uchar(d[k])) || d[k] == '.'))
                ++k;
            while (k < n && space(d[k]))
                ++k;
            if (k + 1 < n && d[k] == 'T' && d[k + 1] == 'f') {
                font = fonts.value(QByteArray(d + i + 1, j - i - 1));
                previousAt = -1;
                i = k + 1;
            }
        } else if (d[i] == '<' && i + 5 < n && d[i + 5] == '>') {
            // "<XXXX> Tj": one glyph.
            bool ok = false;
            const uint glyph = QByteArray::fromRawData(d + i + 1, 4).toUInt(&ok, 16);
            qsizetype k = i + 6;
            while (k < n && space(d[k]))
                ++k;
            if (!ok || k + 1 >= n || d[k] != 'T' || d[k + 1] != 'j')
                continue;
            if (font && previousAt >= 0) {
                const uint cid = font->pairs.value({previous, glyph});
                if (cid) {
                    const QByteArray hex =
                        QByteArray::number(cid, 16).rightJustified(4, '0').toUpper();
                    std::copy(hex.begin(), hex.end(), d + previousAt);
                    *changed = true;
                }
            }
            previous = glyph;
            previousAt = i + 1;
            i = k + 1;
        } else if (d[i] == 'E' && i + 1 < n && d[i + 1] == 'T' && (i == 0 || space(d[i - 1])) &&
                   (i + 2 == n || space(d[i + 2]))) {
            previousAt = -1;
        }
    }
    return content;
}

} // namespace

QByteArray withFindableText(const QByteArray &bytes)
{
    const std::optional<PdfFile> pdf = readPdf(bytes);
    if (!pdf)
        return bytes;
    QMap<int, QByteArray> replaced;
    QMap<int, QByteArray> added; // new objects, after the old ones
    int nextObject = pdf->offsets.lastKey() + 1;
    QHash<int, MendedFont> fonts; // by the Type0 font's object
    for (auto it = pdf->offsets.constBegin(); it != pdf->offsets.constEnd(); ++it) {
        const QByteArray dict = dictionary(pdf->object(it.key()));
        if (!dict.contains("/Subtype /Type0"))
            continue;
        std::optional<MendedFont> font = mendFont(*pdf, dict);
        if (!font)
            continue;
        if (!font->pairs.isEmpty()) {
            const int descendant = reference(dict, "DescendantFonts");
            const std::optional<QByteArray> object =
                withExtraGlyphs(pdf->object(descendant), *font, nextObject);
            if (object) {
                replaced.insert(descendant, *object);
                added.insert(nextObject, streamObject(nextObject, {}, glyphMap(*font)));
                ++nextObject;
            } else {
                for (uint cid : font->extraGlyphs.keys())
                    font->letters.remove(cid);
                font->pairs.clear();
            }
        }
        const int number = reference(dict, "ToUnicode");
        replaced.insert(number, streamObject(number, {}, writeToUnicode(font->letters)));
        fonts.insert(it.key(), *font);
    }
    if (replaced.isEmpty())
        return bytes;

    // The pages whose text draws a lam that takes a new number.
    for (auto it = pdf->offsets.constBegin(); it != pdf->offsets.constEnd(); ++it) {
        const QByteArray page = dictionary(pdf->object(it.key()));
        if (!page.contains("/Type /Page\n") && !page.contains("/Type /Page "))
            continue;
        const int resources = reference(page, "Resources");
        const QByteArray resourceText = resources >= 0 ? dictionary(pdf->object(resources)) : page;
        QHash<QByteArray, const MendedFont *> pageFonts;
        static const QRegularExpression fontEntry(QStringLiteral("/(\\S+)\\s+(\\d+) 0 R"));
        const qsizetype fontsAt = resourceText.indexOf("/Font");
        const QString fontText = QString::fromLatin1(
            resourceText.mid(fontsAt, resourceText.indexOf(">>", fontsAt) - fontsAt));
        for (auto e = fontEntry.globalMatch(fontText); fontsAt >= 0 && e.hasNext();) {
            const QRegularExpressionMatch m = e.next();
            const auto font = fonts.constFind(m.captured(2).toInt());
            if (font != fonts.constEnd() && !font->pairs.isEmpty())
                pageFonts.insert(m.captured(1).toLatin1(), &font.value());
        }
        const int contents = reference(page, "Contents");
        if (pageFonts.isEmpty() || contents < 0)
            continue;
        const QByteArray object = pdf->object(contents);
        const std::optional<QByteArray> data = streamData(*pdf, object);
        const std::optional<QByteArray> text =
            data ? inflated(dictionary(object), *data) : std::nullopt;
        if (!text)
            continue;
        bool changed = false;
        const QByteArray paired = withPairs(*text, pageFonts, &changed);
        if (changed)
            replaced.insert(contents,
                            streamObject(contents, "\n/Filter /FlateDecode", deflated(paired)));
    }

    // The objects again in their order, the replaced ones new, then the added ones and
    // the table.
    QList<QPair<qsizetype, int>> order;
    for (auto it = pdf->offsets.constBegin(); it != pdf->offsets.constEnd(); ++it)
        order.append({it.value(), it.key()});
    std::sort(order.begin(), order.end());
    QByteArray out = bytes.left(order.first().first);
    QMap<int, qsizetype> offsets;
    for (const auto &[offset, number] : order) {
        offsets.insert(number, out.size());
        out += replaced.contains(number) ? replaced.value(number) : pdf->object(number);
    }
    for (auto it = added.constBegin(); it != added.constEnd(); ++it) {
        offsets.insert(it.key(), out.size());
        out += it.value();
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(nextObject) + "\n0000000000 65535 f \n";
    for (int number = 1; number < nextObject; ++number) {
        if (offsets.contains(number))
            out +=
                QByteArray::number(offsets.value(number)).rightJustified(10, '0') + " 00000 n \n";
        else
            out += "0000000000 65535 f \n";
    }
    QByteArray trailer = pdf->trailer;
    trailer.replace(QRegularExpression(QStringLiteral("/Size\\s+\\d+"))
                        .match(QString::fromLatin1(trailer))
                        .captured(0)
                        .toLatin1(),
                    "/Size " + QByteArray::number(nextObject));
    out += trailer + "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace output
