#pragma once

#include "core/report/withdrawn.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace gui {

// The absence rows withdrawn from one student and not put back since, from the log of
// changes, with a button that puts the chosen one back.
class WithdrawnDialog : public QDialog
{
    Q_OBJECT

public:
    // Reads the student's withdrawn rows; false with the message when they cannot be read.
    using Reader = std::function<bool(QVector<core::report::Withdrawn> *rows, QString *error)>;
    // Puts back the row withdrawn by a log row; false with the message when refused.
    using Undo = std::function<bool(qint64 logId, QString *error)>;

    WithdrawnDialog(const QString &studentName, Reader read, Undo undo, QWidget *parent = nullptr);

    // Reads the rows again and shows them; false when they cannot be read (the error
    // was shown and the table emptied).
    bool reload();
    // How many rows were put back while the dialog was open.
    int putBack() const { return m_putBack; }

    QTableWidget *Rows = nullptr;
    QPushButton *PutBack = nullptr;
    QPushButton *Close = nullptr;

private:
    // The row chosen in the table; -1 for none.
    int chosenRow() const;
    void putBackChosen();

    Reader m_read;
    Undo m_undo;
    QVector<core::report::Withdrawn> m_rows;
    QLabel *m_empty = nullptr;
    int m_putBack = 0;
};

} // namespace gui
