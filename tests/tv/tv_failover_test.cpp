#include "orvane/TV/home/tv_failover.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/prefs.h"
#include "tests/ovsingbox/latency_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"
#include "tests/tv/tv_fixture.h"

namespace ov::test {
namespace {

using Scripted = standins::ControllerServer::ScriptedDelay;
using namespace std::chrono_literals;

NodePtr candidate(const QString &ip, int delay, const QString &functionType = {}) {
    auto n = std::make_shared<NodeModel>();
    n->country = QStringLiteral("jp");
    n->ip = ip;
    n->delay = delay;
    n->functionType = functionType;
    return n;
}

struct FailoverCase {
    const char *name;
    bool china;
    QList<int> delays;            // of the candidates, in catalogue order
    QList<const char *> codes;    // their feature codes
    const char *expected;         // ip of the pick; "" for none
};

class TvFailoverPick : public ::testing::TestWithParam<FailoverCase> {};

TEST_P(TvFailoverPick, FollowsTheRules) {
    const FailoverCase &c = GetParam();
    NodeList candidates;
    for (int i = 0; i < c.delays.size(); ++i) {
        candidates << candidate(QStringLiteral("c%1").arg(i), c.delays[i], QString::fromLatin1(c.codes.value(i, "")));
    }
    const NodePtr picked = TvFailover::pick(candidate(QStringLiteral("current"), 5000), candidates, c.china);
    EXPECT_EQ(picked ? picked->ip() : QString(), QString::fromLatin1(c.expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TvFailoverPick,
    ::testing::Values(FailoverCase{"lowest, ties to the later", true, {800, 300, 300}, {}, "c2"},
                      FailoverCase{"none in China: the current again", true, {}, {}, "current"},
                      FailoverCase{"all failed: the last", true, {5000, 5000}, {}, "c1"},
                      FailoverCase{"outside: all 333 gives the first", false, {900, 100}, {"333", "1,333"}, "c0"},
                      FailoverCase{"outside: 333 never competes", false, {100, 700, 400}, {"333", "", ""}, "c2"},
                      FailoverCase{"outside: none, no switch", false, {}, {}, ""}));

// The catalogue "jp" a, b, c, "us" d and 45 "kr" nodes, each an outbound of the core stand-in,
// which answers every delay test with 5000 unless a test scripts another answer. The current
// node is "jp" a, connected.
class TvFailoverCheck : public TvFixture {
protected:
    static constexpr int kKorea = 45;

    void SetUp() override {
        TvFixture::SetUp();
        OVSingBox &box = OVSingBox::shared();
        box.setIsCNTimeZone(false);
        savedEndpoints = box.endpoints();
        box.setEndpoints(testEndpoints());
        box.latency().setViewRefresh([] {});
        QCoro::waitFor(SpUtil::remove(prefs::tvBestNodeList.key()));
        catalogue = ControllerRegistry::shared().put(std::make_unique<TVSearchLogic>());
        tvHome = TVHomeLogic::obtain();
        QStringList tags;
        for (const char *ip : {"a", "b", "c"}) catalogue->nodes << node("jp", ip);
        catalogue->nodes << node("us", "d");
        for (int i = 0; i < kKorea; ++i) catalogue->nodes << node("kr", QByteArray::number(i).constData());
        for (const NodePtr &n : std::as_const(catalogue->nodes)) tags << TVSearchLogic::getRealIP1(*n);
        core = std::make_unique<LatencyCore>(tags);
        core->connect(box);
        core->core->setScriptedDelayForAll(Scripted::delay(5000));
        QObject::connect(core->core.get(), &standins::ControllerServer::delayTestArrived,
                         [this](const QString &tag, const QString &, const QString &timeout) {
                             (timeout == "6000" ? single : batch) << tag;
                         });
        HomePageLogic *home = TvHomeBinding::obtain();
        home->state().setPhase(ConnectPhase::connected);
        home->state().setSwitchState(true);
        manager()->setCurNode(*catalogue->nodes[0]);
        QCoro::waitFor(prefs::connected.set(true));
    }
    void TearDown() override {
        TvFixture::TearDown();
        OVSingBox::shared().latency().setViewRefresh({});
        OVSingBox::shared().setEndpoints(savedEndpoints);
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
    void answer(const QString &tag, int delay, std::chrono::milliseconds after = 0ms) {
        core->core->setScriptedDelay(tag, Scripted::delay(delay, after));
    }

    void statusChanged() {
        EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);
        QCoreApplication::processEvents();
    }
    // One check, from the change to the end of its tests.
    void checkAfterChange() {
        statusChanged();
        clock->advance(std::chrono::milliseconds(8000));
    }
    QString current() const { return manager()->curNode().ip(); }
    // Waits until the delay tests under way have come back and been judged, and those that
    // started have come back too: a test or a batch the check sent has reached the core by then.
    static bool testsEnded() {
        const auto idle = [] { return OVSingBox::shared().controller().inFlight() == 0; };
        return waitUntil(idle) && waitSettled() && waitUntil(idle);
    }

    ScopedShared<Clock, FakeClock> clock;
    std::unique_ptr<LatencyCore> core;
    WatchEndpoints savedEndpoints;
    QStringList single;  // delay tests of the current node (the engine's single test, 6 s)
    QStringList batch;   // delay tests of the candidates (the engine's batch run, 3 s)
    TVSearchLogic *catalogue = nullptr;
    TVHomeLogic *tvHome = nullptr;
};

TEST_F(TvFailoverCheck, TestsTheCurrentNodeEightSecondsAfterTheChangeAndOnlyAFailureSwitches) {
    answer(name("jp", "a"), 4999);
    answer(name("jp", "b"), 300);
    statusChanged();
    clock->advance(std::chrono::milliseconds(7999));
    ASSERT_TRUE(testsEnded());  // one short of the time: nothing is tested
    EXPECT_TRUE(single.isEmpty());
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return single.size() == 1; }));
    EXPECT_EQ(single.first(), name("jp", "a"));
    ASSERT_TRUE(testsEnded());
    // 4999 is an answer: no candidate is tested, nothing switched.
    EXPECT_TRUE(batch.isEmpty());
    EXPECT_EQ(current(), "10.0.0.a");

    answer(name("jp", "a"), 5000);
    checkAfterChange();
    ASSERT_TRUE(waitUntil([&] { return current() == "10.0.0.b"; }));
    QStringList tested = batch;
    tested.sort();  // the batch's tests run at once and reach the core in any order
    EXPECT_EQ(tested, (QStringList{name("jp", "a"), name("jp", "b"), name("jp", "c")}));
}

TEST_F(TvFailoverCheck, AFailedNodeSwitchesToTheBestOfItsCountryTiesToTheLater) {
    answer(name("jp", "b"), 300);
    answer(name("jp", "c"), 300);
    answer(name("us", "d"), 10);  // another country never competes
    checkAfterChange();
    ASSERT_TRUE(waitUntil([&] { return current() == "10.0.0.c"; }));
    EXPECT_EQ(home.starts, 0);  // connected already: no new connect
}

TEST_F(TvFailoverCheck, NeverMoreThanTwentyDelayTestsAtOnce) {
    manager()->setCurNode(*catalogue->nodes[4]);  // "kr" 0
    // Each answer takes a second: every test of a batch is at the core before the first returns.
    core->core->setScriptedDelayForAll(Scripted::delay(400, 1000ms));
    answer(name("kr", "0"), 5000);
    answer(name("kr", "33"), 40, 100ms);
    core->core->resetMaxima();
    checkAfterChange();
    ASSERT_TRUE(waitUntil([&] { return current() == "10.0.0.33"; }, 30000));
    EXPECT_EQ(batch.size(), kKorea);
    // Each batch of twenty is at the core at once, never more.
    EXPECT_EQ(core->core->maxOpenDelayTests(), 20);
}

TEST_F(TvFailoverCheck, ADisconnectMeanwhileSwitchesNothing) {
    answer(name("jp", "b"), 300);
    statusChanged();
    QCoro::waitFor(prefs::connected.set(false));
    clock->advance(std::chrono::milliseconds(8000));
    ASSERT_TRUE(waitUntil([&] { return single.size() == 1; }));
    ASSERT_TRUE(testsEnded());
    EXPECT_TRUE(batch.isEmpty());
    EXPECT_EQ(current(), "10.0.0.a");
}

TEST_F(TvFailoverCheck, ARunCancelledByANewerOneSwitchesNothing) {
    answer(name("jp", "b"), 300, 600ms);
    answer(name("jp", "c"), 300, 600ms);
    checkAfterChange();
    ASSERT_TRUE(waitUntil([&] { return batch.size() == 3; }));
    // The node list tests its nodes meanwhile: the engine's newer run cancels the failover's.
    std::optional<DelayTestRun> newer;
    [](QStringList tags, std::optional<DelayTestRun> *out) -> QCoro::Task<void> {
        *out = co_await OVSingBox::shared().ovTestAllProxies(std::move(tags));
    }(QStringList{name("us", "d")}, &newer);
    ASSERT_TRUE(waitUntil([&] { return newer.has_value(); }));
    EXPECT_FALSE(newer->cancelled);
    ASSERT_TRUE(testsEnded());  // the cancelled batch's too
    EXPECT_EQ(current(), "10.0.0.a");
}

TEST_F(TvFailoverCheck, AControllerThatIsDownSwitchesOnceToTheLast) {
    core.reset();  // nothing answers: every delay is 5000
    int switches = 0;
    QObject::connect(manager(), &VPNManager::curNodeChanged, [&] { ++switches; });
    checkAfterChange();
    ASSERT_TRUE(waitUntil([&] { return current() == "10.0.0.c"; }, 8000));
    ASSERT_TRUE(testsEnded());
    EXPECT_EQ(switches, 1);
}

TEST_F(TvFailoverCheck, NoCheckWhileDisconnectedOrOnTheSmartNode) {
    QCoro::waitFor(prefs::connected.set(false));
    statusChanged();
    EXPECT_EQ(clock->pendingCount(), 0);
    QCoro::waitFor(prefs::connected.set(true));
    manager()->setCurNode(NodeModel());  // the smart node has no country
    checkAfterChange();
    ASSERT_TRUE(testsEnded());
    EXPECT_TRUE(single.isEmpty());
    EXPECT_TRUE(manager()->curNode().country().isEmpty());
}

TEST_F(TvFailoverCheck, AllCandidatesFailingSwitchesOnceToTheLast) {
    checkAfterChange();
    ASSERT_TRUE(waitUntil([&] { return current() == "10.0.0.c"; }));
    ASSERT_TRUE(testsEnded());
    EXPECT_EQ(single.size(), 1);
    EXPECT_EQ(batch.size(), 3);
}

}  // namespace
}  // namespace ov::test
