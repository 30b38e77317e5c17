#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "orvane/pages/node_list/node_list_requests.h"
#include "orvane/pages/node_list/node_list_state.h"
#include "orvane/utils/feedback.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

class VPNManager;

// The one controller of the node list: every node as last received, the favourites, the group
// of customized nodes, and the grouping by area and country the Mode And Locations page shows.
// Nodes are shared between the lists; two nodes are the same node when their `ip` is equal.
// Every change that the page shows ends with update(). UI thread only.
class NodeListLogic : public OVLogic {
    Q_OBJECT
public:
    NodeListLogic(VPNManager &vpnManager, std::shared_ptr<NodeListRequests> requests, QObject *parent = nullptr);
    // The registered controller, registering one (and the VPN manager) when none is.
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
    // Where toasts go; none in tests that do not look at them.
    void setFeedback(std::shared_ptr<Feedback> feedback) { feedback_ = std::move(feedback); }

    // Groups the stored list, then the service's list. Throws when the service fails and no
    // stored list reads.
    QCoro::Task<void> getNodes();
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

signals:
    void isFavoritesTestingChanged();
    void isFavoritesLoadingChanged();

private:
    void resolveImages(NodeModel &node) const;
    void setIsFavoritesLoading(bool loading);
    void sortFavourites();
    NodeModel currentNode() const;

    VPNManager &vpnManager_;
    std::shared_ptr<NodeListRequests> requests_;
    std::shared_ptr<Feedback> feedback_;
    NodeListState state_;
    NodeList allNodes_;
    NodeList favoriteNodes_;
    bool favouritesLoaded_ = false;  // a save replaces the whole set: never save one not loaded
    NodePtr customGroup_;
    bool isFavoritesTesting_ = false;
    bool isFavoritesLoading_ = false;
    QString goodSignalImg_;
};

}  // namespace ov
