#pragma once

#include <QCoroTask>
#include <QStringList>

#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_manager.h"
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

    std::optional<QList<NodeModel>> storedNodes() override { return stored; }
    QCoro::Task<QList<NodeModel>> fetchNodes() override {
        if (!served) throw std::runtime_error("no node list");
        co_return *served;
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

class CountingFeedback : public Feedback {
public:
    QStringList toasts;
    void showToast(const QString &message) override { toasts << message; }
    void dismissLoading() override {}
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
    for (const NodePtr &n : nodes) ips << n->ip;
    return ips;
}

class NodeListTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(SpUtil::remove(VPNManager::kCurNodeKey));
        OVReqUtils::setWebList({QStringLiteral("https://web.example/")});
        requests = std::make_shared<FakeNodeListRequests>();
        feedback = std::make_shared<CountingFeedback>();
        logic = std::make_unique<NodeListLogic>(manager, requests);
        logic->setFeedback(feedback);
    }
    void TearDown() override {
        logic.reset();
        spin(20);  // let the detached writes finish
    }

    // Makes `n` the current node, as choosing it does.
    void choose(const NodeModel &n) { manager.setCurNode(n); }

    VPNManager manager;
    std::shared_ptr<FakeNodeListRequests> requests;
    std::shared_ptr<CountingFeedback> feedback;
    std::unique_ptr<NodeListLogic> logic;
};

}  // namespace ov::test
