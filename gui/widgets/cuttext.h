#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;
class QComboBox;
class QFontMetrics;

namespace gui {

// Texts that do not fit their place: long student names, grade names, reasons. The
// places stay as they are; what is cut shows whole in a tooltip, and drop-downs open
// as wide as their longest item.
namespace widgets {

// True when text does not fit width pixels in the font of metrics.
bool isCut(const QFontMetrics &metrics, const QString &text, int width);

// The drop-down opens (right to left) at least as wide as its longest item, also after
// its items change; its current text, when cut, shows whole in its tooltip (above the
// box's own tooltip, when it has one).
void fitDropDown(QComboBox *combo);

// The view's items whose text is cut show it whole in their tooltip.
void showCutItems(QAbstractItemView *view);

// The width a drop-down's popup needs for its longest item, its frame and, when it
// scrolls, its scroll bar.
int popupWidth(const QComboBox *combo);

// Draws a list's items as the standard delegate does, a name too long for the list in a
// smaller type (down to 7 points) so that it reads whole rather than cut in a word;
// on a tooltip event over an item whose text is still cut shows the whole text. As the
// list grows, its names take their full size again.
class CutTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace widgets

} // namespace gui
