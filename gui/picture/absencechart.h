#pragma once

#include "core/absencerates/absencerates.h"

#include <QSize>
#include <QString>

class QChart;

namespace gui {

// The school's absence picture drawn with Qt Charts, right to left with Arabic titles:
// the rate of each class as horizontal bars growing from the right, and the school's
// rate week by week as a line that breaks at each holiday (a grey band the legend names
// "إجازة").
namespace picture {

enum class ChartKind { Classes, Weeks };

// "classes" or "weeks"; false for anything else.
bool chartKindFromName(const QString &name, ChartKind *kind);

// The chart's title: "نسبة الغياب في كل فصل" or "نسبة غياب المدرسة في كل أسبوع دراسي".
QString chartTitle(ChartKind kind);

// A new chart of the picture (the caller owns it). school is the school's name for the
// line under the title; empty leaves it out.
QChart *makeChart(ChartKind kind, const core::absencerates::Picture &picture,
                  const QString &school);

// The size a saved chart has, in pixels (points in a PDF): 1100 x 560 for the weeks;
// 1100 wide for the classes and 120 + 26 per class high, at least 480.
QSize chartFileSize(ChartKind kind, const core::absencerates::Picture &picture);

// Draws the chart at fileSize into file: a PNG image, or a PDF page whose texts stay
// texts. The kind of file is told by its ending (.png, .pdf, any case); false with an
// Arabic message for another ending or a file that cannot be written.
bool saveChart(ChartKind kind, const core::absencerates::Picture &picture, const QString &school,
               const QString &file, QString *error);

} // namespace picture

} // namespace gui
