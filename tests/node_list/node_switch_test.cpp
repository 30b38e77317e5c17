/*
 * Drives NodeListLogic over fake services and requests, then checks the manager's current node and
 * mode, the page state and the calls the fakes recorded. Before each NodeSwitch test three nodes
 * are loaded and grouped by country. Coroutines are run to their end with QCoro::waitFor, while
 * work started in the background is awaited with waitUntil or waitSettled. The stored connected
 * flag decides much of the outcome: a core that does not answer is tolerated while disconnected,
 * but keeps a new node or mode from taking hold while connected.
 */
#include <QKeyEvent>

#include "node_list_fixture.h"
#include "orvane/generated/s.h"
#include "orvane/pages/node_list/node_list_scroller.h"
#include "orvane/utils/prefs.h"

using namespace ov;
using namespace ov::test;

namespace {

class NodeSwitch : public NodeListTest {
protected:
    void SetUp() override {
        NodeListTest::SetUp();
        // Tests pick nodes by position: 0 and 1 are the two Japanese nodes, 2 is the German one,
        // whose last argument "1" marks it as free.
        logic->setAllNodes({node("亚洲", "JP", "日本", "东京", "1.2.3.4_trojan_443"),
                            node("亚洲", "JP", "日本", "大阪", "1.2.3.5_trojan_443"),
                            node("欧洲", "DE", "德国", "柏林", "5.6.7.8_vless_8443", "1")});
        // The latency tests depend on this grouping, because they take the Japanese group from
        // countryList.
        logic->nodeSortByCountry(logic->allNodes());
    }
    // Waits for the store to finish, so the code that follows already sees the new flag.
    void setConnected(bool connected) { QCoro::waitFor(prefs::connected.set(connected)); }
    NodePtr listed(int i) { return logic->allNodes().at(i); }
};

TEST_F(NodeSwitch, AListedNodeBecomesCurrentIsAppliedReportedAndShowsTheHomeTab) {
    QCoro::waitFor(logic->switchNode(*listed(0)));
    EXPECT_EQ(manager.curNode().ip(), "1.2.3.4_trojan_443");
    EXPECT_EQ(services->selections, 1);
    EXPECT_EQ(services->toasts, QStringList{S::current().switch_success()});
    EXPECT_EQ(services->reports, QStringList{"1.2.3.4_trojan_443"});
    EXPECT_EQ(services->switchOns, 0);  // the home switch was on
    EXPECT_EQ(services->homeTabShown, 1);
    EXPECT_TRUE(services->smartNodeFlags.isEmpty());  // not a store build
}

// The connected flag is left off here. An unanswered selection therefore still makes the node
// current, unlike in the refusal test further down.
TEST_F(NodeSwitch, TheCoreOutOfReachGivesNoToastNoReportAndConnectsWhenOff) {
    services->coreAnswers = false;
    services->homeOn = false;
    QCoro::waitFor(logic->switchNode(*listed(1)));
    EXPECT_EQ(manager.curNode().ip(), "1.2.3.5_trojan_443");
    EXPECT_TRUE(services->toasts.isEmpty());
    EXPECT_TRUE(services->reports.isEmpty());
    EXPECT_EQ(services->switchOns, 1);
    EXPECT_EQ(services->homeTabShown, 1);
}

TEST_F(NodeSwitch, TheSmartRowNeedsNoOfflineToastNoReportAndTellsAStoreHost) {
    services->storeBuild = true;
    // Starts from a listed node, so the empty country checked below can only come from the switch.
    choose(*listed(0));
    // A default-built NodeModel stands for the smart row. It is not among the loaded nodes either,
    // yet it must not draw the offline toast.
    QCoro::waitFor(logic->switchNode(NodeModel()));
    EXPECT_TRUE(manager.curNode().country().isEmpty());
    EXPECT_EQ(services->toasts, QStringList{S::current().switch_success()});
    EXPECT_TRUE(services->reports.isEmpty());
    EXPECT_EQ(services->smartNodeFlags, QList<bool>{true});
}

TEST_F(NodeSwitch, ANodeNoLongerListedIsToastedOfflineAndStillSwitched) {
    QCoro::waitFor(logic->switchNode(node("北美", "US", "美国", "纽约", "9.9.9.9_x_1")));
    // Stops the test on a wrong count, since first() needs a non-empty list. The offline notice
    // has to come before the toast of the switch itself.
    ASSERT_EQ(services->toasts.size(), 2);
    EXPECT_EQ(services->toasts.first(), S::current().cur_node_offline());
    EXPECT_EQ(manager.curNode().ip(), "9.9.9.9_x_1");
}

TEST_F(NodeSwitch, SignedOutRowsOpenTheSignInSheetExceptFreeNodes) {
    services->signedIn = false;
    logic->chooseNode(listed(0));
    logic->toggleArea(QString::fromUtf8("亚洲"));
    logic->toggleCountry(listed(0), false);
    logic->toggleCustomized();
    // One sheet for each of the four calls above, none of which may go on to expand a group or
    // start a latency run.
    EXPECT_EQ(services->signInsOpened, 4);
    EXPECT_FALSE(logic->state().areaExpanded.value(QString::fromUtf8("亚洲")));
    EXPECT_TRUE(services->latencyRuns.isEmpty());

    logic->toggleFavourites();  // needs nobody
    EXPECT_TRUE(logic->state().favoritesExpanded);
    logic->chooseNode(listed(2));  // a free node
    // chooseNode gives nothing to await here, so the test polls until the node has become current.
    waitUntil([&] { return manager.curNode().ip() == "5.6.7.8_vless_8443"; });
    EXPECT_EQ(services->signInsOpened, 4);
    EXPECT_EQ(manager.curNode().ip(), "5.6.7.8_vless_8443");
}

// One row of the switchMode table. The target is the slider position set before the call, 0 for
// smart and 1 for global, and answers are the scripted replies to the confirmation. An empty
// storedAfter leaves the stored flag unchecked.
struct ModeCase {
    const char *name;
    int target;
    bool storedNoTips;
    QList<GlobalSwitchAnswer> answers;
    int expectedIndex;
    int expectedAsks;
    int expectedSelections;
    std::optional<bool> storedAfter;  // "keyNoTipsSwitchGlobal" afterwards
    int slidBack;                     // onSwitchResult(0) calls
};

class ModeSwitch : public NodeSwitch, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeSwitch, AppliesOrAsksFirst) {
    const ModeCase &c = GetParam();
    if (c.storedNoTips) QCoro::waitFor(SpUtil::putBool(prefs::noGlobalSwitchTips.key(), true));
    services->confirmAnswers = c.answers;
    int slidBack = 0;
    // Counts only calls that send the slider to 0; a call with another index adds nothing.
    logic->onSwitchResult = [&slidBack](int index) { slidBack += index == 0; };
    // switchMode takes no argument: it reads the wanted mode from the state, so the index has to
    // be set first.
    logic->state().setModeIndex(c.target);
    QCoro::waitFor(logic->switchMode());
    // The result of the wait is ignored on purpose: after a timeout the next line reports the
    // index that was actually reached.
    waitUntil([&] { return logic->state().modeIndex() == c.expectedIndex; });
    EXPECT_EQ(logic->state().modeIndex(), c.expectedIndex);
    EXPECT_EQ(manager.curMode(), c.expectedIndex == 1 ? ConnectMode::global : ConnectMode::smart);
    EXPECT_EQ(services->confirmsAsked, c.expectedAsks);
    EXPECT_EQ(services->selections, c.expectedSelections);
    // Each applied selection brings exactly one toast, so a cancelled switch, with 0 selections,
    // must stay silent.
    EXPECT_EQ(services->toasts.size(), c.expectedSelections);
    EXPECT_EQ(slidBack, c.slidBack);
    if (c.storedAfter) EXPECT_EQ(SpUtil::getBool(prefs::noGlobalSwitchTips.key()), *c.storedAfter);
}

// In the cancelled case the index starts at 1, one question is asked, and the answer puts the
// index back to 0 with no selection and one slide back. The case names become part of the test
// names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeSwitch,
    ::testing::Values(ModeCase{"SmartNeverAsks", 0, false, {}, 0, 0, 1, std::nullopt, 0},
                      ModeCase{"GlobalConfirmedForGood", 1, false, {GlobalSwitchAnswer::SwitchAndStopAsking}, 1, 1, 1, true,
                               0},
                      ModeCase{"GlobalConfirmedOnce", 1, false, {GlobalSwitchAnswer::Switch}, 1, 1, 1, false, 0},
                      ModeCase{"GlobalCancelledSlidesBack", 1, false, {GlobalSwitchAnswer::Cancel}, 0, 1, 0, std::nullopt,
                               1},
                      ModeCase{"GlobalAfterDontAskAgain", 1, true, {}, 1, 0, 1, true, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NodeSwitch, ConfirmingWithoutTheBoxAsksAgainNextTime) {
    // Two answers serve three switches. The first leaves the question on, the second turns it off,
    // and the third switch applies without asking: 2 questions, 3 selections.
    services->confirmAnswers = {GlobalSwitchAnswer::Switch, GlobalSwitchAnswer::SwitchAndStopAsking};
    logic->state().setModeIndex(1);
    QCoro::waitFor(logic->switchMode());
    ASSERT_TRUE(waitSettled());  // the answer's detached store
    QCoro::waitFor(logic->switchMode());
    ASSERT_TRUE(waitSettled());
    QCoro::waitFor(logic->switchMode());
    EXPECT_EQ(services->confirmsAsked, 2);
    EXPECT_EQ(services->selections, 3);
}

// While connected the page shows what the core runs: a node the core refused is not shown as
// current, and the user hears of the failure.
TEST_F(NodeSwitch, ANodeTheRunningCoreRefusedIsNotShownAsCurrent) {
    // Makes node 0 current while the core still answers, so there is a known node to end up with
    // after node 1 is refused.
    choose(*listed(0));
    services->coreAnswers = false;
    setConnected(true);
    QCoro::waitFor(logic->switchNode(*listed(1)));
    EXPECT_EQ(manager.curNode().ip(), "1.2.3.4_trojan_443");
    EXPECT_EQ(services->toasts, QStringList{S::current().networkErrorMsg()});
    EXPECT_TRUE(services->reports.isEmpty());
    EXPECT_EQ(services->switchOns, 0);
}

TEST_F(NodeSwitch, AFailedSelectionWhileConnectedToastsTheNetworkError) {
    services->coreAnswers = false;
    setConnected(true);
    manager.setCurMode(ConnectMode::smart);
    int slidTo = -1;
    logic->onSwitchResult = [&slidTo](int index) { slidTo = index; };
    // Turns the confirmation off, so switchMode goes straight to the selection that is meant to
    // fail.
    QCoro::waitFor(SpUtil::putBool(prefs::noGlobalSwitchTips.key(), true));
    logic->state().setModeIndex(1);
    QCoro::waitFor(logic->switchMode());
    EXPECT_EQ(services->toasts, QStringList{S::current().networkErrorMsg()});
    // The core kept smart mode, and so does the page.
    EXPECT_EQ(manager.curMode(), ConnectMode::smart);
    EXPECT_EQ(logic->state().modeIndex(), 0);
    EXPECT_EQ(slidTo, 0);
    // Disconnected, the stored mode applies at the next connect: that is a success.
    services->toasts.clear();
    setConnected(false);
    // The index is back at 0, so this call applies smart mode. The core still does not answer;
    // only the connected flag has changed.
    QCoro::waitFor(logic->switchMode());
    EXPECT_EQ(services->toasts, QStringList{S::current().switch_successful()});
}

TEST_F(NodeSwitch, TheChinaNoteFollowsOnlyGlobalWithTheAccessFlag) {
    QCoro::waitFor(SpUtil::putBool(prefs::noGlobalSwitchTips.key(), true));
    // Each entry holds the mode, the flag and the expected number of notes. Only global mode with
    // the flag set gives one. The first entry names std::tuple so that the type of the others can
    // be deduced.
    for (const auto &[mode, flag, notes] : {std::tuple{1, true, 1}, {1, false, 0}, {0, true, 0}}) {
        services->toasts.clear();
        services->backCN = flag;
        logic->state().setModeIndex(mode);
        QCoro::waitFor(logic->switchMode());
        // The note is scheduled, not shown at once. For {1, true, 1} there is one toast and one
        // pending call at 2000 ms, then two toasts after runScheduled, which also leaves the clock
        // empty for the next round.
        ASSERT_EQ(services->clock->pendingCount(), notes);
        if (notes) EXPECT_EQ(services->clock->pendingDelays().first(), std::chrono::milliseconds(2000));
        services->runScheduled();
        EXPECT_EQ(services->toasts.size(), 1 + notes);
        if (notes) EXPECT_EQ(services->toasts.last(), S::current().back_cn_mode_global2());
    }
}

TEST(DelayIcon, ThresholdsGiveGoodNormalAndBad) {
    VPNManager manager;
    NodeListLogic logic(manager, std::make_shared<FakeNodeListRequests>(), FakeServices().wire());
    const QString good = logic.goodSignalImg();
    const QString normal = "new_node_list/net_signal_nor.svg";
    const QString bad = "new_node_list/net_signal_bad.svg";
    // The entries sit on the edges: 1 to 999 is good, 1000 to 4999 normal, 5000 and up bad. Zero
    // and negative delays are normal although they are below 1000, and a missing delay is bad.
    const QList<std::pair<std::optional<int>, QString>> table = {
        {1, good},    {999, good},    {0, normal},   {-3, normal}, {1000, normal},
        {4999, normal}, {5000, bad}, {6000, bad}, {7000, bad}, {std::nullopt, bad}};
    for (const auto &[delay, icon] : table) EXPECT_EQ(logic.delayImg(delay), icon) << delay.value_or(-999);
}

TEST_F(NodeSwitch, LatencyRunsOnlyWhileConnectedAndSetsEachGroupsIcons) {
    const NodePtr japan = logic->state().countryList().last();  // ri after de
    ASSERT_EQ(japan->country(), "JP");
    // Still disconnected, so the call has to return without starting a run.
    QCoro::waitFor(logic->reflashDelay(japan->subNodes()));
    EXPECT_TRUE(services->latencyRuns.isEmpty());

    setConnected(true);
    services->delays = {{"[jp] 1.2.3.4:443", 120}, {"[jp] 1.2.3.5:443", 5000}};
    bool redrawn = false;
    listed(1)->delayImg.watch(logic.get(), [&redrawn] { redrawn = true; });
    QCoro::waitFor(logic->reflashDelay(japan->subNodes()));
    // The run follows the order inside the group, where the node ending in .5 comes first, not the
    // order in which the nodes were loaded.
    EXPECT_EQ(services->latencyRuns, (QList<QStringList>{{"[jp] 1.2.3.5:443", "[jp] 1.2.3.4:443"}}));
    EXPECT_EQ(listed(0)->delayImg(), logic->goodSignalImg());
    EXPECT_TRUE(redrawn) << "the icon cell tells its row";
    EXPECT_EQ(listed(1)->delayImg(), "new_node_list/net_signal_bad.svg");
    EXPECT_EQ(listed(2)->delayImg(), logic->goodSignalImg()) << "another group keeps its icon";

    // Every result failed: bad icons for that group only.
    listed(2)->delayImg = "new_node_list/net_signal_nor.svg";
    services->delays = {{"[jp] 1.2.3.4:443", 5000}, {"[jp] 1.2.3.5:443", 5000}};
    QCoro::waitFor(logic->reflashDelay(japan->subNodes()));
    EXPECT_EQ(listed(0)->delayImg(), "new_node_list/net_signal_bad.svg");
    EXPECT_EQ(listed(2)->delayImg(), "new_node_list/net_signal_nor.svg");

    // An empty group gets no results: every node shows good.
    QCoro::waitFor(logic->reflashDelay(NodeList{}));
    for (const NodePtr &n : logic->allNodes()) EXPECT_EQ(n->delayImg(), logic->goodSignalImg());
}

TEST_F(NodeSwitch, FirstExpansionsTestOnceAndTheButtonTestsAgain) {
    setConnected(true);
    const NodePtr japan = logic->state().countryList().last();
    logic->toggleCountry(japan, false);
    // The expansion starts its test in the background, so the run has to be polled for.
    ASSERT_TRUE(waitUntil([&] { return services->latencyRuns.size() == 1; }));
    // These two calls close the group and open it again. The second opening must not test, because
    // "JP" is already in testedGroups.
    logic->toggleCountry(japan, false);
    logic->toggleCountry(japan, false);
    EXPECT_EQ(services->latencyRuns.size(), 1);
    EXPECT_TRUE(logic->state().testedGroups.contains("JP"));
    // The button's test is the second: the later expansions started none before it.
    QCoro::waitFor(logic->testGroup(japan));
    EXPECT_EQ(services->latencyRuns.size(), 2);
    EXPECT_FALSE(japan->isTesting());

    // Disconnected, the first expansion still counts as tested.
    setConnected(false);
    logic->toggleFavourites();
    waitUntil([&] { return logic->state().testedGroups.contains("favorites"); });
    EXPECT_TRUE(logic->state().testedGroups.contains("favorites"));
    // The favourites were marked as tested without a run, so the count stays at the two made while
    // connected.
    EXPECT_EQ(services->latencyRuns.size(), 2);
}

// Records each move as target offset and duration in milliseconds, and jumps to the target at
// once. The next key press therefore starts from the finished position, as if the animation had
// ended.
class FakeScroller : public NodeListScroller {
public:
    bool isAttached = true;
    double at = 0;
    double end = 1000;
    QList<std::pair<double, int>> moves;
    bool attached() const override { return isAttached; }
    double offset() const override { return at; }
    double maxOffset() const override { return end; }
    void animateTo(double offset, std::chrono::milliseconds duration) override {
        moves << std::make_pair(offset, int(duration.count()));
        at = offset;
    }
};

TEST_F(NodeSwitch, KeysScrollByStepsClampedToTheList) {
    FakeScroller scroller;
    logic->setScroller(&scroller);
    const auto press = [this](int key, QEvent::Type type = QEvent::KeyPress) {
        logic->handleKeyEvent(QKeyEvent(type, key, Qt::NoModifier));
    };
    press(Qt::Key_Down);
    press(Qt::Key_PageDown);
    press(Qt::Key_Down, QEvent::KeyRelease);  // only presses count
    press(Qt::Key_Up);
    press(Qt::Key_PageUp);  // 300 - 300
    press(Qt::Key_Up);      // clamped at 0
    press(Qt::Key_End);
    press(Qt::Key_PageDown);  // clamped at the end
    press(Qt::Key_Home);
    press(Qt::Key_A);
    // Arrow keys move by 100 and page keys by 300, each in 100 ms, while Home and End take 300 ms.
    // Clamped presses are still recorded, such as the second {0, 100}, but the key release and the
    // letter key leave no entry: ten events give eight moves.
    EXPECT_EQ(scroller.moves, (QList<std::pair<double, int>>{
                                  {100, 100}, {400, 100}, {300, 100}, {0, 100}, {0, 100},
                                  {1000, 300}, {1000, 100}, {0, 300}}));

    // A list that does not scroll: Home and End go nowhere; a detached list takes no keys.
    scroller.moves.clear();
    scroller.end = 0;
    press(Qt::Key_End);
    press(Qt::Key_Down);
    scroller.isAttached = false;
    press(Qt::Key_Home);
    // End and Down both land on 0 because the largest offset is 0. Home adds nothing, since the
    // scroller is detached by then.
    EXPECT_EQ(scroller.moves, (QList<std::pair<double, int>>{{0, 300}, {0, 100}}));
    // The logic was given a pointer to a local object and outlives it, so the pointer is cleared
    // before the scroller goes away.
    logic->setScroller(nullptr);
}

TEST_F(NodeSwitch, StartUpReadsTheModeLoadsAndSyncsTheConnectedFlagWithoutWaitingOnTheHost) {
    manager.setCurMode(ConnectMode::global);
    setConnected(true);
    requests->served = QList<NodeModel>{node("亚洲", "HK", "香港", "香港 1", "h1")};
    requests->favouriteAnswers = {QList<NodeModel>{}};
    QCoro::waitFor(logic->onInit());
    EXPECT_EQ(logic->state().modeIndex(), 1);
    EXPECT_EQ(ipsOf(logic->allNodes()), QStringList{"h1"});
    services->runScheduled();  // the host never answers: the stored flag stays
    EXPECT_TRUE(manager.isConnected());
    // The favourites load is not part of what onInit waits for, so it is polled for.
    waitUntil([&] { return requests->favouriteLoads == 1; });
    EXPECT_EQ(requests->favouriteLoads, 1) << "onReady loads the favourites after the first load";

    services->serviceRunning = false;
    QCoro::waitFor(logic->onInit());  // answered this time
    services->runScheduled();
    // The flag was stored as true above, so only the host's answer that the service is not running
    // can have cleared it.
    EXPECT_FALSE(manager.isConnected());
}

}  // namespace
