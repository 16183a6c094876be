#include "gui/followup/followupwindow.h"

#include "gui/followup/stepsdialog.h"
#include "gui/report/form1.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/errorbox.h"
#include "core/session/register.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

FollowUpWindow::FollowUpWindow(Register &reg, QWidget *parent) : QDialog(parent), m_register(reg)
{
    setObjectName(QStringLiteral("FollowUpWindow"));
    setWindowTitle(QStringLiteral("متابعة الغياب"));
    setLayoutDirection(Qt::RightToLeft);
    resize(1240, 620);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("الفصل الدراسي:"), this));
    Term = new QComboBox(this);
    Term->setObjectName(QStringLiteral("Term"));
    Term->addItems({QStringLiteral("الفصلين"), QStringLiteral("الأول"), QStringLiteral("الثاني")});
    top->addWidget(Term);
    Counts = new QLabel(this);
    Counts->setObjectName(QStringLiteral("Counts"));
    top->addWidget(Counts, 1);
    EditSteps = new QPushButton(QStringLiteral("مراحل المتابعة…"), this);
    EditSteps->setObjectName(QStringLiteral("EditSteps"));
    top->addWidget(EditSteps);
    connect(EditSteps, &QPushButton::clicked, this, [this] { editSteps(); });
    layout->addLayout(top);
    Table = new QTableView(this);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setSortingEnabled(true);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->verticalHeader()->hide();
    Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    m_model = new QStandardItemModel(this);
    Table->setModel(m_model);
    layout->addWidget(Table);
    connect(Term, &QComboBox::activated, this, [this] { load(); });
    connect(Table, &QTableView::activated, this,
            [this](const QModelIndex &index) { openReport(index.row()); });
}

bool FollowUpWindow::load()
{
    QString error;
    followup::List list;
    if (!m_register.readFollowUp(Term->currentIndex(), 0, &list, &error)) {
        errorbox::show(this, error);
        return false;
    }
    m_list = list;
    m_model->clear();
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("رقم الطالب"), QStringLiteral("اسم الطالب"), QStringLiteral("الصف"),
         QStringLiteral("الفصل"), QStringLiteral("أيام الغياب"), QStringLiteral("بلا عذر"),
         QStringLiteral("بعذر"), QStringLiteral("أطول متصل"), QStringLiteral("المتصل الآن"),
         QStringLiteral("آخر غياب"), QStringLiteral("أعلى مرحلة"), QStringLiteral("ملاحظة")});
    const auto text = [](const QString &t) { return new QStandardItem(t); };
    // Numbers sort as numbers, and the last day by its day count, not its text.
    const auto number = [](qlonglong n, const QVariant &shown = QVariant()) {
        auto *item = new QStandardItem;
        item->setData(shown.isValid() ? shown : QVariant(n), Qt::DisplayRole);
        item->setData(n, Qt::UserRole + 1);
        return item;
    };
    m_model->setSortRole(Qt::UserRole + 1);
    for (const followup::Line &line : std::as_const(m_list.lines)) {
        QList<QStandardItem *> row = {text(line.student.number),
                                      text(line.student.fullName),
                                      text(line.gradeName),
                                      text(line.className),
                                      number(line.daysAbsent),
                                      number(line.withoutExcuse),
                                      number(line.withExcuse),
                                      number(line.longestRun),
                                      number(line.currentRun),
                                      number(line.lastDay, line.lastDay > 0
                                                               ? followup::dateText(line.lastDay)
                                                               : QStringLiteral("-")),
                                      number(line.step, QVariant(followup::stepText(m_list, line))),
                                      text(followup::note(line))};
        for (int c : {0, 1, 2, 3, 11})
            row[c]->setData(row[c]->text(), Qt::UserRole + 1);
        m_model->appendRow(row);
    }
    Table->resizeColumnsToContents();
    Counts->setText(QStringLiteral("عدد الطلاب: %1    بلغوا مرحلة لم يصدر خطابها: %2")
                        .arg(m_list.lines.size())
                        .arg(m_list.pending()));
    return true;
}

void FollowUpWindow::editSteps()
{
    StepsDialog dialog(m_list.steps, this);
    // Refused steps keep the dialog open with what was typed.
    while (dialog.exec() == QDialog::Accepted) {
        QString error;
        if (m_register.setSteps(dialog.steps(), &error)) {
            load();
            return;
        }
        errorbox::show(this, error);
    }
}

void FollowUpWindow::openReport(int row)
{
    const QString number = m_model->item(row, 0) ? m_model->item(row, 0)->text() : QString();
    if (number.isEmpty())
        return;
    Form1 report(m_register, this);
    if (!report.load())
        return;
    for (int i = 0; i < report.List1->count(); ++i) {
        QString n;
        if (controls::itemNumber(report.List1->item(i), &n) && n == number) {
            report.List1->setCurrentRow(i);
            report.CALL_GYAB();
            break;
        }
    }
    report.exec();
}
