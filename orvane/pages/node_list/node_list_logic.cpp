#include "orvane/pages/node_list/node_list_logic.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/node_list/pinyin_keys.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/vpn_serve/vpn_manager.h"

namespace ov {

namespace {

const QString kCustomized = QStringLiteral("4");
const QString kFree = QStringLiteral("1");

bool isCustom(const NodeModel &node) { return node.fromType == kCustomized; }

// Codes that can name a flag asset: exactly two letters, nothing a path could be steered by.
bool isFlagCode(const QString &country) {
    static const QRegularExpression code(QStringLiteral("\\A[A-Za-z]{2}\\z"));
    return code.match(country).hasMatch();
}

// Keys are computed once per node, not inside the comparison; equal keys keep list order.
void sortByKey(NodeList &nodes, const std::function<QString(const NodeModel &)> &keyOf) {
    QList<std::pair<QString, NodePtr>> keyed;
    keyed.reserve(nodes.size());
    for (const NodePtr &node : nodes) keyed.emplace_back(keyOf(*node), node);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 0; i < keyed.size(); ++i) nodes[i] = keyed[i].second;
}

QString cityKey(const NodeModel &node) { return PinyinKeys::shortPinyin(node.city); }
QString countryNameKey(const NodeModel &node) { return PinyinKeys::firstSyllable(node.countryName); }

QString webPath(const QString &segment) { return QString::fromLatin1(QUrl::toPercentEncoding(segment)); }

void appendOnce(QStringList &list, const QString &value) {
    if (!list.contains(value)) list << value;
}

}  // namespace

NodeListLogic::NodeListLogic(VPNManager &vpnManager, std::shared_ptr<NodeListRequests> requests, QObject *parent)
    : OVLogic(parent),
      vpnManager_(vpnManager),
      requests_(std::move(requests)),
      goodSignalImg_(QStringLiteral("new_node_list/net_signal_good") +
                     (OVThemeManager::shared().isDarkMode() ? QStringLiteral("_dark") : QString()) +
                     QStringLiteral(".svg")) {}

NodeListLogic &NodeListLogic::shared() {
    auto &registry = ControllerRegistry::shared();
    VPNManager *manager = registry.findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
    return *registry.findOrPut<NodeListLogic>(
        [manager] { return std::make_unique<NodeListLogic>(*manager, std::make_shared<NodeListRequests>()); });
}

void NodeListLogic::setAllNodes(const QList<NodeModel> &nodes) {
    NodeList all;
    all.reserve(nodes.size());
    QSet<QString> seen;
    for (const NodeModel &node : nodes) {
        if (!node.ip.isEmpty() && seen.contains(node.ip)) continue;
        seen.insert(node.ip);
        all << std::make_shared<NodeModel>(node);
    }
    allNodes_ = std::move(all);
}

void NodeListLogic::setIsFavoritesTesting(bool testing) {
    if (isFavoritesTesting_ == testing) return;
    isFavoritesTesting_ = testing;
    emit isFavoritesTestingChanged();
}

void NodeListLogic::setIsFavoritesLoading(bool loading) {
    if (isFavoritesLoading_ == loading) return;
    isFavoritesLoading_ = loading;
    emit isFavoritesLoadingChanged();
}

NodeModel NodeListLogic::currentNode() const { return vpnManager_.curNode(); }

bool NodeListLogic::isAssetFileExists(const QString &path) {
    // Only the compiled resources: never a file the path could name on disk.
    return !path.isEmpty() && QFile::exists(QStringLiteral(":/") + path);
}

void NodeListLogic::resolveImages(NodeModel &node) const {
    const QString code = node.country.toUpper();
    const QString flag = QStringLiteral("assets/country_flag/") + code + QStringLiteral(".png");
    const auto web = OVReqUtils::firstWeb();
    if (isFlagCode(code) && isAssetFileExists(flag)) {
        node.countryImg = flag;
    } else if (web) {
        node.countryImg = *web + QStringLiteral("country/") + webPath(code) + QStringLiteral(".png");
    }
    if (!web) return;
    for (const QString &piece : node.functionType.split(u',')) {
        if (piece.isEmpty() || piece.size() > 2) continue;
        appendOnce(node.functionTypeImgs, *web + QStringLiteral("icon/") + webPath(piece) + QStringLiteral(".png"));
    }
}

QCoro::Task<void> NodeListLogic::getNodes() {
    QPointer<NodeListLogic> self(this);
    if (auto stored = requests_->storedNodes()) {
        setAllNodes(*stored);
        nodeSortByCountry(allNodes_);
        requests_->startConfigurationBuild();
    }
    auto requests = requests_;
    const QList<NodeModel> fetched = co_await requests->fetchNodes();
    if (!self) co_return;
    setAllNodes(fetched);
    nodeSortByCountry(allNodes_);
}

void NodeListLogic::nodeSortByCountry(const NodeList &nodes) {
    QStringList areaKeys;
    QStringList countryKeys;
    QSet<QString> seenAreas;
    QSet<QString> seenCountries;
    for (const NodePtr &node : nodes) {
        // Heads of an earlier grouping start afresh.
        node->subNodes.clear();
        node->subCountries.clear();
        if (!isCustom(*node)) {
            if (!seenAreas.contains(node->area)) {
                seenAreas.insert(node->area);
                areaKeys << node->area;
            }
            if (node->country.size() == 2 && !seenCountries.contains(node->country)) {
                seenCountries.insert(node->country);
                countryKeys << node->country;
            }
        }
        resolveImages(*node);
    }

    NodeList custom;
    for (const NodePtr &node : allNodes_) {
        if (isCustom(*node)) custom << node;
    }
    customNodeSortByCountry(custom);

    const NodeModel current = currentNode();
    NodeList countries;
    for (const QString &key : countryKeys) {
        NodeList members;
        for (const NodePtr &node : nodes) {
            if (node->country == key && !isCustom(*node) && node->type != kFree) members << node;
        }
        auto &expanded = state_.countryExpanded[key];  // false when new
        if (current.country == key) expanded = !isCustom(current);
        // A country with only free nodes has no one to head its row.
        if (members.isEmpty()) continue;
        sortByKey(members, cityKey);
        const NodePtr head = members.first();
        head->subNodes = members;
        countries << head;
    }
    sortByKey(countries, countryNameKey);

    NodeList areas;
    for (const QString &key : areaKeys) {
        NodeList members;
        for (const NodePtr &head : countries) {
            if (head->area == key) members << head;
        }
        auto &expanded = state_.areaExpanded[key];
        if (current.area == key) expanded = !isCustom(current);
        if (members.isEmpty()) continue;
        const NodePtr head = members.first();
        head->subCountries = members;
        areas << head;
    }
    sortByKey(areas, [](const NodeModel &node) { return PinyinKeys::firstSyllable(node.area); });

    state_.setCountryList(std::move(countries));
    state_.setAreaList(std::move(areas));
    update();
}

void NodeListLogic::customNodeSortByCountry(const NodeList &customNodes) {
    QStringList keys;
    for (const NodePtr &node : customNodes) {
        if (isCustom(*node) && node->country.size() == 2 && !keys.contains(node->country)) keys << node->country;
    }
    const NodeModel current = currentNode();
    NodeList heads;
    for (const QString &key : keys) {
        NodeList members;
        for (const NodePtr &node : customNodes) {
            if (node->country == key && isCustom(*node)) members << node;
        }
        sortByKey(members, countryNameKey);
        const NodePtr head = members.first();  // the key came from a member
        head->subNodes = members;
        heads << head;
        auto &expanded = state_.customCountryExpanded[key];
        if (current.country == key) {
            expanded = true;
            state_.customizedExpanded = true;
        }
    }
    sortByKey(heads, countryNameKey);
    auto group = std::make_shared<NodeModel>();
    group->subCountries = std::move(heads);
    customGroup_ = std::move(group);
    update();
}

void NodeListLogic::sortFavourites() { sortByKey(favoriteNodes_, cityKey); }

QCoro::Task<void> NodeListLogic::getcolNodes(bool isRefresh) {
    QPointer<NodeListLogic> self(this);
    setIsFavoritesLoading(true);
    auto requests = requests_;
    const auto fetched = co_await requests->fetchFavourites();
    if (!self) co_return;
    // A failed load keeps the set loaded before: a later save must not shrink the service's set.
    if (fetched) {
        NodeList favourites;
        for (const NodeModel &node : *fetched) favourites << std::make_shared<NodeModel>(node);
        favoriteNodes_ = std::move(favourites);
        favouritesLoaded_ = true;
    }
    for (const NodePtr &node : favoriteNodes_) resolveImages(*node);
    const NodeModel current = currentNode();
    const bool currentIsFavourite = std::any_of(favoriteNodes_.cbegin(), favoriteNodes_.cend(),
                                                [&current](const NodePtr &node) { return node->ip == current.ip; });
    if (!isRefresh) state_.favoritesExpanded = currentIsFavourite;
    if (currentIsFavourite) {
        // Shown once, in the favourites.
        state_.areaExpanded[current.area] = false;
        state_.countryExpanded[current.country] = false;
    }
    sortFavourites();
    setIsFavoritesLoading(false);
    update();
}

QCoro::Task<void> NodeListLogic::colNode(NodePtr node) {
    QPointer<NodeListLogic> self(this);
    if (!node) co_return;
    if (!favouritesLoaded_) {
        co_await getcolNodes(true);
        if (!self) co_return;
        if (!favouritesLoaded_) {
            if (feedback_) feedback_->showToast(S::current().networkErrorMsg());
            co_return;
        }
    }
    const QString ip = node->ip;
    const auto sameIp = [&ip](const NodePtr &favourite) { return favourite->ip == ip; };
    if (std::any_of(favoriteNodes_.cbegin(), favoriteNodes_.cend(), sameIp)) {
        favoriteNodes_.removeIf(sameIp);
    } else {
        favoriteNodes_ << node;
    }
    QStringList ips;
    for (const NodePtr &favourite : favoriteNodes_) ips << favourite->ip;
    auto requests = requests_;
    try {
        co_await requests->saveFavourites(ips.join(u','));
    } catch (...) {
        // The request layer reported it; the local change stays until the next load.
        co_return;
    }
    if (!self) co_return;
    sortFavourites();
    update();
}

}  // namespace ov
