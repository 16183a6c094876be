#pragma once

#include "core/stores/followupsteps.h"

#include <QDialog>

class QTableWidget;

namespace gui {

// The school's follow-up steps, one row each: the days without an accepted excuse in a
// term, the step's name and its letter text. Rows can be added and removed; the caller
// keeps what steps() returns.
class StepsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit StepsDialog(const QVector<core::stores::FollowUpStep> &steps,
                         QWidget *parent = nullptr);

    // The rows as typed, in their order; a row whose days are no number has 0 days (and
    // is refused by stores::checkSteps).
    QVector<core::stores::FollowUpStep> steps() const;

    QTableWidget *Steps = nullptr;
};

} // namespace gui
