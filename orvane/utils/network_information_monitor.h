#pragma once

#include <QNetworkInformation>
#include <QStringList>

#include <optional>

#include "orvane/utils/connectivity_monitor.h"

namespace ov {

// Connectivity from Qt's network information backends (NetworkManager on Linux), else from the
// kernel's link and address notices (NetlinkLinkWatch).
class NetworkInformationMonitor : public ConnectivityMonitor {
    Q_OBJECT
public:
    using ConnectivityMonitor::ConnectivityMonitor;

    void start() override;
    // Loads the libraries of Qt's backends and what they link (GIO, D-Bus) so that start() on
    // the UI thread finds them loaded: loading them is most of a start's time. Any thread.
    static void preloadBackends();
    // Without Qt's backends the link notices alone are watched (tests).
    void setUseQtBackends(bool use) { useQtBackends_ = use; }

    // The kinds of a state; empty while the reachability is unknown.
    static QStringList kindsOf(QNetworkInformation::Reachability reachability,
                               QNetworkInformation::TransportMedium medium);
    // Takes one observed state: the first known one is remembered, each later different one is
    // reported. An unknown (empty) state is skipped.
    void observe(const QStringList &kinds);

private:
    QNetworkInformation *qtBackend() const;

    bool useQtBackends_ = true;
    bool started_ = false;
    std::optional<QStringList> last_;
};

}  // namespace ov
