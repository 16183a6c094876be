#pragma once

#include "core/stores/notices.h"

#include <QDialog>
#include <QVector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
namespace core {
class Register;
}

namespace gui {

// The small window of one student's notices of absences known ahead: each with its span,
// excuse and reason; a notice typed is kept, the one chosen in the list withdrawn, each at
// once through the register (a refusal is shown in the error box and the list read again).
class NoticesDialog : public QDialog
{
    Q_OBJECT

public:
    NoticesDialog(core::Register &reg, const QString &number, const QString &name,
                  QWidget *parent = nullptr);

    // Reads the student's notices into the list; false (the error box shown) when they
    // cannot be read.
    bool load();

    QListWidget *NoticeList = nullptr;
    QLineEdit *NoticeSpan = nullptr;
    QCheckBox *NoticeExcused = nullptr;
    QComboBox *NoticeReason = nullptr;
    QPushButton *AddNotice = nullptr;
    QPushButton *WithdrawNotice = nullptr;

private:
    void addTyped();
    void withdrawChosen();

    core::Register &m_register;
    QString m_number;
    QVector<core::stores::Notice> m_notices;
};

} // namespace gui
