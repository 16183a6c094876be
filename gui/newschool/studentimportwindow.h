#pragma once

#include "core/installation/installation.h"
#include "core/stores/storeaddress.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace gui {

// Students, grades and classes of one school brought in from a sheet of the student list:
// the file (and its sheet), a preview that lists the sheet's problems with their rows or
// what would change, whether students missing from the sheet are removed, then the
// import, written in one transaction after the day's backup, as the command
// --import-students does. The school's store is opened on its own back end, so on a
// server the rights of the user's role decide (a desk's role is refused).
class StudentImportWindow : public QDialog
{
    Q_OBJECT

public:
    StudentImportWindow(const core::Installation &installation, const core::StoreAddress &school,
                        const QString &schoolName, QWidget *parent = nullptr);

    // Reads the file and the school and shows what an import would change, or the
    // problems that stop it. True when the sheet may be imported (the import button is
    // enabled then). A file or school that cannot be read is shown in an error box.
    bool preview();
    // Reads the file and the school again and writes the changes; false, with nothing
    // written, on any problem (listed in the preview) or failure (shown in an error box).
    bool importStudents();
    // Finds the school's grades and classes without students and, after the question
    // "يحذف ... بلا طلاب ولا غياب؟" answered yes, removes them (one write, after the day's
    // backup) and says which were removed: only those the question named, each only while
    // it is still empty. True when some were removed.
    bool removeEmptyPlaces();
    // True once an import or a removal was written: the main window reads the school again.
    bool imported() const { return m_imported; }

    // The file's sheets into SheetBox's list when it has several: when a file is chosen,
    // and when a path typed into FileBox is done with (Enter, or leaving the box).
    void listSheets();

    QLineEdit *FileBox = nullptr;
    QPushButton *ChooseFile = nullptr;
    // The sheet: typed, or chosen from the file's sheets once a file of several is chosen.
    QComboBox *SheetBox = nullptr;
    QPushButton *PreviewButton = nullptr;
    QPlainTextEdit *PreviewText = nullptr;
    QCheckBox *RemoveMissing = nullptr;
    QPushButton *ImportButton = nullptr;
    QPushButton *CloseButton = nullptr;
    // Out of the tab order: it is reached by a click only.
    QPushButton *RemoveEmptyButton = nullptr;

private:
    // The preview, then the import when write is true.
    bool run(bool write);
    void chooseFile();

    core::Installation m_installation;
    core::StoreAddress m_school;
    QString m_schoolName; // how texts name the school: its name, or its code
    bool m_imported = false;
};

} // namespace gui
