/*
 * Runs a real OVSingBox and its OVSingBoxWatch against a scripted core and a local DNS-over-HTTPS
 * service, and checks what they send and what state they end in. The health timer belongs to a
 * fake clock, so a run starts only when a test fires it, and the delay it schedules next shows how
 * it ended. The location and detour tests go the other way: they set a record at the resolver,
 * then look at the China flag and at the detour the core holds. The fixture ties these parts
 * together and has to connect the box before a test starts the watch.
 */
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>
#include <optional>

#include "orvane/net_req/ov_req_utils.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_watch.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "standins/service/doh_routes.h"
#include "standins/service/service_standin.h"
#include "tests/ovsingbox/latency_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

using namespace ov;
using namespace std::chrono_literals;
using Scripted = ov::standins::ControllerServer::ScriptedDelay;
using ov::standins::DohRoutes;
using ov::test::FakeClock;

namespace {

struct WatchFixedZone : DeviceTimeZone {
    QTimeZone tz;
    explicit WatchFixedZone(const char *id) : tz(QByteArray(id)) {}
    QTimeZone zone() const override { return tz; }
    // Noon UTC in mid January whatever the zone, so a zone with summer time, such as Europe/Paris,
    // is at its winter offset.
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC); }
};

Scripted failing() {
    Scripted s;
    s.status = 504;
    s.body = R"({"message":"Timeout"})";
    return s;
}

// The watch is built from a reference to box, so box has to be declared before it. The core starts
// with three members, and their order is the order in which the health run tries them.
struct WatchTest : ::testing::Test {
    ov::test::LatencyCore core{0, {"line-a", "line-b", "line-c"}};
    standins::ServiceStandin doh;
    OVSingBox box;
    std::shared_ptr<OVSingBoxWatch> watch = std::make_shared<OVSingBoxWatch>(box);
    FakeClock clock;  // runs the health timer, by hand
    QStringList puts;

    // The resolver must be started before its base URL is handed to the box. The 60000 ms set as
    // the first timing is the delay the tests expect after a run in which a member answered.
    void SetUp() override {
        QCoro::waitFor(SpUtil::getInstance());
        ASSERT_NE(doh.start(), 0);
        box.setEndpoints(ov::test::testEndpoints(doh.baseUrl()));
        core.connect(box);
        box.setHealthTimer(clock.makeTimer());
        box.setWatch(watch);
        box.setTimeZone(std::make_shared<WatchFixedZone>("Europe/Paris"));
        watch->setTimings({60000ms, 20ms});
        // Keeps each PUT as its path and the selected name, for example "/proxies/iplc line-c", so
        // a test can compare whole selections in order.
        QObject::connect(core.core.get(), &standins::ControllerServer::requestArrived,
                         [this](const QByteArray &method, const QString &path, const QByteArray &body) {
                             if (method == "PUT")
                                 puts << path + ' ' + QJsonDocument::fromJson(body).object().value("name").toString();
                         });
    }
    // The connected flag is a preference, not a member of the fixture, so it is set back here for
    // the next test.
    void TearDown() override {
        QCoro::waitFor(prefs::connected.set(false));
        // nothing to await: a detached selection ends at no event of its own; it must reach the
        // core before the core goes
        ov::test::spin(20);
    }

    void record(const QString &name, const QString &text) { DohRoutes::setRecord(doh, name, text); }
    // Counts only requests since the last clearRequests(), so a test that wants the count of one
    // step clears first.
    int resolves(const QString &name) const {
        int n = 0;
        for (const auto &r : doh.requests(DohRoutes::kPath))
            if (r.query.queryItemValue("name") == name) ++n;
        return n;
    }
    // One health run to its end; answers the delay it scheduled the next one after.
    std::chrono::milliseconds runOnce() {
        // Watches the number of scheduled delays, not the last value, because two runs in a row
        // may schedule the same delay. When nothing is scheduled in time it answers -1ms, which no
        // test expects, so the caller's comparison fails.
        const qsizetype before = clock.delays().size();
        clock.fireNext();
        if (!ov::test::waitUntil([&] { return clock.delays().size() > before; })) return -1ms;
        return clock.delays().last();
    }
};

}  // namespace

TEST_F(WatchTest, OutsideChinaTheHealthTaskTicksAtTheSpeedIntervalWithoutAskingTheCore) {
    // Whole numbers from 5 up are taken as seconds. "4", zero, a negative number, a fraction, text
    // and an empty setting each fall back to 15.
    const QList<QPair<QString, int>> intervals{{"15", 15}, {"20", 20}, {"5", 5},   {"4", 15}, {"0", 15},
                                               {"-3", 15}, {"abc", 15}, {"", 15}, {"7.5", 15}};
    box.setIsCNTimeZone(false);
    watch->ovStartTask();
    ASSERT_EQ(clock.delays(), QList<std::chrono::milliseconds>{0ms});  // the first run at once
    for (const auto &[text, seconds] : intervals) {
        box.setSpeedInterval(text);
        EXPECT_EQ(runOnce(), std::chrono::seconds(seconds)) << text.toStdString();
    }
    EXPECT_TRUE(core.delayTests.isEmpty());
    // A run has just scheduled its successor, so the stop must also take that waiting timer away.
    watch->ovStopTask();
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(WatchTest, InChinaAFailingDedicatedLineMovesToTheFirstMemberThatAnswers) {
    box.setIsCNTimeZone(true);
    ASSERT_TRUE(QCoro::waitFor(box.selectDetour("iplc")));
    // Drops what selecting the detour sent, so that the list below holds only the selections of
    // the health run.
    puts.clear();
    watch->ovStartTask();

    // The current member fails, the next answers 0 (no measurement), the third answers.
    core.core->setScriptedDelay("line-a", failing());
    // A delay of 0 is a successful reply but no measurement, so the run must pass over line-b and
    // go on to line-c.
    core.core->setScriptedDelay("line-b", Scripted::delay(0));
    core.core->setScriptedDelay("line-c", Scripted::delay(80));
    EXPECT_EQ(runOnce(), 60000ms);
    EXPECT_EQ(puts, QStringList{"/proxies/iplc line-c"});
    EXPECT_EQ(core.delayTests.size(), 3);  // one at a time, in order
    EXPECT_TRUE(core.delayTests.value(0).startsWith("line-a "));
    EXPECT_TRUE(core.delayTests.value(2).startsWith("line-c "));

    // The current member answers: kept, nothing selected.
    puts.clear();
    // line-c is the current member now and still answers 80, so one test is enough and the long
    // delay follows.
    core.delayTests.clear();
    EXPECT_EQ(runOnce(), 60000ms);
    EXPECT_TRUE(puts.isEmpty());
    EXPECT_EQ(core.delayTests.size(), 1);

    // Nobody answers: the next run after the speed interval.
    core.core->setScriptedDelayForAll(failing());
    // line-c got an answer of its own above, so it is replaced by name as well as through the
    // script for all.
    core.core->setScriptedDelay("line-c", failing());
    box.setSpeedInterval("20");
    EXPECT_EQ(runOnce(), 20s);
    EXPECT_TRUE(puts.isEmpty());
    // With no member answering, the selection stays where it was instead of moving to a member
    // that failed too.
    EXPECT_EQ(core.now("iplc"), "line-c");

    // Neither "proxy-auto" nor "detour" on the dedicated line: not watched.
    ASSERT_TRUE(QCoro::waitFor(box.selectDetour("direct")));
    core.delayTests.clear();
    EXPECT_EQ(runOnce(), 20s);
    EXPECT_TRUE(core.delayTests.isEmpty());
}

TEST_F(WatchTest, AStopWhileARunAwaitsTheCoreSchedulesNothing) {
    box.setIsCNTimeZone(true);
    ASSERT_TRUE(QCoro::waitFor(box.selectDetour("iplc")));
    puts.clear();
    core.core->setScriptedDelay("line-a", failing());
    // The 300 ms hold leaves time to stop the task while this test is still open.
    core.core->setScriptedDelay("line-b", Scripted::delay(30, 300ms));
    watch->ovStartTask();
    clock.fireNext();
    // Two tests asked for and one open means line-a has failed and the run is now waiting on
    // line-b, the point at which the stop must take effect.
    ASSERT_TRUE(ov::test::waitUntil([&] { return core.core->openDelayTests() == 1 && core.delayTests.size() == 2; }));
    const qsizetype scheduled = clock.delays().size();
    watch->ovStopTask();
    ASSERT_TRUE(ov::test::waitUntil([&] { return core.core->openDelayTests() == 0; }));
    ov::test::spin(50);  // nothing to await: checks that nothing is scheduled or selected after the stop
    EXPECT_EQ(clock.delays().size(), scheduled);
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_TRUE(puts.isEmpty());  // the member that answered late is not selected

    // A run of an older chain does nothing once a new chain started.
    watch->ovStartTask();
    const quint64 current = watch->taskGeneration();
    watch->ovStartTask();
    // A start without a stop before it also opens a new generation, exactly one further on.
    EXPECT_EQ(watch->taskGeneration(), current + 1);
    EXPECT_EQ(clock.delays().last(), 0ms);
}

TEST_F(WatchTest, TheLocationRecordDecidesTheChinaFlagAndRetriesFourTimes) {
    struct Row {
        QString text;  // empty: no record
        bool before;
        bool after;
        int attempts;
    };
    // Case does not matter and a region suffix is accepted, so "CN-SH" counts as China while "hk"
    // does not. Without a record the flag keeps its value, whether true or false, after four
    // attempts.
    const QList<Row> rows{{"cn", false, true, 1},  {"CN-SH", false, true, 1}, {"Cn", false, true, 1},
                          {"us", true, false, 1},  {"hk", true, false, 1},    {"", true, true, 4},
                          {"", false, false, 4}};
    const QString name = "geo.corvantis.test";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        record(name, row.text);
        box.setIsCNTimeZone(row.before);
        doh.clearRequests();
        QCoro::waitFor(box.verifyNetworkLocationByDns());
        EXPECT_EQ(box.isCNTimeZone(), row.after);
        EXPECT_EQ(resolves(name), row.attempts);
        if (row.attempts == 1) {
            // The detour check and the selection it started ask the resolver once more each.
            EXPECT_TRUE(ov::test::waitUntil([&] { return resolves(name) == 2 && resolves("detour.corvantis.test") == 1; }));
            ov::test::spin(50);  // nothing to await: checks that no further resolve of this row follows
        }
    }

    // Answers that are no use leave the flag as it was.
    record(name, "cn");
    QList<QPair<const char *, QByteArray>> broken{{"not JSON", "<html>"},
                                                  {"no Answer", R"({"Status":0})"},
                                                  {"null data", R"({"Answer":[{"data":null},"x"]})"},
                                                  {"Answer not a list", R"({"Answer":{"data":"cn"}})"}};
    for (const auto &[what, body] : broken) {
        SCOPED_TRACE(what);
        standins::PathRule rule;
        standins::ServiceReply reply;
        reply.body = body;
        rule.reply = reply;
        doh.setRule(DohRoutes::kPath, rule);
        // Starts at false so that wrongly taking the "cn" from the Answer that is not a list would
        // show as a change.
        box.setIsCNTimeZone(false);
        EXPECT_EQ(QCoro::waitFor(watch->getDnsQueryData()), std::nullopt);
        QCoro::waitFor(box.verifyNetworkLocationByDns());
        EXPECT_FALSE(box.isCNTimeZone());
    }
    // The first entry with data counts, its quotes removed.
    standins::PathRule rule;
    standins::ServiceReply reply;
    // The null entry is skipped, the second entry's text "c"n" loses its inner quote as well as
    // the outer ones and gives cn, and the later "us" is not looked at.
    reply.body = R"({"Answer":[{"data":null},{"data":"\"c\"n\""},{"data":"us"}]})";
    rule.reply = reply;
    doh.setRule(DohRoutes::kPath, rule);
    EXPECT_EQ(QCoro::waitFor(watch->getDnsQueryData()), QString("cn"));
    doh.clearRules();
}

TEST_F(WatchTest, TheDetourFollowsItsRecordOrTheChinaFlag) {
    struct Row {
        const char *setting;
        QString record;
        bool inChina;
        const char *expected;
    };
    // A setting other than "auto" wins over both record and flag. Under "auto" the record is
    // trimmed and lowercased, so " IPLC " gives "iplc"; "proxy" or no record leaves it to the
    // flag: "iplc" in China, "direct" outside.
    const QList<Row> rows{
        {"auto", " IPLC ", false, "iplc"},  {"auto", "Proxy-Auto-G", false, "proxy-auto-g"},
        {"auto", "direct", true, "direct"}, {"auto", "proxy", true, "iplc"},
        {"auto", "proxy", false, "direct"}, {"auto", "", true, "iplc"},
        {"direct", "iplc", true, "direct"}, {"iplc", "direct", false, "iplc"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.setting) + " / " + row.record.toStdString());
        record("detour.corvantis.test", row.record);
        box.settings().detourSetting = row.setting;
        box.setIsCNTimeZone(row.inChina);
        // Begins from a detour other than the expected one, so the check below cannot pass without
        // a real switch.
        ASSERT_TRUE(QCoro::waitFor(box.selectDetour(row.expected == QString("direct") ? "proxy-auto-g" : "direct")));
        QCoro::waitFor(watch->switchDetourIfNeed());
        EXPECT_TRUE(ov::test::waitUntil([&] { return core.now("detour") == row.expected; })) << core.now("detour").toStdString();
    }

    // No core: nothing is asked of the resolver.
    doh.clearRequests();
    // Points the box at a free local port, where no core answers.
    box.setDioUrl(QString("http://127.0.0.1:%1").arg(ov::test::freeLocalPort()), core.secret);
    QCoro::waitFor(watch->switchDetourIfNeed());
    EXPECT_EQ(doh.requestCount(DohRoutes::kPath), 0);
    box.settings().detourSetting = "auto";
}

TEST_F(WatchTest, TheRealAddressReportEncodesEveryValueAndGoesDirect) {
    // The API list and the user are shared by the whole process, so they are saved here and put
    // back below.
    const QStringList apis = OVReqUtils::apiList();
    const std::optional<QString> userId = OVUser::shared().userId();
    OVReqUtils::setApiList({"https://api.corvantis.test/"});
    // Plus, ampersand and space each have a meaning in a query string; unescaped they would change
    // the value or cut it off.
    OVUser::shared().setUserId("a+b&c d");
    box.setTimeZone(std::make_shared<WatchFixedZone>("Asia/Shanghai"));

    QCoro::waitFor(watch->getUserRealIp());
    EXPECT_TRUE(core.delayTests.isEmpty());  // not connected

    QCoro::waitFor(prefs::connected.set(true));
    QCoro::waitFor(watch->getUserRealIp());
    ASSERT_EQ(core.delayTests.size(), 1);
    // The report travels as a delay test: the core is asked to time the report's URL through
    // "direct", and fetching it delivers the values.
    EXPECT_EQ(core.delayTests.first(),
              "direct https://api.corvantis.test/h5/user/correctIp?userName=a%2Bb%26c%20d&timeZoneName=CST&timeZoneOffset=UTC8");

    OVReqUtils::setApiList({});
    QCoro::waitFor(watch->getUserRealIp());
    EXPECT_EQ(core.delayTests.size(), 1);
    OVReqUtils::setApiList(apis);
    OVUser::shared().setUserId(userId);

    // Offsets are in seconds and cut to whole hours towards zero: 19800 is 5.5 hours and gives
    // "UTC5", 49500 is 13.75 and gives "UTC13". The sign survives the cut, so -1800 gives "UTC-0".
    const QList<QPair<int, const char *>> labels{{28800, "UTC8"}, {-18000, "UTC-5"}, {19800, "UTC5"},
                                                 {0, "UTC0"},     {-1800, "UTC-0"},  {49500, "UTC13"}};
    for (const auto &[offset, label] : labels) EXPECT_EQ(OVSingBoxWatch::offsetLabel(offset), label) << offset;
}
