#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class QLineEdit;
class QWidget;

namespace gui {

// The date boxes' checks before the focus leaves one of them. A box selects its text
// when it takes the focus; the tab key and a mouse press that would leave a box whose
// date fails the check are refused, and the refused press does not act. Installed on
// the application, since Qt moves the focus before a press reaches the control.
class DateBoxGuard : public QObject
{
    Q_OBJECT

public:
    // validate runs the checks of a box (by index) and shows what failed; false keeps
    // the focus there.
    DateBoxGuard(QWidget *window, const std::array<QLineEdit *, 3> &boxes,
                 std::function<bool(int)> validate);
    ~DateBoxGuard() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int focusedBox() const;

    QWidget *m_window;
    std::array<QLineEdit *, 3> m_boxes;
    std::function<bool(int)> m_validate;
    // A control whose mouse press moved the focus out of a date box that failed its
    // checks: that press is swallowed, and its release if it comes later.
    QPointer<QWidget> m_refusedClick;
    bool m_refusedPressSeen = false;
};

} // namespace gui
