#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "orvane/pages/node_list/node_list_requests.h"
#include "orvane/pages/node_list/node_list_state.h"
#include "orvane/utils/ov_logic.h"
#include "orvane/utils/prefs.h"

class QScrollArea;
class QWidget;

namespace ov {

class TvFocusRegion;

// The TV node catalogue: loads the node list (stored, then from the service), separates the
// user's custom nodes, gives every node a flag, elects the best node of each country and one
// overall pick, stores both, and groups the best nodes by the initial of their country name
// for the search page. It also owns the one node switch of every TV screen. Registered once.
// UI thread only.
class TVSearchLogic : public OVLogic {
    Q_OBJECT
public:
    using Group = QPair<QString, NodeList>;
    static inline const QString kCustomGroup = QStringLiteral("__CUSTOM__");
    static inline const QString kSpaceKey = QStringLiteral("SPACE");
    static inline const QString kDeleteKey = QStringLiteral("last");
    static constexpr double kItemWidth = 217;

    explicit TVSearchLogic(std::shared_ptr<NodeListRequests> requests = std::make_shared<NodeListRequests>(),
                           QObject *parent = nullptr);
    ~TVSearchLogic() override;
    // The registered catalogue, registering (and starting) one when none is.
    static TVSearchLogic *obtain();

    // The 28 pad keys: "SPACE", "A".."Z", "last".
    QStringList letters;
    // The ordinary nodes of the last load.
    NodeList nodes;
    // One group node per country of the custom nodes; its sub-nodes are the country's nodes.
    NodeList customGroups;
    // All best nodes: one list shared with the TV home page, which orders it.
    std::shared_ptr<NodeList> allBestNodes = std::make_shared<NodeList>();
    // The best nodes shown: all, or those of the chosen letter.
    std::shared_ptr<NodeList> bestNodes = allBestNodes;
    QList<Group> groups;
    QString filterLetter;
    bool letterPadFocused = false;
    double itemWidth = kItemWidth;
    double itemHeight = kItemWidth / 1.24;
    // The search page's scroll view and content region, set by the page.
    QPointer<QScrollArea> scrollArea;
    QPointer<TvFocusRegion> contentRegion;

    // Shows the stored best nodes, loads both passes, then refreshes the views a moment later.
    QCoro::Task<void> onInit();
    QCoro::Task<void> getNodes();
    // Elects and publishes the best nodes of `nodes`.
    void getBestNodes();
    void sortNodes();
    void searchNodes();
    void selectLetter(const QString &key);
    void onLetterFocus();
    // Makes `node` current in smart mode, connects when off, and applies it to the core. A
    // choice of the user that the running core refused is taken back and the user told; the
    // failover's own pick stays (the core is out of reach then, and the pick is its next try).
    QCoro::Task<void> switchNode(NodeModel node, bool userChoice = true);

    // Scrolls the content so the tile is visible (jump, no animation).
    void ensureFocusVisible(QWidget *tile);
    // Up on a tile: to the top when no tile lies above it. Never handles the key.
    bool onNodeUp(QWidget *tile);

    // The node's outbound name in the core's configuration: "[cc] " + its real address.
    static QString getRealIP1(const NodeModel &node);
    // The upper-case first letter of the first pinyin syllable of the country name; empty when
    // the name is empty.
    static QString initialOf(const NodeModel &node);
    // The flag of `country`: our compiled asset when there is one, else the web base's picture,
    // else none.
    static QString countryImg(const QString &country);
    // Whether the pinyin reader is made once (the default) or for every name (benchmarks).
    static void setPinyinCached(bool cached);

private:
    void split(const QList<NodeModel> &list, NodeList *custom, NodeList *ordinary) const;
    void loadPass(const QList<NodeModel> &list);
    void customNodeSortByCountry(const NodeList &custom);
    void loadCustomNodeCache();
    void getLocalBestNodeList();
    void publish(const NodeList &best, const NodePtr &pick);
    static NodeList groupByCountry(const NodeList &custom);
    static NodeList readStored(const Pref<QString> &pref, bool *ok);

    std::shared_ptr<NodeListRequests> requests_;
};

}  // namespace ov
