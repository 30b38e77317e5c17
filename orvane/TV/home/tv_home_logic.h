#pragma once

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

#include "orvane/pages/node_list/node_list_state.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/ov_logic.h"

class QScrollArea;

namespace ov {

// The TV home page's controller: the Servers row (the catalogue's best nodes, ordered by the
// initial of their country), the current-node card and the failover that, a while after each
// connection change, tests the current node and switches to the best answering node of the
// same country when it does not answer. Registered once, for the life of the application.
// UI thread only.
class TVHomeLogic : public OVLogic {
    Q_OBJECT
public:
    static constexpr double kItemExtent = 228;
    static constexpr int kRowMargin = 46;

    // The registered controller, registering (and starting) one, and the catalogue, when none is.
    static TVHomeLogic *obtain();

    // The best nodes shown in the Servers row: the catalogue's list itself once it has loaded.
    std::shared_ptr<NodeList> homeNodes = std::make_shared<NodeList>();
    double itemExtent = kItemExtent;
    double rowHeight = kItemExtent / 1.24;
    // The Servers row's scroll view, set by the page.
    QPointer<QScrollArea> serversRow;

    // Reads the stored best nodes and listens for connection changes.
    void start();
    void setHomeNodes(std::shared_ptr<NodeList> list) { homeNodes = std::move(list); }
    // Orders the row by the first letter of the pinyin of each country name's first word.
    void updateUI();

    bool switchState() const;
    QString currentNodeName() const;
    QString currentNodeIp() const;
    // Plays the current-node card's slide-in.
    void animCurrentNode() { emit animateCurrentNode(); }
    void onNodeFocus(int index);
    // The row's offset that keeps item `index` in view; the current one when it already is.
    static int scrollTarget(int index, int offset, int visibleWidth, int maxOffset, double itemExtent);
    void scrollToIndex(int index);

    // The failover check of one connection change, after its delay.
    QCoro::Task<void> failoverCheck();

signals:
    void animateCurrentNode();

private:
    void onStatusEvent();

    EventSubscription subscription_;
};

}  // namespace ov
