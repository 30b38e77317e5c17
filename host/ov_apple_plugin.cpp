#include "ov_apple_plugin.h"

#include <QMetaObject>

#include "host/platform/system_wake_watcher.h"
#include "host/process_exit.h"

namespace ov::host {

using engine::MethodCall;
using engine::MethodResult;

OvApplePlugin *OvApplePlugin::shared() {
    static auto *instance = new OvApplePlugin;  // lives until the process ends
    return instance;
}

OvApplePlugin::OvApplePlugin() { installRows(); }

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

void OvApplePlugin::installRows() {
    const RowHandler noReply = [](const MethodCall &, const MethodResult &) {};
    rows_ = {
        {QStringLiteral("check_service_running"), noReply},
        {QStringLiteral("exitApp"), [](const MethodCall &, const MethodResult &) { ProcessExit::exitNow(0); }},
        {QStringLiteral("readTunnelLog"),
         [](const MethodCall &, const MethodResult &r) { r.success(QString(QLatin1String(""))); }},
        {QStringLiteral("isMacAppStoreVersion"),
         [this](const MethodCall &, const MethodResult &r) { r.success(isMacAppStoreVersion); }},
        {QStringLiteral("resetVPNConfig"), noReply},
    };
}

void OvApplePlugin::handleMethodCall(const MethodCall &call, const MethodResult &result) {
    for (const Row &row : rows_) {
        if (row.name == call.method) {
            row.handler(call, result);
            return;
        }
    }
    result.notImplemented();
}

void OvApplePlugin::observeSystemWake(SystemWakeWatcher *watcher) {
    connect(watcher, &SystemWakeWatcher::woke, this, [this] {
        QMetaObject::invokeMethod(this, [this] { sendSystemWakeup(); }, Qt::QueuedConnection);
    });
}

void OvApplePlugin::send(const QString &method, const QVariant &arguments,
                         std::function<void(const engine::MethodResponse &)> onReply) {
    if (!channel_) return;
    channel_->invokeMethod(method, arguments, std::move(onReply));
}

void OvApplePlugin::sendSystemWakeup() { send(QStringLiteral("systemWakeup")); }

bool OvApplePlugin::sendApplicationShouldTerminate(std::function<void(const engine::MethodResponse &)> onReply) {
    if (!channel_) return false;
    send(QStringLiteral("applicationShouldTerminate"), {}, std::move(onReply));
    return true;
}

void OvApplePlugin::sendApplicationShouldHandleReopen() { send(QStringLiteral("applicationShouldHandleReopen")); }

void OvApplePlugin::sendShowToast(const QString &msg) {
    send(QStringLiteral("showToast"), QVariantMap{{QStringLiteral("msg"), msg}});
}

void OvApplePlugin::sendStartServiceError(const QString &text) { send(QStringLiteral("startServiceError"), text); }

void OvApplePlugin::sendOnTokenRefreshed(const QString &token) {
    send(QStringLiteral("onTokenRefreshed"), QVariantMap{{QStringLiteral("token"), token}});
}

void OvApplePlugin::sendApiListBackgroundUpdate(const QVariantMap &update) {
    send(QStringLiteral("apiListBackgroundUpdate"), update);
}

}  // namespace ov::host
