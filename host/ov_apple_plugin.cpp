/*
 * Joins the App's method channel to the host's services. A call from the App reaches
 * handleMethodCall(), which finds its handler in the table built by installRows(); events from the
 * services go out through send(). The constructor creates the services and connects them, so that
 * a core which starts has its link remembered and watched. registerOn() must come first for either
 * direction: until then send() drops what it is given. The helper installation blocks, so it has a
 * thread of its own and replies on the main one.
 */
#include "ov_apple_plugin.h"

#include <utility>
#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "engine/arg_check.h"
#include "host/api_request_executor.h"
#include "host/core_launcher.h"
#include "host/core_watch.h"
#include "host/host_defaults.h"
#include "host/available_api_and_web.h"
#include "host/endpoint_prober.h"
#include "host/file_path.h"
#include "host/helper_service_client.h"
#include "host/helper_service_installer.h"
#include "host/platform/installed_applications.h"
#include "host/platform/network_interfaces.h"
#include "host/platform/system_wake_watcher.h"
#include "engine/process_exit.h"
#include "engine/threads.h"
#include "host/log.h"
#include "host/system_dns.h"
#include "host/working_directory.h"

namespace ov::host {

using engine::MethodCall;
using engine::MethodResult;

// The plugin is a QObject, so the thread that calls this first becomes its thread and that of its
// children. The first call therefore belongs on the main thread.
OvApplePlugin *OvApplePlugin::shared() {
    static auto *instance = new OvApplePlugin;  // lives until the process ends
    return instance;
}

// C++ initialises members in the order the class declares them, not in the order of this list.
// helperClient_ must be declared before coreLauncher_, systemDns_ and coreWatch_, and prober_
// before availableApiAndWeb_, because those take the pointer's value during construction. The
// lambda given to coreWatch_ reads systemDns_ only when it is called.
OvApplePlugin::OvApplePlugin()
    : preparer_(new WorkingDirectoryPreparer({isWorkingDirUpdateKey, isDMGWorkingDirRulesetUpdateKey}, this)),
      helperClient_(new HelperServiceClient(this)),
      installer_(std::make_shared<HelperServiceInstaller>()),
      apiRequests_(new ApiRequestExecutor(this)),
      coreLauncher_(new CoreLauncher(helperClient_, [this](const QString &text) { sendStartServiceError(text); }, this)),
      systemDns_(new SystemDns(helperClient_, this)),
      coreWatch_(new CoreWatch(
          helperClient_, [this](const QString &link) { return systemDns_->hasLink(link); },
          [this](const QString &reason) { sendSingboxCoreEnded(reason); }, this)),
      prober_(new EndpointProber(this)),
      availableApiAndWeb_(new AvailableApiAndWeb(prober_, this)) {
    apiRequests_->setTokenRefreshedHandler(
        [this](const QString &token, const QString &replaced) { sendOnTokenRefreshed(token, replaced); });
    // Our own tunnel is no other VPN; the DNS goes on it.
    availableApiAndWeb_->setVpnCheck([this] { return NetworkInterfaces::isOtherVPNRunning(tunnelLink()); });
    // A function rather than a name: the link can change when a core starts, and tunnelLink()
    // works it out at the time of asking.
    systemDns_->setTunnelLinkSource([this] { return tunnelLink(); });
    connect(coreLauncher_, &CoreLauncher::coreLeaving, coreWatch_, &CoreWatch::stop);
    connect(coreLauncher_, &CoreLauncher::coreRunning, this, [this](const QString &link) {
        // An empty link is not stored, so the last known name stays for tunnelLink() to fall back
        // on; the watch starts either way.
        if (!link.isEmpty()) preparer_->defaults().setText(lastTunnelLinkKey, link);
        coreWatch_->watch(link);
    });
    // A core the App takes as its connection is watched whoever started it.
    connect(coreLauncher_, &CoreLauncher::coreFoundRunning, this, [this] {
        // A watch already running keeps the link it was started with. Otherwise the link comes
        // from tunnelLink(), as this signal carries none.
        if (!coreWatch_->isWatching()) coreWatch_->watch(tunnelLink());
    });
    availableApiAndWeb_->setBackgroundUpdateSender([this](const QVariantMap &update) { sendApiListBackgroundUpdate(update); });
    installRows();
}

// Goes through the shared instance, so registering again keeps the services and their state and
// changes only the channel.
void OvApplePlugin::registerWithRegistrar(engine::PluginRegistrar *registrar) {
    shared()->registerOn(registrar->messenger());
}

void OvApplePlugin::registerOn(engine::Messenger *messenger) {
    // A second registration replaces the first channel and its handler.
    channel_.emplace(messenger, kChannelName, engine::Side::Host);
    channel_->setMethodCallHandler([this](const MethodCall &call, const MethodResult &result) {
        handleMethodCall(call, result);
    });
}

// Builds the table of method names and handlers. A handler answers through its result, at once or
// after the work ends; check_service_running, exitApp, copyRuleset and resetVPNConfig give no
// answer. takeLaunchLink empties the stored link as it hands it out, so a second call gets an
// empty text unless a new link was stored in between.
void OvApplePlugin::installRows() {
    // For names that are recognised but have no work here. The row keeps them from being answered
    // with notImplemented, yet the result is not used, so a caller must not wait for a reply.
    const RowHandler noReply = [](const MethodCall &, const MethodResult &) {};
    rows_ = {
        {QStringLiteral("check_service_running"), noReply},
        {QStringLiteral("exitApp"), [](const MethodCall &, const MethodResult &) { engine::ProcessExit::exitNow(0); }},
        {QStringLiteral("convertSingboxConfig"),
         [this](const MethodCall &c, const MethodResult &r) { conversionRunner_.convertConfigWithScript(c.arguments, r); }},
        {QStringLiteral("readTunnelLog"),
         [](const MethodCall &, const MethodResult &r) { r.success(QString(QLatin1String(""))); }},
        {QStringLiteral("takeLaunchLink"),
         [this](const MethodCall &, const MethodResult &r) { r.success(std::exchange(launchLink_, QString())); }},
        {QStringLiteral("getWorkingDir"),
         [](const MethodCall &, const MethodResult &r) { r.success(FilePath::workingDirectory()); }},
        {QStringLiteral("getUserHomeWorkingPath"),
         [this](const MethodCall &, const MethodResult &r) {
             // The App reads and runs what is in there: not before the files placed at launch are.
             preparer_->whenPrepared([r] { r.success(FilePath::homeWorkingDirectory()); });
         }},
        {QStringLiteral("enableLaunchAtStartup"),
         [this](const MethodCall &c, const MethodResult &r) {
             // The settings page awaits this call, so a malformed argument still gets false.
             if (!engine::args::isMap(c.arguments)) return r.success(false);
             enableLaunchAtStartupWithParams(c.arguments.toMap(), r);
         }},
        {QStringLiteral("getLaunchAtStartupStatus"),
         [this](const MethodCall &, const MethodResult &r) { r.success(launchAtLogin_.isEnabled()); }},
        {QStringLiteral("showBootOption"), [](const MethodCall &, const MethodResult &r) { r.success(true); }},
        {QStringLiteral("isMacAppStoreVersion"),
         [this](const MethodCall &, const MethodResult &r) { r.success(isMacAppStoreVersion); }},
        {QStringLiteral("getInstalledApplications"),
         [](const MethodCall &, const MethodResult &r) {
             QVariantList names;
             for (const QString &name : InstalledApplications::namesIn(InstalledApplications::defaultFolders()))
                 names << name;
             // When no application is found, the reply still has "appList", with an empty list.
             r.success(QVariantMap{{QStringLiteral("appList"), names}});
         }},
        {QStringLiteral("copyRuleset"),
         [this](const MethodCall &, const MethodResult &) { preparer_->prepareWorkingDirectoryInBackground(); }},
        {QStringLiteral("install_service"), [this](const MethodCall &, const MethodResult &r) { installService(r); }},
        {QStringLiteral("startCmdService"),
         [this](const MethodCall &c, const MethodResult &r) {
             // The configuration names rule-set files: the core starts once they are in place.
             preparer_->whenRulesetsPlaced([this, arguments = c.arguments, r] { coreLauncher_->startCmdService(arguments, r); });
         }},
        {QStringLiteral("setSystemDns"),
         [this](const MethodCall &c, const MethodResult &r) { systemDns_->setSystemDns(c.arguments, r); }},
        {QStringLiteral("stopSingbox"), [this](const MethodCall &, const MethodResult &r) { coreLauncher_->stopSingbox(r); }},
        {QStringLiteral("fetchSingboxVPNCoreRunning"),
         [this](const MethodCall &, const MethodResult &r) { coreLauncher_->fetchSingboxVPNCoreRunning(r); }},
        {QStringLiteral("postExecMacCmd"),
         [this](const MethodCall &c, const MethodResult &r) { coreLauncher_->postExecMacCmd(c.arguments, r); }},
        {QStringLiteral("checkServicesIsRunning"),
         [this](const MethodCall &, const MethodResult &r) { coreLauncher_->checkServicesIsRunning(r); }},
        {QStringLiteral("resetVPNConfig"), noReply},
        {QStringLiteral("getAvailableApiAndWeb"),
         [this](const MethodCall &c, const MethodResult &r) { availableApiAndWeb_->handle(c.arguments, r); }},
        {QStringLiteral("apiRequest"),
         [this](const MethodCall &c, const MethodResult &r) { apiRequests_->handle(c.arguments, r); }},
        {QStringLiteral("setActivationPolicy"),
         [this](const MethodCall &c, const MethodResult &r) { r.success(activationPolicy_.apply(c.arguments)); }},
    };
}

void OvApplePlugin::prepareWorkingDirectory() { preparer_->prepareWorkingDirectory(); }

// The same background run the "copyRuleset" row asks for.
void OvApplePlugin::startPreparingWorkingDirectory() { preparer_->prepareWorkingDirectoryInBackground(); }

// The launcher's current link wins; when it has none, the name stored at the last coreRunning
// signal is used. If "tun0" was stored and the launcher reports nothing after a restart, the
// answer is "tun0". With neither, the text is empty, and callers must expect that.
QString OvApplePlugin::tunnelLink() const {
    const QString link = coreLauncher_->tunnelLink();
    return link.isEmpty() ? preparer_->defaults().text(lastTunnelLinkKey) : link;
}

void OvApplePlugin::installService(const MethodResult &result) {
    // The elevation blocks until the user answers the prompt, however long that takes: run it on
    // a thread of its own, not on the shared pool whose few threads the other background work
    // needs. The toast and the reply go back to the main thread in that order, so the App sees
    // the toast first.
    QPointer<OvApplePlugin> weak(this);
    // The worker holds its own share of the installer, so the object outlives the plugin if the
    // prompt is still open when the plugin goes.
    std::shared_ptr<HelperServiceInstaller> installer = installer_;
    QThread *worker = QThread::create([weak, installer, result] {
        engine::nameCurrentThread("ov-install");
        if (!weak) return;
        // Called on the worker thread, while the channel is used from the main one, so only the
        // text crosses over. The installer calls this before it returns, which puts the toast in
        // the queue ahead of the reply.
        const auto postToast = [weak](const QString &msg) {
            engine::onMain(weak, [msg](OvApplePlugin *plugin) { plugin->sendShowToast(msg); });
        };
        const HelperServiceInstaller::Outcome outcome = installer->installHelperService(postToast);
        engine::onMain(weak, [result, outcome](OvApplePlugin *) {
            // The App tells the user to install the application first.
            if (outcome == HelperServiceInstaller::Outcome::NotInstalled)
                return result.error(kHelperNotInstalledCode, QStringLiteral("the helper is not installed under the prefix"));
            // Installed replies true and Failed replies false, since the toast has already told
            // the user why. NotInstalled alone becomes an error, so that the App can tell it from
            // a failure by its code.
            result.success(outcome == HelperServiceInstaller::Outcome::Installed);
        });
    });
    // The thread object has no parent, so this is what frees it. Connected before start(), so that
    // even a worker that ends at once is not missed.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// Searches the rows in order and runs the first whose name matches exactly, so a second row with
// the same name would not be reached.
void OvApplePlugin::handleMethodCall(const MethodCall &call, const MethodResult &result) {
    for (const Row &row : rows_) {
        if (row.name == call.method) {
            row.handler(call, result);
            return;
        }
    }
    // Reached only when no row matches; case counts, so "getworkingdir" ends here although
    // "getWorkingDir" has a row.
    result.notImplemented();
}

void OvApplePlugin::enableLaunchAtStartupWithParams(const QVariantMap &params, const MethodResult &result) {
    const QString key = QStringLiteral("enable");
    // When the check fails, the reply is false and the login setting is left as it was. A false
    // from setEnabled() looks the same to the App.
    if (!engine::args::hasBool(params, key)) return result.success(false);
    result.success(launchAtLogin_.setEnabled(params.value(key).toBool()));
}

void OvApplePlugin::observeSystemWake(SystemWakeWatcher *watcher) {
    connect(watcher, &SystemWakeWatcher::woke, this, [this] {
        // Queued, so the message goes out from the event loop after the watcher's signal has
        // returned.
        QMetaObject::invokeMethod(this, [this] { sendSystemWakeup(); }, Qt::QueuedConnection);
    });
}

void OvApplePlugin::send(const QString &method, const QVariant &arguments,
                         std::function<void(const engine::MethodResponse &)> onReply) {
    // Before registerOn() there is no channel: the message is dropped, not kept for later, and
    // onReply is not called.
    if (!channel_) return;
    channel_->invokeMethod(method, arguments, std::move(onReply));
}

void OvApplePlugin::sendSystemWakeup() { send(QStringLiteral("systemWakeup")); }

// Returns false when there is no channel, because onReply would then not run and a caller waiting
// for it would wait forever. True means only that the question was sent, not that it was answered.
bool OvApplePlugin::sendApplicationShouldTerminate(std::function<void(const engine::MethodResponse &)> onReply) {
    if (!channel_) return false;
    send(QStringLiteral("applicationShouldTerminate"), {}, std::move(onReply));
    return true;
}

void OvApplePlugin::sendApplicationShouldHandleReopen() { send(QStringLiteral("applicationShouldHandleReopen")); }

// Uses the channel directly, so a worker must come here through the main thread, as
// installService() does.
void OvApplePlugin::sendShowToast(const QString &msg) {
    send(QStringLiteral("showToast"), QVariantMap{{QStringLiteral("msg"), msg}});
}

void OvApplePlugin::sendOpenUniversalLink(const QString &link) {
    send(QStringLiteral("openUniversalLink"), QVariantMap{{QStringLiteral("url"), link}});
}

// The argument is the bare text, not a map as for showToast; the receiver has to read it that way.
void OvApplePlugin::sendStartServiceError(const QString &text) { send(QStringLiteral("startServiceError"), text); }

void OvApplePlugin::sendSingboxCoreEnded(const QString &reason) {
    // The reason is written to the log as well as sent, so it must not carry a token or
    // configuration text.
    qCInfo(lcCore).noquote() << QStringLiteral("core ended:") << reason;
    send(QStringLiteral("singboxCoreEnded"), reason);
}

// Sends the new token together with the one it replaces, so the receiver can tell which token went
// out of use. Neither is logged here.
void OvApplePlugin::sendOnTokenRefreshed(const QString &token, const QString &replaced) {
    send(QStringLiteral("onTokenRefreshed"),
         QVariantMap{{QStringLiteral("token"), token}, {QStringLiteral("replacedToken"), replaced}});
}

// The map goes out unchanged as the call's arguments, so its keys are those chosen by
// availableApiAndWeb_.
void OvApplePlugin::sendApiListBackgroundUpdate(const QVariantMap &update) {
    send(QStringLiteral("apiListBackgroundUpdate"), update);
}

}  // namespace ov::host

#include "moc_ov_apple_plugin.cpp"
