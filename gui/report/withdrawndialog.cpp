/*
 * Shows one student's withdrawn absences in a table and puts the chosen one back. It touches no
 * storage itself: the rows come from the reader and the change goes through the undo function,
 * both handed to the constructor. reload() fills m_rows and the table in the same order,
 * chosenRow() turns the selection into an index of m_rows, and putBackChosen() asks, calls undo
 * and reloads. The constructor leaves the table empty, so reload() has to be called for rows to
 * appear.
 */
#include "gui/report/withdrawndialog.h"

#include "gui/widgets/controls.h"
#include "gui/widgets/errorbox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gui {

WithdrawnDialog::WithdrawnDialog(const QString &studentName, Reader read, Undo undo,
                                 QWidget *parent)
    : QDialog(parent), m_read(std::move(read)), m_undo(std::move(undo))
{
    setObjectName(QStringLiteral("WithdrawnDialog"));
    setWindowTitle(QStringLiteral("الغياب المحذوف: %1").arg(studentName));
    setWindowIcon(widgets::appIcon());
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    auto *title = new QLabel(
        QStringLiteral("غياب حُذف من الطالب %1 ولم يُعَد بعد. اختر سطراً واضغط «إعادة الغياب» "
                       "ليعود بكل ما كان فيه.")
            .arg(studentName),
        this);
    title->setWordWrap(true);

    // Six headings for the cells, then two for w.at and w.desk. reload() fills the columns by
    // position, so a change in the order or count here needs the same change there.
    const QStringList headings = {QStringLiteral("التاريخ"),     QStringLiteral("اليوم"),
                                  QStringLiteral("الأسبوع"),     QStringLiteral("الفصل الدراسي"),
                                  QStringLiteral("العذر مقبول"), QStringLiteral("السبب"),
                                  QStringLiteral("وقت الحذف"),   QStringLiteral("الجهاز")};
    Rows = new QTableWidget(0, headings.size(), this);
    Rows->setObjectName(QStringLiteral("Rows"));
    Rows->setHorizontalHeaderLabels(headings);
    Rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    Rows->setSelectionMode(QAbstractItemView::SingleSelection);
    Rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Rows->verticalHeader()->hide();
    Rows->horizontalHeader()->setStretchLastSection(true);
    Rows->setWordWrap(false);

    m_empty = new QLabel(QStringLiteral("لا يوجد غياب محذوف لهذا الطالب"), this);
    m_empty->setObjectName(QStringLiteral("Empty"));
    m_empty->hide();

    PutBack = new QPushButton(QStringLiteral("إعادة الغياب"), this);
    PutBack->setObjectName(QStringLiteral("PutBack"));
    // A QDialog presses an auto-default button on Enter; with this off on both buttons, Enter in
    // the table neither puts a row back nor closes the window.
    PutBack->setAutoDefault(false);
    PutBack->setEnabled(false);
    Close = new QPushButton(QStringLiteral("إغلاق"), this);
    Close->setObjectName(QStringLiteral("Close"));
    Close->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PutBack);
    buttons->addStretch();
    buttons->addWidget(Close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(Rows);
    layout->addWidget(m_empty);
    layout->addLayout(buttons);
    resize(widgets::tw(12000), widgets::tw(4200));

    connect(Rows, &QTableWidget::itemSelectionChanged, this,
            [this] { PutBack->setEnabled(chosenRow() >= 0); });
    connect(PutBack, &QPushButton::clicked, this, [this] { putBackChosen(); });
    connect(Close, &QPushButton::clicked, this, &QDialog::accept);
}

// Empties the table and m_rows before reading, so a failed read leaves no old row that could be
// chosen and put back.
bool WithdrawnDialog::reload()
{
    Rows->setRowCount(0);
    m_rows.clear();
    QString error;
    QVector<core::report::Withdrawn> rows;
    const bool read = m_read(&rows, &error);
    if (!read)
        widgets::showError(this, error);
    else
        m_rows = rows;
    Rows->setRowCount(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        const core::report::Withdrawn &w = m_rows.at(i);
        QStringList texts;
        for (const QString &c : w.cells)
            texts.append(c);
        texts << w.at << w.desk;
        for (int c = 0; c < texts.size(); ++c) {
            auto *item = new QTableWidgetItem(texts.at(c));
            item->setToolTip(texts.at(c)); // a narrow column still tells the whole text
            item->setTextAlignment(Qt::AlignCenter);
            Rows->setItem(i, c, item);
        }
    }
    Rows->resizeColumnsToContents();
    m_empty->setVisible(m_rows.isEmpty());
    PutBack->setEnabled(false);
    Rows->clearSelection();
    return read;
}

// An empty selection gives -1, which passes the size test and is returned as it is. A table row
// past the end of m_rows gives -1 as well, so a result of 0 or more is a valid index.
int WithdrawnDialog::chosenRow() const
{
    const QModelIndexList rows = Rows->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    return row < m_rows.size() ? row : -1;
}

void WithdrawnDialog::putBackChosen()
{
    const int row = chosenRow();
    if (row < 0)
        return;
    // w refers into m_rows, which reload() empties and refills, so it must not be used after a
    // reload.
    const core::report::Withdrawn &w = m_rows.at(row);
    if (!widgets::askYesNo(
            this,
            QStringLiteral("إعادة غياب يوم %1 كما كان قبل حذفه؟").arg(w.cells[core::report::Date])))
        return;
    QString error;
    if (!m_undo(w.logId, &error)) {
        widgets::showError(this, error);
        reload(); // another desk may have put it back, or recorded the day again
        return;
    }
    // Counted after undo has succeeded, so a declined question or a refusal leaves putBack()
    // unchanged.
    ++m_putBack;
    reload();
}

} // namespace gui
