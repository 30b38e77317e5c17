#include "orvane/TV/home/tv_failover.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/utils/event_keys.h"
#include "tests/tv/tv_fixture.h"

namespace ov::test {
namespace {

NodePtr candidate(const QString &ip, int delay, const QString &functionType = {}) {
    auto n = std::make_shared<NodeModel>();
    n->country = QStringLiteral("jp");
    n->ip = ip;
    n->delay = delay;
    n->functionType = functionType;
    return n;
}

struct PickCase {
    const char *name;
    bool china;
    QList<int> delays;            // of the candidates, in catalogue order
    QList<const char *> codes;    // their feature codes
    const char *expected;         // ip of the pick; "" for none
};

class TvFailoverPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(TvFailoverPick, FollowsTheRules) {
    const PickCase &c = GetParam();
    NodeList candidates;
    for (int i = 0; i < c.delays.size(); ++i) {
        candidates << candidate(QStringLiteral("c%1").arg(i), c.delays[i], QString::fromLatin1(c.codes.value(i, "")));
    }
    const NodePtr picked = TvFailover::pick(candidate(QStringLiteral("current"), 5000), candidates, c.china);
    EXPECT_EQ(picked ? picked->ip() : QString(), QString::fromLatin1(c.expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TvFailoverPick,
    ::testing::Values(PickCase{"lowest, ties to the later", true, {800, 300, 300}, {}, "c2"},
                      PickCase{"none in China: the current again", true, {}, {}, "current"},
                      PickCase{"all failed: the last", true, {5000, 5000}, {}, "c1"},
                      PickCase{"outside: all 333 gives the first", false, {900, 100}, {"333", "1,333"}, "c0"},
                      PickCase{"outside: 333 never competes", false, {100, 700, 400}, {"333", "", ""}, "c2"},
                      PickCase{"outside: none, no switch", false, {}, {}, ""}));

// The current node "jp-a" fails; "jp-b" and "jp-c" are its country's other nodes.
class TvFailoverCheck : public TvFixture {
protected:
    void SetUp() override {
        TvFixture::SetUp();
        TvSettings::shared().schedule = clock.schedule();
        OVSingBox::shared().setIsCNTimeZone(false);
        QCoro::waitFor(SpUtil::remove(TVSearchLogic::kBestNodeListKey));
        catalogue = ControllerRegistry::shared().put(std::make_unique<TVSearchLogic>());
        tvHome = TVHomeLogic::obtain();
        for (const char *ip : {"a", "b", "c"}) catalogue->nodes << node("jp", ip);
        catalogue->nodes << node("us", "d");
        HomePageLogic *home = TvHomeBinding::obtain();
        home->state().setPhase(ConnectPhase::connected);
        home->state().setSwitchState(true);
        manager()->setCurNode(*catalogue->nodes[0]);
        QCoro::waitFor(SpUtil::putBool(SPKeys::system_proxy, true));
    }

    static NodePtr node(const char *country, const char *ip) {
        auto n = std::make_shared<NodeModel>();
        n->country = QString::fromLatin1(country);
        n->countryName = n->country().toUpper();
        n->ip = QStringLiteral("10.0.0.") + QString::fromLatin1(ip);
        return n;
    }
    static QString name(const char *country, const char *ip) {
        return QStringLiteral("[%1] 10.0.0.%2").arg(QString::fromLatin1(country), QString::fromLatin1(ip));
    }
    static VPNManager *manager() { return ControllerRegistry::shared().find<VPNManager>(); }

    void statusChanged() {
        EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);
        QCoreApplication::processEvents();
    }

    VirtualClock clock;
    TVSearchLogic *catalogue = nullptr;
    TVHomeLogic *tvHome = nullptr;
};

TEST_F(TvFailoverCheck, TestsTheCurrentNodeEightSecondsAfterTheChange) {
    latency->delays[name("jp", "a")] = 4999;
    statusChanged();
    clock.advance(7999);
    EXPECT_TRUE(latency->single.isEmpty());
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return latency->single.size() == 1; }));
    EXPECT_EQ(latency->single.first(), name("jp", "a"));
    test::spin(20);
    // 4999 is an answer: nothing else is tested, nothing switched.
    EXPECT_TRUE(latency->batches.isEmpty());
    EXPECT_EQ(manager()->curNode().ip(), "10.0.0.a");
}

TEST_F(TvFailoverCheck, AFailedNodeSwitchesToTheBestOfItsCountry) {
    latency->delays[name("jp", "b")] = 300;
    latency->delays[name("jp", "c")] = 300;
    statusChanged();
    clock.advance(8000);
    ASSERT_TRUE(waitUntil([&] { return manager()->curNode().ip() == "10.0.0.c"; }));
    ASSERT_EQ(latency->batches.size(), 1);
    EXPECT_EQ(latency->batches.first(), (QStringList{name("jp", "a"), name("jp", "b"), name("jp", "c")}));
    EXPECT_EQ(home.starts, 0);  // connected already: no new connect
}

TEST_F(TvFailoverCheck, ADisconnectMeanwhileOrACancelledRunSwitchesNothing) {
    latency->delays[name("jp", "b")] = 300;
    statusChanged();
    QCoro::waitFor(SpUtil::putBool(SPKeys::system_proxy, false));
    clock.advance(8000);
    test::spin(30);
    EXPECT_TRUE(latency->batches.isEmpty());
    EXPECT_EQ(manager()->curNode().ip(), "10.0.0.a");

    QCoro::waitFor(SpUtil::putBool(SPKeys::system_proxy, true));
    latency->cancelBatches = true;
    statusChanged();
    clock.advance(8000);
    ASSERT_TRUE(waitUntil([&] { return latency->batches.size() == 1; }));
    test::spin(30);
    EXPECT_EQ(manager()->curNode().ip(), "10.0.0.a");
}

TEST_F(TvFailoverCheck, NoCheckWhileDisconnectedOrOnTheSmartNode) {
    QCoro::waitFor(SpUtil::putBool(SPKeys::system_proxy, false));
    statusChanged();
    EXPECT_TRUE(clock.pending.isEmpty());
    QCoro::waitFor(SpUtil::putBool(SPKeys::system_proxy, true));
    manager()->setCurNode(NodeModel());  // the smart node has no country
    statusChanged();
    clock.advance(8000);
    test::spin(30);
    EXPECT_TRUE(latency->single.isEmpty());
    EXPECT_TRUE(manager()->curNode().country().isEmpty());
}

TEST_F(TvFailoverCheck, AllCandidatesFailingSwitchesOnceToTheLast) {
    statusChanged();
    clock.advance(8000);
    ASSERT_TRUE(waitUntil([&] { return manager()->curNode().ip() == "10.0.0.c"; }));
    EXPECT_EQ(latency->single.size(), 1);
    EXPECT_EQ(latency->batches.size(), 1);
}

}  // namespace
}  // namespace ov::test
