#include <gtest/gtest.h>

#include "host/platform/network_interfaces.h"

using ov::host::NetworkInterfaceState;
namespace NetworkInterfaces = ov::host::NetworkInterfaces;

namespace {

NetworkInterfaceState::Address addr(const char *address, const char *peer = nullptr) {
    return {QHostAddress(QString::fromLatin1(address)), peer ? QHostAddress(QString::fromLatin1(peer)) : QHostAddress()};
}

NetworkInterfaceState loopback() { return {"lo", true, true, false, {addr("127.0.0.1"), addr("::1")}}; }
NetworkInterfaceState ethernet(const QString &name = "eth0") {
    return {name, true, false, false, {addr("192.168.1.20"), addr("fe80::1")}};
}
NetworkInterfaceState tunnel(const QString &name, QList<NetworkInterfaceState::Address> addresses, bool up = true) {
    return {name, up, false, true, addresses};
}

}  // namespace

TEST(NetworkInterfaces, OtherVpnIsATunnelWithAPeer) {
    struct Case {
        const char *name;
        QList<NetworkInterfaceState> interfaces;
        bool vpn;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"loopback and ethernet", {loopback(), ethernet()}, false},
        {"our own tun with its IPv4 address", {loopback(), ethernet(), tunnel("utun19827", {addr("172.19.0.1", "172.19.0.1")})}, true},
        {"wireguard with a peer", {ethernet(), tunnel("wg0", {addr("10.8.0.2", "10.8.0.1")})}, true},
        {"tunnel with IPv6 link-local only", {ethernet(), tunnel("tun0", {addr("fe80::abcd")})}, false},
        {"tunnel without addresses", {tunnel("tun0", {})}, false},
        {"tunnel that is down", {tunnel("tun0", {addr("10.8.0.2", "10.8.0.1")}, false)}, false},
        {"one of two tunnels counts", {tunnel("tun0", {addr("fe80::1")}), tunnel("tun1", {addr("fe80::2"), addr("10.0.0.2", "10.0.0.1")})}, true},
        // A broadcast address is no peer: on other links the reader leaves the peer empty.
        {"ethernet is never a VPN", {{"eth0", true, false, false, {addr("192.168.1.20")}}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetworkInterfaces::isOtherVPNRunning(c.interfaces), c.vpn);
    }
}

TEST(NetworkInterfaces, DnsServicesAreTheUpLinksOtherThanTunnels) {
    NetworkInterfaceState down = ethernet("eth1");
    down.up = false;
    NetworkInterfaceState bare = ethernet("eth2");
    bare.addresses.clear();
    const QList<NetworkInterfaceState> all{
        loopback(), ethernet("eth0"), down, bare, tunnel("utun19827", {addr("172.19.0.1", "172.19.0.1")}),
        ethernet("wlan0"), ethernet("eth0"),  // a second entry of eth0 is not a second link
    };
    EXPECT_EQ(NetworkInterfaces::listNetworkServices(all), (QStringList{"eth0", "wlan0"}));
    EXPECT_TRUE(NetworkInterfaces::listNetworkServices({loopback()}).isEmpty());
}

TEST(NetworkInterfaces, ReadsThisMachine) {
    const auto interfaces = NetworkInterfaces::current();
    const auto lo = std::find_if(interfaces.begin(), interfaces.end(), [](const auto &i) { return i.loopback; });
    ASSERT_NE(lo, interfaces.end());
    EXPECT_TRUE(lo->up);
    EXPECT_FALSE(lo->addresses.isEmpty());
    EXPECT_FALSE(NetworkInterfaces::listNetworkServices(interfaces).contains(lo->name));
    QStringList names;
    for (const auto &i : interfaces) names << i.name;
    EXPECT_EQ(names.removeDuplicates(), 0);
}
