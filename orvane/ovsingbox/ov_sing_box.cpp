/*
 * Keeps the engine settings in memory beside their stored preferences, starts and stops the core
 * through the platform layer, and steers a running core by requests to its controller. A start
 * arms a timer; when it fires, runPostStart selects mode and node and then launches the remaining
 * checks side by side. startGeneration_ ties this chain together: starts and stops both move it,
 * so a sequence begun under an older value ends itself. Coroutines that use members after a wait
 * hold a QPointer to the object and test it first, since the object may be gone by then.
 */
#include "orvane/ovsingbox/ov_sing_box.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include "orvane/ovsingbox/controller_endpoint.h"
#include "orvane/ovsingbox/ov_sing_box_api.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/log.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_manager.h"

namespace ov {

namespace {

using namespace std::chrono_literals;

const QString kProxy = QStringLiteral("proxy");
const QString kProxySelect = QStringLiteral("proxy-select");
const QString kProxyAuto = QStringLiteral("proxy-auto");
const QString kProxyAutoG = QStringLiteral("proxy-auto-g");

// The write runs detached, so a setter returns before it has finished.
void store(const Pref<bool> &pref, bool value) { startDetached(pref.set(value), "engine setting"); }

bool isConnected() { return prefs::connected.value(); }

// The region a continent's members are named after.
QString regionOfContinent(const QString &continent) {
    const QString c = continent.toLower();
    if (c == QLatin1String("asia")) return QStringLiteral("ap");
    if (c == QLatin1String("europe") || c == QLatin1String("africa")) return QStringLiteral("eu");
    if (c == QLatin1String("americas") || c == QLatin1String("north america") || c == QLatin1String("south america"))
        return QStringLiteral("am");
    // Another continent, such as Oceania, comes back in lower case; getAutogIP then matches no
    // region and falls back to the group's first member.
    return c;
}

}  // namespace

OVSingBox &OVSingBox::shared() {
    // Owned by the application, so it goes before the event loop's objects do.
    static QPointer<OVSingBox> instance;
    // The QPointer clears itself when the application deletes the object, so a later call builds a
    // new instance instead of returning a dangling reference.
    if (!instance) {
        instance = new OVSingBox();
        instance->setParent(QCoreApplication::instance());
    }
    return *instance;
}

// latency_ is a raw pointer because it is a QObject child of this object. The QObject base deletes
// it after this class's own members are gone, so its destructor must not use the box.
OVSingBox::OVSingBox()
    : controller_(new ControllerClient(this)), ruleSets_(std::make_unique<RuleSetFiles>()), latency_(new OVSingBoxLatency(*this)),
      nodes_(std::make_shared<StoredNodeListSource>()), zone_(std::make_shared<SystemTimeZone>()) {
    // A callback, not a value: platform() is resolved at each call, so a layer given later to
    // setPlatform is the one asked.
    ruleSets_->setWorkingDir([this] { return platform().getCurrentWorkingDir(); });
}

OVSingBox::~OVSingBox() = default;

OVSingBoxPlatform &OVSingBox::platform() const { return platform_ ? *platform_ : OVSingBoxMacOS::shared(); }

QCoro::Task<void> OVSingBox::initService() {
    QPointer<OVSingBox> self(this);
    // A store that fails to open is logged and is not fatal: the settings below are still read and
    // the platform layer is still initialised.
    try {
        auto opening = SpUtil::getInstance();
        co_await opening;
    } catch (const std::exception &error) {
        qCDebug(lcConnect) << "engine settings: preference store unavailable:" << error.what();
    }
    if (!self) co_return;
    EngineSettings &s = settings_;
    s.isCNTimeZone = checkCNTimeZone();
    loadLocalDnsSetting();
    s.uiEnable = prefs::uiEnable.value();
    s.localDnsEnable = prefs::localDnsEnable.value();
    s.backCNModeEnable = prefs::backCNMode.value();
    s.dedicatedLineProtocol = prefs::dedicatedLineProtocol.value();
    s.serverProtocol = prefs::serverProtocol.value();
    s.btModeEnable = prefs::btMode.value();
    s.closeAllConnectsEnable = prefs::closeAllConnections.value();
    s.ipv6Enable = prefs::ipv6.value();
    s.fakeIpEnable = prefs::fakeIp.value();
    s.awaysOnEnable = prefs::alwaysOn.value();
    s.blockAdsEnable = prefs::blockAds.value();
    s.connectVPNWhenAppStart = prefs::connectWhenAppStarts.value();
    s.disallowedProcesses = prefs::disallowedProcesses.value();
    s.forcedProxyProcesses = prefs::forcedProxyProcesses.value();
    s.detourSetting = prefs::detour.value();
    // Without a stored choice this follows the time zone, so isCNTimeZone has to be set before
    // this line.
    s.tvDetourEnable = prefs::tvDetour.valueOr(s.isCNTimeZone);
    // Comes last so that the settings are filled in before the platform layer starts its own work.
    auto platformInit = platform().initService();
    co_await platformInit;
}

bool OVSingBox::checkCNTimeZone() const { return TimeZoneFacts::isChinaStandardTime(zone_->zone(), zone_->now()); }

// Empty text, text that is no JSON object and an object the model rejects all leave dnsSetting as
// it was.
void OVSingBox::loadLocalDnsSetting() {
    const QString stored = prefs::dnsSetting.value();
    if (stored.isEmpty()) return;
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
    if (!doc.isObject()) return;
    if (std::optional<DNSSettingModel> model = DNSSettingModel::fromJson(doc.object())) settings_.dnsSetting = *model;
}

void OVSingBox::saveLocalDnsSetting() {
    startDetached(prefs::dnsSetting.set(QString::fromUtf8(settings_.dnsSetting.toJson().toJson())),
                  "DNS setting");
}

void OVSingBox::setUIEnable(bool value) {
    // Set before the build below is started, because the build reads the settings.
    settings_.uiEnable = value;
    store(prefs::uiEnable, value);
    // The template changes with it.
    startDetached(OVUser::shared().generateSingboxConfig(), "configuration build");
}

void OVSingBox::setLocalDNSEnable(bool value) {
    settings_.localDnsEnable = value;
    store(prefs::localDnsEnable, value);
}

// ovSwitchModeAndNode also calls this with the value already kept, to send the choice to the core;
// the same preference is then simply written again.
QCoro::Task<void> OVSingBox::setbackCNModeEnable(bool value) {
    const bool global = vpnManager().curMode() == ConnectMode::global;
    settings_.backCNModeEnable = value;
    store(prefs::backCNMode, value);
    if (!isConnected()) co_return;
    // Global mode points "cn3" at "proxy" whatever the switch says. Otherwise on gives "cnb" and
    // off gives "direct".
    const QString member = global ? kProxy : value ? QStringLiteral("cnb") : QStringLiteral("direct");
    auto selecting = selectProxy(QStringLiteral("cn3"), member);
    co_await selecting;
}

QCoro::Task<void> OVSingBox::setBtModeEnable(bool value) {
    settings_.btModeEnable = value;
    store(prefs::btMode, value);
    // While disconnected only the kept and stored values change. runPostStart calls this again
    // with the kept value, and the selection goes out then if the connection is up.
    if (!isConnected()) co_return;
    auto selecting = selectProxy(QStringLiteral("btt"), value ? QStringLiteral("proxy-btt") : QStringLiteral("direct"));
    co_await selecting;
}

void OVSingBox::setcloseAllConnectsEnable(bool value) {
    settings_.closeAllConnectsEnable = value;
    store(prefs::closeAllConnections, value);
}

void OVSingBox::setIpv6Enable(bool value) {
    settings_.ipv6Enable = value;
    store(prefs::ipv6, value);
}

void OVSingBox::setFakeIpEnable(bool value) {
    settings_.fakeIpEnable = value;
    store(prefs::fakeIp, value);
}

void OVSingBox::setAwaysOnEnable(bool value) {
    settings_.awaysOnEnable = value;
    store(prefs::alwaysOn, value);
}

void OVSingBox::setBlockAdsEnable(bool value) {
    settings_.blockAdsEnable = value;
    store(prefs::blockAds, value);
}

void OVSingBox::setConnectVPNWhenAppStartKey(bool value) {
    settings_.connectVPNWhenAppStart = value;
    store(prefs::connectWhenAppStarts, value);
}

// There is no field in settings_ for this one; the value goes straight to the store.
void OVSingBox::setEnableBoot(bool value) { store(prefs::launchAtLogin, value); }

void OVSingBox::setTvDetourEnable(bool value) {
    settings_.tvDetourEnable = value;
    store(prefs::tvDetour, value);
}

void OVSingBox::setWindowsProxyMode(bool value) {
    settings_.windowsProxyMode = value;
    store(prefs::windowsProxyMode, value);
}

void OVSingBox::setWindowsTunMode(bool value) {
    settings_.windowsTunMode = value;
    store(prefs::windowsTunMode, value);
}

void OVSingBox::setDioUrl(const QString &url, const QString &secret) { controller_->setBase(url, secret); }

QCoro::Task<bool> OVSingBox::ovStartService() {
    QPointer<OVSingBox> self(this);
    // Two counters, because a stop and a newer start need different answers. If start A takes
    // generation 1 and start B makes it 2, A resumes with stops_ unchanged and returns the
    // platform's answer without scheduling anything; B does the scheduling. If a stop came in
    // between, stops_ has moved and the waiting start returns false.
    const quint64 generation = ++startGeneration_;
    const quint64 stops = stops_;
    auto starting = platform().startService();
    const bool started = co_await starting;
    if (!self) co_return started;
    // A stop while the start waited (for the user, the helper) wins over it.
    if (stops != stops_) co_return false;
    // A newer start runs its own sequence.
    if (generation != startGeneration_) co_return started;
    // A failed start is scheduled too; runPostStart uses the flag to hold back only the watch
    // task.
    schedulePostStart(started);
    co_return started;
}

void OVSingBox::schedulePostStart(bool started) {
    if (started) {
        const std::optional<ControllerEndpoint> endpoint = ControllerEndpoint::ofText(platform().startedConfiguration());
        // Set before the timer is armed, because the post-start requests go to this address.
        // Without a usable endpoint the controller keeps the address it had.
        if (endpoint && !endpoint->url.isEmpty()) controller_->setBase(endpoint->url, endpoint->secret);
    }
    // The generation is taken as it stands and not moved, so a call from outside ovStartService is
    // still outdated by the next start or stop.
    const quint64 generation = startGeneration_;
    postStart_.start(postStartDelay_, [this, generation, started] {
        startDetached(runPostStart(generation, started), "post-start sequence");
    });
}

QCoro::Task<void> OVSingBox::verifyNetworkLocationByDns() {
    if (!watch_) co_return;
    // The watch may be replaced while the check runs: keep this one alive.
    const std::shared_ptr<EngineWatch> watch = watch_;
    co_await watch->verifyNetworkLocationByDns();
}

QCoro::Task<void> OVSingBox::runPostStart(quint64 generation, bool started) {
    QPointer<OVSingBox> self(this);
    // Catches a timer left over from an earlier start: a newer start moves the generation at once,
    // while its own answer may still be pending.
    if (generation != startGeneration_) co_return;
    auto switching = ovSwitchModeAndNode();
    // Awaited on its own so that the groups are settled before the checks begin. The result is
    // ignored: a refused selection does not keep the checks from running.
    co_await switching;
    // A stop meanwhile ends it: nothing may watch a stopped core.
    if (!self || generation != startGeneration_) co_return;
    // From here on the steps are detached and do not wait for each other, so one that hangs or
    // fails does not hold up the rest.
    startDetached(setBtModeEnable(settings_.btModeEnable), "BitTorrent selection");
    if (watch_) startDetached(watch_->switchDetourIfNeed(), "detour check");
    startDetached(updateRulesetFilesIfNeeded(), "rule-set refresh");
    if (watch_) startDetached(watch_->getUserRealIp(), "real-address report");
    if (watch_) startDetached(watch_->verifyNetworkLocationByDns(), "location check");
    if (started && watch_) watch_->ovStartTask();
}

QCoro::Task<bool> OVSingBox::ovStopService() {
    // The counters move first and the core is asked to stop last. A start or post-start sequence
    // that resumes during that wait already finds itself outdated, and the watch no longer acts on
    // a core that is going down.
    ++startGeneration_;
    ++stops_;
    postStart_.stop();
    if (watch_) watch_->ovStopTask();
    auto stopping = platform().stopService();
    co_return co_await stopping;
}

QCoro::Task<bool> OVSingBox::ovSwitchModeAndNode() {
    QPointer<OVSingBox> self(this);
    // Closing connections is best effort: the reply is not examined, and the selection goes on
    // after a failure.
    if (settings_.closeAllConnectsEnable) {
        auto closing = controller_->send("DELETE", OVSingBoxApi::connections);
        co_await closing;
        if (!self) co_return false;
    }
    const NodeModel node = vpnManager().curNode();
    // A node without a country counts as not chosen and takes the automatic branches of
    // selectForNode.
    const bool chosen = !node.country().isEmpty();

    bool inChina = settings_.isCNTimeZone;
    std::optional<QString> location;
    if (watch_) {
        auto asking = watch_->getDnsQueryData();
        location = co_await asking;
        if (!self) co_return false;
    }
    // A location answer outranks the time zone: "CN" gives true, and "US" gives false even under a
    // Chinese time zone. Without a watch, or with an empty answer, the time zone decides.
    if (location && !location->isEmpty()) inChina = location->toLower().startsWith(QLatin1String("cn"));

    auto selecting = selectForNode(chosen, inChina, location);
    const bool selected = co_await selecting;
    if (!self || !selected) co_return false;

    // On the automatic branches this gives "proxy-select" a member as well, although "proxy"
    // points at another group. A refusal here does not fail the switch.
    if (const QString member = getRealIP(); !member.isEmpty()) {
        auto selectingMember = selectProxy(kProxySelect, member);
        co_await selectingMember;
        if (!self) co_return false;
    }
    // Detached, so the true returned below says nothing about the outcome of this selection.
    startDetached(setbackCNModeEnable(settings_.backCNModeEnable), "China group selection");
    co_return true;
}

// Decides what "proxy" points at: "proxy-select" for a chosen node, "proxy-auto" in China, and
// "proxy-auto-g" with a member for the region elsewhere. True requires at least that the core
// accepted this first selection.
QCoro::Task<bool> OVSingBox::selectForNode(bool chosen, bool inChina, std::optional<QString> location) {
    QPointer<OVSingBox> self(this);
    if (chosen) {
        auto selecting = selectProxy(kProxy, kProxySelect);
        if (!co_await selecting || !self) co_return false;
        if (const QString member = getRealIP(); !member.isEmpty()) {
            auto selectingMember = selectProxy(kProxySelect, member);
            co_await selectingMember;  // a refusal here leaves the group's member as it was
        }
        co_return true;
    }
    if (inChina) {
        auto selecting = selectProxy(kProxy, kProxyAuto);
        co_return co_await selecting;
    }
    auto selecting = selectProxy(kProxy, kProxyAutoG);
    if (!co_await selecting || !self) co_return false;
    auto finding = getAutogIP(location);
    const std::optional<QString> member = co_await finding;
    if (!self) co_return false;
    // Finding no member is not a failure: "proxy" already points at "proxy-auto-g", which keeps
    // the member it has.
    if (!member) co_return true;
    auto selectingMember = selectProxy(kProxyAutoG, *member);
    co_return co_await selectingMember;
}

QString OVSingBox::getRealIP() {
    const NodeModel node = vpnManager().curNode();
    // A node with an address names its own member: country "JP" gives "[jp] " followed by the
    // resolved address. The whole text is sent to the controller as the member's name.
    if (!node.ip().isEmpty())
        return QLatin1Char('[') + node.country().toLower() + QStringLiteral("] ") + OVCommonUtils::resolveNodeRealIP(node.ip());
    // An empty result tells the callers to leave the member of "proxy-select" alone. This test
    // uses the kept setting, not the location that ovSwitchModeAndNode has just asked for.
    if (settings_.isCNTimeZone) return {};
    return memberForSmartNode();
}

QString OVSingBox::deviceCountryCode() const { return TimeZoneFacts::countryCode(zone_->zone()); }

// Prefers a node in the device's own country and otherwise one in a fallback country for its
// continent. Empty when the country or continent is unknown or the node found has no address.
QString OVSingBox::memberForSmartNode() {
    const QString code = deviceCountryCode();
    if (code.isEmpty()) return {};
    const QList<NodeModel> nodes = nodes_ ? nodes_->nodes() : QList<NodeModel>{};
    // The comparison is exact and the callers pass lower-case codes, so a node matches only if its
    // country is in lower case. The pointer returned points into `nodes` and is good only while
    // that list lives unchanged.
    auto firstOf = [&nodes](const QString &country) -> const NodeModel * {
        for (const NodeModel &n : nodes)
            if (n.country() == country) return &n;
        return nullptr;
    };
    auto member = [](const QString &country, const NodeModel *n) {
        if (!n || n->ip().isEmpty()) return QString();
        return QLatin1Char('[') + country + QStringLiteral("] ") + OVCommonUtils::resolveNodeRealIP(n->ip());
    };
    const QString country = code.toLower();
    if (const NodeModel *local = firstOf(country); local && !local->ip().isEmpty()) return member(country, local);
    const QString continent = TimeZoneFacts::continentOf(code);
    if (continent.isEmpty()) return {};
    // A device in "SG" without a usable local node falls back to "jp", one in "FR" to "us".
    const QString fallback = continent == QLatin1String("Asia") ? QStringLiteral("jp") : QStringLiteral("us");
    return member(fallback, firstOf(fallback));
}

QCoro::Task<std::optional<QString>> OVSingBox::getAutogIP(std::optional<QString> location) {
    QPointer<OVSingBox> self(this);
    auto asking = getProxies();
    const QJsonObject proxies = co_await asking;
    if (!self) co_return std::nullopt;
    // A missing key or a wrong type on this path turns into an empty object or array, so a failed
    // getProxies also ends at the empty check below.
    const QJsonArray all =
        proxies.value(QStringLiteral("proxies")).toObject().value(kProxyAutoG).toObject().value(QStringLiteral("all")).toArray();
    if (all.isEmpty()) co_return std::nullopt;

    QString region;
    if (location && !location->isEmpty()) {
        // The location text is used whole and compared by prefix below, so "EU-west" counts as
        // "eu".
        region = location->toLower();
    } else {
        const QString continent = TimeZoneFacts::continentOf(deviceCountryCode());
        // Without a location, a device in France gives "eu"; an unknown continent counts as "ap".
        region = continent.isEmpty() ? QStringLiteral("ap") : regionOfContinent(continent);
    }
    for (const QJsonValue &entry : all) {
        if (!entry.isString()) continue;
        const QString tag = entry.toString().toLower();
        // The region is tested by prefix, the tag by substring anywhere in it. The first match in
        // the core's order wins, and "eu" also accepts tags containing "em".
        const bool match = (region.startsWith(QLatin1String("ap")) && tag.contains(QLatin1String("ap"))) ||
                           (region.startsWith(QLatin1String("eu")) &&
                            (tag.contains(QLatin1String("eu")) || tag.contains(QLatin1String("em")))) ||
                           (region.startsWith(QLatin1String("am")) && tag.contains(QLatin1String("am")));
        // Returned in the core's own spelling: the lower-case copy serves only the comparison,
        // while selectProxy needs the member's real name.
        if (match) co_return entry.toString();
    }
    if (all.first().isString()) co_return all.first().toString();
    co_return std::nullopt;
}

QCoro::Task<QJsonObject> OVSingBox::getProxies() {
    if (!isConnected()) co_return QJsonObject{};
    const QString coreTimeout = QString::number(OVSingBoxLatency::kDefaultTimeout.count());
    auto asking = controller_->send("GET", OVSingBoxApi::proxies, {{QStringLiteral("timeout"), coreTimeout}}, {}, 5s);
    const ControllerReply reply = co_await asking;
    if (!reply.ok()) co_return QJsonObject{};
    // A body that is no JSON object gives an empty object, the same as a refused request.
    co_return QJsonDocument::fromJson(reply.body).object();
}

// The strings are taken by value because the log lines use them after the wait, when the caller's
// may be gone. Nothing of this object is used after the wait, so no QPointer is needed.
QCoro::Task<bool> OVSingBox::selectProxy(QString group, QString member) {
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("name"), member}}).toJson(QJsonDocument::Compact);
    auto putting = controller_->send("PUT", OVSingBoxApi::proxyChange(group), {}, body);
    const ControllerReply reply = co_await putting;
    if (reply.ok()) {
        qCDebug(lcConnect) << "selected" << group << "=" << member;
    } else {
        qCDebug(lcConnect) << "controller refused" << group << "=" << member << reply.status << reply.error;
    }
    co_return reply.ok();
}

QCoro::Task<bool> OVSingBox::selectDetour(QString member) { return selectProxy(QStringLiteral("detour"), std::move(member)); }

QCoro::Task<void> OVSingBox::updateRulesetFilesIfNeeded() { return ruleSets_->updateRulesetFilesIfNeeded(); }

VPNManager &OVSingBox::vpnManager() {
    // Uses the registered manager and creates one only when none is there yet, so the current node
    // and mode are those the rest of the process sees.
    return *ControllerRegistry::shared().findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
}

}  // namespace ov

#include "moc_ov_sing_box.cpp"
