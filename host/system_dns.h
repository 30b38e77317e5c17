#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>

#include "engine/method_channel.h"
#include "host/platform/network_interfaces.h"

namespace ov::host {

class HelperServiceClient;

// The "setSystemDns" worker: points the DNS of every network link at the given servers, or back
// to the automatic DNS for an empty list, with one command per link run by the helper service.
// Calls are served one after another, so the last call's commands are the last ones sent: a
// stop's revert can never be overtaken by an earlier start's commands.
class SystemDns : public QObject {
    Q_OBJECT
public:
    using InterfaceSource = std::function<QList<NetworkInterfaceState>()>;

    explicit SystemDns(HelperServiceClient *helper, QObject *parent = nullptr);

    // Default: the machine's interfaces.
    void setInterfaceSource(InterfaceSource source) { interfaces_ = std::move(source); }

    // The row: {"dns": list of texts}; answers true once this call's commands were all sent.
    void setSystemDns(const QVariant &arguments, const engine::MethodResult &result);

    QStringList listNetworkServices() const;
    QCoro::Task<> setDnsServersThroughHelper(QStringList servers);

    // "resolvectl dns '<link>' '<server>'...", or "resolvectl revert '<link>'" for no servers.
    static QString dnsCommand(const QString &link, const QStringList &servers);

private:
    struct Pending {
        QStringList servers;
        engine::MethodResult result;
    };
    QCoro::Task<> drain();

    HelperServiceClient *helper_;
    InterfaceSource interfaces_;
    std::deque<Pending> queue_;
    bool draining_ = false;
};

}  // namespace ov::host
