/*
 * Holds the node list page's data and carries out its actions: loading, grouping, favourites,
 * latency tests, and switching node or mode. A list goes from getNodes to showNodes, which groups
 * it on a worker; install then puts the heads into state_ on the UI thread. A group head is also a
 * member of its own group, so shared pointers form a cycle that releaseGroups must break before a
 * grouping is dropped. The coroutines here can outlive the object, hence the QPointer tested after
 * a wait before members are touched again.
 */
#include "orvane/pages/node_list/node_list_logic.h"

#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include <algorithm>

#include "engine/threads.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/node_list/pinyin_keys.h"
#include "engine/clock.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/node_list/node_list_logic_source.h"
#include "orvane/pages/node_list/node_list_scroller.h"
#include "orvane/utils/detached.h"
#include "engine/heap_trim.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/widgets/ov_assets.h"

namespace ov {

namespace {

// Matched against fromType(), while kFree is matched against type(): these are two separate
// fields, and a node is tested for each on its own.
const QString kCustomized = QStringLiteral("4");
const QString kFree = QStringLiteral("1");

bool isCustom(const NodeModel &node) { return node.fromType() == kCustomized; }

// Codes that can name a flag asset: exactly two letters, nothing a path could be steered by.
bool isFlagCode(const QString &country) {
    // \A and \z hold the match to the whole string; with $ in place of \z, two letters followed by
    // a line break would pass as well.
    static const QRegularExpression code(QStringLiteral("\\A[A-Za-z]{2}\\z"));
    return code.match(country).hasMatch();
}

// Keys are computed once per node, not inside the comparison; equal keys keep list order.
void sortByKey(NodeList &nodes, const std::function<QString(const NodeModel &)> &keyOf) {
    // Works on key and pointer pairs, then writes the pointers back in place. For keys b, a, b the
    // result is the second node, then the first, then the third: the comparison looks at the key
    // alone and the stable sort keeps the two b's in order.
    QList<std::pair<QString, NodePtr>> keyed;
    keyed.reserve(nodes.size());
    for (const NodePtr &node : nodes) keyed.emplace_back(keyOf(*node), node);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 0; i < keyed.size(); ++i) nodes[i] = keyed[i].second;
}

QString cityKey(const NodeModel &node) { return PinyinKeys::shortPinyin(node.city()); }
QString countryNameKey(const NodeModel &node) { return PinyinKeys::firstSyllable(node.countryName()); }

QString webPath(const QString &segment) { return QString::fromLatin1(QUrl::toPercentEncoding(segment)); }

// `icons` with the web icon of each feature code in `functionType` it lacks added.
QStringList withFeatureIcons(QStringList icons, const QString &functionType, const QString &web) {
    // Empty codes and codes of more than two characters are skipped: "1,,abc,12" adds icons for 1
    // and 12. An icon already in the list is not added twice, so resolving the same node again
    // leaves its icons unchanged. `web` is joined as it stands and has to bring its own trailing
    // slash.
    for (const QString &piece : functionType.split(u',')) {
        if (piece.isEmpty() || piece.size() > 2) continue;
        const QString icon = web + QStringLiteral("icon/") + webPath(piece) + QStringLiteral(".png");
        if (!icons.contains(icon)) icons << icon;
    }
    return icons;
}

}  // namespace

NodeListLogic::NodeListLogic(VPNManager &vpnManager, std::shared_ptr<NodeListRequests> requests,
                             NodeListServices services, QObject *parent)
    : OVLogic(parent),
      vpnManager_(vpnManager),
      requests_(std::move(requests)),
      services_(std::move(services)),
      goodSignalImg_(QStringLiteral("new_node_list/net_signal_good") +
                     (OVThemeManager::shared().isDarkMode() ? QStringLiteral("_dark") : QString()) +
                     QStringLiteral(".svg")) {}

// The groups have to be opened here: dropping the lists alone would leave heads that still own
// themselves through their member lists, and those nodes would never be freed.
NodeListLogic::~NodeListLogic() {
    releaseGroups(state_.countryList());
    releaseGroups(state_.areaList());
    if (customGroup_) releaseGroups(customGroup_->subCountries());
}

// A country head is the first entry of its own subNodes, and an area head also of its own
// subCountries. Emptying both lists removes these references to itself, so the node goes once its
// other holders let go. The heads stay in `heads`, without members.
void NodeListLogic::releaseGroups(const NodeList &heads) {
    for (const NodePtr &head : heads) {
        head->subNodes = NodeList{};
        head->subCountries = NodeList{};
    }
}

// The first call builds the object and starts its loading; later calls return the registered one.
// It is put in the registry before onInit starts, so a call to shared() made while loading finds
// it instead of building a second.
NodeListLogic &NodeListLogic::shared() {
    auto &registry = ControllerRegistry::shared();
    if (NodeListLogic *found = registry.find<NodeListLogic>()) return *found;
    VPNManager *manager = registry.findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
    NodeListLogic *logic = registry.put(std::make_unique<NodeListLogic>(
        *manager, std::make_shared<NodeListRequests>(), NodeListServices::standard()));
    // The list refers to the manager: it goes with it, whichever page the manager belongs to (the
    // TV main page makes the manager, the list comes later, from outside any page).
    registry.tie<NodeListLogic, VPNManager>();
    OVSingBox::shared().setNodeListSource(std::make_shared<NodeListLogicSource>(logic));
    startDetached(logic->onInit(), "node list start");
    return *logic;
}

// Copies the nodes into objects of their own, keeping the first of each address. Nodes without an
// address cannot be told apart by it and are all kept: addresses a, b, a and two empty ones give
// four nodes. Touches no member state, so showNodes can run it on a worker.
NodeList NodeListLogic::uniqueNodes(const QList<NodeModel> &nodes) {
    NodeList all;
    all.reserve(nodes.size());
    QSet<QString> seen;
    for (const NodeModel &node : nodes) {
        if (!node.ip().isEmpty() && seen.contains(node.ip())) continue;
        seen.insert(node.ip());
        all << std::make_shared<NodeModel>(node);
    }
    return all;
}

// Replaces the nodes without regrouping them. shown_ is cleared because it no longer describes
// allNodes_; otherwise showNodes could take a list for the one on display and skip it.
void NodeListLogic::setAllNodes(const QList<NodeModel> &nodes) {
    allNodes_ = uniqueNodes(nodes);
    shown_.clear();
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
    return !OVAssets::resourcePath(path).isEmpty();
}

// For a single node outside a grouping run, so the name caches live for this call only.
void NodeListLogic::resolveImages(NodeModel &node) const {
    ImageNames names;
    resolveImages(node, names, OVReqUtils::firstWeb());
}

// Fills in the flag and feature icons, remembering the answers in `names` so that a long list
// looks up each country code and feature string once. With country "us" the flag is
// assets/country_flag/US.png if that is a compiled resource, else country/US.png under `web`.
// Without `web` the node keeps the feature icons it has.
void NodeListLogic::resolveImages(NodeModel &node, ImageNames &names, const std::optional<QString> &web) {
    const QString code = node.country().toUpper();
    auto &flags = names.flags;
    auto flag = flags.constFind(code);
    if (flag == flags.constEnd()) {
        const QString asset = QStringLiteral("assets/country_flag/") + code + QStringLiteral(".png");
        QString image;  // empty: the node keeps its own
        if (isFlagCode(code) && isAssetFileExists(asset)) {
            image = asset;
        } else if (web) {
            image = *web + QStringLiteral("country/") + webPath(code) + QStringLiteral(".png");
        }
        // An empty answer is remembered too, so a code with no flag is not looked up again for the
        // next node.
        flag = flags.insert(code, image);
    }
    if (!flag->isEmpty()) node.countryImg = *flag;
    if (!web) return;
    // Nodes that bring no icons get a result that depends on the feature string alone, so it can
    // be reused. A node with icons of its own needs its own merge, as the starting list differs.
    if (node.functionTypeImgs().isEmpty()) {
        auto icons = names.icons.constFind(node.functionType());
        if (icons == names.icons.constEnd())
            icons = names.icons.insert(node.functionType(), withFeatureIcons({}, node.functionType(), *web));
        node.functionTypeImgs = *icons;
    } else {
        node.functionTypeImgs = withFeatureIcons(node.functionTypeImgs(), node.functionType(), *web);
    }
}

// Shows the stored list first, so the page has content before the network answers, then the
// fetched one. The configuration build starts from here only if the stored list was newly shown.
// `requests` is a copy of the shared pointer, which keeps the request object alive if this page
// goes during a wait. A failed fetch passes its exception to the caller.
QCoro::Task<void> NodeListLogic::getNodes() {
    QPointer<NodeListLogic> self(this);
    auto requests = requests_;
    const std::optional<QList<NodeModel>> stored = co_await requests->storedNodes();
    if (!self) co_return;
    // A stored list already shown was built into the configuration when it was first shown.
    if (stored && co_await showNodes(*stored)) {
        if (!self) co_return;
        requests->startConfigurationBuild();
    }
    if (!self) co_return;
    // Signed out too: a new user browses the areas and countries before signing in.
    const QList<NodeModel> fetched = co_await requests->fetchNodes();
    if (!self) co_return;
    co_await showNodes(fetched);
}

// True only when `nodes` was grouped and put on the page; false when it was already shown or was
// overtaken. An empty list skips the sharing test, since two empty lists may count as shared, and
// goes on to clear the page.
QCoro::Task<bool> NodeListLogic::showNodes(QList<NodeModel> nodes) {
    QPointer<NodeListLogic> self(this);
    // The same decoding again: its grouping is the one shown. Its download and comparison
    // (a language switch fetches the list again) left freed megabytes behind all the same.
    if (!nodes.isEmpty() && nodes.isSharedWith(shown_)) {
        engine::HeapTrim::request();
        co_return false;
    }
    // Numbers the requests so that only the newest is installed. If list A takes number 5 and list
    // B takes 6 while A is still being grouped, A finds 5 against 6 when it resumes and is
    // discarded, whichever worker ends first.
    const quint64 grouping = ++groupings_;
    // Tens of thousands of nodes take a while to copy, sort and group: not on the UI thread.
    QFuture<Grouping> making = engine::async([nodes, web = OVReqUtils::firstWeb()] {
        const NodeList all = uniqueNodes(nodes);
        Grouping made = group(all, all, web);
        made.all = all;
        return made;
    });
    Grouping made = co_await making;
    // Gone, or a newer list was asked for meanwhile (it is the one to show): this grouping's
    // heads, which list themselves, must let go of their members.
    if (!self || grouping != groupings_) {
        releaseGroups(made.countries);
        releaseGroups(made.areas);
        releaseGroups(made.custom.heads);
        co_return false;
    }
    // Has to come before install: the old heads are reached through state_ and customGroup_, and
    // once those are overwritten their cycles could no longer be opened.
    releaseAllGroups();
    allNodes_ = std::move(made.all);
    // Keeping the list itself, which shares its data with the decoding, is what lets the next call
    // recognise the same decoding without comparing nodes.
    shown_ = std::move(nodes);
    install(std::move(made));
    // The previous list and the grouping's working memory are free now.
    engine::HeapTrim::request();
    co_return true;
}

void NodeListLogic::releaseAllGroups() {
    releaseGroups(state_.countryList());
    releaseGroups(state_.areaList());
    if (customGroup_) releaseGroups(customGroup_->subCountries());
}

// Builds countries, areas and custom groups without reading or changing page state, which allows
// it on a worker. `nodes` supplies the countries and areas, `all` the custom groups. A head is the
// first member after sorting: city keys b, a, c make node a the head, with a, b, c as its
// subNodes. Whoever receives the result owns the cycles in it and must either install it or
// release its heads.
NodeListLogic::Grouping NodeListLogic::group(const NodeList &nodes, const NodeList &all, const std::optional<QString> &web) {
    Grouping made;
    QSet<QString> seenAreas;
    QHash<QString, NodeList> countryMembers;  // by key, in list order
    ImageNames imageNames;
    for (const NodePtr &node : nodes) {
        // Heads of an earlier grouping start afresh.
        node->subNodes = NodeList{};
        node->subCountries = NodeList{};
        // Custom nodes stay out of the countries and areas, but their images are still resolved
        // below. A node whose country code is not two characters long adds its area key and no
        // country.
        if (!isCustom(*node)) {
            if (!seenAreas.contains(node->area())) {
                seenAreas.insert(node->area());
                made.areaKeys << node->area();
            }
            if (node->country().size() == 2) {
                auto members = countryMembers.find(node->country());
                if (members == countryMembers.end()) {
                    made.countryKeys << node->country();
                    members = countryMembers.insert(node->country(), NodeList{});
                }
                // A free node still registers its country key above; it just does not become a
                // member of the row.
                if (node->type() != kFree) *members << node;
            }
        }
        resolveImages(*node, imageNames, web);
    }

    // Taken from the full list, so regrouping a part of the nodes does not lose the custom ones.
    NodeList custom;
    for (const NodePtr &node : all) {
        if (isCustom(*node)) custom << node;
    }
    made.custom = groupCustom(custom);

    for (const QString &key : std::as_const(made.countryKeys)) {
        NodeList &members = countryMembers[key];
        // A country with only free nodes has no one to head its row.
        if (members.isEmpty()) continue;
        sortByKey(members, cityKey);
        const NodePtr head = members.first();
        // From here the head owns itself through its member list, until releaseGroups empties it.
        head->subNodes = members;
        made.countries << head;
    }
    // Must precede the area step, which takes the heads in this order and so gets each area's
    // countries already sorted.
    sortByKey(made.countries, countryNameKey);

    QHash<QString, NodeList> areaMembers;  // country heads by area, in their sorted order
    // A country is placed by the area of its head alone, so it appears under one area even if its
    // members name several.
    for (const NodePtr &head : std::as_const(made.countries)) areaMembers[head->area()] << head;
    for (const QString &key : std::as_const(made.areaKeys)) {
        const NodeList members = areaMembers.value(key);
        if (members.isEmpty()) continue;
        const NodePtr head = members.first();
        // The area's head is the very object that heads its first country. If countries A and B
        // share an area, A's head keeps its subNodes and also gets A and B as subCountries.
        head->subCountries = members;
        made.areas << head;
    }
    sortByKey(made.areas, [](const NodeModel &node) { return PinyinKeys::firstSyllable(node.area()); });
    return made;
}

// Puts a finished grouping on the page. Rows keep the open or closed state they had under the
// previous list; the row of the current node is the exception. Earlier groups must have been
// released by the caller.
void NodeListLogic::install(Grouping grouping) {
    const NodeModel current = currentNode();
    expandCustom(grouping.custom.keys, current);
    // A plain holder that is in none of its own lists, so it adds no cycle; the custom heads below
    // it still have theirs.
    auto customHeads = std::make_shared<NodeModel>();
    customHeads->subCountries = std::move(grouping.custom.heads);
    customGroup_ = std::move(customHeads);
    for (const QString &key : std::as_const(grouping.countryKeys)) {
        // With a regular current node in JP, JP opens and FR stays as the user left it. With a
        // custom one, the regular JP row closes, because expandCustom has opened the custom JP row
        // instead.
        auto &expanded = state_.countryExpanded[key];  // false when new
        if (current.country() == key) expanded = !isCustom(current);
    }
    for (const QString &key : std::as_const(grouping.areaKeys)) {
        auto &expanded = state_.areaExpanded[key];
        if (current.area() == key) expanded = !isCustom(current);
    }
    state_.setCountryList(std::move(grouping.countries));
    state_.setAreaList(std::move(grouping.areas));
    update();
}

// Regroups at once on the calling thread, with no worker. Releasing comes first because the same
// node objects are grouped again, and clearing shown_ makes the next showNodes build its list
// anew.
void NodeListLogic::nodeSortByCountry(const NodeList &nodes) {
    releaseAllGroups();
    shown_.clear();
    install(group(nodes, allNodes_, OVReqUtils::firstWeb()));
}

// Groups custom nodes by country; those whose code is not two characters long end up in no group.
// isCustom is tested here as well, so a caller may pass a mixed list. As in group(), each head
// lists itself and needs releasing later.
NodeListLogic::CustomGrouping NodeListLogic::groupCustom(const NodeList &customNodes) {
    CustomGrouping made;
    for (const NodePtr &node : customNodes) {
        if (isCustom(*node) && node->country().size() == 2 && !made.keys.contains(node->country()))
            made.keys << node->country();
    }
    for (const QString &key : std::as_const(made.keys)) {
        NodeList members;
        for (const NodePtr &node : customNodes) {
            if (node->country() == key && isCustom(*node)) members << node;
        }
        sortByKey(members, countryNameKey);
        const NodePtr head = members.first();  // the key came from a member
        head->subNodes = members;
        made.heads << head;
    }
    sortByKey(made.heads, countryNameKey);
    return made;
}

// Opens rows and never closes one: a key seen for the first time starts closed, and other keys
// keep their state. Opening a country also opens the custom section around it, or the row would
// stay hidden.
void NodeListLogic::expandCustom(const QStringList &keys, const NodeModel &current) {
    for (const QString &key : keys) {
        auto &expanded = state_.customCountryExpanded[key];
        if (current.country() == key) {
            expanded = true;
            state_.customizedExpanded = true;
        }
    }
}

// Replaces the custom section alone; the country and area lists stay as they are. The old heads
// are released while customGroup_ still leads to them.
void NodeListLogic::customNodeSortByCountry(const NodeList &customNodes) {
    if (customGroup_) releaseGroups(customGroup_->subCountries());
    CustomGrouping made = groupCustom(customNodes);
    expandCustom(made.keys, currentNode());
    auto customHeads = std::make_shared<NodeModel>();
    customHeads->subCountries = std::move(made.heads);
    customGroup_ = std::move(customHeads);
    update();
}

void NodeListLogic::sortFavourites() { sortByKey(favoriteNodes_, cityKey); }

// Loads the favourites and prepares them for display. With isRefresh the section stays open or
// closed as it was; without it, it opens exactly when the current node is among the favourites.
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
        // Set on success and not reset by a later failure. colNode relies on it to know that
        // favoriteNodes_ is a set the service really sent.
        favouritesLoaded_ = true;
    }
    for (const NodePtr &node : favoriteNodes_) resolveImages(*node);
    // Their sort keys are read on a worker (the first Chinese name makes ICU compile its rules, a
    // third of a second); the sort below finds them kept.
    QStringList cities;
    for (const NodePtr &node : favoriteNodes_) cities << node->city();
    QFuture<void> reading = engine::async([cities] {
        for (const QString &city : cities) PinyinKeys::shortPinyin(city);
    });
    co_await reading;
    if (!self) co_return;
    // Read after the waits, so a node switched meanwhile counts. The comparison goes by address
    // because loaded favourites are objects of their own, distinct from those in allNodes_.
    const NodeModel current = currentNode();
    const bool currentIsFavourite = std::any_of(favoriteNodes_.cbegin(), favoriteNodes_.cend(),
                                                [&current](const NodePtr &node) { return node->ip() == current.ip(); });
    if (!isRefresh) state_.favoritesExpanded = currentIsFavourite;
    if (currentIsFavourite) {
        // Shown once, in the favourites.
        state_.areaExpanded[current.area()] = false;
        state_.countryExpanded[current.country()] = false;
    }
    sortFavourites();
    setIsFavoritesLoading(false);
    update();
}

// Adds the node to the favourites, or removes it if its address is there already. The request
// carries the whole set: from a, b, toggling b sends "a" and toggling c sends "a,b,c".
QCoro::Task<void> NodeListLogic::colNode(NodePtr node) {
    QPointer<NodeListLogic> self(this);
    if (!node) co_return;
    // Saving before a successful load would overwrite the service's set with a partial one, so the
    // load comes first and a failed load ends the action.
    if (!favouritesLoaded_) {
        co_await getcolNodes(true);
        if (!self) co_return;
        if (!favouritesLoaded_) {
            toast(S::current().networkErrorMsg());
            co_return;
        }
    }
    const QString ip = node->ip();
    const auto sameIp = [&ip](const NodePtr &favourite) { return favourite->ip() == ip; };
    if (std::any_of(favoriteNodes_.cbegin(), favoriteNodes_.cend(), sameIp)) {
        favoriteNodes_.removeIf(sameIp);
    } else {
        favoriteNodes_ << node;
    }
    QStringList ips;
    for (const NodePtr &favourite : favoriteNodes_) ips << favourite->ip();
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

bool NodeListLogic::isFavourite(const QString &ip) const {
    return std::any_of(favoriteNodes_.cbegin(), favoriteNodes_.cend(),
                       [&ip](const NodePtr &favourite) { return favourite->ip() == ip; });
}

void NodeListLogic::toast(const QString &message) const {
    if (services_.toast) services_.toast(message);
}

// Without a signedIn service the user counts as signed out. A false answer has already opened the
// sign-in page if there is a service for it, so callers just return.
bool NodeListLogic::assertUserState() {
    if (services_.signedIn && services_.signedIn()) return true;
    if (services_.openSignIn) services_.openSignIn();
    return false;
}

// The key that ties a node to its latency result: country "US" and resolved address host-a give
// "[us] host-a". reflashDelay asks by this name and setNodeDelayImg looks results up by it, so
// both must build it here.
QString NodeListLogic::outboundName(const NodeModel &node) {
    return QLatin1Char('[') + node.country().toLower() + QStringLiteral("] ") +
           OVCommonUtils::resolveNodeRealIP(node.ip());
}

// Makes `node` current, has it applied, then brings up the home tab. The node is taken by value
// since it is used after waits. A node no longer in the list gets a notice, but the switch goes
// on.
QCoro::Task<void> NodeListLogic::switchNode(NodeModel node) {
    QPointer<NodeListLogic> self(this);
    const QString ip = node.ip();
    const bool listed = std::any_of(allNodes_.cbegin(), allNodes_.cend(),
                                    [&ip](const NodePtr &listedNode) { return listedNode->ip() == ip; });
    if (!listed && !ip.isEmpty()) toast(S::current().cur_node_offline());
    const NodeModel previous = vpnManager_.curNode();
    const bool connected = prefs::connected.value();
    // Set before the call below, which is given no node. `previous` and `connected` are read ahead
    // of this, while they still describe the state to return to.
    vpnManager_.setCurNode(node);
    // In a store build, a node without a country is what counts as the smart choice.
    if (services_.storeBuild && services_.storeBuild() && services_.setIsSmartNode)
        services_.setIsSmartNode(node.country().isEmpty());
    vpnManager_.update();
    const bool applied = co_await services_.switchModeAndNode();
    if (!self) co_return;
    if (applied) {
        // Three outcomes: applied is announced and, except for "Smart Mode", reported; refused
        // while connected goes back to the old node; refused while disconnected keeps the new
        // choice without a message.
        toast(S::current().switch_success());
        if (node.city() != QLatin1String("Smart Mode")) startDetached(services_.reportNodeSwitch(ip), "node switch report");
    } else if (connected) {
        // The running core kept the node it had: the page must not claim the new one.
        vpnManager_.setCurNode(previous);
        vpnManager_.update();
        toast(S::current().networkErrorMsg());
    }
    update();
    if (!services_.homeSwitchedOn()) {
        co_await services_.switchOn();
        if (!self) co_return;
    }
    services_.showHomeTab();
}

// Index 1 is global and any other index is smart.
void NodeListLogic::storeMode(int modeIndex) {
    vpnManager_.setCurMode(modeIndex == 1 ? ConnectMode::global : ConnectMode::smart);
    vpnManager_.update();
}

// Acts on the slider position already in state_. A question comes up only for a move to global
// while the notice is not silenced; other moves are stored and applied directly. Cancelling sets
// slider and stored mode to smart without calling the core.
QCoro::Task<void> NodeListLogic::switchMode() {
    QPointer<NodeListLogic> self(this);
    const bool noTips = prefs::noGlobalSwitchTips.value();
    // Read before storeMode overwrites it; selectMode needs it to undo a refused switch.
    const int previous = vpnManager_.curMode() == ConnectMode::smart ? 0 : 1;
    if (noTips || state_.modeIndex() != 1) {
        storeMode(state_.modeIndex());
        co_await selectMode(previous);
        co_return;
    }
    const GlobalSwitchAnswer answer = co_await services_.confirmGlobal();
    if (!self) co_return;
    if (answer == GlobalSwitchAnswer::Cancel) {
        state_.setModeIndex(0);
        if (onSwitchResult) onSwitchResult(0);
        storeMode(0);
        co_return;
    }
    // This point is reached only while the notice is on, so a plain "switch" answer stores false
    // again and the question returns next time.
    startDetached(prefs::noGlobalSwitchTips.set(answer == GlobalSwitchAnswer::SwitchAndStopAsking),
                  "global notice choice");
    // Set again because the slider may have been moved while the question was open.
    state_.setModeIndex(1);
    storeMode(1);
    co_await selectMode(previous);
}

// Applies the mode that storeMode has just stored. `previousIndex` is the slider position to
// restore if a connected core refuses: slider, listener and stored mode are all put back, so they
// do not disagree.
QCoro::Task<void> NodeListLogic::selectMode(int previousIndex) {
    QPointer<NodeListLogic> self(this);
    // Disconnected, the stored mode applies at the next connect; connected, the core must take it.
    const bool connected = prefs::connected.value();
    const bool applied = co_await services_.switchModeAndNode();
    if (!self) co_return;
    if (connected && !applied) {
        // The running core kept the mode it had: the slider goes back to it.
        state_.setModeIndex(previousIndex);
        if (onSwitchResult) onSwitchResult(previousIndex);
        storeMode(previousIndex);
        update();
        toast(S::current().networkErrorMsg());
        co_return;
    }
    toast(S::current().switch_successful());
    if (vpnManager_.curMode() != ConnectMode::smart && services_.backCNModeEnabled()) {
        Clock::shared().schedule(kChinaNoteDelay, this, [this] { toast(S::current().back_cn_mode_global2()); });
    }
}

// Measures the given nodes, or the whole list when there are none given. Nodes sharing a name are
// tested once. When disconnected, or when the test brings no answer, the icons stay as they are.
// The nodes are held by value, so a list replaced during the test does not free them.
QCoro::Task<void> NodeListLogic::reflashDelay(std::optional<NodeList> nodes) {
    QPointer<NodeListLogic> self(this);
    QStringList names;
    for (const NodePtr &node : nodes ? *nodes : allNodes_) {
        const QString name = outboundName(*node);
        if (!names.contains(name)) names << name;
    }
    if (!prefs::connected.value()) co_return;
    const std::optional<QList<OutboundDelayItem>> results = co_await services_.testAllProxies(names);
    if (!self || !results) co_return;
    updateUI(*results, nodes);
}

void NodeListLogic::updateUI(const QList<OutboundDelayItem> &results, const std::optional<NodeList> &nodes) {
    if (results.isEmpty()) {
        for (const NodePtr &node : allNodes_) node->delayImg = goodSignalImg_;
        update();
        return;
    }
    if (nodes) {
        setNodeDelayImg(results, *nodes);
        return;
    }
    // Loaded favourites are separate objects from those in allNodes_, so a full test has to mark
    // both lists.
    setNodeDelayImg(results, allNodes_);
    setNodeDelayImg(results, favoriteNodes_);
}

// If a name comes twice, with 120 and then 300, 120 counts. A node whose name has no result is
// treated as failed, so each node in `nodes` gets a new icon.
void NodeListLogic::setNodeDelayImg(const QList<OutboundDelayItem> &results, const NodeList &nodes) {
    QHash<QString, int> delays;  // the first result of each name
    for (const OutboundDelayItem &result : results) {
        if (!delays.contains(result.name)) delays.insert(result.name, result.delay);
    }
    for (const NodePtr &node : nodes) {
        const auto found = delays.constFind(outboundName(*node));
        node->delayImg = delayImg(found == delays.cend() ? std::nullopt : std::optional<int>(*found));
    }
}

// No value counts as kFailedDelay. 1 to 999 gives the good icon, so 250 is good; from kFailedDelay
// up it is the bad one, and what remains, such as 1000 if that lies below the limit, gets the
// middle icon.
QString NodeListLogic::delayImg(std::optional<int> delay) const {
    const int ms = delay.value_or(OutboundDelayItem::kFailedDelay);
    if (ms >= 1 && ms <= 999) return goodSignalImg_;
    const QString suffix = OVThemeManager::shared().isDarkMode() ? QStringLiteral("_dark.svg") : QStringLiteral(".svg");
    if (ms >= OutboundDelayItem::kFailedDelay) return QStringLiteral("new_node_list/net_signal_bad") + suffix;
    return QStringLiteral("new_node_list/net_signal_nor") + suffix;
}

// isTesting keeps a second test of the same group from starting. The coroutine holds `head`
// itself, so the mark can be cleared even if this object has gone meanwhile.
QCoro::Task<void> NodeListLogic::testGroup(NodePtr head) {
    QPointer<NodeListLogic> self(this);
    if (!head || head->isTesting()) co_return;
    head->isTesting = true;
    co_await reflashDelay(head->subNodes());
    head->isTesting = false;
}

QCoro::Task<void> NodeListLogic::testFavourites() {
    QPointer<NodeListLogic> self(this);
    if (isFavoritesTesting_) co_return;
    setIsFavoritesTesting(true);
    co_await reflashDelay(favoriteNodes_);
    // Unlike in testGroup, the mark is a member of this object, so it may be cleared only while
    // the object exists.
    if (!self) co_return;
    setIsFavoritesTesting(false);
}

// The first opening starts a latency test; the group is noted in testedGroups before that, so
// closing and reopening does not start another. Works signed out, unlike the other sections.
void NodeListLogic::toggleFavourites() {
    if (!state_.favoritesExpanded && !state_.testedGroups.contains(kFavouritesGroup)) {
        state_.testedGroups.insert(kFavouritesGroup);
        startDetached(reflashDelay(favoriteNodes_), "favourites latency");
    }
    state_.favoritesExpanded = !state_.favoritesExpanded;
    update();
}

void NodeListLogic::toggleCustomized() {
    if (!assertUserState()) return;
    if (!state_.customizedExpanded && !state_.testedGroups.contains(kCustomizedGroup)) {
        state_.testedGroups.insert(kCustomizedGroup);
        NodeList custom;
        if (customGroup_) {
            // Each head is in its own subNodes, so joining these lists covers the heads too, once
            // each.
            for (const NodePtr &head : customGroup_->subCountries()) custom << head->subNodes();
        }
        // With no custom nodes to test, the whole list is tested instead.
        startDetached(custom.isEmpty() ? reflashDelay() : reflashDelay(custom), "customized latency");
    }
    state_.customizedExpanded = !state_.customizedExpanded;
    update();
}

void NodeListLogic::toggleArea(const QString &area) {
    if (!assertUserState()) return;
    // An area without an entry gets one that is closed, so its first toggle opens it. No latency
    // test hangs on areas; the countries inside start theirs when opened.
    bool &expanded = state_.areaExpanded[area];
    expanded = !expanded;
    update();
}

void NodeListLogic::toggleCountry(const NodePtr &head, bool isCustomNode) {
    if (!head || !assertUserState()) return;
    // A country can have a regular and a custom row. Separate maps and the prefix keep them apart:
    // "JP" and "custom_JP" open and get their first test independently.
    auto &map = isCustomNode ? state_.customCountryExpanded : state_.countryExpanded;
    bool &expanded = map[head->country()];
    const QString key = isCustomNode ? QStringLiteral("custom_") + head->country() : head->country();
    if (!expanded && !state_.testedGroups.contains(key)) {
        state_.testedGroups.insert(key);
        startDetached(reflashDelay(head->subNodes()), "country latency");
    }
    expanded = !expanded;
    update();
}

// Free nodes can be chosen signed out. The switch runs on a copy, so a list replaced meanwhile
// does not affect it.
void NodeListLogic::chooseNode(const NodePtr &node) {
    if (!node) return;
    if (!node->isFree() && !assertUserState()) return;
    startDetached(switchNode(*node), "node switch");
}

// Same sign-in rule as chooseNode, but the pointer itself is passed on: a node added to the
// favourites is then the list's own object.
void NodeListLogic::starNode(const NodePtr &node) {
    if (!node) return;
    if (!node->isFree() && !assertUserState()) return;
    startDetached(colNode(node), "favourite toggle");
}

// Steps are counted from the offset at the key press and kept within the list: Up at 50 aims for
// -50 and ends at 0; Page Down at 900 with an end of 1000 stops at 1000. The end is raised to at
// least 0 because std::clamp requires its upper bound not to be below the lower.
void NodeListLogic::handleKeyEvent(const QKeyEvent &event) {
    using std::chrono::milliseconds;
    if (event.type() != QEvent::KeyPress || !scroller_ || !scroller_->attached()) return;
    const double offset = scroller_->offset();
    const double end = scroller_->maxOffset();
    const auto moveBy = [&](double amount) {
        scroller_->animateTo(std::clamp(offset + amount, 0.0, std::max(0.0, end)), milliseconds(100));
    };
    switch (event.key()) {
    case Qt::Key_Up: moveBy(-100); break;
    case Qt::Key_Down: moveBy(100); break;
    case Qt::Key_PageUp: moveBy(-300); break;
    case Qt::Key_PageDown: moveBy(300); break;
    case Qt::Key_Home: scroller_->animateTo(0, milliseconds(300)); break;
    case Qt::Key_End: scroller_->animateTo(std::max(0.0, end), milliseconds(300)); break;
    default: break;
    }
}

QCoro::Task<void> NodeListLogic::contactCustomer() { co_await services_.contactCustomer(); }

// The slider is set before the first wait, so it shows the stored mode while the list loads. A
// failed load does not stop the start: the timers below still run, and onReady tries again.
QCoro::Task<void> NodeListLogic::onInit() {
    QPointer<NodeListLogic> self(this);
    state_.setModeIndex(vpnManager_.curMode() != ConnectMode::smart ? 1 : 0);
    try {
        co_await getNodes();
    } catch (...) {
        // Neither the service nor the stored list: the list stays as it is.
    }
    if (!self) co_return;
    Clock::shared().schedule(kConnectedCheckDelay, this, [this] { syncConnectedFlag(); });
    Clock::shared().schedule(kFocusDelay, this, [this] { emit focusRequested(); });
    // Runs from the event loop rather than inside this coroutine; with `this` as context, Qt drops
    // the call if the object is destroyed first.
    QTimer::singleShot(0, this, [this] { startDetached(onReady(), "node list ready"); });
}

// A second attempt at the list, made only if no country is shown yet. Its failure is swallowed so
// that the favourites are loaded either way.
QCoro::Task<void> NodeListLogic::onReady() {
    QPointer<NodeListLogic> self(this);
    if (state_.countryList().isEmpty()) {
        try {
            co_await getNodes();
        } catch (...) {
        }
        if (!self) co_return;
    }
    QTimer::singleShot(0, this, [this] { startDetached(getcolNodes(), "favourites load"); });
}

// The stored flag serves until the service answers; the answer then replaces it and refreshes the
// views. The callback holds a QPointer because it may come after this object is gone.
void NodeListLogic::syncConnectedFlag() {
    vpnManager_.setIsConnected(prefs::connected.value());
    QPointer<NodeListLogic> self(this);
    services_.checkServiceRunning([self](bool running) {
        if (!self) return;
        self->vpnManager_.setIsConnected(running);
        self->vpnManager_.update();
        self->update();
    });
}

}  // namespace ov

#include "moc_node_list_logic.cpp"
