#pragma once

#include <QCoroTask>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"
#include "tests/support/test_util.h"

namespace ov::test {

// The service and engine as the node list sees them, scripted.
class FakeNodeListRequests : public NodeListRequests {
public:
    std::optional<QList<NodeModel>> stored;
    std::optional<QList<NodeModel>> served;  // none: the service and the stored list fail
    QList<std::optional<QList<NodeModel>>> favouriteAnswers;  // taken in order; the last repeats
    bool saveFails = false;
    QStringList saved;
    int favouriteLoads = 0;
    int configurationBuilds = 0;
    int fetches = 0;

    QCoro::Task<std::optional<QList<NodeModel>>> storedNodes() override {
        co_return std::optional<QList<NodeModel>>(stored);  // a copy: co_return moves from what it is given
    }
    QCoro::Task<QList<NodeModel>> fetchNodes() override {
        ++fetches;
        if (!served) throw std::runtime_error("no node list");
        co_return QList<NodeModel>(*served);  // a copy, as above
    }
    QCoro::Task<std::optional<QList<NodeModel>>> fetchFavourites() override {
        ++favouriteLoads;
        const auto answer = favouriteAnswers.size() > 1 ? favouriteAnswers.takeFirst() : favouriteAnswers.value(0);
        co_return answer;
    }
    QCoro::Task<void> saveFavourites(QString nodesIp) override {
        if (saveFails) throw std::runtime_error("save failed");
        saved << nodesIp;
        co_return;
    }
    void startConfigurationBuild() override { ++configurationBuilds; }
};

// The rest of the application as the node list sees it, recording what it was asked.
struct FakeServices {
    bool signedIn = true;
    int signInsOpened = 0;
    QStringList toasts;
    bool coreAnswers = true;  // ovSwitchModeAndNode's answer
    int selections = 0;
    QStringList testedNames;  // every name of every latency run, in order
    QList<QStringList> latencyRuns;
    QHash<QString, int> delays;  // answers by name; names without one are left out
    QStringList reports;
    bool homeOn = true;
    int switchOns = 0;
    int homeTabShown = 0;
    bool storeBuild = false;
    QList<bool> smartNodeFlags;
    bool backCN = false;
    QList<GlobalSwitchAnswer> confirmAnswers;  // taken in order; Cancel when none is left
    int confirmsAsked = 0;
    int supportOpened = 0;
    std::optional<bool> serviceRunning;  // none: the host never answers
    // The App's clock while these services live: scheduled steps wait for runScheduled().
    ScopedShared<Clock, FakeClock> clock;

    // Runs every scheduled step (in the order of their time), also those they schedule.
    void runScheduled() {
        while (clock->fireNext()) {}
    }

    NodeListServices wire() {
        NodeListServices s;
        s.signedIn = [this] { return signedIn; };
        s.openSignIn = [this] { ++signInsOpened; };
        s.toast = [this](const QString &message) { toasts << message; };
        s.switchModeAndNode = [this]() -> QCoro::Task<bool> {
            ++selections;
            co_return coreAnswers;
        };
        s.testAllProxies = [this](QStringList names) -> QCoro::Task<std::optional<QList<OutboundDelayItem>>> {
            latencyRuns << names;
            QList<OutboundDelayItem> items;
            for (const QString &name : names) {
                if (delays.contains(name)) items << OutboundDelayItem{name, delays.value(name)};
            }
            co_return items;
        };
        s.reportNodeSwitch = [this](QString ip) -> QCoro::Task<void> {
            reports << ip;
            co_return;
        };
        s.homeSwitchedOn = [this] { return homeOn; };
        s.switchOn = [this]() -> QCoro::Task<void> {
            ++switchOns;
            co_return;
        };
        s.showHomeTab = [this] { ++homeTabShown; };
        s.storeBuild = [this] { return storeBuild; };
        s.setIsSmartNode = [this](bool smart) { smartNodeFlags << smart; };
        s.backCNModeEnabled = [this] { return backCN; };
        s.confirmGlobal = [this]() -> QCoro::Task<GlobalSwitchAnswer> {
            ++confirmsAsked;
            co_return confirmAnswers.isEmpty() ? GlobalSwitchAnswer::Cancel : confirmAnswers.takeFirst();
        };
        s.contactCustomer = [this]() -> QCoro::Task<void> {
            ++supportOpened;
            co_return;
        };
        s.checkServiceRunning = [this](std::function<void(bool)> onAnswer) {
            if (serviceRunning) onAnswer(*serviceRunning);
        };
        return s;
    }
};

inline NodeModel node(const char *area, const char *country, const char *countryName, const char *city,
                      const char *ip, const char *type = "0", const char *fromType = "0") {
    NodeModel n;
    n.area = QString::fromUtf8(area);
    n.country = QString::fromUtf8(country);
    n.countryName = QString::fromUtf8(countryName);
    n.city = QString::fromUtf8(city);
    n.ip = QString::fromUtf8(ip);
    n.type = QString::fromUtf8(type);
    n.fromType = QString::fromUtf8(fromType);
    return n;
}

inline QStringList ipsOf(const NodeList &nodes) {
    QStringList ips;
    for (const NodePtr &n : nodes) ips << n->ip();
    return ips;
}

class NodeListTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(SpUtil::remove(prefs::currentNode.key()));
        OVReqUtils::setWebList({QStringLiteral("https://web.example/")});
        QCoro::waitFor(prefs::connected.reset());
        QCoro::waitFor(SpUtil::remove(prefs::noGlobalSwitchTips.key()));
        requests = std::make_shared<FakeNodeListRequests>();
        services = std::make_shared<FakeServices>();
        logic = std::make_unique<NodeListLogic>(manager, requests, services->wire());
    }
    void TearDown() override {
        logic.reset();
        ASSERT_TRUE(waitSettled());  // the detached writes end before the next test
    }

    // Makes `n` the current node, as choosing it does.
    void choose(const NodeModel &n) { manager.setCurNode(n); }

    VPNManager manager;
    std::shared_ptr<FakeNodeListRequests> requests;
    std::shared_ptr<FakeServices> services;
    std::unique_ptr<NodeListLogic> logic;
};

}  // namespace ov::test
