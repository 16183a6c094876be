#include "gui/mainwindow/dateboxguard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

namespace gui {

DateBoxGuard::DateBoxGuard(QWidget *window, const std::array<QLineEdit *, 3> &boxes,
                           std::function<bool(int)> validate)
    : m_window(window), m_boxes(boxes), m_validate(std::move(validate))
{
    qApp->installEventFilter(this);
}

DateBoxGuard::~DateBoxGuard()
{
    qApp->removeEventFilter(this);
}

int DateBoxGuard::focusedBox() const
{
    QWidget *focus = QApplication::focusWidget();
    for (int i = 0; i < 3; ++i) {
        if (m_boxes[i] == focus)
            return i;
    }
    return -1;
}

bool DateBoxGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        for (QLineEdit *t : m_boxes) {
            if (watched == t) // after a click has placed the caret
                QTimer::singleShot(0, t, [t] { t->selectAll(); });
        }
        break;
    case QEvent::FocusOut: {
        // Qt moves the focus on a mouse press before the press reaches any filter, so
        // a click is checked here, and a refused click is swallowed below.
        const int box = int(std::find(m_boxes.begin(), m_boxes.end(), watched) - m_boxes.begin());
        QWidget *next = QApplication::focusWidget();
        if (box < 3 && static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason &&
            next && next->window() == m_window && !m_validate(box)) {
            m_refusedClick = next;
            m_refusedPressSeen = false;
            m_boxes[box]->setFocus(Qt::OtherFocusReason);
        }
        break;
    }
    case QEvent::KeyPress: {
        const int box = focusedBox();
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (box >= 0 && watched == m_boxes[box] && (key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
            !m_validate(box))
            return true; // the focus stays
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        // The press on a control whose focus was refused does not act, nor does its
        // release. The error box is modal, so the release often happens while it is
        // up and never reaches the control: the next press is a new click then, and
        // ends the refusal instead of being swallowed too.
        if (!m_refusedClick)
            break;
        const bool press = event->type() != QEvent::MouseButtonRelease;
        if (press && m_refusedPressSeen) {
            m_refusedClick = nullptr;
            break;
        }
        auto *target = qobject_cast<QWidget *>(watched);
        if (target && (target == m_refusedClick || m_refusedClick->isAncestorOf(target))) {
            if (press)
                m_refusedPressSeen = true;
            else
                m_refusedClick = nullptr;
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace gui
