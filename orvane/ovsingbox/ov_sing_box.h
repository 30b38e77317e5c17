#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

#include "engine/clock.h"
#include "orvane/ovsingbox/controller_client.h"
#include "orvane/ovsingbox/device_time_zone.h"
#include "orvane/ovsingbox/engine_watch.h"
#include "orvane/ovsingbox/node_list_source.h"
#include "orvane/ovsingbox/ov_sing_box_latency.h"
#include "orvane/ovsingbox/rule_set_files.h"
#include "orvane/ovsingbox/watch_endpoints.h"
#include "orvane/pages/account_setting/subpage/dns_setting/dns_setting_model.h"
#include "orvane/utils/prefs.h"

namespace ov {

class OVSingBoxPlatform;
class VPNManager;

// The engine settings: read from the preference store at start-up, changed by the setters and
// the settings pages, read by the configuration build.
struct EngineSettings {
    bool isCNTimeZone = false;  // in mainland China: the time zone at start-up, then the location check
    DNSSettingModel dnsSetting;
    bool uiEnable = prefs::uiEnable.defaultValue();
    bool localDnsEnable = prefs::localDnsEnable.defaultValue();
    bool backCNModeEnable = prefs::backCNMode.defaultValue();
    QString dedicatedLineProtocol = prefs::dedicatedLineProtocol.defaultValue();
    QString serverProtocol = prefs::serverProtocol.defaultValue();
    bool btModeEnable = prefs::btMode.defaultValue();
    bool closeAllConnectsEnable = prefs::closeAllConnections.defaultValue();
    bool ipv6Enable = prefs::ipv6.defaultValue();
    bool fakeIpEnable = prefs::fakeIp.defaultValue();
    bool awaysOnEnable = prefs::alwaysOn.defaultValue();
    bool blockAdsEnable = prefs::blockAds.defaultValue();
    bool connectVPNWhenAppStart = prefs::connectWhenAppStarts.defaultValue();
    QStringList disallowedProcesses;
    QStringList forcedProxyProcesses;
    QString detourSetting = prefs::detour.defaultValue();  // "auto", "iplc" or "direct"
    bool tvDetourEnable = prefs::tvDetour.defaultValue();
    // Stored for the other desktop platform; nothing here reads them.
    bool windowsProxyMode = prefs::windowsProxyMode.defaultValue();
    bool windowsTunMode = prefs::windowsTunMode.defaultValue();
};

// The engine controller: the engine settings, start and stop of the core through the platform
// layer, and the selection of groups and members over the core's controller interface so that
// traffic leaves through the node and region the user's choice and location call for. Never
// raises: failures become false, none or an empty map. UI thread only.
class OVSingBox : public QObject {
    Q_OBJECT
public:
    static inline const QString kDefaultSpeedInterval = QStringLiteral("15");

    static OVSingBox &shared();

    // A separate controller (tests); the process uses shared(). Its platform layer is the
    // shared OVSingBoxMacOS until setPlatform replaces it.
    OVSingBox();
    ~OVSingBox() override;

    // Reads the settings, then initialises the platform layer. Completes when both are done.
    QCoro::Task<void> initService();

    // True when the device's time zone is China Standard Time.
    bool checkCNTimeZone() const;
    void loadLocalDnsSetting();
    // Stores the DNS setting without waiting; a failed write is ignored.
    void saveLocalDnsSetting();

    EngineSettings &settings() { return settings_; }
    const EngineSettings &settings() const { return settings_; }
    bool isCNTimeZone() const { return settings_.isCNTimeZone; }
    void setIsCNTimeZone(bool value) { settings_.isCNTimeZone = value; }

    // Each keeps the value and stores it without waiting. Only setUIEnable rebuilds the
    // configuration; setBtModeEnable and setbackCNModeEnable also select while connected.
    void setUIEnable(bool value);
    void setLocalDNSEnable(bool value);
    QCoro::Task<void> setbackCNModeEnable(bool value);
    QCoro::Task<void> setBtModeEnable(bool value);
    void setcloseAllConnectsEnable(bool value);
    void setIpv6Enable(bool value);
    void setFakeIpEnable(bool value);
    void setAwaysOnEnable(bool value);
    void setBlockAdsEnable(bool value);
    void setConnectVPNWhenAppStartKey(bool value);
    void setEnableBoot(bool value);
    void setTvDetourEnable(bool value);
    void setWindowsProxyMode(bool value);
    void setWindowsTunMode(bool value);
    // The detour choice for the next detour check; memory only (the page stores the key).
    void setDetourSetting(const QString &value) { settings_.detourSetting = value; }
    // The process lists of the application pages, in memory only: the pages store their keys.
    void setDisallowedDesktopProcesses(QStringList names) { settings_.disallowedProcesses = std::move(names); }
    void setForcedProxyDesktopProcesses(QStringList names) { settings_.forcedProxyProcesses = std::move(names); }

    // The controller's address ("http://127.0.0.1:9090") and secret. A start of the core sets
    // them from the configuration that core was started with: a later build's secret means
    // nothing to a running core. Requests before either fail.
    void setDioUrl(const QString &url, const QString &secret);
    const QString &dioUrl() const { return controller_->baseUrl(); }
    ControllerClient &controller() { return *controller_; }

    // Starts the core through the platform layer; 2 s later (whatever the answer) the post-start
    // sequence selects node and mode and starts the watch. A stop before then cancels it; a stop
    // while the start waits makes the answer false.
    QCoro::Task<bool> ovStartService();
    // Stops the watch and the core; the platform layer's answer.
    QCoro::Task<bool> ovStopService();
    // Runs the post-start sequence after the post-start delay, as after a start of ours; for a
    // core started again by other means. A stop before then cancels it. A core the platform
    // layer started gives the controller its address and secret at once.
    void schedulePostStart(bool started);
    // The watch's location check; nothing without a watch.
    QCoro::Task<void> verifyNetworkLocationByDns();
    // Selects the groups and members for the current node, mode and location.
    QCoro::Task<bool> ovSwitchModeAndNode();
    // The "proxy-select" member for the current node; empty when there is none.
    QString getRealIP();
    // The "proxy-auto-g" member for `location` (the location record's text) or the device's
    // continent; none when the core lists none.
    QCoro::Task<std::optional<QString>> getAutogIP(std::optional<QString> location);
    // The controller's group list while connected; empty otherwise or on any failure.
    QCoro::Task<QJsonObject> getProxies();
    // PUT "/proxies/<group>" {"name": member}; false when the controller refused or failed.
    QCoro::Task<bool> selectProxy(QString group, QString member);
    QCoro::Task<bool> selectDetour(QString member);

    // Latency tests through the core (see OVSingBoxLatency); none of them raises.
    // The delay of `tag`, at most 5000 (5000: failed).
    QCoro::Task<OutboundDelayItem> ovTestDelay(QString tag,
                                               std::chrono::milliseconds timeout = OVSingBoxLatency::kDefaultTimeout) {
        return latency_->ovTestDelay(std::move(tag), timeout);
    }
    // Every tag's delay, 20 at a time, the node list view refreshed before and after each batch.
    // A newer run cancels this one: the result says so and must not be acted on.
    QCoro::Task<DelayTestRun> ovTestAllProxies(QStringList tags,
                                               std::chrono::milliseconds timeout = OVSingBoxLatency::kDefaultTimeout) {
        return latency_->ovTestAllProxies(std::move(tags), timeout);
    }
    // The delay of `tag` fetching `url` (empty: the URL the node calls for); none on failure.
    QCoro::Task<std::optional<int>> ovFetchDelay(QString tag,
                                                 std::chrono::milliseconds timeout = OVSingBoxLatency::kDefaultTimeout,
                                                 QString url = {}) {
        return latency_->ovFetchDelay(std::move(tag), timeout, std::move(url));
    }
    // The core reaches `url` directly.
    QCoro::Task<bool> lsIsNetworkOk(QString url) { return latency_->lsIsNetworkOk(std::move(url)); }
    OVSingBoxLatency &latency() { return *latency_; }

    // Rule-set files: the list learned from the service and the refresh of old files.
    RuleSetFiles &ruleSets() { return *ruleSets_; }
    QCoro::Task<void> updateRulesetFilesIfNeeded();

    // Seconds between health runs after a failed run; the host's endpoint lists replace it.
    const QString &speedInterval() const { return speedInterval_; }
    void setSpeedInterval(const QString &value) { speedInterval_ = value; }

    // Collaborators and timings; tests replace them.
    void setPlatform(OVSingBoxPlatform *platform) { platform_ = platform; }
    OVSingBoxPlatform &platform() const;
    void setWatch(std::shared_ptr<EngineWatch> watch) { watch_ = std::move(watch); }
    void setNodeListSource(std::shared_ptr<NodeListSource> source) { nodes_ = std::move(source); }
    void setTimeZone(std::shared_ptr<DeviceTimeZone> zone) { zone_ = std::move(zone); }
    void setPostStartDelay(std::chrono::milliseconds delay) { postStartDelay_ = delay; }
    const DeviceTimeZone &timeZone() const { return *zone_; }
    // The resolver, test URLs and record domain of the latency tests and location checks.
    const WatchEndpoints &endpoints() const { return endpoints_; }
    void setEndpoints(WatchEndpoints endpoints) { endpoints_ = std::move(endpoints); }
    // The health task's one pending run.
    OneShotTimer &healthTimer() { return *healthTimer_; }
    void setHealthTimer(std::unique_ptr<OneShotTimer> timer) { healthTimer_ = std::move(timer); }

private:
    QCoro::Task<void> runPostStart(quint64 generation, bool started);
    QCoro::Task<bool> selectForNode(bool chosen, bool inChina, std::optional<QString> location);
    QString memberForSmartNode();
    QString deviceCountryCode() const;
    static VPNManager &vpnManager();

    EngineSettings settings_;
    ControllerClient *controller_;
    std::unique_ptr<RuleSetFiles> ruleSets_;
    OVSingBoxLatency *latency_;
    WatchEndpoints endpoints_ = WatchEndpoints::standard();
    std::unique_ptr<OneShotTimer> healthTimer_ = std::make_unique<ClockTimer>();
    QString speedInterval_ = kDefaultSpeedInterval;
    OVSingBoxPlatform *platform_ = nullptr;
    std::shared_ptr<EngineWatch> watch_;
    std::shared_ptr<NodeListSource> nodes_;
    std::shared_ptr<DeviceTimeZone> zone_;
    std::chrono::milliseconds postStartDelay_{2000};
    ClockTimer postStart_;
    quint64 startGeneration_ = 0;
    quint64 stops_ = 0;
};

}  // namespace ov
