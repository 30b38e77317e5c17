#include "network_interfaces.h"

#include <QDebug>

#include <algorithm>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace ov::host::NetworkInterfaces {

QList<NetworkInterfaceState> current() {
    QList<NetworkInterfaceState> interfaces;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) return interfaces;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        const QString name = QString::fromLocal8Bit(entry->ifa_name);
        auto it = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto &i) { return i.name == name; });
        if (it == interfaces.end()) {
            NetworkInterfaceState state;
            state.name = name;
            state.up = entry->ifa_flags & IFF_UP;
            state.loopback = entry->ifa_flags & IFF_LOOPBACK;
            state.pointToPoint = entry->ifa_flags & IFF_POINTOPOINT;
            interfaces.append(state);
            it = interfaces.end() - 1;
        }
        const sockaddr *addr = entry->ifa_addr;
        if (!addr || (addr->sa_family != AF_INET && addr->sa_family != AF_INET6)) continue;
        NetworkInterfaceState::Address address{QHostAddress(addr), {}};
        // ifa_dstaddr shares its storage with the broadcast address: it is a peer only here.
        if ((entry->ifa_flags & IFF_POINTOPOINT) && entry->ifa_dstaddr) address.peer = QHostAddress(entry->ifa_dstaddr);
        it->addresses.append(address);
    }
    ::freeifaddrs(list);
    return interfaces;
}

bool isOtherVPNRunning(const QList<NetworkInterfaceState> &interfaces) {
    for (const NetworkInterfaceState &i : interfaces) {
        if (!i.up || !i.pointToPoint) continue;
        for (const auto &a : i.addresses)
            if (!a.peer.isNull()) return true;
    }
    return false;
}

bool isOtherVPNRunning() {
    const bool active = isOtherVPNRunning(current());
    qDebug().nospace().noquote() << "vpnActive:" << (active ? "true" : "false");
    return active;
}

QStringList listNetworkServices(const QList<NetworkInterfaceState> &interfaces) {
    QStringList names;
    for (const NetworkInterfaceState &i : interfaces)
        if (i.up && !i.loopback && !i.pointToPoint && !i.addresses.isEmpty() && !names.contains(i.name)) names << i.name;
    return names;
}

}  // namespace ov::host::NetworkInterfaces
