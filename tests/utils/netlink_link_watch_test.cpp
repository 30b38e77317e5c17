#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <unistd.h>

#include "orvane/utils/netlink_link_watch.h"
#include "orvane/utils/link_connectivity_monitor.h"
#include "tests/support/test_util.h"

using namespace ov;
using ov::test::waitUntil;

namespace {

// One rtnetlink message as the kernel lays it out: header, body, then attributes.
QByteArray message(quint16 type, quint32 sequence, const QByteArray &body, const QList<QPair<quint16, QByteArray>> &attributes = {}) {
    QByteArray payload = body;
    payload.resize(int(NLMSG_ALIGN(payload.size())), '\0');
    for (const auto &[attributeType, data] : attributes) {
        rtattr attribute{};
        attribute.rta_len = RTA_LENGTH(data.size());
        attribute.rta_type = attributeType;
        QByteArray bytes(reinterpret_cast<const char *>(&attribute), sizeof attribute);
        bytes += data;
        bytes.resize(int(RTA_ALIGN(bytes.size())), '\0');
        payload += bytes;
    }
    nlmsghdr header{};
    header.nlmsg_len = NLMSG_LENGTH(payload.size());
    header.nlmsg_type = type;
    header.nlmsg_seq = sequence;
    return QByteArray(reinterpret_cast<const char *>(&header), sizeof header) + payload;
}

QByteArray link(quint16 type, int index, const char *name, quint16 hardware, unsigned flags) {
    ifinfomsg info{};
    info.ifi_index = index;
    info.ifi_type = hardware;
    info.ifi_flags = flags;
    return message(type, 0, QByteArray(reinterpret_cast<const char *>(&info), sizeof info),
                   {{IFLA_IFNAME, QByteArray(name) + '\0'}});
}

QByteArray address(quint16 type, int index, const QByteArray &bytes, unsigned char scope = RT_SCOPE_UNIVERSE) {
    ifaddrmsg info{};
    info.ifa_family = bytes.size() == 4 ? AF_INET : AF_INET6;
    info.ifa_prefixlen = bytes.size() == 4 ? 24 : 64;
    info.ifa_scope = scope;
    info.ifa_index = unsigned(index);
    return message(type, 0, QByteArray(reinterpret_cast<const char *>(&info), sizeof info), {{IFA_ADDRESS, bytes}});
}

QByteArray done(quint32 sequence) { return message(NLMSG_DONE, sequence, QByteArray(4, '\0')); }

const unsigned kUp = IFF_UP | IFF_RUNNING;

}  // namespace

// The start's dump is the first state; every notice after it that changes an uplink is reported
// once, loopback, tunnels and link-local addresses never.
TEST(NetlinkLinkWatch, ReportsChangesOfTheUplinksOnly) {
    NetlinkLinkWatch watch;
    watch.setWirelessProbe([](const QString &name) { return name.startsWith(QLatin1String("wl")); });
    QSignalSpy reports(&watch, &NetlinkLinkWatch::uplinksChanged);
    watch.take(link(RTM_NEWLINK, 1, "lo", ARPHRD_LOOPBACK, kUp | IFF_LOOPBACK) + link(RTM_NEWLINK, 2, "eth0", ARPHRD_ETHER, kUp) +
               link(RTM_NEWLINK, 3, "tun0", ARPHRD_NONE, kUp) + done(1));
    watch.take(address(RTM_NEWADDR, 1, QByteArray::fromHex("7f000001"), RT_SCOPE_HOST) +
               address(RTM_NEWADDR, 2, QByteArray::fromHex("0a000002")) + address(RTM_NEWADDR, 3, QByteArray::fromHex("ac130001")) +
               done(2));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(watch.kinds(), QStringList{"ethernet"});

    const struct {
        const char *what;
        QByteArray notice;
        QStringList reported;  // empty: no report
    } steps[] = {
        {"the tunnel gets an address", address(RTM_NEWADDR, 3, QByteArray::fromHex("ac130002")), {}},
        {"the uplink gets another address", address(RTM_NEWADDR, 2, QByteArray::fromHex("0a000003")), {"ethernet"}},
        {"the same notice again", address(RTM_NEWADDR, 2, QByteArray::fromHex("0a000003")), {}},
        {"a link-local address", address(RTM_NEWADDR, 2, QByteArray::fromHex("fe800000000000000000000000000001"), RT_SCOPE_LINK), {}},
        {"an unchanged link notice", link(RTM_NEWLINK, 2, "eth0", ARPHRD_ETHER, kUp), {}},
        {"a wireless uplink comes", link(RTM_NEWLINK, 5, "wlan0", ARPHRD_ETHER, kUp) + address(RTM_NEWADDR, 5, QByteArray::fromHex("c0a80102")),
         {"ethernet", "wifi"}},
        {"the wired one goes", link(RTM_DELLINK, 2, "eth0", ARPHRD_ETHER, 0), {"wifi"}},
        {"the wireless one loses its carrier", link(RTM_NEWLINK, 5, "wlan0", ARPHRD_ETHER, IFF_UP), {"none"}},
        {"a cut message", link(RTM_NEWLINK, 6, "eth1", ARPHRD_ETHER, kUp).left(20), {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        reports.clear();
        watch.take(step.notice);
        if (step.reported.isEmpty()) {
            EXPECT_TRUE(reports.isEmpty());
        } else {
            ASSERT_EQ(reports.size(), 1);
            EXPECT_EQ(reports.first().first().toStringList(), step.reported);
        }
    }
}

namespace {

// A network namespace of its own, held by a sleeping `unshare -n`.
class NetNamespace {
public:
    // Empty when it came up, else why not.
    QString start() {
        if (::geteuid() != 0) return QStringLiteral("needs root for a network namespace");
        for (const char *tool : {"unshare", "nsenter", "ip", "sleep"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) return QStringLiteral("no %1").arg(QLatin1String(tool));
        }
        holder_.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("sleep"), QStringLiteral("30")});
        if (!holder_.waitForStarted(3000)) return QStringLiteral("unshare did not start");
        path_ = QStringLiteral("/proc/%1/ns/net").arg(holder_.processId());
        const QString own = QFile::symLinkTarget(QStringLiteral("/proc/self/ns/net"));
        if (!waitUntil([&] { return !QFile::symLinkTarget(path_).isEmpty() && QFile::symLinkTarget(path_) != own; }, 3000))
            return QStringLiteral("unshare -n made no namespace (%1)").arg(QString::fromLocal8Bit(holder_.readAllStandardError()));
        return {};
    }
    ~NetNamespace() {
        holder_.kill();
        holder_.waitForFinished(3000);
    }

    // `ip` with `arguments` inside the namespace.
    bool ip(const QStringList &arguments) {
        return QProcess::execute(QStringLiteral("nsenter"),
                                 QStringList{QStringLiteral("-t"), QString::number(holder_.processId()), QStringLiteral("-n"),
                                             QStringLiteral("ip")} + arguments) == 0;
    }

    // Runs `inside` with this thread in the namespace, then back in its own; false when it could not enter.
    bool enter(const std::function<void()> &inside) {
        const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
        const bool entered = own >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (entered) {
            inside();
            EXPECT_EQ(::setns(own, CLONE_NEWNET), 0);
        }
        if (own >= 0) ::close(own);
        if (target >= 0) ::close(target);
        return entered;
    }

private:
    QProcess holder_;
    QString path_;
};

}  // namespace

// The monitor follows the kernel's notices: each address coming to a link in a namespace made for
// the test is a change, and so is the link going down. The state read at once (the connect
// button's check) agrees with it at each step.
TEST(NetlinkLinkWatch, TheMonitorReportsAddressChangesOfARealLink) {
    NetNamespace ns;
    if (const QString why = ns.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    // A dummy link, or an empty bridge where the kernel has no dummy links: both carry Ethernet
    // and come up at once.
    const bool made = ns.ip({"link", "add", "ovdummy0", "type", "dummy"}) || ns.ip({"link", "add", "ovdummy0", "type", "bridge"});
    if (!made || !ns.ip({"link", "set", "ovdummy0", "up"})) GTEST_SKIP() << "neither dummy nor bridge links here";

    const auto kindsNow = [&ns] {
        std::optional<QStringList> kinds;
        EXPECT_TRUE(ns.enter([&] { kinds = NetlinkLinkWatch::currentKinds(); }));
        return kinds;
    };
    // Up, but without an address: no way out yet.
    EXPECT_EQ(kindsNow(), QStringList{"none"});

    LinkConnectivityMonitor monitor;
    QSignalSpy changes(&monitor, &ConnectivityMonitor::changed);
    ASSERT_TRUE(ns.enter([&] { monitor.start(); }));
    // nothing to await: the start's dump ends at no signal, and the first state must be read
    // before the address comes
    ov::test::spin(100);
    EXPECT_TRUE(changes.isEmpty());

    ASSERT_TRUE(ns.ip({"address", "add", "10.77.0.2/24", "dev", "ovdummy0"}));
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 1; }, 3000));
    EXPECT_EQ(changes.first().first().toStringList(), QStringList{"ethernet"});
    EXPECT_EQ(kindsNow(), QStringList{"ethernet"});

    ASSERT_TRUE(ns.ip({"address", "add", "10.77.1.2/24", "dev", "ovdummy0"}));
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 2; }, 3000));
    EXPECT_EQ(changes.last().first().toStringList(), QStringList{"ethernet"});

    ASSERT_TRUE(ns.ip({"link", "set", "ovdummy0", "down"}));
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 3; }, 3000));
    EXPECT_EQ(changes.last().first().toStringList(), QStringList{"none"});
    EXPECT_EQ(kindsNow(), QStringList{"none"});
    ov::test::spin(100);  // nothing to await: checks that no further change is reported
    EXPECT_EQ(changes.size(), 3);
}
