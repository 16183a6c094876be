#include "gui/report/reportgrid.h"

#include "gui/widgets/controls.h"

#include <QPainter>
#include <QPaintEvent>

namespace {
// Left and width of each column's cells in twips, date first, reason last.
constexpr int kCellLeft[6] = {7800, 6240, 4680, 3120, 1560, 0};
constexpr int kCellWidth[6] = {1110, 1575, 1575, 1575, 1575, 1575};
} // namespace

ReportGrid::ReportGrid(QWidget *parent) : QWidget(parent), m_rows(1)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, controls::kPictureGrey);
    setPalette(pal);
    setFont(controls::msSansSerif975());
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
    m_rows.fill(report::Cells{}, qMax(1, n));
    update();
}

void ReportGrid::setCells(int row, const report::Cells &cells)
{
    if (row >= 0 && row < m_rows.size()) {
        m_rows[row] = cells;
        update();
    }
}

int ReportGrid::rowTop(int row) const
{
    return controls::tw(row * kRowTwips - m_scrollTwips);
}

QRect ReportGrid::cellRect(int row, int column) const
{
    const int top = rowTop(row);
    return QRect(controls::tw(kCellLeft[column]), top, controls::tw(kCellWidth[column]),
                 controls::tw((row + 1) * kRowTwips - m_scrollTwips) - top);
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
    const int rowPx = controls::tw(kRowTwips);
    const int first = qMax(0, (controls::tw(m_scrollTwips) + event->rect().top()) / rowPx - 1);
    const int last = qMin(int(m_rows.size()) - 1,
                          (controls::tw(m_scrollTwips) + event->rect().bottom()) / rowPx + 1);
    for (int row = first; row <= last; ++row) {
        if (row == 0 && !m_rowZeroVisible)
            continue;
        for (int column = 0; column < 6; ++column) {
            const QRect r = cellRect(row, column);
            p.fillRect(r, palette().color(QPalette::Base));
            p.setPen(palette().color(QPalette::Text));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.drawText(r, Qt::AlignCenter, m_rows.at(row)[column]);
        }
    }
}
