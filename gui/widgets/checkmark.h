#pragma once

#include <QString>

class QPainter;

namespace gui {

// The red check mark of the refresh button, and the program's icon drawn from it: the
// same mark on a white tile with a dark teal edge. The icon is drawn here for the
// windows, written as PNG files of each size, and written as SVG text, all from the
// same figures, so the menu, the windows and the button show one mark.
namespace widgets {

// The button's mark is drawn on this grid, in pixels.
constexpr int kMarkWidth = 27;
constexpr int kMarkHeight = 24;

// Draws the mark on the kMarkWidth x kMarkHeight grid (the caller scales the painter).
void drawMark(QPainter *painter);

// Draws the icon filling a size x size square.
void drawIcon(QPainter *painter, int size);

// The icon as a standalone SVG document (256 x 256 user units).
QString iconSvg();

} // namespace widgets

} // namespace gui
