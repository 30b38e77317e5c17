#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <unistd.h>

#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/utils/ov_config_patches.h"

using ov::OVConfigPatches;
using ov::OVSingBoxMacOS;

namespace {

// The tun address the App writes into its configuration, as a build gives it.
QString tunPrefixOfTheBuild() {
    QFile file(QStringLiteral(OV_SOURCE_DIR "/orvane/assets/sbin/template.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
    OVConfigPatches::editIpv6Config(false, config);
    return config["inbounds"].toArray().at(0).toObject()["address"].toArray().at(0).toString();
}

struct ProbeRun {
    QString skipReason;  // set when no namespace could be made here
    QStringList lines;
};

// Makes a network namespace of its own with a tun link holding `prefix`, and has the probe send a
// DNS datagram to each address from inside it.
ProbeRun probeInNamespace(const QString &prefix, const QStringList &addresses) {
    ProbeRun run;
    if (::geteuid() != 0) {
        run.skipReason = QStringLiteral("making a network namespace and a tun link needs root");
        return run;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/net/tun"))) {
        run.skipReason = QStringLiteral("no /dev/net/tun on this machine");
        return run;
    }
    const QString probe = qEnvironmentVariable("OV_TEST_BIN_DIR") + QStringLiteral("/tun_address_probe");
    const QString script = QStringLiteral(
        "ip tuntap add dev ovprobe0 mode tun && ip addr add \"$1\" dev ovprobe0 && ip link set ovprobe0 up && "
        "shift && exec \"$@\"");
    QProcess process;
    process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                         script, QStringLiteral("sh"), prefix, probe,
                                                         QStringLiteral("ovprobe0")} + addresses);
    if (!process.waitForFinished(20000)) {
        run.skipReason = QStringLiteral("unshare did not run: ") + process.errorString();
        return run;
    }
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitCode() != 0) {
        run.skipReason = QStringLiteral("no network namespace with a tun link could be made here: ") + errors;
        return run;
    }
    run.lines = QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

}  // namespace

// Linux delivers a packet to an address of a local link locally: a query to the tun's own
// address never enters the device, so the core would never see it. Another address of the prefix
// is routed into the device, and that is the one the system DNS gets.
TEST(TunDnsAddress, TheSystemDnsAddressEntersTheTunDeviceAndTheOwnAddressDoesNot) {
    const QString prefix = tunPrefixOfTheBuild();
    ASSERT_EQ(prefix, "172.19.0.1/30");
    QJsonObject tun{{"type", "tun"}, {"address", QJsonArray{prefix}}};
    const QString config = QString::fromUtf8(QJsonDocument(QJsonObject{{"inbounds", QJsonArray{tun}}}).toJson());
    const QString dns = OVSingBoxMacOS::dnsFromConfig(config);
    const QString own = prefix.section('/', 0, 0);
    EXPECT_EQ(dns, "172.19.0.2");

    const ProbeRun run = probeInNamespace(prefix, {own, dns});
    if (!run.skipReason.isEmpty()) GTEST_SKIP() << run.skipReason.toStdString();
    EXPECT_EQ(run.lines, QStringList({"missed " + own, "reached " + dns}));
}
