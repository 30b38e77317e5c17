#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace ov::host {

// One network interface as the kernel reports it.
struct NetworkInterfaceState {
    struct Address {
        QHostAddress address;
        QHostAddress peer;  // the far end of a point-to-point link; null elsewhere
    };
    QString name;
    bool up = false;
    bool loopback = false;
    bool pointToPoint = false;
    QList<Address> addresses;
};

// The machine's interfaces and the two questions the host asks about them. The questions are
// pure functions over a list, so they are tested on fixed lists.
namespace NetworkInterfaces {

// In the kernel's interface order.
QList<NetworkInterfaceState> current();

// Some VPN, ours included, is connected: an interface that is up, point-to-point (every tun
// device is) and has an address with a peer.
bool isOtherVPNRunning(const QList<NetworkInterfaceState> &interfaces);
// The same for the machine now; writes the debug line "vpnActive:true" or "vpnActive:false".
bool isOtherVPNRunning();

// The links whose DNS the VPN switches: up, not loopback, not a tunnel (point-to-point, like the
// core's own tun), and with at least one address. Each name once, in order.
QStringList listNetworkServices(const QList<NetworkInterfaceState> &interfaces);

}  // namespace NetworkInterfaces

}  // namespace ov::host
