#include "gui/widgets/cuttext.h"

#include "gui/widgets/controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolTip>

namespace gui::widgets {

bool isCut(const QFontMetrics &metrics, const QString &text, int width)
{
    return metrics.horizontalAdvance(text) > width;
}

int popupWidth(const QComboBox *combo)
{
    const QAbstractItemView *view = combo->view();
    // The delegate's own size for each item: the text, its margins and, in a menu-like
    // popup, the room for the check mark.
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
        const QModelIndex index = view->model()->index(i, combo->modelColumn(), view->rootIndex());
        widest = qMax(widest, view->sizeHintForIndex(index).width());
        widest =
            qMax(widest, view->fontMetrics().horizontalAdvance(combo->itemText(i)) +
                             2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1));
    }
    int width = widest + 2 * view->frameWidth();
    if (combo->count() > combo->maxVisibleItems())
        width += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return width;
}

namespace {

// Keeps a drop-down's popup wide enough for its items, opens it from the drop-down's
// right edge in a right-to-left window, draws a current text too long for a drop-down that
// cannot be typed in in smaller type (down to a fifth smaller: "الصف الأول المتوسط" read
// "الصف الأول المتوسه"), and shows a text still cut as a tooltip.
class DropDownFitter : public QObject
{
public:
    explicit DropDownFitter(QComboBox *combo)
        : QObject(combo), m_combo(combo), m_popup(combo->view()->window()), m_font(combo->font())
    {
        // The list keeps the drop-down's own type whatever the shown text's (its size set
        // on its own, so that the drop-down's smaller type does not reach it).
        QFont listFont = m_font;
        if (m_font.pointSizeF() > 0)
            listFont.setPointSizeF(m_font.pointSizeF());
        combo->view()->setFont(listFont);
        connect(combo, &QComboBox::currentTextChanged, this, [this] { fitText(); });
        QAbstractItemModel *model = combo->model();
        const auto refit = [this] { fit(); };
        connect(model, &QAbstractItemModel::rowsInserted, this, refit);
        connect(model, &QAbstractItemModel::rowsRemoved, this, refit);
        connect(model, &QAbstractItemModel::modelReset, this, refit);
        connect(model, &QAbstractItemModel::dataChanged, this, refit);
        combo->installEventFilter(this);
        m_popup->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_combo && event->type() == QEvent::ToolTip)
            return showWhole(static_cast<QHelpEvent *>(event));
        if (watched == m_combo && event->type() == QEvent::Resize)
            fitText();
        // The popup is placed from the drop-down's left edge; wider than the drop-down,
        // it would stand over the label on its right. It is moved so that its right edge
        // is the drop-down's, as the rest of the window reads.
        if (watched == m_popup && event->type() == QEvent::Show &&
            m_combo->layoutDirection() == Qt::RightToLeft) {
            const int right = m_combo->mapToGlobal(QPoint(m_combo->width(), 0)).x();
            if (m_popup->width() > m_combo->width())
                m_popup->move(right - m_popup->width(), m_popup->y());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        m_combo->view()->setMinimumWidth(popupWidth(m_combo));
        fitText();
    }

    void fitText()
    {
        if (m_combo->isEditable() || m_font.pointSizeF() <= 0)
            return;
        const QString text = m_combo->currentText();
        const int room = roomFor(text) - 2; // the style draws one pixel inside on each side
        QFont font = m_font;
        for (qreal size = m_font.pointSizeF() - 0.5;
             size >= m_font.pointSizeF() * 0.8 && isCut(QFontMetrics(font), text, room);
             size -= 0.5)
            font.setPointSizeF(size);
        if (isCut(QFontMetrics(font), text, room))
            font = m_font; // cut anyway: the tooltip shows it whole
        if (font != m_combo->font())
            m_combo->setFont(font);
    }

    // The width the drop-down has for its current text.
    int roomFor(const QString &text) const
    {
        int room = 0;
        if (m_combo->isEditable() && m_combo->lineEdit()) {
            // The line edit keeps a margin of two pixels on each side.
            room = m_combo->lineEdit()->contentsRect().width() - 4;
        } else {
            QStyleOptionComboBox option;
            option.initFrom(m_combo);
            option.editable = false;
            option.frame = m_combo->hasFrame();
            option.currentText = text;
            option.subControls = QStyle::SC_All;
            room = m_combo->style()
                       ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                        m_combo)
                       .width();
        }
        return room;
    }

    bool showWhole(QHelpEvent *event)
    {
        const QString text = m_combo->currentText();
        const int room = roomFor(text);
        if (text.isEmpty() || !isCut(m_combo->fontMetrics(), text, room))
            return false; // the box's own tooltip, if any
        const QString own = m_combo->toolTip();
        QToolTip::showText(event->globalPos(),
                           own.isEmpty() ? text : text + QLatin1Char('\n') + own, m_combo);
        return true;
    }

    QComboBox *m_combo;
    QWidget *m_popup; // the window the list opens in
    QFont m_font;     // the drop-down's own type
};

} // namespace

void fitDropDown(QComboBox *combo)
{
    new DropDownFitter(combo);
}

void showCutItems(QAbstractItemView *view)
{
    view->setItemDelegate(new CutTextDelegate(view));
}

void CutTextDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const auto *view = qobject_cast<const QAbstractItemView *>(option->widget);
    if (!view || option->text.isEmpty())
        return;
    // The room of the text on a row as wide as the list (also when the size of a row is
    // asked, which comes with no place), less the margins the style keeps inside it.
    QStyleOptionViewItem row = *option;
    row.rect = QRect(0, 0, view->viewport()->width(),
                     std::max(option->rect.height(), option->fontMetrics.height()));
    QStyle *style = view->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int room =
        style->subElementRect(QStyle::SE_ItemViewItemText, &row, view).width() - 2 * margin;
    const QFont fitted = fontToFit(option->font, option->text, room);
    if (fitted != option->font) {
        option->font = fitted;
        option->fontMetrics = QFontMetrics(fitted);
    }
}

bool CutTextDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget *widget = item.widget ? item.widget : view;
        QStyle *style = widget->style();
        // The place the text is drawn in, less the margins the style keeps inside it; an
        // item wider than the list is cut by the list's edge too.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
                                   .intersected(view->viewport()->rect());
        if (!item.text.isEmpty() &&
            isCut(item.fontMetrics, item.text, textRect.width() - 2 * margin)) {
            QToolTip::showText(event->globalPos(), item.text, view->viewport(),
                               view->visualRect(index));
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace gui::widgets
