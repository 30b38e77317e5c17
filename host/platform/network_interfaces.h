#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

namespace ov::host {

// One network interface as the kernel reports it.
struct NetworkInterfaceState {
    enum class Kind {
        Other,   // ethernet, Wi-Fi and the like
        Tunnel,  // tun, tap or WireGuard: a VPN's link
        Ppp,     // PPPoE or mobile: an uplink, however point-to-point
    };
    QString name;
    bool up = false;
    bool loopback = false;
    Kind kind = Kind::Other;
    QList<QHostAddress> addresses;
};

// The machine's interfaces and the questions the host asks about them. The questions are pure
// functions over a list, so they are tested on fixed lists.
namespace NetworkInterfaces {

inline const QString kSysfsNet = QStringLiteral("/sys/class/net");

// In the kernel's interface order; kinds read from `sysfsNet`.
QList<NetworkInterfaceState> current(const QString &sysfsNet = kSysfsNet);
NetworkInterfaceState::Kind kindOf(const QString &sysfsNet, const QString &name);

// Another VPN is connected: a tunnel link other than `ours` (the core's) that is up and has an
// address beyond an IPv6 link-local one.
bool isOtherVPNRunning(const QList<NetworkInterfaceState> &interfaces, const QString &ours);
// The same for the machine now; writes the debug line "vpnActive:true" or "vpnActive:false".
bool isOtherVPNRunning(const QString &ours);

// The link of that name, when the list has it.
const NetworkInterfaceState *find(const QList<NetworkInterfaceState> &interfaces, const QString &name);

}  // namespace NetworkInterfaces

}  // namespace ov::host
