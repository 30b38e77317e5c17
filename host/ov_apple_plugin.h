#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "host/config_conversion_runner.h"
#include "host/platform/activation_policy.h"
#include "host/platform/launch_at_login.h"

namespace ov::host {

class ApiRequestExecutor;
class CoreLauncher;
class CoreWatch;
class AvailableApiAndWeb;
class EndpointProber;
class HelperServiceClient;
class HelperServiceInstaller;
class SystemDns;
class SystemWakeWatcher;
class WorkingDirectoryPreparer;

// The host's one plugin on channel "OrVane": answers the App's calls and sends the host's.
class OvApplePlugin : public QObject {
    Q_OBJECT
public:
    static inline const QString kChannelName = QStringLiteral("OrVane");
    // The error "install_service" answers when there is no root-owned copy of the helper to elevate.
    static inline const QString kHelperNotInstalledCode = QStringLiteral("helperNotInstalled");

    // Exactly one lives in the process; tests may build their own.
    static OvApplePlugin *shared();
    OvApplePlugin();

    static void registerWithRegistrar(engine::PluginRegistrar *registrar);
    void registerOn(engine::Messenger *messenger);

    const QString isWorkingDirUpdateKey = QStringLiteral("OVWorkingDirUpdateKey4.5.2");
    const QString isDMGWorkingDirRulesetUpdateKey = QStringLiteral("isDMGWorkingDirRulesetUpdateKey4.5.3");
    const bool isMacAppStoreVersion = false;
    // The tunnel link of the last core started, kept for the next run.
    const QString lastTunnelLinkKey = QStringLiteral("lastTunnelLink");

    bool hasChannel() const { return channel_.has_value(); }

    // Performs "apiRequest"; its settings and token coordinator can be replaced (tests).
    ApiRequestExecutor *apiRequestExecutor() const { return apiRequests_; }
    // Probes the endpoints for "getAvailableApiAndWeb" and owns its background re-probes.
    EndpointProber *endpointProber() const { return prober_; }
    AvailableApiAndWeb *availableApiAndWeb() const { return availableApiAndWeb_; }

    void handleMethodCall(const engine::MethodCall &call, const engine::MethodResult &result);
    void enableLaunchAtStartupWithParams(const QVariantMap &params, const engine::MethodResult &result);

    // The window the activation policy shows in or hides from the taskbar.
    void setMainWindow(QWidget *window) { activationPolicy_.setWindow(window); }
    const ActivationPolicy &activationPolicy() const { return activationPolicy_; }
    ConfigConversionRunner &conversionRunner() { return conversionRunner_; }

    // The working directory's preparation, done before returning.
    void prepareWorkingDirectory();
    // The same on a worker thread, at launch and on "copyRuleset"; "getUserHomeWorkingPath" is
    // answered once it has ended.
    void startPreparingWorkingDirectory();

    // The workers, for their settings.
    WorkingDirectoryPreparer &workingDirectoryPreparer() const { return *preparer_; }
    HelperServiceClient &helperServiceClient() const { return *helperClient_; }
    HelperServiceInstaller &helperServiceInstaller() const { return *installer_; }
    CoreLauncher &coreLauncher() const { return *coreLauncher_; }
    CoreWatch &coreWatch() const { return *coreWatch_; }
    SystemDns &systemDns() const { return *systemDns_; }

    // Every wake of the machine sends one "systemWakeup".
    void observeSystemWake(SystemWakeWatcher *watcher);

    // Host-to-App calls; nothing is sent while no channel is registered.
    void sendSystemWakeup();
    bool sendApplicationShouldTerminate(std::function<void(const engine::MethodResponse &)> onReply);
    void sendApplicationShouldHandleReopen();
    void sendShowToast(const QString &msg);
    void sendStartServiceError(const QString &text);
    // The core this host started has ended on its own; `reason` says how it was seen.
    void sendSingboxCoreEnded(const QString &reason);
    void sendOnTokenRefreshed(const QString &token, const QString &replaced);
    void sendApiListBackgroundUpdate(const QVariantMap &update);
    // Hands a link of ours to the App (a second launch's).
    void sendOpenUniversalLink(const QString &link);
    // The link the process was started with; the App takes it once ("takeLaunchLink") when its
    // launch has finished.
    void setLaunchLink(const QString &link) { launchLink_ = link; }

private:
    using RowHandler = std::function<void(const engine::MethodCall &, const engine::MethodResult &)>;
    struct Row {
        QString name;
        RowHandler handler;
    };
    void installRows();
    // The link the core's DNS goes on: that of the core this process started, else the one the
    // last run started a core with (a core left running by it is stopped through this process).
    QString tunnelLink() const;
    void installService(const engine::MethodResult &result);
    void send(const QString &method, const QVariant &arguments = {},
              std::function<void(const engine::MethodResponse &)> onReply = {});

    std::optional<engine::MethodChannel> channel_;
    std::vector<Row> rows_;  // in dispatch order
    QString launchLink_;
    ConfigConversionRunner conversionRunner_;
    LaunchAtLogin launchAtLogin_;
    ActivationPolicy activationPolicy_;
    WorkingDirectoryPreparer *preparer_;
    HelperServiceClient *helperClient_;
    std::shared_ptr<HelperServiceInstaller> installer_;  // shared with install workers
    ApiRequestExecutor *apiRequests_;
    CoreLauncher *coreLauncher_;
    SystemDns *systemDns_;
    CoreWatch *coreWatch_;
    EndpointProber *prober_;
    AvailableApiAndWeb *availableApiAndWeb_;
};

}  // namespace ov::host
