#include "output/document.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <unordered_map>

// The printed page, drawn directly: every text is shaped once by a QTextLayout at the
// device's resolution, measured with the same layout that draws it, and a text that
// repeats (a weekday, a date, a reason) is shaped only once for the whole document.

namespace output {

namespace {

// Widths and paddings in pixels of a 96 dpi screen, scaled to the device.
constexpr qreal kCellPadding = 3;
constexpr qreal kBorder = 1;

enum class Type { Heading, Title, Line, Small, Total, ColumnHeading, Caption, Cell, PageNumber };

QFont paperFont(Type type)
{
    QFont font;
    // Naskh for reading; Noto Sans Arabic and DejaVu for whatever it lacks.
    font.setFamilies({QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("DejaVu Sans")});
    switch (type) {
    case Type::Title:
        font.setPointSizeF(16);
        font.setBold(true);
        break;
    case Type::Heading:
    case Type::ColumnHeading:
    case Type::Caption:
        font.setPointSizeF(11);
        font.setBold(true);
        break;
    case Type::Line:
        font.setPointSizeF(12);
        break;
    case Type::Total:
        font.setPointSizeF(12);
        font.setBold(true);
        break;
    case Type::Small:
    case Type::PageNumber:
        font.setPointSizeF(9);
        break;
    case Type::Cell:
        font.setPointSizeF(10);
        break;
    }
    return font;
}

// A text laid out in lines of a given width, right to left.
struct Shaped
{
    Shaped(const QString &text, const QFont &font, QPaintDevice *device)
        : layout(text, font, device)
    {}
    QTextLayout layout;
    qreal height = 0;
};

class Shaper
{
public:
    explicit Shaper(QPaintDevice *device) : m_device(device)
    {
        for (int t = 0; t <= int(Type::PageNumber); ++t)
            m_fonts.append(QFont(paperFont(Type(t)), device));
    }

    // The text in the type's font, broken into lines no wider than width (device
    // pixels), aligned as asked. Shaped once for each text, type, width and alignment.
    const Shaped &shape(const QString &text, Type type, qreal width,
                        Qt::Alignment alignment = Qt::AlignRight)
    {
        const Key key{text, int(type), qRound(width * 4), int(alignment)};
        auto found = m_cache.find(key);
        if (found != m_cache.end())
            return *found->second;
        auto shaped = std::make_unique<Shaped>(text, m_fonts.at(int(type)), m_device);
        QTextOption option(alignment | Qt::AlignAbsolute);
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::WordWrap); // numbers and dates are never broken
        shaped->layout.setTextOption(option);
        shaped->layout.setCacheEnabled(true);
        shaped->layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = shaped->layout.createLine(); line.isValid();
             line = shaped->layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        shaped->layout.endLayout();
        shaped->height = std::max(y, QFontMetricsF(m_fonts.at(int(type))).height());
        const Shaped &result = *shaped;
        m_cache.emplace(key, std::move(shaped));
        return result;
    }

    const QFont &font(Type type) const { return m_fonts.at(int(type)); }

private:
    struct Key
    {
        QString text;
        int type;
        int width;
        int alignment;
        bool operator==(const Key &o) const
        {
            return type == o.type && width == o.width && alignment == o.alignment && text == o.text;
        }
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const
        {
            return qHashMulti(0, k.text, k.type, k.width, k.alignment);
        }
    };
    QPaintDevice *m_device;
    QVector<QFont> m_fonts;
    std::unordered_map<Key, std::unique_ptr<Shaped>, KeyHash> m_cache;
};

// The texts of the grouping columns of a row, as one caption.
QString groupCaption(const Document &d, const QStringList &row)
{
    QStringList parts;
    for (int c = 0; c < d.groupColumns && c < d.columns.size(); ++c)
        parts.append(d.columns.at(c) + QStringLiteral(": ") + row.value(c));
    return parts.join(QStringLiteral("   "));
}

// A right-to-left mark after a label's colon keeps the colon with the label when a
// number follows; some viewers otherwise move it to the line's other end.
QString labelled(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral(": "), QStringLiteral(":\u200F "));
    return shown;
}

// The widths of the shown columns in device pixels, for a page of that width: each
// column as wide as its widest text (at most a third of the page), the wrapping column
// what is left (at least a fifth); all narrowed together when they do not fit.
QVector<qreal> columnWidths(const Document &d, Shaper &shaper, qreal pageWidth, qreal unit)
{
    const QFontMetricsF body(shaper.font(Type::Cell)), heading(shaper.font(Type::ColumnHeading));
    const qreal inner = (2 * kCellPadding + 2 * kBorder) * unit;
    const int shown = int(d.columns.size()) - d.groupColumns;
    const int wrap = d.wrapColumn - d.groupColumns;
    QVector<qreal> widths(shown, 0);
    qreal others = 0;
    for (int c = 0; c < shown; ++c) {
        const int column = d.groupColumns + c;
        qreal widest = heading.horizontalAdvance(d.columns.at(column));
        if (c != wrap) {
            // Each different text measured once: a column of dates or weekdays repeats.
            QSet<QString> seen;
            for (const QStringList &row : d.rows) {
                const QString &text = row.value(column);
                if (!seen.contains(text)) {
                    seen.insert(text);
                    widest = std::max(widest, body.horizontalAdvance(text));
                }
            }
        }
        // A little room over the measure, so that a name never wraps for a rounding.
        widths[c] = std::min(widest * 1.03 + inner, pageWidth / 3);
        if (c != wrap)
            others += widths.at(c);
    }
    if (wrap >= 0 && wrap < shown)
        widths[wrap] = std::max(pageWidth - others, pageWidth / 5);
    qreal sum = 0;
    for (qreal w : widths)
        sum += w;
    const qreal scale = std::min<qreal>(1, (pageWidth - kBorder * unit) / sum);
    for (qreal &w : widths)
        w *= scale;
    return widths;
}

// One row of the table as drawn: a caption across the table, or the cells of a row.
struct PaperRow
{
    int row = -1;    // the document's row, or -1 for a caption
    QString caption; // a caption's text
    qreal height = 0;
};

} // namespace

void print(const Document &document, QPagedPaintDevice *device)
{
    device->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4),
                    document.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    const QRect page = device->pageLayout().paintRectPixels(device->logicalDpiX());
    const qreal unit = device->logicalDpiY() / 96.0;
    const qreal footer = page.height() * 0.04; // room for the page number
    const qreal usable = page.height() - footer;
    const qreal padding = kCellPadding * unit;
    const qreal border = kBorder * unit;

    Shaper shaper(device);
    const Document &d = document;
    const int shown = std::max(0, int(d.columns.size()) - d.groupColumns);
    const QVector<qreal> widths = columnWidths(d, shaper, page.width(), unit);
    qreal tableWidth = 0;
    for (qreal w : widths)
        tableWidth += w;

    // The lines above the table: the school on every page, so that a loose page still
    // says whose it is; the title, the lines and the totals on the first.
    struct TopLine
    {
        QString text;
        Type type;
        Qt::Alignment alignment;
    };
    QVector<TopLine> everyPage, firstPage;
    for (const QString &line : d.pageHeading)
        everyPage.append({labelled(line), Type::Heading, Qt::AlignRight});
    firstPage = everyPage;
    // A line that a loose page needs too (the day of the day's list) is repeated under
    // the heading of the pages after the first.
    for (const Document::Line &line : d.lines) {
        if (line.everyPage)
            everyPage.append(
                {labelled(line.text), line.small ? Type::Small : Type::Line, Qt::AlignRight});
    }
    firstPage.append({d.title, Type::Title, Qt::AlignHCenter});
    for (const Document::Line &line : d.lines)
        firstPage.append(
            {labelled(line.text), line.small ? Type::Small : Type::Line, Qt::AlignRight});
    for (const auto &total : d.totals)
        firstPage.append({labelled(total.first + QStringLiteral(": ") + total.second), Type::Total,
                          Qt::AlignRight});
    const qreal gap = QFontMetricsF(shaper.font(Type::Cell)).lineSpacing();
    const auto topHeight = [&](const QVector<TopLine> &lines) {
        qreal h = 0;
        for (const TopLine &l : lines)
            h += shaper.shape(l.text, l.type, page.width(), l.alignment).height;
        // An empty line between them and the table (none when there are no lines).
        return lines.isEmpty() ? 0 : h + gap;
    };

    // Every row shaped and measured before the pages are cut.
    const auto cellWidth = [&](int c) { return std::max<qreal>(1, widths.at(c) - 2 * padding); };
    const auto cellHeight = [&](const Shaped &s) { return s.height + 2 * padding + border; };
    qreal headingHeight = 0;
    for (int c = 0; c < shown; ++c)
        headingHeight =
            std::max(headingHeight, cellHeight(shaper.shape(d.columns.at(d.groupColumns + c),
                                                            Type::ColumnHeading, cellWidth(c))));
    const auto captionHeight = [&](const QString &caption) {
        return cellHeight(shaper.shape(caption, Type::Caption, tableWidth - 2 * padding));
    };
    QVector<qreal> rowHeights(d.rows.size(), 0);
    for (int i = 0; i < d.rows.size(); ++i) {
        qreal h = 0;
        for (int c = 0; c < shown; ++c)
            h = std::max(h, cellHeight(shaper.shape(d.rows.at(i).value(d.groupColumns + c),
                                                    Type::Cell, cellWidth(c))));
        rowHeights[i] = h;
    }

    // Pages: as many rows as fit under the page's top lines and the column headings, a
    // group's caption repeated at the top of a page that continues it.
    QVector<QVector<PaperRow>> pages;
    const int rows = int(d.rows.size());
    int next = 0;
    do {
        const bool first = pages.isEmpty();
        qreal used = topHeight(first ? firstPage : everyPage) + (shown > 0 ? headingHeight : 0);
        QVector<PaperRow> rowsOfPage;
        QString caption;
        bool any = false;
        while (next < rows && shown > 0) {
            qreal needed = rowHeights.at(next);
            const QString rowCaption =
                d.groupColumns > 0 ? groupCaption(d, d.rows.at(next)) : QString();
            const bool newCaption = d.groupColumns > 0 && (!any || rowCaption != caption);
            const qreal captionRow = newCaption ? captionHeight(rowCaption) : 0;
            if (any && used + needed + captionRow > usable)
                break;
            if (newCaption) {
                rowsOfPage.append({-1, rowCaption, captionRow});
                caption = rowCaption;
            }
            rowsOfPage.append({next, QString(), needed});
            used += needed + captionRow;
            any = true;
            ++next;
        }
        pages.append(rowsOfPage);
    } while (next < rows && shown > 0);

    QPainter painter(device);
    // A PDF gets the texts themselves, so that its words can be found. Any other device
    // (the print preview, which records each page as a picture) gets the glyphs already
    // shaped and placed: a picture keeps the letters of a text and lays them out again
    // when it is shown, left to right, which moves the space after "عدد الطلاب:" to the
    // label's other side and runs the label into its number.
    const bool texts = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf;
    const auto draw = [&](const Shaped &shaped, const QPointF &at) {
        if (texts) {
            shaped.layout.draw(&painter, at);
            return;
        }
        for (const QGlyphRun &run : shaped.layout.glyphRuns())
            painter.drawGlyphRun(at, run);
    };
    QPen pen(Qt::black);
    pen.setWidthF(border);
    const QColor headingGrey(220, 220, 220), captionGrey(240, 240, 240);
    const qreal right = page.width();
    const qreal left = right - tableWidth;
    // The first column stands at the right, as on an Arabic form.
    const auto columnRight = [&](int c) {
        qreal x = right;
        for (int k = 0; k < c; ++k)
            x -= widths.at(k);
        return x;
    };
    const auto drawCell = [&](const QRectF &box, const Shaped &text, const QColor &fill) {
        if (fill.isValid())
            painter.fillRect(box, fill);
        painter.setPen(pen);
        painter.drawRect(box);
        draw(text, QPointF(box.left() + padding, box.top() + padding));
    };
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0)
            device->newPage();
        qreal y = 0;
        for (const TopLine &l : p == 0 ? firstPage : everyPage) {
            const Shaped &s = shaper.shape(l.text, l.type, page.width(), l.alignment);
            draw(s, QPointF(0, y));
            y += s.height;
        }
        if (!(p == 0 ? firstPage : everyPage).isEmpty())
            y += gap;
        if (shown > 0) {
            for (int c = 0; c < shown; ++c) {
                const QRectF box(columnRight(c) - widths.at(c), y, widths.at(c), headingHeight);
                drawCell(box,
                         shaper.shape(d.columns.at(d.groupColumns + c), Type::ColumnHeading,
                                      cellWidth(c)),
                         headingGrey);
            }
            y += headingHeight;
        }
        for (const PaperRow &r : pages.at(p)) {
            if (r.row < 0) {
                drawCell(QRectF(left, y, tableWidth, r.height),
                         shaper.shape(r.caption, Type::Caption, tableWidth - 2 * padding),
                         captionGrey);
            } else {
                for (int c = 0; c < shown; ++c) {
                    const QRectF box(columnRight(c) - widths.at(c), y, widths.at(c), r.height);
                    drawCell(box,
                             shaper.shape(d.rows.at(r.row).value(d.groupColumns + c), Type::Cell,
                                          cellWidth(c)),
                             QColor());
                }
            }
            y += r.height;
        }
        const Shaped &number =
            shaper.shape(QStringLiteral("صفحة %1 من %2").arg(p + 1).arg(pages.size()),
                         Type::PageNumber, page.width(), Qt::AlignHCenter);
        draw(number, QPointF(0, usable + (footer - number.height) / 2));
    }
}

} // namespace output
