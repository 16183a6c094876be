#pragma once

#include "core/roll/roll.h"

#include <QAbstractListModel>
#include <QListView>

#include <vector>

namespace gui {

// One side of the roll (the present or the absent students) as a list: the model reads
// names and numbers from the roll's roster and keeps only the check marks of its own,
// so that a roll of thousands of students is shown without an item per student.
class RollModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Side { Present, Absent };

    explicit RollModel(Side side, QObject *parent = nullptr);

    // Shows the roll's students of this side, all unchecked. The roster and the
    // positions are shared with the roll, not copied.
    void setRoll(const core::roll::Roll &roll);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The student's full name, number and roster position on a row (row must be valid).
    const QString &name(int row) const;
    const QString &number(int row) const;
    int position(int row) const { return m_positions.at(row); }
    bool isChecked(int row) const { return m_checked.at(size_t(row)); }
    bool anyChecked() const { return m_checkedCount > 0; }
    // The roster positions of the checked rows, in the order of the list.
    QVector<int> checkedPositions() const;

private:
    // An index of this model within its rows.
    bool isRow(const QModelIndex &index) const;

    Side m_side;
    QVector<core::stores::Student> m_roster;
    QHash<int, core::stores::Notice> m_notices;
    QVector<int> m_positions;
    std::vector<bool> m_checked;
    int m_checkedCount = 0;
};

// A roll list: a view on one side of the roll with one current row, rows of one height,
// and the calls the window needs by row. A row whose check mark is toggled (by a click,
// the space key or from code) emits checkToggled; a new current row emits
// currentRowChanged.
class RollList : public QListView
{
    Q_OBJECT

public:
    RollList(RollModel::Side side, QWidget *parent = nullptr);

    RollModel *rollModel() const { return m_model; }
    // Shows the roll's students of this side, none checked and none current; the
    // search text is applied again.
    void setRoll(const core::roll::Roll &roll);

    int count() const { return m_model->rowCount(); }
    QString text(int row) const { return m_model->name(row); }
    QString number(int row) const { return m_model->number(row); }
    int position(int row) const { return m_model->position(row); }
    bool isChecked(int row) const { return m_model->isChecked(row); }
    void setChecked(int row, bool checked);
    int currentRow() const;
    void setCurrentRow(int row);
    QRect rowRect(int row) const { return visualRect(m_model->index(row)); }

    // Hides the rows whose name or number does not hold the typed text (Arabic and
    // Persian digits count as the digits they are, letters in any case); an empty text
    // shows every row. The text stays in force for the next roll.
    void setSearchText(const QString &typed);

signals:
    void checkToggled(int row);
    void currentRowChanged(int row);

private:
    void applySearch();

    RollModel *m_model;
    QString m_search;
};

} // namespace gui
