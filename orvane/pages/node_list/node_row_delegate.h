#pragma once

#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

#include "orvane/pages/node_list/asset_pixmaps.h"
#include "orvane/pages/node_list/elided_texts.h"
#include "orvane/pages/node_list/node_rows.h"
#include "orvane/pages/node_list/test_delay_widget.h"

namespace ov {

class NetworkPixmaps;
class NodeRowsModel;

// What every row reads when it is painted, taken once per rebuild (not per row).
struct NodeRowContext {
    NodeModel current;          // the current node
    bool connected = false;     // latency buttons show only while connected
    QSet<QString> favourites;   // addresses of the favourites
    bool favouritesTesting = false;
    bool favouritesLoading = false;
    bool hasFavourites = false;
    bool dark = false;
    double turn = 0;                       // the testing animation's phase
    QHash<QString, double> slideOut;       // favourites sliding out, by address: 0 to 1
};

// Where a tap on a row landed.
enum class NodeRowHit { Row, Star, Latency, Refresh };

// Draws the list's rows and tells where a tap landed. One delegate for every kind of row.
class NodeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    NodeRowDelegate(NodeRowsModel &model, const NodeRowContext &context, NetworkPixmaps &network,
                    QObject *parent = nullptr);

    static int heightOf(NodeRow::Kind kind);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Paints `row` into `rect` (also for the pinned headers drawn over the list).
    void paintRow(QPainter &painter, const NodeRow &row, const QRect &rect, qreal ratio) const;

    NodeRowHit hitTest(const NodeRow &row, const QRect &rect, const QPoint &point) const;
    // The latency button a row shows now; none without one.
    std::optional<TestDelayWidget> latencyButton(const NodeRow &row, const QRect &rect) const;

    void dropPixmaps() { pixmaps_.clear(); }

private:
    QRect cardRect(const NodeRow &row, const QRect &rect) const;
    QRect starRect(const QRect &card) const;
    QRect refreshRect(const QRect &card) const;
    void paintCard(QPainter &painter, const NodeRow &row, const QRect &rect) const;
    void paintHeader(QPainter &painter, const NodeRow &row, const QRect &rect, qreal ratio) const;
    void paintSmart(QPainter &painter, const NodeRow &row, const QRect &card, qreal ratio) const;
    void paintSection(QPainter &painter, const NodeRow &row, const QRect &card, qreal ratio) const;
    void paintFavouritesEmpty(QPainter &painter, const QRect &card, qreal ratio) const;
    void paintCustomEmpty(QPainter &painter, const QRect &card, qreal ratio) const;
    void paintArea(QPainter &painter, const NodeRow &row, const QRect &card, qreal ratio) const;
    void paintCountry(QPainter &painter, const NodeRow &row, const QRect &card, qreal ratio) const;
    void paintCity(QPainter &painter, const NodeRow &row, const QRect &card, qreal ratio) const;
    void paintFlag(QPainter &painter, const NodeModel &node, const QRectF &box, qreal ratio) const;
    void paintIcon(QPainter &painter, const QString &path, const QRectF &box, qreal ratio,
                   std::optional<QColor> tint = std::nullopt) const;
    bool countrySelected(const NodeRow &row) const;

    NodeRowsModel &model_;
    const NodeRowContext &context_;
    NetworkPixmaps &network_;
    mutable AssetPixmaps pixmaps_;
    mutable ElidedTexts texts_;
};

}  // namespace ov
