#include "core/studentimport/sheetpackage.h"

#include "core/studentimport/sheetformats.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <orcus/sax_parser.hpp>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace core::studentimport {

namespace {

const char *const kSheetNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QString kRelsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kSharedStringsType = QStringLiteral(
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings");

// ---- the words of a refusal ----

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

QString kindName(PackageKind kind)
{
    return kind == PackageKind::Xlsx ? QStringLiteral("‎.xlsx") : QStringLiteral("‎.ods");
}

// What a file that is no zip at all most likely is, from its first bytes.
QString notAZip(const QByteArray &file, const QString &path, PackageKind named)
{
    const QString head = QStringLiteral("الملف %1 ليس ملف %2 حقاً: ملف %2 حزمة مضغوطة (zip)، ")
                             .arg(nativePath(path), kindName(named));
    if (file.startsWith("PK\x03\x04"))
        return QStringLiteral("الملف %1 ناقص: حزمته المضغوطة (zip) مقطوعة قبل نهايتها، فلعل "
                              "نسخه أو تنزيله لم يكتمل. انسخه من مصدره مرة أخرى")
            .arg(nativePath(path));
    if (file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return head + QStringLiteral(
                          "وهذا ملف Excel 97-2003 أو مصنف محمي بكلمة مرور. إن كان من "
                          "Excel 97-2003 فغيّر امتداده إلى ‎.xls، وإن كان "
                          "محمياً "
                          "فاحفظه من برنامج الجداول بلا كلمة مرور");
    // Text: no NUL and no other control character than the line ends and tabs.
    const QByteArray start = file.left(4096);
    bool text = true;
    for (const char ch : start) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            text = false;
    }
    if (text)
        return head + QStringLiteral("وهذا نص عادي. إن كان قائمة مفصولة بفواصل فغيّر امتداده إلى "
                                     "‎.csv");
    return head + QStringLiteral("ومحتوى هذا الملف ليس كذلك، فلعله ملف من نوع آخر غُيّر اسمه");
}

QString damaged(const QString &path, const QString &part)
{
    return QStringLiteral("الملف %1 تالف: الجزء %2 من حزمته المضغوطة (zip) لا يُفك كما سُجّل "
                          "له، فلعل نسخه أو تنزيله لم يكتمل. انسخه من مصدره مرة أخرى")
        .arg(nativePath(path), part);
}

QString damagedDirectory(const QString &path)
{
    return QStringLiteral("الملف %1 تالف: فهرس حزمته المضغوطة (zip) لا يطابق أجزاءها، فلعل نسخه "
                          "أو تنزيله لم يكتمل. انسخه من مصدره مرة أخرى")
        .arg(nativePath(path));
}

QString tooLarge(const QString &path, qint64 bytes)
{
    return QStringLiteral("الملف %1 يتمدد عند فكه إلى %2 ميغابايت من النصوص، وأكبر ما يُقرأ %3 "
                          "ميغابايت، وقائمة الطلاب أصغر من ذلك بكثير؛ فلعله تالف أو مصنوع ليملأ "
                          "ذاكرة الجهاز")
        .arg(nativePath(path), megabytes(bytes), QString::number(kMaxUnzippedBytes >> 20));
}

// ---- the zip package, through libzip ----

struct Entry
{
    zip_uint64_t index = 0;
    QString name;
    zip_uint64_t size = 0; // as the directory declares it
};

bool isXmlPart(const QString &name)
{
    return name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".rels"), Qt::CaseInsensitive);
}

// The archive read from the file's bytes (which must outlive it).
class Archive
{
public:
    ~Archive()
    {
        if (m_zip)
            zip_discard(m_zip); // frees the source too
        else if (m_source)
            zip_source_free(m_source);
    }

    // False with libzip's error code when the bytes are no zip archive it can read. An
    // archive to be rewritten is opened on a copy of the bytes that libzip owns: libzip
    // 1.7 keeps the unchanged start of the archive by sharing it with the new one, and
    // then frees it with the new one even when the caller owns it.
    bool open(const QByteArray &bytes, bool forRewriting, int *code)
    {
        zip_error_t error;
        zip_error_init(&error);
        if (forRewriting) {
            void *copy = std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
            if (copy) {
                std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
                m_source = zip_source_buffer_create(copy, zip_uint64_t(bytes.size()), 1, &error);
                if (!m_source)
                    std::free(copy);
            } else {
                zip_error_set(&error, ZIP_ER_MEMORY, 0);
            }
        } else {
            m_source =
                zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        }
        if (m_source)
            m_zip = zip_open_from_source(m_source, forRewriting ? 0 : ZIP_RDONLY | ZIP_CHECKCONS,
                                         &error);
        *code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        return m_zip != nullptr;
    }

    zip_t *zip() const { return m_zip; }

    // The whole part, at most limit bytes: false with libzip's error code when it cannot
    // be unzipped or its CRC does not match, or with tooLong when it unzips to more
    // than limit bytes.
    bool read(zip_uint64_t index, zip_uint64_t limit, QByteArray *out, bool *tooLong,
              int *code) const
    {
        *tooLong = false;
        *code = ZIP_ER_OK;
        zip_file_t *file = zip_fopen_index(m_zip, index, 0);
        if (!file) {
            *code = zip_error_code_zip(zip_get_error(m_zip));
            return false;
        }
        if (out) {
            out->clear();
            out->reserve(qsizetype(std::min<zip_uint64_t>(limit, zip_uint64_t(kMaxUnzippedBytes))));
        }
        zip_uint64_t total = 0;
        char buffer[65536];
        bool ok = true;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            if (n < 0) {
                *code = zip_error_code_zip(zip_file_get_error(file));
                ok = false;
                break;
            }
            if (n == 0)
                break;
            total += zip_uint64_t(n);
            if (total > limit) {
                *tooLong = true;
                ok = false;
                break;
            }
            if (out)
                out->append(buffer, qsizetype(n));
        }
        zip_fclose(file);
        return ok;
    }

    // Writes the parts given (name to bytes; a new name is added) into an archive opened
    // for rewriting, and gives the bytes of the whole new archive. The parts are stored,
    // not compressed: liborcus reads them at once, and compressing them again would only
    // cost time.
    bool rewrite(const QHash<QString, QByteArray> &parts, std::string *package)
    {
        for (auto it = parts.constBegin(); it != parts.constEnd(); ++it) {
            zip_source_t *data = zip_source_buffer(m_zip, it.value().constData(),
                                                   zip_uint64_t(it.value().size()), 0);
            if (!data)
                return false;
            const QByteArray name = it.key().toUtf8();
            zip_int64_t index = zip_name_locate(m_zip, name.constData(), 0);
            if (index >= 0) {
                if (zip_file_replace(m_zip, zip_uint64_t(index), data, 0) < 0) {
                    zip_source_free(data);
                    return false;
                }
            } else {
                index = zip_file_add(m_zip, name.constData(), data, ZIP_FL_ENC_UTF_8);
                if (index < 0) {
                    zip_source_free(data);
                    return false;
                }
            }
            zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        // The source keeps the archive written by zip_close, to be read back.
        zip_source_keep(m_source);
        if (zip_close(m_zip) < 0)
            return false; // the destructor discards the archive, and frees the source
        m_zip = nullptr;
        bool ok = zip_source_open(m_source) == 0;
        zip_stat_t stat;
        zip_stat_init(&stat);
        ok = ok && zip_source_stat(m_source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE);
        if (ok) {
            package->resize(size_t(stat.size));
            zip_uint64_t done = 0;
            while (ok && done < stat.size) {
                const zip_int64_t n =
                    zip_source_read(m_source, package->data() + done, stat.size - done);
                ok = n > 0;
                done += ok ? zip_uint64_t(n) : 0;
            }
            zip_source_close(m_source);
        }
        return ok;
    }

private:
    zip_source_t *m_source = nullptr;
    zip_t *m_zip = nullptr;
};

// ---- part names and relationships ----

QString folderOf(const QString &part)
{
    return part.left(part.lastIndexOf(QLatin1Char('/')) + 1);
}

// A part name from a folder and a relationship's target: "/" starts from the package's
// root; "." and ".." are followed.
QString resolvePart(const QString &folder, const QString &target)
{
    const QString joined = target.startsWith(QLatin1Char('/')) ? target.mid(1) : folder + target;
    QStringList out;
    for (const QString &segment : joined.split(QLatin1Char('/'))) {
        if (segment == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
        } else if (segment != QLatin1String(".") && !segment.isEmpty()) {
            out << segment;
        }
    }
    return out.join(QLatin1Char('/'));
}

// The target that names part from a source part in folder, relative as liborcus 0.17
// follows it ("worksheets/sheet1.xml" from "xl/", "../docProps/app.xml" from "xl/").
QString relativeTarget(const QString &folder, const QString &part)
{
    const QStringList from = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList to = part.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int common = 0;
    while (common < from.size() && common < to.size() - 1 && from.at(common) == to.at(common))
        ++common;
    QString out;
    for (int i = common; i < from.size(); ++i)
        out += QStringLiteral("../");
    return out + to.mid(common).join(QLatin1Char('/'));
}

// The relationships part of a part: xl/_rels/workbook.xml.rels of xl/workbook.xml.
QString relsPartOf(const QString &part)
{
    const QString folder = folderOf(part);
    return folder + QStringLiteral("_rels/") + part.mid(folder.size()) + QStringLiteral(".rels");
}

// The folder of the part whose relationships a .rels part holds: "xl/" for
// xl/_rels/workbook.xml.rels, "" for _rels/.rels.
QString sourceFolderOfRels(const QString &relsPart)
{
    const QString folder = folderOf(relsPart); // ".../_rels/"
    return folder.left(folder.size() - int(qstrlen("_rels/")));
}

struct Relationship
{
    QString id, type, target, mode;
};

// A relationships part is a flat list of Relationship elements; false when it is not.
bool readRelationships(const QByteArray &xml, QVector<Relationship> *out)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement ||
            reader.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        out->append({a.value(QLatin1String("Id")).toString(),
                     a.value(QLatin1String("Type")).toString(),
                     a.value(QLatin1String("Target")).toString(),
                     a.value(QLatin1String("TargetMode")).toString()});
    }
    return !reader.hasError();
}

QByteArray writeRelationships(const QVector<Relationship> &relationships)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument(QStringLiteral("1.0"), true);
    writer.writeDefaultNamespace(kRelsNamespace);
    writer.writeStartElement(kRelsNamespace, QStringLiteral("Relationships"));
    for (const Relationship &r : relationships) {
        writer.writeStartElement(kRelsNamespace, QStringLiteral("Relationship"));
        writer.writeAttribute(QStringLiteral("Id"), r.id);
        writer.writeAttribute(QStringLiteral("Type"), r.type);
        writer.writeAttribute(QStringLiteral("Target"), r.target);
        if (!r.mode.isEmpty())
            writer.writeAttribute(QStringLiteral("TargetMode"), r.mode);
        writer.writeEndElement();
    }
    writer.writeEndDocument();
    return xml;
}

const Relationship *findType(const QVector<Relationship> &relationships, const QString &suffix)
{
    for (const Relationship &r : relationships) {
        if (r.type.endsWith(suffix) &&
            r.mode.compare(QLatin1String("External"), Qt::CaseInsensitive) != 0)
            return &r;
    }
    return nullptr;
}

// ---- inline strings ----

// A text the rewrite cannot place (an inline-string cell whose type is written with
// character references); refused as a file liborcus would read wrong.
struct UnreadableInlineString
{
};

QByteArray bytesOf(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The namespaces declared on the elements open at a point of liborcus's XML parser, for
// its plain parser, which gives names with their prefixes (the parser that resolves
// them costs an allocation for every element, most of the time of a large sheet).
class Namespaces
{
public:
    // An attribute of the element about to start; false when it declares no namespace.
    bool declare(const orcus::sax::parser_attribute &a)
    {
        if (a.ns == "xmlns")
            m_pending.append({0, bytesOf(a.name), bytesOf(a.value)});
        else if (a.ns.empty() && a.name == "xmlns")
            m_pending.append({0, QByteArray(), bytesOf(a.value)});
        else
            return false;
        return true;
    }
    void open()
    {
        ++m_depth;
        for (Declaration &d : m_pending) {
            d.depth = m_depth;
            m_declared.append(d);
        }
        m_pending.clear();
    }
    void close()
    {
        while (!m_declared.isEmpty() && m_declared.last().depth == m_depth)
            m_declared.removeLast();
        --m_depth;
    }
    // The namespace of a prefix (empty: the default one); empty when none is declared.
    QByteArray uri(std::string_view prefix) const
    {
        for (qsizetype i = m_declared.size() - 1; i >= 0; --i) {
            const QByteArray &p = m_declared.at(i).prefix;
            if (std::string_view(p.constData(), size_t(p.size())) == prefix)
                return m_declared.at(i).uri;
        }
        return QByteArray();
    }
    bool isSheet(std::string_view prefix) const { return uri(prefix) == kSheetNamespace; }
    int depth() const { return m_depth; }

private:
    struct Declaration
    {
        int depth;
        QByteArray prefix, uri;
    };
    QVector<Declaration> m_declared, m_pending;
    int m_depth = 0;
};

// Walks a worksheet part with liborcus's own XML parser and notes where each
// inline-string cell is: the cell's type "inlineStr" becomes "s", its <is> element
// becomes <v>N</v>, and the XML inside <is> (a text, or runs of text; a phonetic
// reading left out) becomes an <si> item of the shared strings, with the namespace
// declarations its names need.
// Nothing of a cell's text is read here: liborcus reads it where it is moved to.
class InlineStrings
{
public:
    // plainItems: the shared strings part's root declares the sheet namespace as its
    // default one, so that an item whose names are all of that default namespace (as
    // every writer does it) is written as a plain <si>.
    InlineStrings(const char *xml, size_t firstIndex, bool plainItems)
        : m_xml(xml), m_nextIndex(firstIndex), m_plainItems(plainItems)
    {}

    void doctype(const orcus::sax::doctype_declaration &) {}
    void start_declaration(std::string_view) {}
    void end_declaration(std::string_view) {}
    void characters(std::string_view, bool) {}
    void attribute(const orcus::sax::parser_attribute &a)
    {
        if (!m_namespaces.declare(a))
            m_attributes.push_back(a);
    }

    void start_element(const orcus::sax::parser_element &e)
    {
        m_namespaces.open();
        if (m_isDepth > 0) {
            ++m_isDepth;
            noteNames(e);
            // A phonetic reading of the text is left out: liborcus would take its text
            // for the cell's.
            if (m_isDepth == 2 && e.name == "rPh" && m_namespaces.isSheet(e.ns))
                m_phoneticBegin = e.begin_pos;
        } else if (e.name == "c" && m_namespaces.isSheet(e.ns)) {
            m_cellIsInline = false;
            for (const orcus::sax::parser_attribute &a : m_attributes) {
                if (a.ns.empty() && a.name == "t" && a.value == "inlineStr") {
                    if (a.transient)
                        throw UnreadableInlineString();
                    const std::ptrdiff_t at = a.value.data() - m_xml;
                    m_edits.push_back({at, at + std::ptrdiff_t(a.value.size()), QByteArray("s")});
                    m_cellIsInline = true;
                }
            }
        } else if (m_cellIsInline && e.name == "is" && m_namespaces.isSheet(e.ns)) {
            m_isDepth = 1;
            m_isBegin = e.begin_pos;
            m_innerBegin = e.end_pos;
            m_isPrefix = bytesOf(e.ns);
            m_names.clear();
        } else if (m_cellIsInline && e.name == "v" && m_namespaces.isSheet(e.ns)) {
            m_valueBegin = e.begin_pos; // a value beside the inline text is dropped
        }
        m_attributes.clear();
    }

    void end_element(const orcus::sax::parser_element &e)
    {
        endElement(e);
        m_namespaces.close();
    }

    // The part with every edit made.
    QByteArray edited(size_t size) const
    {
        QByteArray out;
        out.reserve(qsizetype(size));
        std::ptrdiff_t at = 0;
        for (const Edit &edit : m_edits) {
            out.append(m_xml + at, qsizetype(edit.begin - at));
            out.append(edit.replacement);
            at = edit.end;
        }
        out.append(m_xml + at, qsizetype(std::ptrdiff_t(size) - at));
        return out;
    }

    const QByteArray &items() const { return m_items; }
    size_t nextIndex() const { return m_nextIndex; }
    bool found() const { return !m_edits.empty(); }

private:
    struct Edit
    {
        std::ptrdiff_t begin, end;
        QByteArray replacement;
    };

    void endElement(const orcus::sax::parser_element &e)
    {
        if (m_isDepth > 1) {
            if (m_isDepth-- == 2 && m_phoneticBegin >= 0) {
                m_phonetic.push_back({m_phoneticBegin, e.end_pos, QByteArray()});
                m_phoneticBegin = -1;
            }
            return;
        }
        if (m_isDepth == 1) {
            m_isDepth = 0;
            // <is/> has one tag: its begin is the end element's too.
            const std::ptrdiff_t innerEnd = e.begin_pos == m_isBegin ? m_innerBegin : e.begin_pos;
            const QByteArray v = m_isPrefix.isEmpty() ? QByteArray("v") : m_isPrefix + ":v";
            m_edits.push_back(
                {m_isBegin, e.end_pos,
                 "<" + v + ">" + QByteArray::number(qulonglong(m_nextIndex++)) + "</" + v + ">"});
            QByteArray inner;
            std::ptrdiff_t at = m_innerBegin;
            for (const Edit &cut : m_phonetic) {
                inner.append(m_xml + at, qsizetype(cut.begin - at));
                at = cut.end;
            }
            inner.append(m_xml + at, qsizetype(std::max<std::ptrdiff_t>(0, innerEnd - at)));
            m_phonetic.clear();
            appendItem(inner);
            return;
        }
        if (m_cellIsInline && e.name == "v" && m_valueBegin >= 0) {
            m_edits.push_back({m_valueBegin, e.end_pos, QByteArray()});
            m_valueBegin = -1;
        } else if (e.name == "c" && m_namespaces.isSheet(e.ns)) {
            m_cellIsInline = false;
        }
    }

    void noteNames(const orcus::sax::parser_element &e)
    {
        if (!m_names.contains(bytesOf(e.ns)))
            m_names.insert(bytesOf(e.ns), m_namespaces.uri(e.ns));
        for (const orcus::sax::parser_attribute &a : m_attributes) {
            if (!a.ns.empty() && a.ns != "xml" && !m_names.contains(bytesOf(a.ns)))
                m_names.insert(bytesOf(a.ns), m_namespaces.uri(a.ns));
        }
    }

    // <p:si xmlns:p="main" xmlns...>the XML of <is></p:si>, under a prefix of its own so
    // that it keeps the namespaces of the cell's text, whatever prefixes the sheet used.
    void appendItem(const QByteArray &inner)
    {
        if (m_plainItems && m_isPrefix.isEmpty() &&
            (m_names.isEmpty() ||
             (m_names.size() == 1 && m_names.value(QByteArray()) == kSheetNamespace))) {
            m_items += "<si>";
            m_items += inner;
            m_items += "</si>";
            return;
        }
        QByteArray prefix("inl");
        for (int n = 1; m_names.contains(prefix); ++n)
            prefix = "inl" + QByteArray::number(n);
        m_items += "<" + prefix + ":si xmlns:" + prefix + "=\"" + kSheetNamespace + "\"";
        for (auto it = m_names.constBegin(); it != m_names.constEnd(); ++it) {
            if (it.value().isEmpty())
                continue; // a name of no namespace stays so
            m_items += it.key().isEmpty() ? QByteArray(" xmlns=\"") : " xmlns:" + it.key() + "=\"";
            m_items += QString::fromUtf8(it.value()).toHtmlEscaped().toUtf8() + "\"";
        }
        m_items += ">";
        m_items += inner;
        m_items += "</" + prefix + ":si>";
    }

    const char *m_xml;
    size_t m_nextIndex;
    bool m_plainItems;
    Namespaces m_namespaces;
    std::vector<orcus::sax::parser_attribute> m_attributes;
    std::vector<Edit> m_edits;
    QByteArray m_items;
    bool m_cellIsInline = false;
    int m_isDepth = 0;
    std::ptrdiff_t m_isBegin = 0, m_innerBegin = 0, m_valueBegin = -1, m_phoneticBegin = -1;
    std::vector<Edit> m_phonetic; // the phonetic readings of the <is> being read
    QByteArray m_isPrefix;
    QHash<QByteArray, QByteArray> m_names; // prefix to namespace, used inside <is>
};

// The items of a shared strings part and where its root element ends, so that new
// items go after the last.
class SharedStringsEnd
{
public:
    void doctype(const orcus::sax::doctype_declaration &) {}
    void start_declaration(std::string_view) {}
    void end_declaration(std::string_view) {}
    void characters(std::string_view, bool) {}
    void attribute(const orcus::sax::parser_attribute &a) { m_namespaces.declare(a); }
    void start_element(const orcus::sax::parser_element &e)
    {
        m_namespaces.open();
        if (m_namespaces.depth() == 1) {
            m_rootBegin = e.begin_pos;
            defaultIsSheet = m_namespaces.isSheet({});
        } else if (m_namespaces.depth() == 2 && e.name == "si" && m_namespaces.isSheet(e.ns)) {
            ++items;
        }
    }
    void end_element(const orcus::sax::parser_element &e)
    {
        if (m_namespaces.depth() == 1)
            rootEnd = e.begin_pos == m_rootBegin ? -1 : e.begin_pos; // -1: <sst/>
        m_namespaces.close();
    }

    size_t items = 0;
    std::ptrdiff_t rootEnd = -1;
    bool defaultIsSheet = false;

private:
    Namespaces m_namespaces;
    std::ptrdiff_t m_rootBegin = 0;
};

template <typename Handler> void parseXml(const QByteArray &xml, Handler &handler)
{
    orcus::sax_parser<Handler> parser(xml.constData(), size_t(xml.size()), handler);
    parser.parse();
}

QByteArray newSharedStrings(const QByteArray &items)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
                      "xmlns=\"") +
           kSheetNamespace + "\">" + items + "</sst>";
}

// The mends of an .xlsx package (see preparePackage), as the parts to write.
bool mendXlsx(const Archive &archive, const QHash<QString, Entry> &entries,
              QHash<QString, QByteArray> *parts, QString *why, const QString &path)
{
    const auto readPart = [&](const QString &name, QByteArray *out) {
        bool tooLong = false;
        int code = 0;
        const Entry &e = entries[name];
        if (!archive.read(e.index, e.size, out, &tooLong, &code)) {
            *why = damaged(path, name); // it passed the check of every part already
            return false;
        }
        return true;
    };

    // Every relationship that names its target from the package's root.
    QHash<QString, QVector<Relationship>> relationships;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QString &name = it.key();
        if (!name.endsWith(QLatin1String(".rels")) || !name.contains(QLatin1String("_rels/")))
            continue;
        QByteArray xml;
        if (!readPart(name, &xml))
            return false;
        QVector<Relationship> list;
        if (!readRelationships(xml, &list))
            continue; // liborcus says what it makes of it
        bool changed = false;
        for (Relationship &r : list) {
            if (r.target.startsWith(QLatin1Char('/')) &&
                r.mode.compare(QLatin1String("External"), Qt::CaseInsensitive) != 0) {
                r.target = relativeTarget(sourceFolderOfRels(name), resolvePart({}, r.target));
                changed = true;
            }
        }
        if (changed)
            parts->insert(name, writeRelationships(list));
        relationships.insert(name, list);
    }

    // The workbook, its sheets and its shared strings.
    const Relationship *document = findType(relationships.value(QStringLiteral("_rels/.rels")),
                                            QStringLiteral("/officeDocument"));
    const QString workbook = document ? resolvePart({}, document->target) : QString();
    const QString workbookRels = relsPartOf(workbook);
    QVector<Relationship> workbookLinks = relationships.value(workbookRels);
    // A document of Word or PowerPoint is a package of the same kind, without sheets.
    if (workbook.isEmpty() || !entries.contains(workbook) ||
        !findType(workbookLinks, QStringLiteral("/worksheet"))) {
        *why = QStringLiteral("الملف %1 حزمة مضغوطة (zip) ليس فيها ورقة جداول، فليس ملف "
                              "‎.xlsx "
                              "فيه قائمة؛ لعله مستند Word أو عرض أو ملف آخر غُيّر اسمه")
                   .arg(nativePath(path));
        return false;
    }
    const QString folder = folderOf(workbook);
    QString sharedStrings;
    if (const Relationship *r = findType(workbookLinks, QStringLiteral("/sharedStrings")))
        sharedStrings = resolvePart(folder, r->target);
    QByteArray shared;
    SharedStringsEnd sharedEnd;
    if (!sharedStrings.isEmpty() && entries.contains(sharedStrings)) {
        if (!readPart(sharedStrings, &shared))
            return false;
        parseXml(shared, sharedEnd);
    }

    QByteArray items;
    size_t next = sharedEnd.items;
    for (const Relationship &r : std::as_const(workbookLinks)) {
        const QString sheet = resolvePart(folder, r.target);
        if (!r.type.endsWith(QLatin1String("/worksheet")) || !entries.contains(sheet))
            continue;
        QByteArray xml;
        if (!readPart(sheet, &xml))
            return false;
        if (!xml.contains("inlineStr"))
            continue;
        // A new part declares the sheet namespace as its default one.
        InlineStrings inlineStrings(xml.constData(), next,
                                    shared.isEmpty() || sharedEnd.rootEnd < 0 ||
                                        sharedEnd.defaultIsSheet);
        try {
            parseXml(xml, inlineStrings);
        } catch (const UnreadableInlineString &) {
            *why = QStringLiteral("في الملف %1 خلايا نصها مكتوب فيها بطريقة لا يقرؤها البرنامج؛ "
                                  "افتحه في برنامج الجداول واحفظه مرة أخرى")
                       .arg(nativePath(path));
            return false;
        }
        if (!inlineStrings.found())
            continue;
        parts->insert(sheet, inlineStrings.edited(size_t(xml.size())));
        items += inlineStrings.items();
        next = inlineStrings.nextIndex();
    }
    if (items.isEmpty())
        return true;

    if (!shared.isEmpty() && sharedEnd.rootEnd >= 0) {
        shared.insert(qsizetype(sharedEnd.rootEnd), items);
        parts->insert(sharedStrings, shared);
    } else if (!sharedStrings.isEmpty() && entries.contains(sharedStrings)) {
        parts->insert(sharedStrings, newSharedStrings(items)); // <sst/>: no item before
    } else {
        // A part of its own, linked from the workbook.
        QString name = folder + QStringLiteral("sharedStrings.xml");
        for (int n = 1; entries.contains(name); ++n)
            name = folder + QStringLiteral("sharedStrings%1.xml").arg(n);
        parts->insert(name, newSharedStrings(items));
        QSet<QString> ids;
        for (const Relationship &r : std::as_const(workbookLinks))
            ids.insert(r.id);
        QString id = QStringLiteral("rIdShared");
        for (int n = 1; ids.contains(id); ++n)
            id = QStringLiteral("rIdShared%1").arg(n);
        workbookLinks.append({id, kSharedStringsType, relativeTarget(folder, name), QString()});
        parts->insert(workbookRels, writeRelationships(workbookLinks));
    }
    return true;
}

} // namespace

bool preparePackage(const QByteArray &file, const QString &displayPath, PackageKind *kind,
                    std::string *package, QString *why)
{
    Archive archive;
    int code = 0;
    if (!archive.open(file, false, &code)) {
        *why = code == ZIP_ER_NOZIP ? notAZip(file, displayPath, *kind)
                                    : damagedDirectory(displayPath);
        return false;
    }
    QHash<QString, Entry> entries;
    qint64 xmlBytes = 0;
    const zip_int64_t count = zip_get_num_entries(archive.zip(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.zip(), zip_uint64_t(i), 0, &stat) != 0) {
            *why = damaged(displayPath, QString::number(i + 1));
            return false;
        }
        const QString name = QString::fromUtf8(stat.name);
        if (stat.encryption_method != ZIP_EM_NONE) {
            *why = QStringLiteral("الملف %1 محمي بكلمة مرور، فلا يُقرأ؛ احفظه من برنامج الجداول "
                                  "بلا كلمة مرور")
                       .arg(nativePath(displayPath));
            return false;
        }
        if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) {
            *why = QStringLiteral("الجزء %1 من الملف %2 مضغوط بطريقة لا يقرؤها البرنامج؛ احفظه من "
                                  "برنامج الجداول مرة أخرى")
                       .arg(name, nativePath(displayPath));
            return false;
        }
        entries.insert(name, {zip_uint64_t(i), name, stat.size});
        if (isXmlPart(name))
            xmlBytes += qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(1) << 50));
    }
    if (xmlBytes > kMaxUnzippedBytes) {
        *why = tooLarge(displayPath, xmlBytes);
        return false;
    }
    // Each XML part unzipped once, without keeping it: its CRC, and no more bytes than
    // the directory declares (liborcus makes room for that many and no more).
    for (const Entry &e : std::as_const(entries)) {
        if (!isXmlPart(e.name))
            continue;
        bool tooLong = false;
        if (!archive.read(e.index, e.size, nullptr, &tooLong, &code)) {
            *why = tooLong ? QStringLiteral("الملف %1 تالف أو مصنوع ليملأ ذاكرة الجهاز: الجزء "
                                            "%2 من حزمته المضغوطة (zip) يتمدد عند فكه إلى أكثر "
                                            "مما يذكر فهرسها (%3 بايت)")
                                 .arg(nativePath(displayPath), e.name)
                                 .arg(e.size)
                           : damaged(displayPath, e.name);
            return false;
        }
    }

    // What the package holds, whatever its name says.
    if (entries.contains(QStringLiteral("_rels/.rels")))
        *kind = PackageKind::Xlsx;
    else if (entries.contains(QStringLiteral("content.xml")))
        *kind = PackageKind::Ods;
    else {
        *why = QStringLiteral("الملف %1 حزمة مضغوطة (zip) ليس فيها مصنف جداول (لا "
                              "‎.xlsx "
                              "ولا "
                              "‎.ods)؛ لعله ملف من نوع آخر غُيّر اسمه")
                   .arg(nativePath(displayPath));
        return false;
    }
    // An OpenDocument package says what it is in its first part.
    if (*kind == PackageKind::Ods && entries.contains(QStringLiteral("mimetype"))) {
        const Entry &e = entries[QStringLiteral("mimetype")];
        QByteArray mimetype;
        bool tooLong = false;
        archive.read(e.index, 200, &mimetype, &tooLong, &code);
        if (!mimetype.contains("opendocument.spreadsheet")) {
            *why =
                QStringLiteral("الملف %1 مستند OpenDocument ليس جدولاً (نوعه «%2»)، فلعله مستند "
                               "نصي أو عرض غُيّر اسمه؛ افتحه في برنامجه واحفظ قائمة الطلاب جدولاً")
                    .arg(nativePath(displayPath), QString::fromUtf8(mimetype.left(100)).trimmed());
            return false;
        }
    }
    QHash<QString, QByteArray> parts;
    if (*kind == PackageKind::Xlsx && !mendXlsx(archive, entries, &parts, why, displayPath))
        return false;
    if (parts.isEmpty()) {
        package->clear();
        return true;
    }
    Archive rewritten;
    if (!rewritten.open(file, true, &code) || !rewritten.rewrite(parts, package)) {
        *why =
            QStringLiteral("تعذر تجهيز الملف %1 للقراءة في الذاكرة").arg(nativePath(displayPath));
        return false;
    }
    return true;
}

} // namespace core::studentimport
