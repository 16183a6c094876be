#pragma once

#include "core/followup/followup.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
namespace core {
class Register;
}

namespace gui {

// "متابعة الغياب": the follow-up list of the register's scope for a term, sortable by
// every column; a row opens the student's report. It only reads.
class FollowUpWindow : public QDialog
{
    Q_OBJECT

public:
    explicit FollowUpWindow(core::Register &reg, QWidget *parent = nullptr);

    // Reads the list for the chosen term and today and shows it. False after the error
    // box when it cannot be read.
    bool load();
    // Opens the report of the student on that row of the view (as sorted).
    void openReport(int row);
    // The school's steps in their dialog; kept steps redraw the list.
    void editSteps();
    // Issues the guardians' letters due in the list (or only the selected student's,
    // asking before a letter already sent is sent again) into one PDF chosen in the save
    // dialog, records them as sent and reads the list again.
    void issueLetters(bool selectedOnly);

    QComboBox *Term = nullptr;
    QTableView *Table = nullptr;
    QLabel *Counts = nullptr;
    // What the list and its counts count, and what the count on the main window's report
    // button is.
    QLabel *CountsNote = nullptr;
    QPushButton *EditSteps = nullptr;
    QPushButton *AllLetters = nullptr;    // every letter due in the list
    QPushButton *StudentLetter = nullptr; // the selected student's letter

private:
    core::Register &m_register;
    QStandardItemModel *m_model = nullptr;
    core::followup::List m_list;
};

} // namespace gui
