#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTcpServer>

#include <memory>

#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/watch_endpoints.h"
#include "standins/core/controller_server.h"
#include "tests/support/core_config_fixture.h"
#include "tests/support/test_util.h"

namespace ov::test {

// The core stand-in's controller in this process, with `tagCount` more nodes ("node-0" ...), or
// nodes under the tags given, and the dedicated-line group "iplc" holding `iplcMembers` (also
// nodes), every node reaching a local listener. Records each delay test as "<tag> <url>".
struct LatencyCore {
    QTcpServer nodeServer;
    std::unique_ptr<standins::ControllerServer> core;
    QStringList delayTests;
    const QString secret = QStringLiteral("s3cret");

    explicit LatencyCore(int tagCount, const QStringList &iplcMembers = {}) : LatencyCore(tags(tagCount), iplcMembers) {}
    explicit LatencyCore(const QStringList &nodeTags, const QStringList &iplcMembers = {}) {
        // Must listen before the configuration is built, because the port written into the nodes
        // is known only from here on.
        nodeServer.listen(QHostAddress::LocalHost);
        QJsonObject config = coreConfig(freeLocalPort(), nodeServer.serverPort(), secret);
        QJsonArray outbounds = config.value("outbounds").toArray();
        auto node = [this](const QString &tag) {
            return QJsonObject{{"type", "vless"}, {"tag", tag}, {"server", "127.0.0.1"}, {"server_port", nodeServer.serverPort()}};
        };
        for (const QString &nodeTag : nodeTags) outbounds.append(node(nodeTag));
        if (!iplcMembers.isEmpty()) {
            // The group is replaced in its place, so the order of the outbounds stays as it was;
            // its members follow as nodes at the end.
            for (qsizetype i = 0; i < outbounds.size(); ++i)
                if (outbounds[i].toObject().value("tag") == QLatin1String("iplc"))
                    outbounds[i] = QJsonObject{{"type", "selector"}, {"tag", "iplc"}, {"outbounds", QJsonArray::fromStringList(iplcMembers)}};
            for (const QString &member : iplcMembers) outbounds.append(node(member));
        }
        config.insert("outbounds", outbounds);
        QString error;
        auto parsed = standins::CoreConfig::parse(toJson(config), &error);
        // A constructor has no result to report, so a broken setup ends the test program with the
        // reason.
        if (!parsed) qFatal("core configuration: %s", qPrintable(error));
        core = std::make_unique<standins::ControllerServer>(*parsed);
        if (!core->listen(&error)) qFatal("core: %s", qPrintable(error));
        QObject::connect(core.get(), &standins::ControllerServer::delayTestArrived,
                         [this](const QString &tag, const QString &url, const QString &) { delayTests << tag + ' ' + url; });
    }

    static QString tag(int i) { return QStringLiteral("node-%1").arg(i); }
    static QStringList tags(int count) {
        QStringList out;
        for (int i = 0; i < count; ++i) out << tag(i);
        return out;
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(core->port()); }
    // The group must exist in the configuration, since the result of the lookup is used directly.
    QString now(const QString &group) const { return core->config().find(group)->now; }
    void connect(OVSingBox &box) const { box.setDioUrl(baseUrl(), secret); }
};

// Test endpoints: nothing outside is ever asked.
inline WatchEndpoints testEndpoints(const QString &resolver = QStringLiteral("http://127.0.0.1:9")) {
    return {resolver, QStringLiteral("https://latency.corvantis.test:40443"),
            QStringLiteral("https://check.corvantis.test/generate_204"), QStringLiteral("corvantis.test")};
}

}  // namespace ov::test
