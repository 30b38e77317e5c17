#pragma once

#include <QNetworkInformation>
#include <QStringList>

#include <optional>

#include "orvane/utils/connectivity_monitor.h"

namespace ov {

// Connectivity from QNetworkInformation's default backend (NetworkManager on Linux). Without a
// backend (containers, no D-Bus) it never reports a change.
class NetworkInformationMonitor : public ConnectivityMonitor {
    Q_OBJECT
public:
    using ConnectivityMonitor::ConnectivityMonitor;

    void start() override;

    // The kinds of a state; empty while the reachability is unknown.
    static QStringList kindsOf(QNetworkInformation::Reachability reachability,
                               QNetworkInformation::TransportMedium medium);
    // Takes one observed state: the first known one is remembered, each later different one is
    // reported. An unknown (empty) state is skipped.
    void observe(const QStringList &kinds);

private:
    bool started_ = false;
    std::optional<QStringList> last_;
};

}  // namespace ov
