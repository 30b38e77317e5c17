// The configuration text a build stores, pinned byte for byte: the shipped script over nodes of
// every kind, for each protocol and template.
// OV_UPDATE_GOLDEN=1 rewrites the files (after a change that is meant to alter the text).

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include "tests/config_build/build_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

const QString kGoldenDir = QStringLiteral(OV_SOURCE_DIR "/tests/config_build/golden/");

// The stand-in's nodes (anytls dedicated lines, trojan, xhttp, ss) and the odd ones a list may
// hold: a Chinese node, text ports, a duplicate, areas of every region, a free dedicated line and
// nodes the script has to leave out.
QJsonArray mixedNodes() {
    QJsonArray nodes = serviceFixture().value("nodes").toArray();
    const auto node = [](const char *area, const char *country, const char *ip, const QJsonValue &port,
                         const char *type = "0", const char *fromType = "1") {
        return QJsonObject{{"area", area}, {"country", country}, {"ip", ip}, {"port", port}, {"type", type},
                           {"fromType", fromType}, {"city", "C"}, {"nodeType", "0"}, {"functionType", "1"}};
    };
    nodes.append(node("Asia", "CN", "192.0.2.7_trojan_8443", "8443"));
    nodes.append(node("Europe", "DE", "192.0.2.8", "9443"));
    nodes.append(node("Europe", "de", "192.0.2.8", 9443));  // the same tag again
    nodes.append(node("Middle East", "ae", "192.0.2.9_ss_8388", 8388));
    nodes.append(node("Africa", "za", "192.0.2.10_xhttp_443_eu", 443));
    nodes.append(node("North America", "us", "192.0.2.11_anytls_443_us", 443, "1", "3"));
    nodes.append(node("Asia", "jp", "not an address!_ss_1", 1));
    nodes.append(node("Asia", "jp", "192.0.2.12", 0));
    return nodes;
}

// The text without what differs between builds and runs: the secret and the working directory.
QString comparable(QString text, const QString &workDir) {
    static const QRegularExpression secret(QStringLiteral("\"secret\":\"[0-9a-f]{64}\""));
    return text.replace(secret, QStringLiteral("\"secret\":\"<secret>\"")).replace(workDir, QStringLiteral("<work>"));
}

}  // namespace

TEST(ConfigBuild, TheBuiltTextStaysByteForByteTheSame) {
    BuildFixture f;
    f.setNodes(mixedNodes());
    f.setList("keyDomainList", {"d1.example"});
    f.setList("keyIpProxyList", {"8.8.8.8/32"});
    struct Case {
        const char *name;
        const char *server;
        const char *dedicated;
        bool ui;
    };
    const Case cases[] = {
        {"new_tcp", "NEW_TCP", "NEW_TCP", false},
        {"grpc_udp_ui", "GRPC", "UDP", true},
        {"udp_tcp", "UDP", "TCP", false},
        {"tcp_grpc_ui", "TCP", "GRPC", true},
    };
    const bool update = qEnvironmentVariableIntValue("OV_UPDATE_GOLDEN") == 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.setText("kServerProtocolKey426", c.server);
        f.setText("kDedicatedLineProtocolKey426", c.dedicated);
        f.setFlag("kuiEnableStoreKey", c.ui);
        // Twice: a second build in the same host gives the same text.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(f.build()) << f.feedback->toasts.join('\n').toStdString();
            const QByteArray text = comparable(f.text(), f.workDir.path()).toUtf8();
            QFile golden(kGoldenDir + QLatin1String(c.name) + QStringLiteral(".json"));
            if (update) {
                ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
                golden.write(text);
                continue;
            }
            ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
            EXPECT_TRUE(golden.readAll() == text) << "differs from " << golden.fileName().toStdString();
        }
    }
}
