#pragma once

#include "core/report/reportrows.h"

#include <QWidget>

namespace gui {

// The grid of the report window: rows of six bordered, centred cells, 255 twips
// high, stacked from the top and shifted up by the scroll position. Only the rows
// inside the widget are painted, so a report of any length stays cheap. A grid made
// wider than its default gives the extra width to the reason, the column of long
// texts; a cell whose text is cut ends in "…" and shows the whole text as a tooltip.
class ReportGrid : public QWidget
{
    Q_OBJECT

public:
    explicit ReportGrid(QWidget *parent = nullptr);

    static constexpr int kRowTwips = 255;
    // The grid's default width, which the window's layout gives it.
    static constexpr int kWidthTwips = 9015;

    // Removes every row but row 0 and hides row 0.
    void clearGrid();
    // Shows row 0 and makes n rows (n >= 1), all with empty cells.
    void makeRoom(int n);
    void setCells(int row, const core::report::Cells &cells);

    int rowCount() const { return m_rows.size(); }
    bool rowZeroVisible() const { return m_rowZeroVisible; }
    const core::report::Cells &cells(int row) const { return m_rows.at(row); }
    // The top of a row in pixels within the grid (negative above the visible area).
    int rowTop(int row) const;
    // The left and width of a column's cells in pixels within the grid.
    QRect cellRect(int row, int column) const;
    // The row and column of the cell at a point of the grid; false outside every cell.
    bool cellAt(const QPoint &point, int *row, int *column) const;

    // The scroll position in twips; rows move when it changes.
    void setScrollTwips(int twips);
    int scrollTwips() const { return m_scrollTwips; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<core::report::Cells> m_rows;
    bool m_rowZeroVisible = true;
    int m_scrollTwips = 0;
};

} // namespace gui
