#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
namespace core {
class Register;
}

namespace gui {

// The small window of the dates a student joined and left the school (Hijri, either
// optional): each typed date is kept through the register at once, an empty box clears
// its date, and a refusal (a date outside the calendar, a left date before the joined
// one, an absence outside them) is shown in the error box with nothing changed.
class EnrolmentDialog : public QDialog
{
    Q_OBJECT

public:
    EnrolmentDialog(core::Register &reg, const QString &number, const QString &name,
                    QWidget *parent = nullptr);

    // Reads the student's dates into the boxes; false (the error box shown) when they
    // cannot be read.
    bool load();
    // Whether a date was changed since the window opened.
    bool changed() const { return m_changed; }

    QLineEdit *JoinedDate = nullptr;
    QLineEdit *LeftDate = nullptr;
    QPushButton *SaveDates = nullptr;
    QLabel *Kept = nullptr;

private:
    void saveTyped();

    core::Register &m_register;
    QString m_number;
    QString m_joined, m_left; // as read, "DD/MM/YYYY" or empty
    bool m_changed = false;
};

} // namespace gui
