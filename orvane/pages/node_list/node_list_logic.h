#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "orvane/pages/node_list/node_list_requests.h"
#include "orvane/pages/node_list/node_list_services.h"
#include "orvane/pages/node_list/node_list_state.h"
#include "orvane/utils/ov_logic.h"
#include "orvane/vpn_serve/outbound_delay_item.h"

class QKeyEvent;

namespace ov {

class NodeListScroller;
class VPNManager;

// The one controller of the node list: every node as last received, the favourites, the group
// of customized nodes, and the grouping by area and country the Mode And Locations page shows.
// Nodes are shared between the lists; two nodes are the same node when their `ip` is equal.
// Every change that the page shows ends with update(). UI thread only.
class NodeListLogic : public OVLogic {
    Q_OBJECT
public:
    static inline const QString kFavouritesGroup = QStringLiteral("favorites");
    static inline const QString kCustomizedGroup = QStringLiteral("customized");
    static constexpr std::chrono::milliseconds kConnectedCheckDelay{200};
    static constexpr std::chrono::milliseconds kFocusDelay{100};
    static constexpr std::chrono::milliseconds kChinaNoteDelay{2000};

    NodeListLogic(VPNManager &vpnManager, std::shared_ptr<NodeListRequests> requests, NodeListServices services,
                  QObject *parent = nullptr);
    ~NodeListLogic() override;
    // The registered controller, registering one (and the VPN manager) when none is; a new one
    // starts (onInit) and becomes the engine's node list.
    static NodeListLogic &shared();

    NodeListState &state() { return state_; }
    VPNManager &vpnManager() { return vpnManager_; }
    // Every node as last received, in the service's order.
    const NodeList &allNodes() const { return allNodes_; }
    // Replaces every node; a later node with the address of an earlier one is dropped.
    void setAllNodes(const QList<NodeModel> &nodes);
    const NodeList &favoriteNodes() const { return favoriteNodes_; }
    // A smart node whose subCountries are the customized country heads; null before the first
    // grouping.
    const NodePtr &customGroup() const { return customGroup_; }

    bool isFavoritesTesting() const { return isFavoritesTesting_; }
    void setIsFavoritesTesting(bool testing);
    bool isFavoritesLoading() const { return isFavoritesLoading_; }
    // Installed by the mode slider: told the mode index a mode switch ended with.
    std::function<void(int)> onSwitchResult;
    // The good-signal icon in the theme in force at construction.
    const QString &goodSignalImg() const { return goodSignalImg_; }
    // The page's list while it exists; the keyboard scrolls it.
    void setScroller(NodeListScroller *scroller) { scroller_ = scroller; }
    NodeListScroller *scroller() const { return scroller_; }

    // Groups the stored list, then the service's list (signed in or not). Throws when the
    // service fails and no stored list reads.
    QCoro::Task<void> getNodes();
    // Replaces every node with `nodes`, grouped on a worker and swapped in when done. A list
    // already shown (the same decoding) is not grouped again; false then.
    QCoro::Task<bool> showNodes(QList<NodeModel> nodes);
    // Resolves the images of `nodes` and groups them by area and country (callers pass
    // allNodes() after replacing it).
    void nodeSortByCountry(const NodeList &nodes);
    // Groups the customized nodes (`fromType` "4") by country into customGroup().
    void customNodeSortByCountry(const NodeList &customNodes);
    // Whether `path` (relative, "assets/…") is among the compiled resources.
    static bool isAssetFileExists(const QString &path);
    // Reloads the favourites; a failed load keeps the set loaded before.
    QCoro::Task<void> getcolNodes(bool isRefresh = false);
    // Adds `node` to the favourites, or removes it when it is one, and saves the whole set.
    QCoro::Task<void> colNode(NodePtr node);
    bool isFavourite(const QString &ip) const;

    // True when a user is signed in; otherwise opens the sign-in sheet and gives false.
    bool assertUserState();
    // Makes `node` current, applies it to the core, connects when off and shows the Home tab.
    QCoro::Task<void> switchNode(NodeModel node);
    // Applies the mode modeIndex holds (the slider sets it first); global proxy asks first
    // unless the user chose not to be asked again.
    QCoro::Task<void> switchMode();
    // Tests the latency of `nodes` (every node when none) while connected and sets their icons.
    QCoro::Task<void> reflashDelay(std::optional<NodeList> nodes = std::nullopt);
    void updateUI(const QList<OutboundDelayItem> &results, const std::optional<NodeList> &nodes);
    void setNodeDelayImg(const QList<OutboundDelayItem> &results, const NodeList &nodes);
    // The signal icon for a delay; none counts as failed.
    QString delayImg(std::optional<int> delay) const;
    // The name the core knows the node's outbound by.
    static QString outboundName(const NodeModel &node);

    // The latency buttons: test the group a country head heads, or the favourites, unless a
    // test of that same button runs.
    QCoro::Task<void> testGroup(NodePtr head);
    QCoro::Task<void> testFavourites();
    // The rows' taps. Opening a group for the first time tests it; the ones that need a user
    // open the sign-in sheet instead when nobody is signed in.
    void toggleFavourites();
    void toggleCustomized();
    void toggleArea(const QString &area);
    void toggleCountry(const NodePtr &head, bool isCustomNode);
    // A node row's tap: free nodes need no user.
    void chooseNode(const NodePtr &node);
    void starNode(const NodePtr &node);

    // Arrows, Page Up/Down, Home and End scroll the list; other keys do nothing. Never consumes.
    void handleKeyEvent(const QKeyEvent &event);
    // Opens the support page.
    QCoro::Task<void> contactCustomer();

    // Registry lifecycle: onInit once after registering (then onReady once it has loaded).
    QCoro::Task<void> onInit();
    QCoro::Task<void> onReady();

signals:
    void isFavoritesTestingChanged();
    void isFavoritesLoadingChanged();
    // The page should take the keyboard focus.
    void focusRequested();

private:
    // The image names one pass has made, one copy shared by every node that shows them.
    struct ImageNames {
        QHash<QString, QString> flags;  // by upper-case country code; empty: the node keeps its own
        QHash<QString, QStringList> icons;  // by feature codes, for nodes that came with none
    };
    // Customized nodes by country: the heads (sorted) and the codes in list order.
    struct CustomGrouping {
        NodeList heads;
        QStringList keys;
    };
    // One grouping, made on any thread over nodes no view watches yet.
    struct Grouping {
        NodeList all;  // set when the grouping brings its own nodes
        NodeList countries;
        NodeList areas;
        CustomGrouping custom;
        QStringList areaKeys;
        QStringList countryKeys;
    };
    void resolveImages(NodeModel &node) const;
    // Drops the member lists of these group heads. A head lists itself among its members, so
    // a grouping that is replaced must let go of them or its nodes would never be freed.
    static void releaseGroups(const NodeList &heads);
    void releaseAllGroups();
    // The same with the names already made in this pass; `web` is the first web address.
    static void resolveImages(NodeModel &node, ImageNames &names, const std::optional<QString> &web);
    static NodeList uniqueNodes(const QList<NodeModel> &nodes);
    static CustomGrouping groupCustom(const NodeList &customNodes);
    static Grouping group(const NodeList &nodes, const NodeList &all, const std::optional<QString> &web);
    // Installs a grouping (the previous one released) and its expansion for the current node.
    void install(Grouping grouping);
    void expandCustom(const QStringList &keys, const NodeModel &current);
    void setIsFavoritesLoading(bool loading);
    void sortFavourites();
    NodeModel currentNode() const;
    void toast(const QString &message) const;
    void storeMode(int modeIndex);
    // Applies the stored mode; while connected a refusal puts `previousIndex` back.
    QCoro::Task<void> selectMode(int previousIndex);
    void syncConnectedFlag();

    VPNManager &vpnManager_;
    std::shared_ptr<NodeListRequests> requests_;
    NodeListServices services_;
    NodeListScroller *scroller_ = nullptr;
    NodeListState state_;
    NodeList allNodes_;
    QList<NodeModel> shown_;   // what showNodes() grouped last, shared with its decoding
    quint64 groupings_ = 0;    // showNodes() started; an older one ending late is dropped
    NodeList favoriteNodes_;
    bool favouritesLoaded_ = false;  // a save replaces the whole set: never save one not loaded
    NodePtr customGroup_;
    bool isFavoritesTesting_ = false;
    bool isFavoritesLoading_ = false;
    QString goodSignalImg_;
};

}  // namespace ov
