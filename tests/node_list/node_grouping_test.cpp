#include "node_list_fixture.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroTimer>

#include "engine/threads.h"
#include "orvane/utils/detached.h"

using namespace ov;
using namespace ov::test;

namespace {

// Three areas, a free node, customized nodes, a code of three letters, a missing country and
// area, a duplicate address, Chinese names throughout.
QList<NodeModel> fixture() {
    NodeModel missing = node("null", "null", "null", "无名", "n1");
    return {
        node("亚洲", "JP", "日本", "东京 2", "j2"),
        node("欧洲", "DE", "德国", "法兰克福", "d1"),
        node("亚洲", "JP", "日本", "大阪", "j1"),
        node("北美", "US", "美国", "纽约", "u2"),
        node("亚洲", "HK", "香港", "香港 1", "h1"),
        node("北美", "US", "美国", "洛杉矶", "u1"),
        node("欧洲", "GB", "英国", "伦敦", "g1"),
        node("亚洲", "SG", "新加坡", "新加坡", "s1", "1"),        // free: a key without members
        node("亚洲", "KR", "韩国", "首尔定制", "k1", "0", "4"),   // customized only
        node("南极", "JP", "日本", "东京定制", "jc", "1", "4"),   // customized, free, own area
        node("北美", "USA", "美国", "芝加哥", "x1"),               // not a two-letter code
        missing,
        node("北美", "US", "美国", "重复", "u1"),                 // the address again
    };
}

class NodeGrouping : public NodeListTest {
protected:
    void group() {
        logic->setAllNodes(fixture());
        logic->nodeSortByCountry(logic->allNodes());
    }
};

TEST_F(NodeGrouping, AreasAndCountriesInPinyinOrderWithMembersByCity) {
    group();
    const NodeListState &state = logic->state();
    // de(国) < mei < ri < xiang < ying; the free-only and customized countries head no row.
    EXPECT_EQ(ipsOf(state.countryList()), (QStringList{"d1", "u1", "j1", "h1", "g1"}));
    // bei < ou < ya; "null" (no two-letter country) and "南极" (customized only) have no row.
    EXPECT_EQ(ipsOf(state.areaList()), (QStringList{"u1", "d1", "j1"}));
    const NodePtr &asia = state.areaList().at(2);
    EXPECT_EQ(ipsOf(asia->subCountries()), (QStringList{"j1", "h1"}));
    // "db" (大阪) before "dj 2" (东京 2).
    EXPECT_EQ(ipsOf(asia->subNodes()), (QStringList{"j1", "j2"}));
    EXPECT_EQ(ipsOf(state.countryList().at(1)->subNodes()), (QStringList{"u1", "u2"}));
    // The duplicate address was dropped, so 重复 is nowhere.
    EXPECT_EQ(logic->allNodes().size(), 12);
    ASSERT_TRUE(logic->customGroup());
    EXPECT_EQ(ipsOf(logic->customGroup()->subCountries()), (QStringList{"k1", "jc"}));  // han < ri
    // Keys without members still get their expansion entry and nothing else breaks.
    EXPECT_TRUE(state.countryExpanded.contains("SG"));
    EXPECT_FALSE(state.countryExpanded.value("SG"));
}

TEST_F(NodeGrouping, RenamedNodesSortByTheirNewNames) {
    // The same addresses again with other names, as after a change of language: the order
    // follows the names now shown, not keys kept from the first grouping.
    group();
    logic->setAllNodes({
        node("Asia", "JP", "Japan", "Yokohama", "j1"),
        node("Asia", "JP", "Japan", "Tokyo 2", "j2"),
        node("Europe", "DE", "Germany", "Frankfurt", "d1"),
        node("Asia", "HK", "Hong Kong", "Hong Kong 1", "h1"),
        node("North America", "US", "United States", "Los Angeles", "u1"),
    });
    logic->nodeSortByCountry(logic->allNodes());
    const NodeListState &state = logic->state();
    EXPECT_EQ(ipsOf(state.countryList()), (QStringList{"d1", "h1", "j2", "u1"}));
    EXPECT_EQ(ipsOf(state.countryList().at(2)->subNodes()), (QStringList{"j2", "j1"}));  // was 大阪 (j1) first
    EXPECT_EQ(ipsOf(state.areaList()), (QStringList{"h1", "d1", "u1"}));
    EXPECT_EQ(ipsOf(state.areaList().at(0)->subCountries()), (QStringList{"h1", "j2"}));
}

TEST_F(NodeGrouping, ReplacedAndClosedGroupingsFreeTheirNodes) {
    // A head lists itself among its members; nothing may keep a list alive once it is gone.
    group();
    const std::weak_ptr<NodeModel> oldHead = logic->state().areaList().at(0);
    const std::weak_ptr<NodeModel> oldCustomHead = logic->customGroup()->subCountries().at(0);
    logic->setAllNodes({node("Asia", "JP", "Japan", "Tokyo", "t1"), node("Asia", "KR", "Korea", "Seoul", "k9", "0", "4")});
    logic->nodeSortByCountry(logic->allNodes());
    EXPECT_TRUE(oldHead.expired());
    EXPECT_TRUE(oldCustomHead.expired());
    EXPECT_EQ(ipsOf(logic->state().countryList()), QStringList{"t1"});
    EXPECT_EQ(ipsOf(logic->state().countryList().at(0)->subNodes()), QStringList{"t1"});

    const std::weak_ptr<NodeModel> head = logic->state().countryList().at(0);
    const std::weak_ptr<NodeModel> customHead = logic->customGroup()->subCountries().at(0);
    logic.reset();
    EXPECT_TRUE(head.expired());
    EXPECT_TRUE(customHead.expired());
}

// The stored list arrives a moment later, as its decoding on a worker does.
struct LateStoredList : FakeNodeListRequests {
    int fetches = 0;
    QCoro::Task<std::optional<QList<NodeModel>>> storedNodes() override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return std::optional<QList<NodeModel>>(stored);
    }
    QCoro::Task<QList<NodeModel>> fetchNodes() override {
        ++fetches;
        co_return QList<NodeModel>();
    }
};

TEST_F(NodeGrouping, AControllerClosedWhileTheStoredListDecodesStopsThere) {
    auto late = std::make_shared<LateStoredList>();
    late->stored = fixture();
    auto closing = std::make_unique<NodeListLogic>(manager, late, services->wire());
    auto loading = closing->getNodes();
    closing.reset();
    QCoro::waitFor(std::move(loading));
    EXPECT_EQ(late->configurationBuilds, 0);
    EXPECT_EQ(late->fetches, 0);
}

TEST_F(NodeGrouping, EmptyListGivesNoRowsAndAnEmptyCustomGroup) {
    logic->setAllNodes({});
    logic->nodeSortByCountry(logic->allNodes());
    EXPECT_TRUE(logic->state().areaList().isEmpty());
    EXPECT_TRUE(logic->state().countryList().isEmpty());
    ASSERT_TRUE(logic->customGroup());
    EXPECT_TRUE(logic->customGroup()->subCountries().isEmpty());
}

TEST_F(NodeGrouping, ExpansionFollowsTheCurrentNodeAfterEveryGrouping) {
    struct Case {
        const char *name;
        NodeModel current;
        bool japan, asia, customJapan, customized;
    } cases[] = {
        {"regular current node opens its country and area, and the custom country of that code",
         node("亚洲", "JP", "日本", "东京 2", "j2"), true, true, true, true},
        {"customized current node keeps its regular country and area closed",
         node("南极", "JP", "日本", "东京定制", "jc", "1", "4"), false, false, true, true},
        {"smart node leaves what the user chose", NodeModel(), false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        choose(c.current);
        NodeListState &state = logic->state();
        // The user's own choices: a closed Japan and Asia, an open Germany.
        state.countryExpanded["JP"] = false;
        state.areaExpanded[QString::fromUtf8("亚洲")] = false;
        state.countryExpanded["DE"] = true;
        group();
        EXPECT_EQ(state.countryExpanded.value("JP"), c.japan);
        EXPECT_EQ(state.areaExpanded.value(QString::fromUtf8("亚洲")), c.asia);
        EXPECT_EQ(state.customCountryExpanded.value("JP"), c.customJapan);
        EXPECT_EQ(state.customizedExpanded, c.customized);
        EXPECT_TRUE(state.countryExpanded.value("DE"));
        TearDown();
    }
}

TEST_F(NodeGrouping, FlagsComeFromCompiledAssetsOrTheWebAndIconsOnlyForShortCodes) {
    NodeModel odd = node("x", "../..", "x", "x", "o1");
    NodeModel icons = node("x", "qq", "x", "x", "i1");
    icons.functionType = "a,bc,def,";
    NodeModel japan = node("x", "jp", "x", "x", "j1");
    NodeModel sameCodes = node("x", "qq", "x", "x", "i2");
    sameCodes.functionType = "a,bc,def,";
    NodeModel ownIcon = node("x", "qq", "x", "x", "i3");
    ownIcon.functionType = "bc";
    ownIcon.functionTypeImgs = QStringList{"own.png"};
    logic->setAllNodes({odd, icons, japan, sameCodes, ownIcon});
    logic->nodeSortByCountry(logic->allNodes());
    const NodePtr &steered = logic->allNodes().at(0);
    // Never probed on disk; the code is one escaped path segment of the web address.
    EXPECT_EQ(steered->countryImg(), "https://web.example/country/..%2F...png");
    const NodePtr &withIcons = logic->allNodes().at(1);
    EXPECT_EQ(withIcons->countryImg(), "https://web.example/country/QQ.png");  // no such flag compiled in
    if (NodeListLogic::isAssetFileExists(QStringLiteral("assets/country_flag/JP.png"))) {
        EXPECT_EQ(logic->allNodes().at(2)->countryImg(), "assets/country_flag/JP.png");
    }
    EXPECT_EQ(withIcons->functionTypeImgs(),
              (QStringList{"https://web.example/icon/a.png", "https://web.example/icon/bc.png"}));
    EXPECT_EQ(logic->allNodes().at(3)->functionTypeImgs(), withIcons->functionTypeImgs());
    EXPECT_EQ(logic->allNodes().at(4)->functionTypeImgs(), (QStringList{"own.png", "https://web.example/icon/bc.png"}));
    // A second grouping of the same nodes does not repeat the icons.
    logic->nodeSortByCountry(logic->allNodes());
    EXPECT_EQ(withIcons->functionTypeImgs().size(), 2);
    EXPECT_EQ(logic->allNodes().at(4)->functionTypeImgs().size(), 2);
    EXPECT_FALSE(NodeListLogic::isAssetFileExists(QStringLiteral("../../etc/passwd")));
}

TEST_F(NodeGrouping, GetNodesShowsTheStoredListThenTheServicesAndKeepsItWhenTheServiceFails) {
    requests->stored = QList<NodeModel>{node("亚洲", "JP", "日本", "东京", "j1")};
    requests->served = QList<NodeModel>{node("欧洲", "DE", "德国", "柏林", "d1"), node("亚洲", "JP", "日本", "东京", "j1")};
    QCoro::waitFor(logic->getNodes());
    EXPECT_EQ(ipsOf(logic->state().countryList()), (QStringList{"d1", "j1"}));
    EXPECT_EQ(requests->configurationBuilds, 1);

    requests->served.reset();
    bool raised = false;
    bool done = false;
    auto run = [](QCoro::Task<void> task, bool *failed, bool *finished) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::runtime_error &) {
            *failed = true;
        }
        *finished = true;
    };
    auto running = run(logic->getNodes(), &raised, &done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(raised);
    EXPECT_EQ(ipsOf(logic->state().countryList()), (QStringList{"j1"}));  // what the stored list left
}

TEST_F(NodeGrouping, AListIsGroupedOffTheUiThreadAndTheSameDecodingOnlyOnce) {
    requests->stored = fixture();
    requests->served = requests->stored;  // the service's list decodes to the stored one
    // Every background worker is held, so a grouping on the UI thread would be the only way to a list.
    QThreadPool *pool = ov::engine::workerPool();
    const int threads = pool->maxThreadCount();
    QSemaphore held;
    QList<QFuture<void>> holders;
    for (int i = 0; i < threads; ++i) holders << QtConcurrent::run(pool, [&held] { held.acquire(); });
    auto loading = logic->getNodes();
    spin(50);  // nothing to await: every worker is held, so no load can end; no grouping may happen meanwhile
    EXPECT_TRUE(logic->state().countryList().isEmpty()) << "grouped on the UI thread";
    held.release(threads);
    for (QFuture<void> &holder : holders) holder.waitForFinished();
    QCoro::waitFor(std::move(loading));
    EXPECT_EQ(ipsOf(logic->state().countryList()), (QStringList{"d1", "u1", "j1", "h1", "g1"}));
    EXPECT_EQ(logic->allNodes().size(), 12);
    EXPECT_EQ(requests->configurationBuilds, 1);
    const NodePtr head = logic->state().countryList().at(0);

    QCoro::waitFor(logic->getNodes());
    EXPECT_EQ(logic->state().countryList().at(0), head) << "the same list is not grouped again";
    EXPECT_EQ(requests->configurationBuilds, 1) << "nor built into the configuration again";

    requests->stored = QList<NodeModel>{node("Asia", "JP", "Japan", "Tokyo", "t1")};
    requests->served = requests->stored;
    QCoro::waitFor(logic->getNodes());
    EXPECT_EQ(ipsOf(logic->state().countryList()), QStringList{"t1"});
    EXPECT_EQ(requests->configurationBuilds, 2);
}

TEST_F(NodeGrouping, TheNewestListWinsWhenGroupingsOverlap) {
    // Long enough that its grouping is still running when the newer list comes.
    QList<NodeModel> older;
    for (int i = 0; i < 20000; ++i) {
        NodeModel n = node("Europe", "DE", "Germany", "City", "x");
        n.city = QStringLiteral("City %1").arg(i);
        n.ip = QString::number(i);
        older << n;
    }
    const QList<NodeModel> newer = {node("Asia", "JP", "Japan", "Tokyo", "t1")};
    bool olderDone = false, newerDone = false;
    auto show = [](NodeListLogic *list, QList<NodeModel> nodes, bool *done) -> QCoro::Task<void> {
        co_await list->showNodes(std::move(nodes));
        *done = true;
    };
    startDetached(show(logic.get(), older, &olderDone), "older list");
    startDetached(show(logic.get(), newer, &newerDone), "newer list");
    ASSERT_TRUE(waitUntil([&] { return olderDone && newerDone; }, 30000));
    EXPECT_EQ(ipsOf(logic->state().countryList()), QStringList{"t1"});
    EXPECT_EQ(logic->allNodes().size(), 1);
}

TEST_F(NodeGrouping, SignedOutTheServicesListIsShown) {
    services->signedIn = false;
    // A new user: nothing stored yet, so only the service's list can fill the page.
    requests->stored = std::nullopt;
    requests->served = fixture();
    QCoro::waitFor(logic->getNodes());
    EXPECT_EQ(requests->fetches, 1);
    EXPECT_EQ(ipsOf(logic->state().countryList()), (QStringList{"d1", "u1", "j1", "h1", "g1"}));
    EXPECT_FALSE(logic->state().areaList().isEmpty());

    // A returning signed-out user: the stored list first, then the service's newer one.
    requests->stored = QList<NodeModel>{node("Asia", "JP", "Japan", "Tokyo", "t1")};
    requests->served = QList<NodeModel>{node("Asia", "KR", "Korea", "Seoul", "k1")};
    QCoro::waitFor(logic->getNodes());
    EXPECT_EQ(requests->fetches, 2);
    EXPECT_EQ(ipsOf(logic->state().countryList()), QStringList{"k1"});
}

}  // namespace
