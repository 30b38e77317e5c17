/*
 * Lists the machine's network interfaces with their flags, kind and addresses, and tells from such
 * a list whether another VPN is up. getifaddrs supplies names, flags and addresses, while the kind
 * comes from files under the given sysfs folder. Each call to current() takes a new snapshot.
 */
#include "network_interfaces.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include "host/log.h"

namespace ov::host::NetworkInterfaces {

namespace {

// An unreadable file gives an empty array, which matches none of the comparisons in kindOf, so
// such an interface ends up as Other.
QByteArray readSmall(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

}  // namespace

NetworkInterfaceState::Kind kindOf(const QString &sysfsNet, const QString &name) {
    const QDir link(QDir(sysfsNet).filePath(name));
    using Kind = NetworkInterfaceState::Kind;
    // Only tun and tap devices have tun_flags; WireGuard names itself in uevent.
    if (QFileInfo::exists(link.filePath(QStringLiteral("tun_flags")))) return Kind::Tunnel;
    for (const QByteArray &line : readSmall(link.filePath(QStringLiteral("uevent"))).split('\n'))
        if (line.trimmed() == "DEVTYPE=wireguard") return Kind::Tunnel;
    if (readSmall(link.filePath(QStringLiteral("type"))).trimmed() == QByteArray::number(ARPHRD_PPP)) return Kind::Ppp;
    return Kind::Other;
}

QList<NetworkInterfaceState> current(const QString &sysfsNet) {
    QList<NetworkInterfaceState> interfaces;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) return interfaces;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        const QString name = QString::fromLocal8Bit(entry->ifa_name);
        // The system list has an entry per address, not per interface: one with an IPv4 and an
        // IPv6 address comes up three times, counting its link-layer entry. Entries are merged
        // here by name.
        auto it = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto &i) { return i.name == name; });
        if (it == interfaces.end()) {
            NetworkInterfaceState state;
            state.name = name;
            state.up = entry->ifa_flags & IFF_UP;
            state.loopback = entry->ifa_flags & IFF_LOOPBACK;
            state.kind = kindOf(sysfsNet, name);
            interfaces.append(state);
            // append() invalidates the iterator, so it is taken again.
            it = interfaces.end() - 1;
        }
        const sockaddr *addr = entry->ifa_addr;
        // ifa_addr may be null, and link-layer entries carry no IP address; both have still
        // created the state above, so an interface without addresses is listed too.
        if (addr && (addr->sa_family == AF_INET || addr->sa_family == AF_INET6)) it->addresses.append(QHostAddress(addr));
    }
    ::freeifaddrs(list);
    return interfaces;
}

bool isOtherVPNRunning(const QList<NetworkInterfaceState> &interfaces, const QString &ours) {
    for (const NetworkInterfaceState &i : interfaces) {
        if (!i.up || i.kind != NetworkInterfaceState::Kind::Tunnel || i.name == ours) continue;
        for (const QHostAddress &a : i.addresses)
            if (!a.isLinkLocal()) return true;
    }
    return false;
}

bool isOtherVPNRunning(const QString &ours) {
    const bool active = isOtherVPNRunning(current(), ours);
    qCDebug(lcDns).nospace().noquote() << "vpnActive:" << (active ? "true" : "false");
    return active;
}

// The result points into the caller's list and holds only while that list lives unchanged.
const NetworkInterfaceState *find(const QList<NetworkInterfaceState> &interfaces, const QString &name) {
    const auto it = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto &i) { return i.name == name; });
    return it == interfaces.end() ? nullptr : &*it;
}

}  // namespace ov::host::NetworkInterfaces
