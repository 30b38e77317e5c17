#pragma once

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

#include "host/available_api_and_web.h"
#include "host/background_tasks.h"
#include "host/endpoint_prober.h"
#include "host/host_defaults.h"
#include "standins/service/service_standin.h"
#include "tests/host/host_fixture.h"
#include "tests/support/test_util.h"

namespace ov::test {

inline const QString kListPath = QStringLiteral("/client/user/getIw");
inline const QString kApiCheckPath = QStringLiteral("/app/tourist/ovapiCheckak");
inline const QString kWebCheckPath = QStringLiteral("/oksite.txt");

// A port on which nothing listens.
inline quint16 refusedPort() { return freeLocalPort(); }

inline standins::PathRule slowRule(int ms) {
    standins::PathRule rule;
    rule.delayMs = ms;
    return rule;
}

inline standins::PathRule replyRule(const QJsonObject &json, int status = 200) {
    standins::PathRule rule;
    rule.reply = standins::ServiceReply::json(json, status);
    return rule;
}

// The host plugin with its prober on a private defaults file, short step limits, loopback http
// allowed (the stand-ins speak http) and a VPN state the test sets. Endpoints are service
// stand-ins made on demand, one per port.
struct ProbeFixture : HostFixture {
    QTemporaryDir dir;
    host::HostDefaults defaults{QDir(dir.path()).filePath(QStringLiteral("host_defaults.json"))};
    bool vpnUp = false;
    std::vector<std::unique_ptr<standins::ServiceStandin>> services;

    ProbeFixture() {
        host::EndpointProbeSettings &s = prober()->settings();
        s.listRequestTimeout = std::chrono::milliseconds(1500);
        s.listStepLimit = std::chrono::milliseconds(2000);
        s.speedTestTimeout = std::chrono::milliseconds(1500);
        s.allowLoopbackHttp = true;
        prober()->setDefaults(&defaults);
        plugin.availableApiAndWeb()->setVpnCheck([this] { return vpnUp; });
    }
    ~ProbeFixture() { settle(); }

    host::EndpointProber *prober() { return plugin.endpointProber(); }

    standins::ServiceStandin &service() {
        services.push_back(std::make_unique<standins::ServiceStandin>());
        services.back()->start();
        return *services.back();
    }

    // Makes the stand-in answer the endpoint list `api`, `website` (and nothing else).
    static void listAnswers(standins::ServiceStandin &s, const QStringList &api, const QStringList &website) {
        s.data().insert("endpointList", QJsonObject{{"api", QJsonArray::fromStringList(api)},
                                                    {"website", QJsonArray::fromStringList(website)}});
    }

    QVariantMap arguments(const QStringList &apiList, const QStringList &webList) const {
        return {{"apiList", apiList}, {"webList", webList}};
    }

    // Sends "getAvailableApiAndWeb" and waits for the reply map.
    std::optional<QVariantMap> available(const QVariant &args, int waitMs = 8000) {
        const auto r = call(QStringLiteral("getAvailableApiAndWeb"), args, waitMs);
        if (!r || !r->isSuccess() || r->value.typeId() != QMetaType::QVariantMap) return std::nullopt;
        return r->value.toMap();
    }

    // Waits until the background re-probes and list refreshes have ended.
    bool settle(int ms = 8000) {
        return waitUntil([this] { return prober()->background().running() == 0; }, ms);
    }

    QList<engine::MethodCall> updates() const {
        QList<engine::MethodCall> out;
        for (const auto &c : appCalls)
            if (c.method == QLatin1String("apiListBackgroundUpdate")) out << c;
        return out;
    }
};

}  // namespace ov::test
