/*
 * Draws a check mark and an icon built around it, and writes the same icon as SVG text. The mark's
 * points and the figures of the tile are constants shared by the painter and the SVG output, so a
 * changed figure reaches both. The order of the transforms, however, is written twice, in
 * drawIcon() and in iconSvg(), and has to be kept alike by hand.
 */
#include "gui/widgets/checkmark.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

namespace gui::widgets {

namespace {

// The mark: three points joined by a thick red line with round ends.
constexpr QPointF kMarkPoints[] = {{4, 13}, {10, 20}, {23, 4}};
// Half the pen, 2.25, lies outside the points, so the mark spans 1.75 to 25.25 across and 1.75 to
// 22.25 down, inside the 27 x 24 grid.
constexpr qreal kMarkPen = 4.5;
const QColor kRed(200, 0, 0);

// The icon is laid out on a 256-unit square: a rounded tile, and the mark scaled about
// the tile's centre.
constexpr qreal kIconUnits = 256;
constexpr qreal kTileInset = 12;
constexpr qreal kTileRadius = 40;
constexpr qreal kTileEdge = 12;
constexpr qreal kMarkScale = 8.5;
const QColor kTileFill(255, 255, 255);
const QColor kTileEdgeColour(0, 64, 64);

// The centre of the box around the mark's points, which goes to the centre of the tile.
QPointF markCentre()
{
    // For the points above, low ends as (4, 4) and high as (23, 20), so the centre is (13.5, 12).
    QPointF low = kMarkPoints[0];
    QPointF high = kMarkPoints[0];
    for (const QPointF &p : kMarkPoints) {
        low = {qMin(low.x(), p.x()), qMin(low.y(), p.y())};
        high = {qMax(high.x(), p.x()), qMax(high.y(), p.y())};
    }
    return (low + high) / 2;
}

QString number(qreal value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

void drawMark(QPainter *painter)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(kRed, kMarkPen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(kMarkPoints[0]);
    for (size_t i = 1; i < std::size(kMarkPoints); ++i)
        path.lineTo(kMarkPoints[i]);
    painter->drawPath(path);
    painter->restore();
}

void drawIcon(QPainter *painter, int size)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->scale(size / kIconUnits, size / kIconUnits);
    const qreal side = kIconUnits - 2 * kTileInset;
    painter->setPen(QPen(kTileEdgeColour, kTileEdge));
    painter->setBrush(kTileFill);
    painter->drawRoundedRect(QRectF(kTileInset, kTileInset, side, side), kTileRadius, kTileRadius);
    // A point passes these transforms last to first: shifted by the mark's centre, scaled, then
    // moved to the tile's centre. (23, 4) becomes (9.5, -8), then (80.75, -68), then (208.75, 60).
    // The pen grows with the scale, to 38.25 units.
    painter->translate(kIconUnits / 2, kIconUnits / 2);
    painter->scale(kMarkScale, kMarkScale);
    painter->translate(-markCentre());
    drawMark(painter);
    painter->restore();
}

QString iconSvg()
{
    const qreal side = kIconUnits - 2 * kTileInset;
    QString points;
    for (const QPointF &p : kMarkPoints)
        points += (points.isEmpty() ? QStringLiteral("M ") : QStringLiteral(" L ")) +
                  number(p.x()) + QLatin1Char(' ') + number(p.y());
    const QPointF centre = markCentre();
    // The first arg call fills %1 to %9 and the second takes the lowest markers left, %10 to %14,
    // so the two calls cannot be swapped.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
               "viewBox=\"0 0 %1 %1\">\n"
               "  <rect x=\"%2\" y=\"%2\" width=\"%3\" height=\"%3\" rx=\"%4\" ry=\"%4\" "
               "fill=\"%5\" stroke=\"%6\" stroke-width=\"%7\"/>\n"
               "  <g transform=\"translate(%8 %8) scale(%9) translate(%10 %11)\">\n"
               "    <path d=\"%12\" fill=\"none\" stroke=\"%13\" stroke-width=\"%14\" "
               "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
               "  </g>\n"
               "</svg>\n")
        .arg(number(kIconUnits), number(kTileInset), number(side), number(kTileRadius),
             kTileFill.name(), kTileEdgeColour.name(), number(kTileEdge), number(kIconUnits / 2),
             number(kMarkScale))
        .arg(number(-centre.x()), number(-centre.y()), points, kRed.name(), number(kMarkPen));
}

} // namespace gui::widgets
