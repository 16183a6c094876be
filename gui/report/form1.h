#pragma once

#include "core/report/reportrows.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class QToolButton;
namespace core {
class Register;
}

namespace gui {

class ReportGrid;

// The report window: the students of the main window's roll, a term filter, and
// one student's absence records as a scrolled grid with three totals.
class Form1 : public QDialog
{
    Q_OBJECT

public:
    // The report of the register's roll: the students of its roster, the name of its
    // school on printed pages, and their rows read through the register.
    explicit Form1(core::Register &reg, QWidget *parent = nullptr);
    ~Form1() override;

    // Fills the window with the students of the register's roll. Always true: the rows
    // are read when a student is shown.
    bool load();

    // Shows the report of the student with this number, both terms: the window opened on
    // one student. False when the roll has no such student.
    bool showStudent(const QString &number);

    // Shows the chosen student's records for the chosen term filter.
    void CALL_GYAB();

    QListWidget *List1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    std::array<QLabel *, 11> Label1{};
    std::array<QLabel *, 3> Label8{};
    ReportGrid *Picture1 = nullptr;
    QScrollBar *VScroll1 = nullptr;
    // Prints the report shown, or saves it as PDF or as a spreadsheet.
    QToolButton *PrintReport = nullptr;
    // The chosen student's withdrawn rows, with their number; opens the list from which
    // one is put back.
    QToolButton *Withdrawn = nullptr;
    // The shown student's notices of absences known ahead, each with its span, excuse
    // and reason in the tooltip; it opens the window that keeps and withdraws them.
    QToolButton *Notices = nullptr;
    // On the student list's context menu: the shown student's notices, and the window of
    // the dates he joined and left the school.
    QAction *NoticesAction = nullptr;
    QAction *EnrolmentDates = nullptr;
    // Filters the student list by part of a name or number (Ctrl+F); out of the tab order.
    QLineEdit *SearchStudents = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void setTotals(int all, int withExcuse, int withoutExcuse);
    // Counts the shown student's withdrawn rows into the Withdrawn button.
    void updateWithdrawn();
    // The withdrawn rows' button says text, in the window's type or, where a count makes
    // the text longer than the button, smaller.
    void setWithdrawnText(const QString &text);
    // Lists the shown student's notices into Notices, and his joined and left dates and
    // notices into his list item's tooltip.
    void updateNotices();
    void showNotices();
    void showEnrolment();
    // The notices button's text, the button as wide as it (the heading makes room).
    void setNoticesText(const QString &text);
    void showWithdrawn();
    // The chosen student's number and the rows of the chosen term filter. False when no
    // student or no term is chosen (error empty), or the rows cannot be read.
    bool readChosen(QString *number, int *term, QVector<core::report::Cells> *rows, QString *error);

    core::Register &m_register;
    QStringList m_names;
    QStringList m_numbers;
    // The student and term filter of the rows shown, which printing and saving use.
    QString m_shownNumber, m_shownName;
    int m_shownTerm = -1;
};

} // namespace gui
