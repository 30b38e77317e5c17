#pragma once

#include <QAbstractListModel>
#include <QList>

#include <memory>
#include <vector>

#include "orvane/pages/node_list/node_rows.h"

namespace ov {

// The list's rows as a model for the view. A new list that differs only in what rows show
// repaints; one with other rows resets. A row's node is watched once the row is painted, so a
// changed signal icon or flag repaints just its row, and rows never shown cost no watch; every
// group head's testing flag is watched from the start. UI thread only.
class NodeRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, IpRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<NodeRow> rows);
    const QList<NodeRow> &rows() const { return rows_; }
    const NodeRow &rowAt(int row) const { return rows_.at(row); }
    // Repaints `row` when its node's signal icon or flag changes from now on (the view calls it
    // as it paints the row).
    void watchRow(int row);
    // The rows that stay pinned at the top, in list order; kept so a paint need not walk the list.
    const QList<int> &pinnedRows() const { return pinnedRows_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    // A group head's testing flag changed (the page runs the testing animation).
    void testingChanged();

private:
    void watchRows();

    QList<NodeRow> rows_;
    QList<int> pinnedRows_;
    std::unique_ptr<QObject> watching_;  // owns this list's watches
    std::vector<bool> watched_;          // by row: its node's icons are watched
};

}  // namespace ov
