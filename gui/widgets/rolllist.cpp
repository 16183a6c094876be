/*
 * Shows one side of a roll in a list view whose check marks live in the model. A row leads through
 * the position list to a roster entry, while the marks are a parallel list by row. Check changes,
 * from the user or from code, pass through setData, and the view turns its dataChanged into
 * checkToggled. Searching happens in the view alone by hiding rows, so a hidden row keeps its mark
 * and is still returned by checkedPositions.
 */
#include "gui/widgets/rolllist.h"

#include "gui/widgets/controls.h"

#include <QColor>
#include <QItemSelectionModel>

#include <algorithm>

namespace gui {

RollModel::RollModel(Side side, QObject *parent) : QAbstractListModel(parent), m_side(side) {}

void RollModel::setRoll(const core::roll::Roll &roll)
{
    beginResetModel();
    m_roster = roll.roster;
    m_positions = m_side == Side::Present ? roll.present : roll.absent;
    m_notices = roll.notices;
    // One mark per position, because isChecked and setData index this list by row. Marks belong to
    // rows, not students, so keeping the old ones would check whoever now stands on those rows.
    m_checked.assign(size_t(m_positions.size()), false);
    m_checkedCount = 0;
    endResetModel();
}

bool RollModel::isRow(const QModelIndex &index) const
{
    // Also turns away an index of another model and a row past the present end. setData relies on
    // this, as it then reads m_checked without a bounds check.
    return index.isValid() && index.model() == this && !index.parent().isValid() &&
           index.row() < rowCount();
}

int RollModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_positions.size());
}

const QString &RollModel::name(int row) const
{
    // Two steps: the row gives a roster position, and that gives the student. With positions {4,
    // 9}, row 1 reads roster entry 9.
    return m_roster.at(m_positions.at(row)).fullName;
}

const QString &RollModel::number(int row) const
{
    return m_roster.at(m_positions.at(row)).number;
}

QVariant RollModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return name(row);
    case Qt::CheckStateRole:
        return isChecked(row) ? Qt::Checked : Qt::Unchecked;
    case widgets::kNumberRole:
        return number(row);
    case widgets::kPositionRole:
        return position(row);
    // A present student under a notice of absence known ahead: marked, its reason shown.
    case Qt::ToolTipRole:
    case Qt::BackgroundRole: {
        // Notices are keyed by roster position, not by row. On the absent side the lookup result
        // is ignored, so those rows get neither colour nor tooltip.
        const auto notice = m_notices.constFind(position(row));
        if (m_side != Side::Present || notice == m_notices.constEnd())
            return {};
        if (role == Qt::BackgroundRole)
            return QColor(0xfff1c4);
        return QStringLiteral("إشعار غياب %1، العذر %2: %3")
            .arg(notice->spanText(),
                 notice->excused == 1 ? QStringLiteral("مقبول") : QStringLiteral("غير مقبول"),
                 notice->reason.isEmpty() ? QStringLiteral("بلا سبب") : notice->reason);
    }
    default:
        return {};
    }
}

bool RollModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !isRow(index))
        return false;
    // Only the full check counts as checked; a partial state is stored as unchecked.
    const bool checked = value.toInt() == Qt::Checked;
    const size_t row = size_t(index.row());
    if (m_checked[row] == checked)
        return true; // as it was: nothing toggled
    m_checked[row] = checked;
    // Keeps the count equal to the number of set marks, so anyChecked needs no scan. This holds
    // because an unchanged mark has already returned above; counting it again would make the total
    // drift.
    m_checkedCount += checked ? 1 : -1;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags RollModel::flags(const QModelIndex &index) const
{
    if (!isRow(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

QVector<int> RollModel::checkedPositions() const
{
    QVector<int> positions;
    positions.reserve(m_checkedCount);
    for (int row = 0; row < int(m_positions.size()); ++row) {
        if (m_checked[size_t(row)])
            positions.append(m_positions.at(row));
    }
    return positions;
}

RollList::RollList(RollModel::Side side, QWidget *parent)
    : QListView(parent), m_model(new RollModel(side, this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &first, const QModelIndex &last, const QList<int> &roles) {
                if (!roles.contains(Qt::CheckStateRole))
                    return;
                // One change may cover several rows, so each row in the range gets its own signal.
                for (int row = first.row(); row <= last.row(); ++row)
                    emit checkToggled(row);
            });
    // When no row is current any more, the index is invalid and the signal carries -1.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { emit currentRowChanged(current.row()); });
}

void RollList::setRoll(const core::roll::Roll &roll)
{
    m_model->setRoll(roll); // the view's reset shows every row again
    if (!widgets::matchesSearch({}, {}, m_search))
        applySearch(); // a text is typed: it hides the new roll's rows that do not hold it
}

void RollList::setChecked(int row, bool checked)
{
    m_model->setData(m_model->index(row), checked ? Qt::Checked : Qt::Unchecked,
                     Qt::CheckStateRole);
}

int RollList::currentRow() const
{
    return currentIndex().row();
}

void RollList::setCurrentRow(int row)
{
    const QModelIndex index = m_model->index(row); // invalid for -1: no current row
    // Selection follows the current row, so the two stay on the same student; an invalid index
    // clears both.
    selectionModel()->setCurrentIndex(index, index.isValid() ? QItemSelectionModel::ClearAndSelect
                                                             : QItemSelectionModel::Clear);
}

void RollList::setSearchText(const QString &typed)
{
    m_search = typed;
    applySearch();
}

void RollList::applySearch()
{
    // Only an empty search (nothing typed, or spaces) matches an empty name and number.
    const bool all = widgets::matchesSearch({}, {}, m_search);
    for (int row = 0; row < count(); ++row) {
        const bool hide = !all && !widgets::matchesSearch(text(row), number(row), m_search);
        // Touches only rows whose state changes, so typing one more letter does not make the view
        // handle every row again.
        if (isRowHidden(row) != hide)
            setRowHidden(row, hide);
    }
}

} // namespace gui
