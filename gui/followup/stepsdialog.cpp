/*
 * Edits the follow-up steps as rows of a three-column table: days, name and letter text. The
 * constructor fills the table from the given steps, and steps() reads it back as it stands. The
 * dialog stores nothing and does not judge the values: its caller takes steps() after acceptance
 * and may run the same dialog again if they are refused.
 */
#include "gui/followup/stepsdialog.h"

#include "core/stores/numbers.h"
#include "gui/widgets/controls.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gui {

StepsDialog::StepsDialog(const QVector<core::stores::FollowUpStep> &steps, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("StepsDialog"));
    setWindowTitle(QStringLiteral("مراحل متابعة الغياب"));
    setLayoutDirection(Qt::RightToLeft);
    resize(820, 320);
    auto *layout = new QVBoxLayout(this);
    Steps = new QTableWidget(int(steps.size()), 3, this);
    Steps->setObjectName(QStringLiteral("Steps"));
    Steps->setHorizontalHeaderLabels({QStringLiteral("أيام الغياب بلا عذر في الفصل"),
                                      QStringLiteral("المرحلة"),
                                      QStringLiteral("نص الخطاب (فارغ: بلا خطاب)")});
    Steps->horizontalHeader()->setStretchLastSection(true);
    Steps->verticalHeader()->hide();
    // The column order here is the one steps() reads back: 0 days, 1 name, 2 letter.
    for (int r = 0; r < steps.size(); ++r) {
        Steps->setItem(r, 0, new QTableWidgetItem(QString::number(steps.at(r).days)));
        Steps->setItem(r, 1, new QTableWidgetItem(steps.at(r).name));
        Steps->setItem(r, 2, new QTableWidgetItem(steps.at(r).letter));
    }
    Steps->resizeColumnToContents(0);
    Steps->resizeColumnToContents(1);
    layout->addWidget(Steps);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The program's words, not the translation's ("حسنًا", "ألغِ").
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("حفظ"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("إلغاء"));
    // Buttons with ActionRole send neither accepted nor rejected, so adding and removing rows
    // leaves the dialog open.
    QPushButton *add =
        buttons->addButton(QStringLiteral("إضافة مرحلة"), QDialogButtonBox::ActionRole);
    QPushButton *remove =
        buttons->addButton(QStringLiteral("حذف المرحلة"), QDialogButtonBox::ActionRole);
    connect(add, &QPushButton::clicked, this, [this] {
        const int r = Steps->rowCount();
        Steps->insertRow(r);
        // insertRow() creates no items, so each cell of the new row is given an empty one.
        for (int c = 0; c < 3; ++c)
            Steps->setItem(r, c, new QTableWidgetItem);
        Steps->setCurrentCell(r, 0);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 when no cell is current, and then nothing is removed.
        if (Steps->currentRow() >= 0)
            Steps->removeRow(Steps->currentRow());
    });
    widgets::textOnlyButtons(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QVector<core::stores::FollowUpStep> StepsDialog::steps() const
{
    QVector<core::stores::FollowUpStep> out;
    const auto text = [this](int r, int c) {
        const QTableWidgetItem *item = Steps->item(r, c);
        // A cell may have no item; it reads as empty text.
        return item ? item->text().trimmed() : QString();
    };
    for (int r = 0; r < Steps->rowCount(); ++r) {
        bool ok = false;
        // Digits are converted before parsing, so days typed in Arabic-Indic digits are read too.
        const int days = core::stores::westernDigits(text(r, 0)).toInt(&ok);
        // A row whose days are empty or not a whole number is kept with 0 days instead of being
        // dropped, so the result has one step for each row, in the table's order. For example,
        // "abc" gives 0 and " 5 " gives 5.
        out.append({ok ? days : 0, text(r, 1), text(r, 2)});
    }
    return out;
}

} // namespace gui
