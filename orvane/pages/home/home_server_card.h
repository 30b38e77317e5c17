#pragma once

#include <QStringList>
#include <QWidget>

#include "orvane/pages/node_list/node_list_state.h"

class QHBoxLayout;

namespace ov {

class ElidedLabel;
class NodeListLogic;
class VPNManager;

// The card of the current server on the home page: its flag, its city (or "Auto-select
// Server"), its feature icons and a select sign; a tap anywhere asks to choose another server.
// Everything it shows is read in refresh(), never while painting.
class HomeServerCard : public QWidget {
    Q_OBJECT
public:
    HomeServerCard(VPNManager &manager, NodeListLogic &nodes, QWidget *parent = nullptr);

    // Reads the current node again and redraws. A stored node missing from a loaded node list
    // is replaced by the smart node, which is then stored.
    void refresh();
    const NodeModel &node() const { return node_; }
    QString title() const;
    // The feature icons shown, in order.
    const QStringList &featureIcons() const { return icons_; }

    // The node the card shows for `current` given the loaded list; sets `replaced` when the
    // smart node stands in for one missing from the list.
    static NodeModel shownNode(const NodeModel &current, const NodeList &allNodes, bool *replaced = nullptr);
    // Each distinct feature picture of `node` in order of first appearance; none for a free node.
    static QStringList featureIconsOf(const NodeModel &node);

    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();

    VPNManager &manager_;
    NodeListLogic &nodes_;
    NodeModel node_;
    QStringList icons_;
    QWidget *flag_ = nullptr;
    ElidedLabel *title_;
    QWidget *iconRow_;
    QHBoxLayout *iconLayout_;
    bool pressed_ = false;
    bool built_ = false;
};

}  // namespace ov
