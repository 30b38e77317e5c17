#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <functional>

#include "engine/method_channel.h"
#include "host/platform/network_interfaces.h"

namespace ov::host {

class HelperServiceClient;

// The "setSystemDns" worker. The tunnel's DNS goes on the tunnel link itself (the core's tun,
// named by the configuration's tun inbound), as the one route for every query; the physical
// links are never touched. So the user's own DNS stays as the network manager set it, and when
// the core ends, its link takes the DNS with it. The commands wait for the link to come up; an
// empty list reverts the link if it still exists. Calls are served one after another and a
// newer call ends an older one still waiting for its link: the last call wins.
class SystemDns : public QObject {
    Q_OBJECT
public:
    using InterfaceSource = std::function<QList<NetworkInterfaceState>()>;
    using TunnelLinkSource = std::function<QString()>;
    struct Timing {
        std::chrono::milliseconds linkWait{10000};  // for the tunnel link to come up
        std::chrono::milliseconds poll{100};
    };

    explicit SystemDns(HelperServiceClient *helper, QObject *parent = nullptr);

    // Defaults: the machine's interfaces; no tunnel link (nothing is sent); the timings above.
    void setInterfaceSource(InterfaceSource source) { interfaces_ = std::move(source); }
    void setTunnelLinkSource(TunnelLinkSource source) { tunnelLink_ = std::move(source); }
    void setTiming(Timing timing) { timing_ = timing; }

    // The link is among the machine's interfaces (up or not).
    bool hasLink(const QString &link) const;

    // The row: {"dns": list of texts}. Answers once this call's commands were all sent: true
    // when the DNS is as asked (the helper answered each command, or a revert found the link
    // gone and its DNS with it), false when it may not be (a helper that did not answer, a link
    // that did not come up).
    void setSystemDns(const QVariant &arguments, const engine::MethodResult &result);

    // "resolvectl dns '<link>' '<server>'...", "resolvectl domain '<link>' '~.'" and
    // "resolvectl default-route '<link>' 'yes'", or "resolvectl revert '<link>'" for no servers.
    static QStringList dnsCommands(const QString &link, const QStringList &servers);

private:
    struct Pending {
        QStringList servers;
        engine::MethodResult result;
    };
    QCoro::Task<> drain();
    QCoro::Task<bool> apply(QStringList servers);
    // False when the link is not up in time, or a newer call came meanwhile.
    QCoro::Task<bool> waitForLink(QString link);
    bool linkIsUp(const QString &link) const;

    HelperServiceClient *helper_;
    InterfaceSource interfaces_;
    TunnelLinkSource tunnelLink_;
    Timing timing_;
    std::deque<Pending> queue_;
    bool draining_ = false;
};

}  // namespace ov::host
