#include "gui/widgets/enlargement.h"

#include "gui/widgets/controls.h"
#include "gui/widgets/usersettings.h"

#include <QEvent>
#include <QWidget>

namespace gui {

namespace {

// How far a point at pixel x moves when extra pixels are shared out over the lines:
// the amounts of the lines at or before it (strictly before it for the right end of a
// control, so that a control that ends at a line does not grow).
int shift(const QVector<Enlargement::Line> &lines, int extra, int x, bool rightEnd)
{
    int moved = 0;
    double before = 0;
    for (const Enlargement::Line &line : lines) {
        // Rounded cumulatively, so that the amounts add up to the whole extra.
        const int amount = qRound((before + line.share) * extra) - qRound(before * extra);
        before += line.share;
        const int at = widgets::tw(line.twips);
        if (rightEnd ? at < x : at <= x)
            moved += amount;
    }
    return moved;
}

} // namespace

Enlargement::Enlargement(QWidget *window, const QString &key, QVector<Line> columns,
                         QVector<Line> rows)
    : QObject(window), m_window(window), m_key(key), m_default(window->size()),
      m_columns(std::move(columns)), m_rows(std::move(rows)), m_settings(widgets::userSettings())
{
    for (QObject *child : window->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow())
            m_places.append({widget, widget->geometry()});
    }
    window->setMinimumSize(m_default);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize remembered = m_settings.value(m_key).toSize();
    if (remembered.isValid())
        window->resize(remembered.expandedTo(m_default));
    place();
    window->installEventFilter(this);
}

bool Enlargement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        place();
        // Only the user's own size: not a minimized, maximized or full-screen window.
        const Qt::WindowStates special =
            Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
        if (m_window->isVisible() && !(m_window->windowState() & special))
            m_settings.setValue(m_key, m_window->size());
    }
    return QObject::eventFilter(watched, event);
}

void Enlargement::keepSize(QWidget *widget)
{
    m_keptSize.append(widget);
    place();
}

void Enlargement::setPlace(QWidget *widget, const QRect &rect)
{
    for (auto &[placed, place] : m_places) {
        if (placed == widget)
            place = rect;
    }
    this->place();
}

void Enlargement::place()
{
    const int wider = qMax(0, m_window->width() - m_default.width());
    const int taller = qMax(0, m_window->height() - m_default.height());
    for (const auto &[widget, rect] : m_places) {
        if (!widget)
            continue;
        if (m_keptSize.contains(widget.data())) {
            const QPoint middle = rect.center();
            widget->setGeometry(rect.translated(shift(m_columns, wider, middle.x(), false),
                                                shift(m_rows, taller, middle.y(), false)));
            continue;
        }
        const int left = rect.left() + shift(m_columns, wider, rect.left(), false);
        const int right =
            rect.left() + rect.width() + shift(m_columns, wider, rect.left() + rect.width(), true);
        const int top = rect.top() + shift(m_rows, taller, rect.top(), false);
        const int bottom =
            rect.top() + rect.height() + shift(m_rows, taller, rect.top() + rect.height(), true);
        widget->setGeometry(left, top, right - left, bottom - top);
    }
}

} // namespace gui
