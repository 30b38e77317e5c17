#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>

namespace ov {

// The entries of a rule list as rows, with their ticks and whether batch mode is on. A new entry
// at the top is announced as one inserted row; anything else that changes the entries resets.
class RuleListModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int TickedRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setState(const QStringList &entries, const QList<int> &ticked, bool batch);
    bool isBatch() const { return batch_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QStringList entries_;
    QSet<int> ticked_;
    bool batch_ = false;
};

// Paints one row: 57 pixels with a 1-pixel divider under every row but the last; in batch mode
// the tick first, else the delete icon at the end.
class RuleListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 57;
    static constexpr int kDivider = 1;
    static constexpr int kIconSide = 20;
    static constexpr int kPadding = 16;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the tick and the delete icon sit in a row's rectangle.
    static QRect tickRect(const QRect &row);
    static QRect deleteRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

}  // namespace ov
