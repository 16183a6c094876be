#pragma once

#include <QByteArray>

// The text layer of the PDFs that QPdfWriter makes, mended so that a reader's search
// and copy find Arabic as it was typed.
namespace output {

// The PDF with the ToUnicode map of each embedded font written again: every glyph
// stands for the letters it was shaped from (a medial meem is "م", not the
// presentation form "ﻤ"), and the glyphs of a ligature such as lam-alef, which Qt
// leaves without letters, stand for their letters. A glyph for more than one
// right-to-left letter lists them last first, the order in which poppler's readers
// (pdftotext, Evince, Okular) expect a right-to-left ligature. The pages draw the same.
// A PDF that is not laid out as QPdfWriter writes it comes back unchanged.
QByteArray withFindableText(const QByteArray &pdf);

} // namespace output
