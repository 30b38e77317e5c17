/*
 * Holds the state behind the TV home page: the stored server row, its scrolling and the reaction
 * to connection changes. start() loads and sorts the saved nodes and subscribes to status events.
 * A status event that finds the connection up schedules failoverCheck(), which tests the current
 * node, then those of the same country in the search catalogue, and hands the measured delays to
 * TvFailover. Node and connection state live in the shared VPNManager and the preferences.
 */
#include "orvane/TV/home/tv_home_logic.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "orvane/TV/home/tv_failover.h"
#include "orvane/TV/home/tv_home_binding.h"
#include "orvane/TV/search/tv_search_logic.h"
#include "orvane/TV/tv_settings.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/pages/node_list/pinyin_keys.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/prefs.h"
#include "orvane/vpn_serve/vpn_manager.h"

namespace ov {

namespace {

VPNManager &vpnManager() {
    return *ControllerRegistry::shared().findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
}

QString sortKey(const NodeModel &node) {
    const QString firstWord = node.countryName().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    return PinyinKeys::firstSyllable(firstWord).left(1);
}

}  // namespace

TVHomeLogic *TVHomeLogic::obtain() {
    if (auto *found = ControllerRegistry::shared().find<TVHomeLogic>()) return found;
    auto *made = ControllerRegistry::shared().put(std::make_unique<TVHomeLogic>());
    made->start();
    // failoverCheck() later looks the catalogue up with find() and gives up when there is none.
    TVSearchLogic::obtain();
    return made;
}

void TVHomeLogic::start() {
    rowHeight = itemExtent / 1.24;
    const QString stored = prefs::tvBestNodeList.value();
    if (!stored.isEmpty()) {
        if (std::optional<QList<NodeModel>> nodes = NodeListDecoder::decode(stored)) {
            auto list = std::make_shared<NodeList>();
            for (const NodeModel &node : *nodes) list->append(std::make_shared<NodeModel>(node));
            homeNodes = list;
            updateUI();
        }
    }
    subscription_ = EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::kvpnStatusChangedNotificationKey) onStatusEvent();
    });
}

void TVHomeLogic::updateUI() {
    // The stable sort keeps nodes with equal keys in their earlier order. homeNodes must be set
    // before this call.
    std::stable_sort(homeNodes->begin(), homeNodes->end(),
                     [](const NodePtr &a, const NodePtr &b) { return sortKey(*a) < sortKey(*b); });
    update();
}

bool TVHomeLogic::switchState() const {
    HomePageLogic *home = TvHomeBinding::obtain();
    return home && home->state().switchState();
}

QString TVHomeLogic::currentNodeName() const { return vpnManager().curNode().countryName(); }

QString TVHomeLogic::currentNodeIp() const { return vpnManager().curNode().city(); }

// Moves only as far as needed. With items 200 wide, 800 visible and offset 400, index 3 (600 to
// 800) stays put, index 1 scrolls back to its start at 200, and index 6 (ending at 1400) scrolls
// on to 600 if maxOffset allows it.
int TVHomeLogic::scrollTarget(int index, int offset, int visibleWidth, int maxOffset, double itemExtent) {
    const double start = index * itemExtent;
    double target = offset;
    if (start < offset) {
        target = start;
    } else if (start + itemExtent > offset + visibleWidth) {
        target = start + itemExtent - visibleWidth;
    } else {
        return offset;
    }
    // std::clamp needs an upper bound no lower than the lower one, hence the max() for a negative
    // maxOffset.
    return std::clamp(int(qRound(target)), 0, std::max(0, maxOffset));
}

void TVHomeLogic::scrollToIndex(int index) {
    if (!serversRow) return;
    QScrollBar *bar = serversRow->horizontalScrollBar();
    const int visible = serversRow->window()->width() - 2 * kRowMargin;
    const int target = scrollTarget(index, bar->value(), visible, bar->maximum(), itemExtent);
    if (target == bar->value()) return;
    const std::chrono::milliseconds duration = TvSettings::shared().animation;
    if (duration <= std::chrono::milliseconds::zero()) {
        bar->setValue(target);
        return;
    }
    // With no start value set, the animation begins at the bar's current value. The bar owns it,
    // so it cannot outlive its target.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TVHomeLogic::onNodeFocus(int index) {
    scrollToIndex(index);
    update();
}

void TVHomeLogic::onStatusEvent() {
    // The event carries no state, so the stored preference decides.
    const bool connected = prefs::connected.value();
    VPNManager &manager = vpnManager();
    manager.setIsConnected(connected);
    manager.update();
    if (!connected) return;
    // The check runs after a delay and reads the preference again, as the connection may drop in
    // the meantime.
    TvSettings::shared().after(TvSettings::shared().failoverDelay, this,
                               [this] { startDetached(failoverCheck(), "TV failover"); });
}

QCoro::Task<void> TVHomeLogic::failoverCheck() {
    // This object may be destroyed while a test is awaited, so self is checked after each resume
    // before going on.
    QPointer<TVHomeLogic> self(this);
    auto current = std::make_shared<NodeModel>(vpnManager().curNode());
    // The smart node has no country: no test name and no candidates would ever fit it.
    if (current->country().isEmpty()) co_return;
    const TvSettings &timing = TvSettings::shared();
    auto testing = OVSingBox::shared().ovTestDelay(TVSearchLogic::getRealIP1(*current), timing.currentNodeTimeout);
    current->delay = (co_await testing).delay;
    if (!self) co_return;
    // A delay below kFailedDelay means the node answered, and a connection closed during the test
    // needs no failover.
    if (!prefs::connected.value() || current->delay() < OutboundDelayItem::kFailedDelay) co_return;
    TVSearchLogic *catalogue = ControllerRegistry::shared().find<TVSearchLogic>();
    if (!catalogue) co_return;
    QPointer<TVSearchLogic> catalogueGuard(catalogue);
    NodeList candidates;
    QStringList names;
    for (const NodePtr &node : std::as_const(catalogue->nodes)) {
        if (node->country() != current->country()) continue;
        candidates << node;
        const QString name = TVSearchLogic::getRealIP1(*node);
        // Nodes sharing a name are tested once; the loop further down gives that result to each of
        // them.
        if (!names.contains(name)) names << name;
    }
    auto testingAll = OVSingBox::shared().ovTestAllProxies(names, timing.candidateTimeout);
    const DelayTestRun results = co_await testingAll;
    // A newer run (another check, the node list) cancelled this one: its results decide nothing.
    if (!self || !catalogueGuard || results.cancelled) co_return;
    for (const NodePtr &node : std::as_const(candidates)) {
        const QString name = TVSearchLogic::getRealIP1(*node);
        // Preset to failed, so a candidate missing from the results does not compete with a delay
        // from an earlier test. The nodes are shared with the catalogue, which sees these values
        // as well.
        node->delay = OutboundDelayItem::kFailedDelay;
        for (const OutboundDelayItem &item : results.items) {
            if (item.name == name) {
                node->delay = item.delay;
                break;
            }
        }
    }
    // current carries a delay of at least kFailedDelay here, so in a comparison of delays a
    // candidate that answered goes before it.
    const NodePtr pick = TvFailover::pick(current, candidates, OVSingBox::shared().isCNTimeZone());
    if (!pick) co_return;
    startDetached(catalogueGuard->switchNode(*pick, false), "failover switch");
}

}  // namespace ov

#include "moc_tv_home_logic.cpp"
