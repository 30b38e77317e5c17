#include <gtest/gtest.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

#include <optional>

#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/utils/ov_common_utils.h"
#include "tests/ovsingbox/latency_fixture.h"
#include "tests/support/test_util.h"

using namespace ov;
using namespace std::chrono_literals;
using Scripted = ov::standins::ControllerServer::ScriptedDelay;

namespace {

// The list enciphered as the service sends it and the store keeps it.
QString storedNodes(const QJsonArray &nodes) {
    // A test stores the result in prefs::nodeList to steer which URL a fetch uses.
    return OVCommonUtils::oveEncryptStr(QString::fromUtf8(QJsonDocument(nodes).toJson(QJsonDocument::Compact)));
}

// Members are destroyed in reverse order, so box goes before the core it talks to. The 45 matches
// the longest tag list used below.
struct LatencyTest : ::testing::Test {
    ov::test::LatencyCore core{45};
    OVSingBox box;
    QStringList events;  // "refresh" and "test <tag>", in the order they happened

    void SetUp() override {
        QCoro::waitFor(SpUtil::getInstance());
        // The list lives in the preferences and not in the fixture. It is reset before and after
        // each test, so a list stored by one test can't change the URLs of the next.
        QCoro::waitFor(prefs::nodeList.reset());
        box.setEndpoints(ov::test::testEndpoints());
        core.connect(box);
        // This callback and the signal handler below append to the same list, which is what makes
        // their interleaving visible.
        box.latency().setViewRefresh([this] { events << "refresh"; });
        QObject::connect(core.core.get(), &standins::ControllerServer::delayTestArrived,
                         [this](const QString &tag, const QString &, const QString &) { events << "test " + tag; });
    }
    void TearDown() override { QCoro::waitFor(prefs::nodeList.reset()); }

    static Scripted answer(int status, QByteArray body, std::chrono::milliseconds after = 0ms) {
        Scripted s;
        s.status = status;
        s.body = std::move(body);
        s.after = after;
        return s;
    }
    // What the run did, with runs of tests folded: "refresh", "20 tests", ...
    QStringList folded() const {
        // A count is written only when another kind of event follows, or after the loop for tests
        // at the end. For example "refresh", "test a", "test b", "refresh" gives "refresh", "2
        // tests", "refresh".
        QStringList out;
        int tests = 0;
        for (const QString &e : events) {
            if (e.startsWith("test ")) {
                ++tests;
                continue;
            }
            if (tests) out << QString("%1 tests").arg(tests);
            tests = 0;
            out << e;
        }
        if (tests) out << QString("%1 tests").arg(tests);
        return out;
    }
};

}  // namespace

TEST_F(LatencyTest, FortyFiveTagsGoInBatchesOfTwentyThatRunAtOnceWithARefreshAroundEach) {
    // The 300 ms hold keeps the requests of a batch open together, so the peak counts below can
    // reach the batch size.
    core.core->setScriptedDelayForAll(Scripted::delay(42, 300ms));
    QElapsedTimer clock;
    clock.start();
    const DelayTestRun run = QCoro::waitFor(box.ovTestAllProxies(core.tags(45)));
    const qint64 took = clock.elapsed();

    EXPECT_FALSE(run.cancelled);
    ASSERT_EQ(run.items.size(), 45);
    // Results must stand in the order of the tags passed in, whatever order the answers of a batch
    // arrive in.
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(run.items[i].name, core.tag(i));
        EXPECT_EQ(run.items[i].delay, 42);
    }
    // 45 tags split into 20, 20 and 5. Three batches have four edges, hence four refreshes, the
    // inner ones shared by two batches.
    EXPECT_EQ(folded(), (QStringList{"refresh", "20 tests", "refresh", "20 tests", "refresh", "5 tests", "refresh"}));
    // The whole batch was at the core at once, and no more than a batch.
    EXPECT_EQ(core.core->maxOpenDelayTests(), 20);
    // This is a lower bound, so an additional connection does not fail the test.
    EXPECT_GE(core.core->maxOpenConnections(), 20);
    // Three waits of 300 ms make 900 ms, and the bound leaves 100 ms for timer tolerance. One tag
    // at a time would need 45 * 300 = 13500 ms, far over the upper bound of 6000.
    EXPECT_GE(took, 800);       // three batches of 300 ms, one after the other
    EXPECT_LT(took, 3 * 2000);  // each batch took about one answer's time, not twenty
}

TEST_F(LatencyTest, EveryFailureIsFiveThousandAndDelaysAreCappedThere) {
    struct Row {
        const char *name;
        Scripted answer;
        int expected;
    };
    // This one never answers, so its row can end only by the caller giving up.
    Scripted hanging;
    hanging.never = true;
    // Row i is scripted for tag i, so the order here fixes the indexes used further down. 5000
    // stands both for the cap, as with 7000, and for an answer that gives no usable delay, as with
    // 12.5 or -3. Zero is a valid delay and stays 0.
    const QList<Row> rows{
        {"a delay", answer(200, R"({"delay":120})"), 120},
        {"zero", answer(200, R"({"delay":0})"), 0},
        {"over five seconds", answer(200, R"({"delay":7000})"), 5000},
        {"no delay", answer(200, R"({})"), 5000},
        {"a text delay", answer(200, R"({"delay":"12"})"), 5000},
        {"a fraction", answer(200, R"({"delay":12.5})"), 5000},
        {"negative", answer(200, R"({"delay":-3})"), 5000},
        {"time-out at the core", answer(504, R"({"message":"Timeout"})"), 5000},
        {"not JSON", answer(200, "delay: 12"), 5000},
        {"a JSON list", answer(200, "[12]"), 5000},
        {"a controller that hangs", hanging, 5000},
    };
    QStringList tags;
    for (int i = 0; i < rows.size(); ++i) {
        core.core->setScriptedDelay(core.tag(i), rows[i].answer);
        tags << core.tag(i);
    }
    // A tag without a script still gets an item, which makes the result one longer than the rows.
    tags << "no-such-tag";
    const DelayTestRun run = QCoro::waitFor(box.ovTestAllProxies(tags, 300ms));
    ASSERT_EQ(run.items.size(), rows.size() + 1);
    for (int i = 0; i < rows.size(); ++i) EXPECT_EQ(run.items[i].delay, rows[i].expected) << rows[i].name;
    EXPECT_EQ(run.items.last().delay, 5000);

    // Tag 2 has the 7000 answer, so the single test is seen to apply the same cap as the run.
    const OutboundDelayItem one = QCoro::waitFor(box.ovTestDelay(core.tag(2)));
    EXPECT_EQ(one.name, core.tag(2));
    EXPECT_EQ(one.delay, 5000);
    EXPECT_EQ(one.toString(), "OutboundDelayItem(name: node-2, delay: 5000)");

    // The plain fetch keeps what the core said when it is a whole number, and nothing else.
    const QList<QPair<int, std::optional<int>>> fetched{{0, 120}, {1, 0}, {2, 7000}, {3, std::nullopt}, {4, std::nullopt},
                                                        {5, std::nullopt}, {6, -3}, {7, std::nullopt}, {8, std::nullopt}};
    // Row 2 gives 7000 and row 6 gives -3 here, where the run turned both into 5000. The clamping
    // therefore belongs to the delay tests and not to the fetch.
    for (const auto &[row, expected] : fetched)
        EXPECT_EQ(QCoro::waitFor(box.ovFetchDelay(core.tag(row), 300ms)), expected) << rows[row].name;
}

TEST_F(LatencyTest, ANewerRunEndsTheOlderAtOnceMarkedCancelled) {
    // The answers take longer than the 1000 ms bound below, so an older run that merely waited for
    // its batch would miss it.
    core.core->setScriptedDelayForAll(Scripted::delay(42, 1500ms));
    std::optional<DelayTestRun> older;
    std::optional<DelayTestRun> newer;
    QElapsedTimer clock;
    // The lambda captures nothing and takes pointers instead: parameters are copied into the
    // coroutine frame, while captures would die with the temporary closure at the end of this
    // statement. The task starts at once and runs on after the returned object is dropped.
    [](OVSingBox *b, std::optional<DelayTestRun> *out) -> QCoro::Task<void> {
        *out = co_await b->ovTestAllProxies(ov::test::LatencyCore::tags(45));
    }(&box, &older);
    // Waiting for the full first batch makes the final count of arrived tests exact.
    ASSERT_TRUE(ov::test::waitUntil([&] { return core.core->openDelayTests() == 20; }));

    clock.start();
    [](OVSingBox *b, std::optional<DelayTestRun> *out) -> QCoro::Task<void> {
        *out = co_await b->ovTestAllProxies(ov::test::LatencyCore::tags(3));
    }(&box, &newer);
    ASSERT_TRUE(ov::test::waitUntil([&] { return older.has_value(); }));
    EXPECT_LT(clock.elapsed(), 1000);  // long before its batch would have answered
    // A cancelled run hands back no partial results, so the flag tells it apart from a run over no
    // tags.
    EXPECT_TRUE(older->cancelled);
    EXPECT_TRUE(older->items.isEmpty());
    // The newer run is still waiting for its answers, so it was its start, not its end, that
    // stopped the older one.
    EXPECT_FALSE(newer.has_value());

    ASSERT_TRUE(ov::test::waitUntil([&] { return newer.has_value(); }));
    EXPECT_FALSE(newer->cancelled);
    ASSERT_EQ(newer->items.size(), 3);
    EXPECT_EQ(newer->items[2].delay, 42);
    // The older run started no second batch.
    EXPECT_EQ(events.filter("test ").size(), 23);
}

TEST_F(LatencyTest, TheFetchUrlFollowsTheStoredNodeOfTheTag) {
    const QString latency = box.endpoints().latencyEndpoint;
    const QString check = box.endpoints().connectivityEndpoint;
    // The number of "_" in a stored ip decides the URL: the hk entry has three, the us entry two
    // and the jp entry none. The sg entry has no ip and must be passed over.
    const QJsonArray nodes{QJsonObject{{"country", "jp"}, {"ip", "10.0.0.1"}},
                           QJsonObject{{"country", "hk"}, {"ip", "10.0.0.2_anytls_443_hk"}},
                           QJsonObject{{"country", "sg"}},
                           QJsonObject{{"country", "us"}, {"ip", "10.0.0.30_trojan_443"}}};
    QCoro::waitFor(prefs::nodeList.set(storedNodes(nodes)));
    struct Row {
        QString tag;
        QString url;
    };
    const QList<Row> rows{{"[jp] 10.0.0.1:443", latency},       // plain host
                          {"[hk] 10.0.0.2:443", check},         // three "_" or more
                          {"[us] 10.0.0.3:443", latency},       // "10.0.0.30_trojan_443" starts with it, two "_"
                          {"[de] 10.9.9.9:443", latency},       // not in the list
                          {"direct", latency},                  // no blank: the whole tag
                          {"[xx] :443", latency}};              // an empty address matches nothing
    for (const Row &row : rows) {
        // Emptied for each row, so the single entry checked below belongs to this fetch. Entries
        // read "tag url".
        core.delayTests.clear();
        QCoro::waitFor(box.ovFetchDelay(row.tag, 300ms));
        ASSERT_EQ(core.delayTests.size(), 1) << row.tag.toStdString();
        EXPECT_EQ(core.delayTests.first(), row.tag + ' ' + row.url);
    }
    EXPECT_EQ(OVSingBoxLatency::tagAddress("[jp] 1.2.3.4:443"), "1.2.3.4");
    // Without a blank the whole tag comes back, port included; with one, the part after it is cut
    // at the port.
    EXPECT_EQ(OVSingBoxLatency::tagAddress(":443"), ":443");

    // A URL given wins; a stored list that is not JSON and no list at all use the latency endpoint.
    core.delayTests.clear();
    // The stored node would lead this tag to the connectivity endpoint, so the given URL is seen
    // to override the lookup.
    QCoro::waitFor(box.ovFetchDelay("[hk] 10.0.0.2:443", 300ms, "https://given.test/"));
    EXPECT_EQ(core.delayTests.value(0), "[hk] 10.0.0.2:443 https://given.test/");
    for (const QString &stored : {QString("not enciphered JSON"), QString()}) {
        QCoro::waitFor(prefs::nodeList.set(stored));
        core.delayTests.clear();
        QCoro::waitFor(box.ovFetchDelay("[hk] 10.0.0.2:443", 300ms));
        EXPECT_EQ(core.delayTests.value(0), "[hk] 10.0.0.2:443 " + latency);
    }
}

TEST_F(LatencyTest, TheNetworkCheckAsksTheDirectOutboundWithinFourSeconds) {
    // The server only listens and nothing here writes an answer, so an open port is enough for the
    // check to succeed.
    QTcpServer site;
    ASSERT_TRUE(site.listen(QHostAddress::LocalHost));
    QString timeout;
    QObject::connect(core.core.get(), &standins::ControllerServer::delayTestArrived,
                     [&](const QString &, const QString &, const QString &t) { timeout = t; });
    EXPECT_TRUE(QCoro::waitFor(box.lsIsNetworkOk(QString("http://127.0.0.1:%1/generate_204").arg(site.serverPort()))));
    EXPECT_EQ(timeout, "4000");
    EXPECT_EQ(core.delayTests.value(0), QString("direct http://127.0.0.1:%1/generate_204").arg(site.serverPort()));
    EXPECT_FALSE(QCoro::waitFor(box.lsIsNetworkOk(QString("http://127.0.0.1:%1/").arg(ov::test::freeLocalPort()))));
    // The site is still listening, so the false result below comes from the unreachable controller
    // alone.
    box.setDioUrl(QString("http://127.0.0.1:%1").arg(ov::test::freeLocalPort()), core.secret);  // no core
    EXPECT_FALSE(QCoro::waitFor(box.lsIsNetworkOk(QString("http://127.0.0.1:%1/").arg(site.serverPort()))));
}
