#include "orvane/utils/network_information_monitor.h"

#include <QDebug>

namespace ov {

void NetworkInformationMonitor::start() {
    if (started_) return;
    started_ = true;
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
        qDebug() << "connectivity: no network information backend";
        return;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    const auto update = [this, info] { observe(kindsOf(info->reachability(), info->transportMedium())); };
    connect(info, &QNetworkInformation::reachabilityChanged, this, update);
    connect(info, &QNetworkInformation::transportMediumChanged, this, update);
    update();
}

QStringList NetworkInformationMonitor::kindsOf(QNetworkInformation::Reachability reachability,
                                               QNetworkInformation::TransportMedium medium) {
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    if (reachability == R::Unknown) return {};
    if (reachability == R::Disconnected) return {kNone};
    switch (medium) {
    case M::Ethernet: return {QStringLiteral("ethernet")};
    case M::WiFi: return {QStringLiteral("wifi")};
    case M::Cellular: return {QStringLiteral("mobile")};
    case M::Bluetooth: return {QStringLiteral("bluetooth")};
    case M::Unknown: break;
    }
    return {QStringLiteral("other")};
}

void NetworkInformationMonitor::observe(const QStringList &kinds) {
    if (kinds.isEmpty()) return;
    if (!last_) {
        last_ = kinds;
        return;
    }
    if (*last_ == kinds) return;
    last_ = kinds;
    Q_EMIT changed(kinds);
}

}  // namespace ov
