#include "gui/report/reportgrid.h"

#include "gui/widgets/controls.h"
#include "gui/widgets/cuttext.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>

namespace gui {

namespace {
// Left and width of each column's cells in twips, date first, reason last.
constexpr int kCellLeft[6] = {7800, 6240, 4680, 3120, 1560, 0};
constexpr int kCellWidth[6] = {1110, 1575, 1575, 1575, 1575, 1575};
// The room a cell's border takes from its text.
constexpr int kBorderPixels = 2;
} // namespace

ReportGrid::ReportGrid(QWidget *parent) : QWidget(parent), m_rows(1)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, widgets::kPictureGrey);
    setPalette(pal);
    setFont(widgets::msSansSerif975());
}

void ReportGrid::clearGrid()
{
    m_rows.resize(1);
    m_rowZeroVisible = false;
    update();
}

void ReportGrid::makeRoom(int n)
{
    m_rowZeroVisible = true;
    m_rows.fill(core::report::Cells{}, qMax(1, n));
    update();
}

void ReportGrid::setCells(int row, const core::report::Cells &cells)
{
    if (row >= 0 && row < m_rows.size()) {
        m_rows[row] = cells;
        update();
    }
}

int ReportGrid::rowTop(int row) const
{
    return widgets::tw(row * kRowTwips - m_scrollTwips);
}

QRect ReportGrid::cellRect(int row, int column) const
{
    const int top = rowTop(row);
    const int extra = qMax(0, width() - widgets::tw(kWidthTwips));
    // The reason is the leftmost column: it widens, and the columns right of it move.
    const int left = widgets::tw(kCellLeft[column]) + (column == core::report::Reason ? 0 : extra);
    const int cellWidth =
        widgets::tw(kCellWidth[column]) + (column == core::report::Reason ? extra : 0);
    return QRect(left, top, cellWidth, widgets::tw((row + 1) * kRowTwips - m_scrollTwips) - top);
}

bool ReportGrid::cellAt(const QPoint &point, int *row, int *column) const
{
    const int rowPx = widgets::tw(kRowTwips);
    const int r = (point.y() + widgets::tw(m_scrollTwips)) / rowPx;
    if (point.y() < 0 || r >= m_rows.size() || (r == 0 && !m_rowZeroVisible))
        return false;
    // The rounding of twips may leave a row a pixel off: the row whose cells hold the point.
    for (int candidate : {r, r - 1, r + 1}) {
        if (candidate < 0 || candidate >= m_rows.size())
            continue;
        for (int c = 0; c < 6; ++c) {
            if (cellRect(candidate, c).contains(point)) {
                *row = candidate;
                *column = c;
                return true;
            }
        }
    }
    return false;
}

bool ReportGrid::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    int row = 0, column = 0;
    if (cellAt(help->pos(), &row, &column)) {
        const QString &text = m_rows.at(row)[column];
        const QRect cell = cellRect(row, column);
        if (widgets::isCut(fontMetrics(), text, cell.width() - 2 * kBorderPixels)) {
            QToolTip::showText(help->globalPos(), text, this, cell);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

void ReportGrid::setScrollTwips(int twips)
{
    m_scrollTwips = twips;
    update();
}

void ReportGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setClipRect(event->rect());
    const int rowPx = widgets::tw(kRowTwips);
    const int first = qMax(0, (widgets::tw(m_scrollTwips) + event->rect().top()) / rowPx - 1);
    const int last = qMin(int(m_rows.size()) - 1,
                          (widgets::tw(m_scrollTwips) + event->rect().bottom()) / rowPx + 1);
    for (int row = first; row <= last; ++row) {
        if (row == 0 && !m_rowZeroVisible)
            continue;
        for (int column = 0; column < 6; ++column) {
            const QRect r = cellRect(row, column);
            p.fillRect(r, palette().color(QPalette::Base));
            p.setPen(palette().color(QPalette::Text));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            // A text that does not fit ends in "…" (at its left, for Arabic), so that it
            // is not read as another word; the tooltip shows it whole.
            const QRect room = r.adjusted(kBorderPixels, 0, -kBorderPixels, 0);
            p.drawText(
                room, Qt::AlignCenter,
                p.fontMetrics().elidedText(m_rows.at(row)[column], Qt::ElideRight, room.width()));
        }
    }
}

} // namespace gui
