/*
 * Builds the TV node catalogue, filters it by letter and carries out a node switch. Start-up shows
 * the stored lists first, then runs a pass over the stored node list and another over the fetched
 * one; each pass splits off the custom nodes, elects the best of the rest and publishes them.
 * Published nodes go to the home page before they are sorted into letter groups, because both
 * share one list. Nodes are shared pointers whose groups may refer back to themselves, so a list's
 * sub-nodes are released before it is replaced.
 */
#include "orvane/TV/search/tv_search_logic.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/home/tv_home_binding.h"
#include "orvane/TV/home/tv_home_logic.h"
#include "orvane/TV/main/tv_main_logic.h"
#include "orvane/TV/search/tv_best_nodes.h"
#include "orvane/TV/tv_settings.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/pages/node_list/pinyin_keys.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ordered_json.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {

constexpr double kRevealTop = 350;
constexpr double kRevealBottomMargin = 50;

bool pinyinCached = true;

// The first letter as a reader made for this one name would give it (benchmarks compare).
QString initialWithFreshReader(const QString &name) {
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> reader(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, error));
    if (U_FAILURE(error) || !reader) return name.left(1).toUpper();
    // Only the first UTF-16 unit is converted; an empty name gives length 0 and an empty result.
    icu::UnicodeString text(reinterpret_cast<const UChar *>(name.utf16()), int32_t(qMin<qsizetype>(name.size(), 1)));
    reader->transliterate(text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length()).left(1).toUpper();
}

QString cachedInitial(const QString &name) {
    // Kept for the life of the process and used without a lock, so callers must stay on one
    // thread.
    static QHash<QString, QString> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd()) return *it;
    const QString initial = PinyinKeys::firstSyllable(name).left(1).toUpper();
    cache.insert(name, initial);
    return initial;
}

VPNManager &vpnManager() {
    return *ControllerRegistry::shared().findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
}

// Stored copies of node addresses are enciphered like the node list itself.
void storeNodes(const Pref<QString> &pref, const NodeList &list) {
    OrderedJson::Array array;
    array.reserve(list.size());
    for (const NodePtr &node : list) array.push_back(node->toJson());
    const QString text = QString::fromUtf8(OrderedJson(std::move(array)).toJson());
    // The text is complete before the detached write starts, so later changes to the nodes do not
    // reach this copy.
    startDetached(pref.set(OVCommonUtils::oveEncryptStr(text)), "store TV node list");
}

// A group head lists itself among its sub-nodes; dropping the lists frees what they share.
void releaseGroups(const NodeList &list) {
    for (const NodePtr &node : list) node->subNodes = NodeList();
}

bool homeSwitchState() {
    // The TV home page decides when it is registered, then the ordinary home page. With neither,
    // the switch counts as off.
    if (auto *home = ControllerRegistry::shared().find<TVHomeLogic>()) return home->switchState();
    if (auto *logic = ControllerRegistry::shared().find<HomePageLogic>()) return logic->state().switchState();
    return false;
}

}  // namespace

TVSearchLogic::TVSearchLogic(std::shared_ptr<NodeListRequests> requests, QObject *parent)
    : OVLogic(parent), requests_(std::move(requests)) {
    for (char c = 'A'; c <= 'Z'; ++c) letters << QString(QLatin1Char(c));
}

TVSearchLogic::~TVSearchLogic() {
    // Without this, nodes that list themselves would keep each other's reference counts above zero
    // and never be freed.
    releaseGroups(nodes);
    releaseGroups(customGroups);
}

TVSearchLogic *TVSearchLogic::obtain() {
    if (auto *found = ControllerRegistry::shared().find<TVSearchLogic>()) return found;
    // Registered before onInit() starts, so a lookup made during loading finds this same object.
    auto *made = ControllerRegistry::shared().put(std::make_unique<TVSearchLogic>());
    startDetached(made->onInit(), "TV catalogue");
    return made;
}

void TVSearchLogic::setPinyinCached(bool cached) { pinyinCached = cached; }

QString TVSearchLogic::initialOf(const NodeModel &node) {
    // An empty initial matches no letter, so sortNodes() leaves such a node out.
    if (node.countryName().isEmpty()) return {};
    return pinyinCached ? cachedInitial(node.countryName()) : initialWithFreshReader(node.countryName());
}

QString TVSearchLogic::getRealIP1(const NodeModel &node) {
    return QStringLiteral("[") + node.country().toLower() + QStringLiteral("] ") + OVCommonUtils::resolveNodeRealIP(node.ip());
}

QString TVSearchLogic::countryImg(const QString &country) {
    const QString code = country.toUpper();
    // The flag set is compiled in as vector pictures; the asset path names the raster one.
    static const QRegularExpression letters(QStringLiteral("\\A[A-Z]{2}\\z"));
    const QString asset = QStringLiteral("assets/country_flag/") + code + QStringLiteral(".png");
    // The pattern must match the whole code, so "hk" becomes the asset HK.png, while other codes,
    // or flags not compiled in, go to the web address.
    if (letters.match(code).hasMatch() && !OVAssets::resourcePath(asset).isEmpty()) return asset;
    const std::optional<QString> web = OVReqUtils::firstWeb();
    // No web base (a background update emptied the list): no flag, the load goes on.
    if (!web || web->isEmpty()) return {};
    return *web + QStringLiteral("country/") + QString::fromLatin1(QUrl::toPercentEncoding(code)) + QStringLiteral(".png");
}

QCoro::Task<void> TVSearchLogic::onInit() {
    QPointer<TVSearchLogic> self(this);
    // The two extra keys are added only to the bare alphabet; once there are 28 keys a second call
    // adds nothing.
    if (letters.size() == 26) {
        letters.prepend(kSpaceKey);
        letters.append(kDeleteKey);
    }
    // Tiles keep a width to height ratio of 1.24: a width of 124 gives a height of 100.
    itemHeight = itemWidth / 1.24;
    // Reads local storage without suspending, so a stored catalogue is in place before the first
    // wait below.
    getLocalBestNodeList();
    co_await getNodes();
    if (!self) co_return;
    TvSettings::shared().after(TvSettings::shared().refreshDelay, this, [this] {
        VPNManager &manager = vpnManager();
        manager.setIsConnected(prefs::connected.value());
        manager.update();
        update();
    });
}

void TVSearchLogic::split(const QList<NodeModel> &list, NodeList *custom, NodeList *ordinary) const {
    for (const NodeModel &node : list) {
        // Only two-character country codes are kept. Type "4" goes to the custom list, the rest to
        // the ordinary one, each as a new shared copy.
        if (node.country().size() != 2) continue;
        (node.fromType() == QLatin1String("4") ? custom : ordinary)->append(std::make_shared<NodeModel>(node));
    }
}

void TVSearchLogic::loadPass(const QList<NodeModel> &list) {
    NodeList custom;
    NodeList ordinary;
    split(list, &custom, &ordinary);
    // Must come before getBestNodes(), whose sorting puts the custom groups into the result.
    customNodeSortByCountry(custom);
    releaseGroups(nodes);
    nodes = ordinary;
    for (const NodePtr &node : std::as_const(nodes)) node->countryImg = countryImg(node->country());
    getBestNodes();
}

QCoro::Task<void> TVSearchLogic::getNodes() {
    QPointer<TVSearchLogic> self(this);
    // A copy of the shared pointer keeps the request object alive across the waits even if this
    // controller is destroyed.
    auto requests = requests_;
    // A stored list that does not read leaves what is shown.
    const std::optional<QList<NodeModel>> stored = co_await requests->storedNodes();
    if (!self) co_return;
    if (stored) loadPass(*stored);
    try {
        const QList<NodeModel> fetched = co_await requests->fetchNodes();
        // Checked after every wait: the controller may have gone meanwhile, and loadPass() would
        // touch its members.
        if (!self) co_return;
        loadPass(fetched);
    } catch (...) {
        // Neither the service nor the store gave a list: the first pass stays.
    }
}

NodeList TVSearchLogic::groupByCountry(const NodeList &custom) {
    QStringList order;
    QHash<QString, NodePtr> heads;
    for (const NodePtr &node : custom) {
        // The first node of a country becomes its head and also its own first sub-node: us1, jp1,
        // us2 give us1 with us1 and us2, and jp1 with jp1. The result must later go through
        // releaseGroups().
        if (!heads.contains(node->country())) {
            order << node->country();
            heads.insert(node->country(), node);
            node->subNodes = NodeList();
        }
        heads[node->country()]->subNodes.modify([&node](NodeList &children) { children << node; });
    }
    NodeList groups;
    for (const QString &country : std::as_const(order)) groups << heads[country];
    // Stable, so countries with the same first syllable stay in order of first appearance.
    std::stable_sort(groups.begin(), groups.end(), [](const NodePtr &a, const NodePtr &b) {
        return PinyinKeys::firstSyllable(a->countryName()) < PinyinKeys::firstSyllable(b->countryName());
    });
    return groups;
}

void TVSearchLogic::customNodeSortByCountry(const NodeList &custom) {
    releaseGroups(customGroups);
    // An empty list clears the groups shown but leaves the user's stored copy as it was.
    if (custom.isEmpty()) {
        customGroups.clear();
        return;
    }
    for (const NodePtr &node : custom) node->countryImg = countryImg(node->country());
    customGroups = groupByCountry(custom);
    const std::optional<QString> &userId = OVUser::shared().userId();
    // Stored flat under the user's id; loadCustomNodeCache() groups it again. Without an id the
    // groups are only shown.
    if (userId && !userId->isEmpty()) storeNodes(prefs::tvCustomNodeList.of(*userId), custom);
}

NodeList TVSearchLogic::readStored(const Pref<QString> &pref, bool *ok) {
    *ok = false;
    // Missing and unreadable text both leave ok false, which lets callers keep what they have. A
    // readable list with no nodes sets it to true.
    const QString text = pref.value();
    if (text.isEmpty()) return {};
    std::optional<QList<NodeModel>> read = NodeListDecoder::decode(text);
    if (!read) return {};
    *ok = true;
    NodeList list;
    for (const NodeModel &node : *read) list << std::make_shared<NodeModel>(node);
    return list;
}

void TVSearchLogic::loadCustomNodeCache() {
    const std::optional<QString> &userId = OVUser::shared().userId();
    if (!userId || userId->isEmpty()) return;
    bool ok = false;
    const NodeList stored = readStored(prefs::tvCustomNodeList.of(*userId), &ok);
    if (!ok) return;
    releaseGroups(customGroups);
    customGroups = groupByCountry(stored);
}

void TVSearchLogic::getLocalBestNodeList() {
    bool ok = false;
    const NodeList stored = readStored(prefs::tvBestNodeList, &ok);
    if (!ok) return;
    bestNodes = std::make_shared<NodeList>(stored);
    // Comes before sortNodes() so that the custom groups are included in the first display.
    loadCustomNodeCache();
    sortNodes();
}

void TVSearchLogic::getBestNodes() {
    const TvBestNodes::Result result = TvBestNodes::elect(nodes, OVSingBox::shared().isCNTimeZone());
    publish(result.best, result.pick);
}

void TVSearchLogic::publish(const NodeList &best, const NodePtr &pick) {
    allBestNodes = std::make_shared<NodeList>(best);
    bestNodes = allBestNodes;
    storeNodes(prefs::tvBestNodeList, best);
    // An empty election still replaces both lists and the stored copy, but the current node, the
    // home page and the groups stay as they are.
    if (best.isEmpty()) return;
    // The pick is applied only while the home switch is off, so a refresh does not replace the
    // node of a running connection.
    if (!homeSwitchState() && pick) vpnManager().setCurNode(*pick);
    // The home page orders this very list; the search groups follow its order.
    if (auto *home = ControllerRegistry::shared().find<TVHomeLogic>()) {
        // Has to precede sortNodes(), which reads the order the home page gives the shared list.
        home->setHomeNodes(allBestNodes);
        home->updateUI();
    }
    sortNodes();
}

void TVSearchLogic::sortNodes() {
    // Rebuilt from nothing each time: the custom group first, then the letters that have nodes,
    // from A to Z. Initials J, D, D give a D group of two and then a J group of one.
    groups.clear();
    if (!customGroups.isEmpty()) groups.append({kCustomGroup, customGroups});
    QHash<QString, NodeList> byLetter;
    for (const NodePtr &node : std::as_const(*bestNodes)) {
        const QString initial = initialOf(*node);
        if (initial.size() == 1 && initial[0] >= u'A' && initial[0] <= u'Z') byLetter[initial] << node;
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        const QString letter(QLatin1Char{c});
        if (byLetter.contains(letter)) groups.append({letter, byLetter[letter]});
    }
    update();
}

void TVSearchLogic::searchNodes() {
    if (filterLetter.isEmpty()) {
        bestNodes = allBestNodes;
    } else {
        // A new list, because removing nodes from allBestNodes would also remove them from the
        // home page.
        auto filtered = std::make_shared<NodeList>();
        for (const NodePtr &node : std::as_const(*allBestNodes)) {
            if (initialOf(*node) == filterLetter) filtered->append(node);
        }
        bestNodes = filtered;
    }
    sortNodes();
}

void TVSearchLogic::selectLetter(const QString &key) {
    // Both special keys clear the filter, which brings back the full list.
    filterLetter = key == kDeleteKey || key == kSpaceKey ? QString() : key;
    searchNodes();
}

void TVSearchLogic::onLetterFocus() {
    // Only the first focus triggers an update; moving between letters does not.
    if (letterPadFocused) return;
    letterPadFocused = true;
    update();
}

// The node is taken by value because the coroutine outlives the caller's statement; a reference
// could dangle after the first wait.
QCoro::Task<void> TVSearchLogic::switchNode(NodeModel node, bool userChoice) {
    QPointer<TVSearchLogic> self(this);
    VPNManager &manager = vpnManager();
    // Saved before the manager is overwritten, since a failed switch may have to restore them.
    const NodeModel previousNode = manager.curNode();
    const ConnectMode previousMode = manager.curMode();
    const bool wasConnected = prefs::connected.value();
    // Set before the switch calls below, which are given no node or mode themselves.
    manager.setCurNode(node);
    manager.setCurMode(ConnectMode::smart);
    manager.update();
    if (!homeSwitchState()) {
        if (HomePageLogic *home = TvHomeBinding::obtain()) {
            // The home controller can disappear during the wait independently of this one, so each
            // has its own guard.
            QPointer<HomePageLogic> guard(home);
            co_await home->switchOn();
            if (!self || !guard) co_return;
        }
        if (auto *tvHome = ControllerRegistry::shared().find<TVHomeLogic>()) tvHome->animCurrentNode();
    }
    const bool switched = co_await OVSingBox::shared().ovSwitchModeAndNode();
    if (!self) co_return;
    // A failure is rolled back only when the user chose the node while connected. In other cases
    // the new node stays set and no message appears.
    if (switched) {
        OVToast::show(S::current().switch_success());
    } else if (wasConnected && userChoice) {
        // The running core kept what it had: the screen must not claim the new node.
        manager.setCurNode(previousNode);
        manager.setCurMode(previousMode);
        manager.update();
        OVToast::show(S::current().networkErrorMsg());
    }
    TVMainLogic *main = ControllerRegistry::shared().find<TVMainLogic>();
    TVHomeLogic *tvHome = ControllerRegistry::shared().find<TVHomeLogic>();
    // Without a main controller the tab counts as 0, so main is never null in the branch for tab
    // 1.
    const int tab = main ? main->currentIndex() : 0;
    if (tab == 1) {
        main->selectTabWithFocus();
        if (tvHome) tvHome->update();
    } else if (tab == 0) {
        if (tvHome) tvHome->update();
    }
}

void TVSearchLogic::ensureFocusVisible(QWidget *tile) {
    if (!tile || !scrollArea) return;
    QScrollBar *bar = scrollArea->verticalScrollBar();
    // Measured from the top of the window, like the two reveal limits. In a window 1080 high, a
    // tile at 1000 with height 150 ends at 1150, past the limit of 1030, and scrolls down by 120;
    // a tile at 200 scrolls up by 150.
    const double y = tile->mapToGlobal(QPoint(0, 0)).y() - scrollArea->window()->mapToGlobal(QPoint(0, 0)).y();
    const double h = tile->height();
    const double v = scrollArea->window()->height();
    const int p = bar->value();
    double target = p;
    if (y < kRevealTop) {
        target = p - (kRevealTop - y);
    } else if (y + h > v - kRevealBottomMargin) {
        target = p + (y + h - (v - kRevealBottomMargin));
    } else {
        return;
    }
    // Kept within the bar's range, so tiles near either end may stay outside the limits.
    bar->setValue(qBound(0, qRound(target), bar->maximum()));
}

bool TVSearchLogic::onNodeUp(QWidget *tile) {
    if (!tile || !contentRegion || !scrollArea || !tile->isVisible()) return false;
    const int y = tile->mapToGlobal(QPoint(0, 0)).y();
    for (TvFocusItem *item : contentRegion->items()) {
        // Any item more than one pixel higher means the tile is not in the top row; the pixel of
        // tolerance absorbs rounding within a row.
        if (item->widget()->mapToGlobal(QPoint(0, 0)).y() < y - 1) return false;
    }
    QScrollBar *bar = scrollArea->verticalScrollBar();
    // From the top row the view jumps to its start, showing whatever lies above the tiles. The
    // result is false on every path, so it does not tell whether anything scrolled.
    if (bar->value() > 0) bar->setValue(0);
    return false;
}

}  // namespace ov

#include "moc_tv_search_logic.cpp"
