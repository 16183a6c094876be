#pragma once

#include "core/stores/closedperiods.h"

#include <QDialog>
#include <QVector>

class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
namespace core {
class Register;
}

namespace gui {

// The small window of the spans of days the school has closed: each with when and by
// whom; a span typed is closed, the one chosen in the list reopened, each at once
// through the register (a refusal is shown in the error box and the list read again).
class ClosedPeriodsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ClosedPeriodsDialog(core::Register &reg, QWidget *parent = nullptr);

    // Reads the spans closed into the list; false (the error box shown) when they cannot
    // be read.
    bool load();

    // Adds "الفترات المغلقة…" to a window's menu; it opens the dialog.
    static QAction *addAction(QMenu *menu, QWidget *parent, core::Register &reg);

    QListWidget *ClosedList = nullptr;
    QLineEdit *PeriodSpan = nullptr;
    QPushButton *ClosePeriod = nullptr;
    QPushButton *ReopenPeriod = nullptr;

private:
    void closeTyped();
    void reopenChosen();

    core::Register &m_register;
    QVector<core::stores::ClosedPeriod> m_periods;
};

} // namespace gui
