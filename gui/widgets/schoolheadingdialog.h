#pragma once

#include "core/stores/schoolheading.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QMenu;
class QAction;
class Register;

// The small window where the school's name and education office are typed once; both
// windows print them at the top of every page.
class SchoolHeadingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SchoolHeadingDialog(const schooldb::SchoolHeading &current, QWidget *parent = nullptr);

    // Shows the dialog filled with current: the heading typed, or nothing when it was
    // cancelled.
    static std::optional<schooldb::SchoolHeading> ask(QWidget *parent,
                                                      const schooldb::SchoolHeading &current);

    schooldb::SchoolHeading heading() const;

    QLineEdit *SchoolName = nullptr;
    QLineEdit *Office = nullptr;

    // Adds "اسم المدرسة…" to a window's menu: it reads the register's heading, asks for
    // the new one and keeps it in the school database; a refusal is shown in the error box.
    static QAction *addAction(QMenu *menu, QWidget *parent, Register &reg);
};
