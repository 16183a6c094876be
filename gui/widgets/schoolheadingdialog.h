#pragma once

#include "core/stores/schoolheading.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QMenu;
class QAction;
namespace core {
class Register;
}

namespace gui {

// The small window where the school's name and education office are typed once; both
// windows print them at the top of every page.
class SchoolHeadingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SchoolHeadingDialog(const core::stores::SchoolHeading &current,
                                 QWidget *parent = nullptr);

    // Shows the dialog filled with current: the heading typed, or nothing when it was
    // cancelled.
    static std::optional<core::stores::SchoolHeading>
    ask(QWidget *parent, const core::stores::SchoolHeading &current);

    core::stores::SchoolHeading heading() const;

    QLineEdit *SchoolName = nullptr;
    QLineEdit *Office = nullptr;

    // Adds "اسم المدرسة…" to a window's menu: it reads the register's heading, asks for
    // the new one and keeps it in the school database; a refusal is shown in the error box.
    static QAction *addAction(QMenu *menu, QWidget *parent, core::Register &reg);
};

} // namespace gui
