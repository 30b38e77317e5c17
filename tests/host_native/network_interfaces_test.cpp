/*
 * Checks how a foreign VPN is recognised among the network links. kindOf classifies a link from
 * the files in its device folder, current() lists the links of the machine, and isOtherVPNRunning
 * judges such a list against the name of our own tunnel. The first two tests use made-up links and
 * a temporary device folder, so they do not depend on the machine. The last one reads the real
 * links and needs a loopback that is up and has an address.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "host/platform/network_interfaces.h"

using ov::host::NetworkInterfaceState;
using Kind = NetworkInterfaceState::Kind;
namespace NetworkInterfaces = ov::host::NetworkInterfaces;

namespace {

// The values stand in the order name, up, loopback, kind, addresses. The two flags are both bool,
// so swapping them would still compile.
NetworkInterfaceState loopback() { return {"lo", true, true, Kind::Other, {QHostAddress("127.0.0.1"), QHostAddress("::1")}}; }
NetworkInterfaceState ethernet(const QString &name = "eth0") {
    return {name, true, false, Kind::Other, {QHostAddress("192.168.1.20"), QHostAddress("fe80::1")}};
}
NetworkInterfaceState tunnel(const QString &name, QList<QHostAddress> addresses, bool up = true) {
    return {name, up, false, Kind::Tunnel, addresses};
}
NetworkInterfaceState ppp(const QString &name = "ppp0") {
    return {name, true, false, Kind::Ppp, {QHostAddress("100.64.3.7")}};
}

}  // namespace

TEST(NetworkInterfaces, AnotherVpnIsATunnelLinkOtherThanOurs) {
    struct Case {
        const char *name;
        QList<NetworkInterfaceState> interfaces;
        bool vpn;
    };
    const QHostAddress v4("10.8.0.2");
    const Case cases[] = {
        {"nothing", {}, false},
        {"loopback and ethernet", {loopback(), ethernet()}, false},
        {"our own tun", {loopback(), ethernet(), tunnel("utun19827", {QHostAddress("172.19.0.1")})}, false},
        {"wireguard beside ours", {ethernet(), tunnel("utun19827", {QHostAddress("172.19.0.1")}), tunnel("wg0", {v4})}, true},
        {"a PPPoE or mobile uplink", {loopback(), ppp()}, false},
        {"a tap device", {ethernet(), tunnel("tap0", {v4})}, true},
        {"tunnel with IPv6 link-local only", {ethernet(), tunnel("tun0", {QHostAddress("fe80::abcd")})}, false},
        {"tunnel without addresses", {tunnel("tun0", {})}, false},
        {"tunnel that is down", {tunnel("tun0", {v4}, false)}, false},
        {"one of two tunnels counts", {tunnel("tun0", {QHostAddress("fe80::1")}), tunnel("tun1", {QHostAddress("fe80::2"), v4})}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetworkInterfaces::isOtherVPNRunning(c.interfaces, "utun19827"), c.vpn);
    }
}

TEST(NetworkInterfaces, KindsComeFromTheKernelsDeviceFolder) {
    QTemporaryDir sysfs;
    // Makes one folder per link and one file per pair, in the layout kindOf expects. A failed
    // ASSERT leaves only the lambda, not the test.
    const auto device = [&](const QString &name, const QList<QPair<QString, QByteArray>> &files) {
        QDir().mkpath(QDir(sysfs.path()).filePath(name));
        for (const auto &[file, content] : files) {
            QFile f(QDir(sysfs.path()).filePath(name + "/" + file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
    };
    // The type alone is not enough: tap0 has the same type 1 as eth0 and differs by its tun_flags
    // file. wg0 has no tun_flags, so it must be recognised from its type or its DEVTYPE line.
    device("eth0", {{"type", "1\n"}, {"uevent", "INTERFACE=eth0\nIFINDEX=2\n"}});
    device("utun19827", {{"type", "65534\n"}, {"tun_flags", "0x1001\n"}});
    device("tap0", {{"type", "1\n"}, {"tun_flags", "0x1002\n"}});
    device("wg0", {{"type", "65534\n"}, {"uevent", "DEVTYPE=wireguard\nINTERFACE=wg0\n"}});
    device("ppp0", {{"type", "512\n"}, {"uevent", "DEVTYPE=ppp\nINTERFACE=ppp0\n"}});
    // "missing" has no folder at all and falls back to Other instead of failing.
    const QPair<QString, Kind> expected[] = {{"eth0", Kind::Other}, {"utun19827", Kind::Tunnel}, {"tap0", Kind::Tunnel},
                                             {"wg0", Kind::Tunnel},  {"ppp0", Kind::Ppp},          {"missing", Kind::Other}};
    for (const auto &[name, kind] : expected) {
        SCOPED_TRACE(qPrintable(name));
        EXPECT_EQ(NetworkInterfaces::kindOf(sysfs.path(), name), kind);
    }
}

TEST(NetworkInterfaces, ReadsThisMachine) {
    const auto interfaces = NetworkInterfaces::current();
    const auto lo = std::find_if(interfaces.begin(), interfaces.end(), [](const auto &i) { return i.loopback; });
    // Must stop the test here, since the lines below dereference lo.
    ASSERT_NE(lo, interfaces.end());
    EXPECT_TRUE(lo->up);
    EXPECT_FALSE(lo->addresses.isEmpty());
    EXPECT_EQ(lo->kind, Kind::Other);
    // find returns a pointer into the list it was given, not to a copy, so the result is valid
    // only while that list lives unchanged.
    EXPECT_EQ(NetworkInterfaces::find(interfaces, lo->name), &*lo);
    EXPECT_EQ(NetworkInterfaces::find(interfaces, "no such link"), nullptr);
    QStringList names;
    for (const auto &i : interfaces) names << i.name;
    // removeDuplicates returns how many names it dropped. Zero means one entry per link, even for
    // a link with several addresses.
    EXPECT_EQ(names.removeDuplicates(), 0);
}
