/*
 * Holds the flattened rows and tells the view whether to repaint or start over. setRows() compares
 * the new list with the held one, emits dataChanged or a reset, then begins a fresh set of
 * watches. Country rows get their testing watch at that point, while icon watches are added one
 * row at a time by watchRow(). The watch callbacks carry a row number, so they hold only for the
 * list they were made for.
 */
#include "orvane/pages/node_list/node_rows_model.h"

#include "orvane/generated/s.h"

namespace ov {

void NodeRowsModel::setRows(QList<NodeRow> rows) {
    QList<int> pinned;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].pinned()) pinned << i;
    }
    // The size test comes first because this form of std::equal reads as many rows from rows_ as
    // the new list has.
    const bool same = rows.size() == rows_.size() &&
                      std::equal(rows.cbegin(), rows.cend(), rows_.cbegin(),
                                 [](const NodeRow &a, const NodeRow &b) { return a.sameRow(b); });
    if (same) {
        // Stored even though sameRow() found no difference, since the new Smart row carries a new
        // node.
        rows_ = std::move(rows);
        pinnedRows_ = std::move(pinned);
        if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
    } else {
        beginResetModel();
        rows_ = std::move(rows);
        pinnedRows_ = std::move(pinned);
        endResetModel();
    }
    watchRows();
}

void NodeRowsModel::watchRows() {
    // Replacing the owner ends the previous list's watches, whose captured row numbers may now
    // mean other rows. watched_ starts over at false, so icon watches return as watchRow() is
    // called again.
    watching_ = std::make_unique<QObject>();
    watched_.assign(rows_.size(), false);
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_[i].kind != NodeRow::Kind::Country) continue;
        rows_[i].node->isTesting.watch(watching_.get(), [this, i] {
            emit dataChanged(index(i), index(i));
            emit testingChanged();
        });
    }
}

void NodeRowsModel::watchRow(int row) {
    if (row < 0 || row >= rows_.size() || watched_[row]) return;
    watched_[row] = true;
    const NodePtr &node = rows_[row].node;
    // The smart row is built on a new smart node each time.
    if (!node || rows_[row].kind == NodeRow::Kind::Smart) return;
    const auto repaint = [this, row] { emit dataChanged(index(row), index(row)); };
    node->delayImg.watch(watching_.get(), repaint);
    node->countryImg.watch(watching_.get(), repaint);
}

int NodeRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant NodeRowsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const NodeRow &row = rows_.at(index.row());
    switch (role) {
    case KindRole: return int(row.kind);
    case IpRole: return row.node ? row.node->ip() : QString();
    case Qt::DisplayRole: {
        const S &s = S::current();
        // Smart, Area, Country, City and Favourite rows read their node without a null check, so
        // whoever builds the rows must set it.
        switch (row.kind) {
        case NodeRow::Kind::AutomaticHeader: return s.automatic_Location();
        case NodeRow::Kind::AllHeader: return s.all();
        case NodeRow::Kind::FavouritesHeader: return s.node_favorites();
        case NodeRow::Kind::FavouritesEmpty: return s.no_favorites();
        case NodeRow::Kind::CustomizedHeader: return s.customized();
        case NodeRow::Kind::CustomEmpty: return s.custom_node_contact_customer();
        case NodeRow::Kind::Smart: return row.node->countryName();
        case NodeRow::Kind::Area: return row.node->area();
        case NodeRow::Kind::Country: return row.node->countryName();
        case NodeRow::Kind::City:
        case NodeRow::Kind::Favourite: return row.node->city();
        default: return {};
        }
    }
    default: return {};
    }
}

}  // namespace ov

#include "moc_node_rows_model.cpp"
