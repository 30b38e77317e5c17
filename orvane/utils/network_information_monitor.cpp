/*
 * Reports changes in the kind of network connection, taking them from one of Qt's backends when
 * one loads, or else from the kernel's link notices. On the Qt path each reachability or medium
 * signal is turned into kinds by kindsOf() and filtered by observe(), which holds the last known
 * state. On the kernel path NetlinkLinkWatch does its own comparing, so its signal goes straight
 * out as changed().
 */
#include "orvane/utils/network_information_monitor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "orvane/utils/netlink_link_watch.h"
#include "orvane/utils/log.h"

namespace ov {

void NetworkInformationMonitor::start() {
    if (started_) return;
    // Set before the outcome is known, so start() makes a single attempt even when it finds no
    // source.
    started_ = true;
    if (QNetworkInformation *info = qtBackend()) {
        const auto update = [this, info] { observe(kindsOf(info->reachability(), info->transportMedium())); };
        connect(info, &QNetworkInformation::reachabilityChanged, this, update);
        connect(info, &QNetworkInformation::transportMediumChanged, this, update);
        // Called once by hand to record the present state; the first known state sets last_ and
        // emits nothing.
        update();
        return;
    }
    // No NetworkManager (or other backend of Qt's): the kernel's own link notices. Each report is
    // a change of the uplinks, a new address on the same kind of link included.
    auto *links = new NetlinkLinkWatch(this);
    if (!links->start()) {
        qCDebug(lcNet) << "connectivity: no network information backend and no link notices";
        delete links;
        return;
    }
    connect(links, &NetlinkLinkWatch::uplinksChanged, this, &ConnectivityMonitor::changed);
}

void NetworkInformationMonitor::preloadBackends() {
    for (const QString &folder : QCoreApplication::libraryPaths()) {
        const QDir backends(folder + QStringLiteral("/networkinformation"));
        for (const QFileInfo &file : backends.entryInfoList(QDir::Files)) {
            if (!QLibrary::isLibrary(file.fileName())) continue;
            // Kept loaded: the backend that start() picks is loaded again through Qt's plug-in
            // loader, which then finds it in memory.
            QLibrary library(file.absoluteFilePath());
            library.setLoadHints(QLibrary::PreventUnloadHint);
            library.load();
        }
    }
}

QNetworkInformation *NetworkInformationMonitor::qtBackend() const {
    if (!useQtBackends_) return nullptr;
    if (QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend()) return QNetworkInformation::instance();
    // When the platform's default does not load, the first backend that does is taken, in the
    // order Qt lists them.
    for (const QString &name : QNetworkInformation::availableBackends()) {
        if (QNetworkInformation::load(name)) return QNetworkInformation::instance();
    }
    return nullptr;
}

QStringList NetworkInformationMonitor::kindsOf(QNetworkInformation::Reachability reachability,
                                               QNetworkInformation::TransportMedium medium) {
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    if (reachability == R::Unknown) return {};
    if (reachability == R::Disconnected) return {kNone};
    // Local or site-wide reachability counts as connected too, so from here the medium alone
    // decides.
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
    // One switch can raise both of Qt's signals; the sequence ethernet, wifi, wifi emits a single
    // change, to wifi.
    if (*last_ == kinds) return;
    last_ = kinds;
    Q_EMIT changed(kinds);
}

}  // namespace ov

#include "moc_network_information_monitor.cpp"
