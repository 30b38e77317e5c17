#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "tests/host/api_fixture.h"
#include "tests/host/probe_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"

using ov::host::AvailableApiAndWeb;
using ov::host::DomainSpeedResult;
using ov::host::EndpointFilter;
using ov::host::EndpointList;
using ov::host::EndpointProber;
using ov::test::kApiCheckPath;
using ov::test::kListPath;
using ov::test::kWebCheckPath;
using ov::test::ProbeFixture;

namespace {

// Reads a list member whether it arrives as a string list or as a list of variants. A missing
// member or one that is no list also gives an empty list, so a comparison with an empty list does
// not tell these apart.
QStringList texts(const QVariant &v) {
    QStringList out;
    for (const QVariant &e : v.toList()) out << e.toString();
    return out;
}

// The speed that marks a failed test. A real measurement lies below it, so "speed < kFailed" reads
// as success and sorting by speed puts failures last.
constexpr double kFailed = EndpointProber::kFailedSpeed;

}  // namespace

// ---- pure steps ----

TEST(EndpointProbeRanking, FastestFirstFailuresLastInCompletionOrder) {
    // Listed as if in completion order, with speeds and failures mixed. The tested lists passed to
    // rank() hold one domain each, so the longer lists expected below can come from the results
    // alone.
    const QList<DomainSpeedResult> results{{"https://api-b.test/", 120},
                                           {"https://api-x.test/", kFailed},
                                           {"https://w1.test/", kFailed},
                                           {"https://api-a.test/", 80},
                                           {"https://api-y.test/", kFailed},
                                           {"https://w2.test/", 30}};
    const QVariantMap ranked = EndpointProber::rank(results, {"https://api-a.test/"}, {"https://w1.test/"},
                                                    {"d.test"}, "20");
    // 80 goes before 120. The two failures tie at kFailed, so they keep the order in which they
    // finished: api-x, then api-y.
    EXPECT_EQ(ranked.value("api").toStringList(),
              (QStringList{"https://api-a.test/", "https://api-b.test/", "https://api-x.test/", "https://api-y.test/"}));
    // Neither address contains "api", so both go to `web`. w1 finished first but failed, so w2
    // with its 30 passes it.
    EXPECT_EQ(ranked.value("web").toStringList(), (QStringList{"https://w2.test/", "https://w1.test/"}));
    EXPECT_EQ(ranked.value("direct").toStringList(), QStringList{"d.test"});
    EXPECT_EQ(ranked.value("speedInterval").toString(), "20");
    EXPECT_TRUE(ranked.value("success").toBool());
    EXPECT_FALSE(ranked.value("fromCache").toBool());
}

TEST(EndpointProbeRanking, SplitGoesByTheTextAndEmptyPartsKeepTheTestedLists) {
    // A web domain whose text holds "api" lands in `api`; with no web result the tested web list stays.
    const QVariantMap ranked = EndpointProber::rank({{"https://w.test/rapid/", 5}}, {"https://api.test/"},
                                                    {"https://w.test/rapid/", "https://w2.test/"}, {}, "15");
    // "rapid" is r-api-d, which is enough for the split, although the domain was passed in as a
    // web one.
    EXPECT_EQ(ranked.value("api").toStringList(), QStringList{"https://w.test/rapid/"});
    // The one result went to `api`, so `web` has none and falls back to the whole tested list. The
    // same domain therefore stands in both members.
    EXPECT_EQ(ranked.value("web").toStringList(), (QStringList{"https://w.test/rapid/", "https://w2.test/"}));
    // With no results at all both members fall back, so a probe that could test nothing still
    // hands the app usable lists.
    const QVariantMap none = EndpointProber::rank({}, {"https://api.test/"}, {"https://w.test/"}, {}, "15");
    EXPECT_EQ(none.value("api").toStringList(), QStringList{"https://api.test/"});
    EXPECT_EQ(none.value("web").toStringList(), QStringList{"https://w.test/"});
}

TEST(EndpointProbeRanking, VpnKeepsOnlyDefaultPorts) {
    struct Case {
        const char *domain;
        bool keptWithVpn;
    } cases[] = {
        {"https://api.test:8443/", false}, {"https://api.test/", true},   {"https://api.test:443/", true},
        {"http://api.test:80/", true},     {"http://w.test:8080/x/", false}, {"not a url at all %%", true},
    };
    for (const Case &c : cases) {
        const QStringList one{QString::fromUtf8(c.domain)};
        EXPECT_EQ(EndpointProber::keptForVpnState(one, false), one) << c.domain;
        EXPECT_EQ(EndpointProber::keptForVpnState(one, true).size(), c.keptWithVpn ? 1 : 0) << c.domain;
    }
}

// The first appearance decides the place: a, b, a followed by b, c gives a, b, c. Without this a
// domain named twice would be tested twice.
TEST(EndpointProbeRanking, DistinctDomainsAcrossAndWithinTheLists) {
    EXPECT_EQ(EndpointProber::distinctDomains({"a/", "b/", "a/"}, {"b/", "c/"}), (QStringList{"a/", "b/", "c/"}));
}

TEST(EndpointListFilter, OnlyHttpsBasesWithAHostEndingInASlash) {
    struct Case {
        const char *base;
        bool strict;    // accepted without the loopback allowance
        bool loopback;  // accepted with it
    } cases[] = {
        {"https://api.test/", true, true},
        {"https://api.test:8443/v1/", true, true},
        {"http://api.test/", false, false},
        {"http://127.0.0.1:8640/api/", false, true},
        {"http://localhost:1/", false, true},
        {"http://[::1]:1/", false, true},
        {"http://10.0.0.1/", false, false},
        {"https://api.test", false, false},
        {"", false, false},
        {"https:///x/", false, false},
        {"https://user:pw@api.test/", false, false},
        {"https://api.test/?a=1/", false, false},
        {"ftp://api.test/", false, false},
        {"https://api .test/", false, false},
    };
    // Both filters see each base, so a change that loosens the strict one while fixing the
    // loopback one shows up here.
    for (const Case &c : cases) {
        EXPECT_EQ(EndpointFilter(false).accepts(QString::fromUtf8(c.base)), c.strict) << c.base;
        EXPECT_EQ(EndpointFilter(true).accepts(QString::fromUtf8(c.base)), c.loopback) << c.base;
    }
}

// Two levels of checking meet here. A list holding something other than text is dropped whole, so
// the 5 costs `api` its good base as well. A list of texts is filtered item by item, so "website"
// keeps its https base and loses the http and the empty one.
TEST(EndpointListFilter, ServiceDataMembersOfTheWrongKindCountAsEmpty) {
    const QJsonObject data{{"api", QJsonArray{"https://api.test/", 5}},
                           {"website", QJsonArray{"http://w.test/", "https://w.test/", ""}},
                           {"direct", QJsonArray{"d.test", ""}},
                           {"speedInterval", 20}};
    const EndpointList list = EndpointList::fromServiceData(data, EndpointFilter(false));
    EXPECT_TRUE(list.api.isEmpty());
    EXPECT_EQ(list.web, QStringList{"https://w.test/"});
    // Direct entries are bare domains, not bases: "d.test" would fail the https filter, yet it is
    // kept, and just the empty text goes.
    EXPECT_EQ(list.direct, QStringList{"d.test"});
    // The service sent the number 20, and the interval is taken as text only. It stays unset in
    // the list, and toStored() fills in the default "15".
    EXPECT_FALSE(list.speedInterval);
    EXPECT_EQ(list.toStored().value("speedInterval").toString(), "15");
}

// ---- the channel row ----

TEST(GetAvailableApiAndWeb, BadArgumentsGetTheInvalidParametersAnswerAndNothingIsWritten) {
    ProbeFixture f;
    // Compared as a whole map below, so the answer must not gain members such as `direct` or
    // `speedInterval` either.
    const QVariantMap invalid{{"api", QVariantList()},
                              {"web", QVariantList()},
                              {"success", false},
                              {"fromCache", false},
                              {"error", "Invalid parameters"}};
    // In order: no arguments, a text instead of a map, `webList` missing, `webList` a text instead
    // of a list, a number inside `apiList`, and a null `apiList`. Empty lists are not among them,
    // since an empty list is a valid argument.
    const QVariant cases[] = {
        QVariant(),
        QVariant(QStringLiteral("apiList")),
        QVariantMap{{"apiList", QStringList{"https://api.test/"}}},
        QVariantMap{{"apiList", QStringList{"https://api.test/"}}, {"webList", "https://w.test/"}},
        QVariantMap{{"apiList", QVariantList{"https://api.test/", 1}}, {"webList", QStringList()}},
        QVariantMap{{"apiList", QVariant()}, {"webList", QStringList()}},
    };
    for (const QVariant &args : cases) {
        const auto reply = f.available(args);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, invalid);
    }
    // A refused call must stop before the probe: no update goes out, and neither the endpoint list
    // nor the ranked result is stored.
    EXPECT_TRUE(f.updates().isEmpty());
    EXPECT_FALSE(f.defaults.contains(EndpointProber::kCachedApiListKey));
    EXPECT_FALSE(f.defaults.contains(AvailableApiAndWeb::kNormalCacheKey));
}

// Runs the whole cycle on one fixture: a miss that probes and stores, then a hit on an entry made
// stale by hand, then the update that corrects it. The second half depends on the endpoint list
// stored by the first.
TEST(GetAvailableApiAndWeb, FirstCallProbesThenTheCacheAnswersAtOnceAndAnUpdateFollows) {
    ProbeFixture f;
    auto &service = f.service();
    const QStringList apiList{service.apiBaseUrl()};
    const QStringList webList{service.baseUrl()};

    const auto first = f.available(f.arguments(apiList, webList));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->value("fromCache").toBool());
    EXPECT_TRUE(first->value("success").toBool());
    EXPECT_EQ(texts(first->value("api")), apiList);
    EXPECT_EQ(texts(first->value("web")), webList);
    EXPECT_EQ(texts(first->value("direct")), QStringList());
    EXPECT_EQ(first->value("speedInterval").toString(), "15");
    // One request per step shows the path of a miss: ask for the list, then check the one API base
    // and the one web base.
    EXPECT_EQ(service.requestCount(kListPath), 1);
    EXPECT_EQ(service.requestCount(kApiCheckPath), 1);
    EXPECT_EQ(service.requestCount(kWebCheckPath), 1);
    EXPECT_TRUE(f.defaults.map(AvailableApiAndWeb::kNormalCacheKey));
    EXPECT_TRUE(f.defaults.map(EndpointProber::kCachedApiListKey));
    // Background work is allowed to end first; otherwise an update still on its way would slip
    // past the next check.
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(f.updates().isEmpty()) << "a foreground probe sends no update";

    // The stored result goes stale: the next fresh probe finds the endpoints the other way round.
    f.defaults.setMap(AvailableApiAndWeb::kNormalCacheKey,
                      {{"api", QStringList{"https://api.old.test/"}}, {"web", QStringList{"https://old.test/"}}});
    // Counts start again from zero, so the numbers below belong to the second call and its
    // re-probe.
    service.clearRequests();
    // The re-probe's speed test is held until the test lets it go, longer than the call waits:
    // an answer that waited for the re-probe would not come.
    f.prober()->settings().speedTestTimeout = std::chrono::seconds(30);
    // The check stays held until release(). The 30 s time-out set above matters as well: with a
    // short one the held check would fail by itself and the update would come too early.
    service.setRule(kApiCheckPath, {std::nullopt, 0, true, false, 1});
    const auto second = f.available(f.arguments(apiList, webList));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->value("fromCache").toBool());
    EXPECT_TRUE(second->value("success").toBool());
    EXPECT_EQ(texts(second->value("api")), QStringList{"https://api.old.test/"});
    EXPECT_EQ(texts(second->value("direct")), QStringList());
    EXPECT_EQ(second->value("speedInterval").toString(), "15");

    // Once the check has arrived, the re-probe is known to be stuck in its speed test, so an
    // update seen now would have been sent before the result was known.
    ASSERT_TRUE(ov::test::waitUntil([&] { return service.requestCount(kApiCheckPath) == 1; }));
    EXPECT_TRUE(f.updates().isEmpty());
    // Exactly one held request is let go, which also confirms that the re-probe was still waiting
    // at this point.
    ASSERT_EQ(service.release(kApiCheckPath), 1);
    ASSERT_TRUE(ov::test::waitUntil([&] { return !f.updates().isEmpty(); }, 5000));
    ASSERT_TRUE(f.settle());
    // Counted after settle(), so a second update for the same hit would be noticed.
    ASSERT_EQ(f.updates().size(), 1);
    const QVariantMap update = f.updates().first().arguments.toMap();
    EXPECT_FALSE(update.value("fromCache").toBool());
    EXPECT_TRUE(update.value("success").toBool());
    EXPECT_EQ(texts(update.value("api")), apiList);
    EXPECT_EQ(texts(update.value("web")), webList);
    // The re-probe does not just tell the app: it also replaces the stale entry, so the next hit
    // answers with the right base.
    EXPECT_EQ(f.defaults.map(AvailableApiAndWeb::kNormalCacheKey)->value("api").toStringList(), apiList);
    // The stored endpoint list served the re-probe, and was refreshed beside it.
    EXPECT_EQ(service.requestCount(kListPath), 1);
}

// Two hits in a row give two updates. Re-probes are not merged, so an app that waits for the
// update belonging to its call gets one.
TEST(GetAvailableApiAndWeb, EveryCacheHitStartsItsOwnReprobe) {
    ProbeFixture f;
    auto &service = f.service();
    f.defaults.setMap(AvailableApiAndWeb::kNormalCacheKey, {{"api", QStringList{service.apiBaseUrl()}}});
    for (int i = 0; i < 2; ++i) {
        const auto reply = f.available(f.arguments({service.apiBaseUrl()}, {service.baseUrl()}));
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->value("fromCache").toBool());
    }
    ASSERT_TRUE(ov::test::waitUntil([&] { return f.updates().size() == 2; }, 5000));
}

// Guards the order of the two messages. A re-probe that never has to suspend could otherwise run
// to its end, and send its update, before the call it refreshes has been answered.
TEST(GetAvailableApiAndWeb, AnUpdateWithNothingToWaitForStillFollowsTheAnswerItRefreshes) {
    ProbeFixture f;
    f.defaults.setMap(AvailableApiAndWeb::kNormalCacheKey, {{"api", QStringList{"https://api.old.test/"}}});
    // A stored endpoint list and no domains to test: the re-probe ends without waiting.
    f.defaults.setMap(EndpointProber::kCachedApiListKey, {{"api", QStringList()}, {"web", QStringList()}});
    // Collects both events in the order they happen; the flags alone would show that both came,
    // but not which came first.
    QStringList seen;
    f.appAnswer = [&seen](const ov::engine::MethodCall &call, const ov::engine::MethodResult &) {
        if (call.method == QLatin1String("apiListBackgroundUpdate")) seen << QStringLiteral("update");
    };
    std::optional<ov::engine::MethodResponse> answer;
    // Invoked on the channel directly, because the callback has to note the moment the answer
    // arrives.
    f.app.invokeMethod(QStringLiteral("getAvailableApiAndWeb"), f.arguments({}, {}),
                       [&](const ov::engine::MethodResponse &r) {
                           seen << QStringLiteral("answer");
                           answer = r;
                       });
    ASSERT_TRUE(ov::test::waitUntil([&] { return seen.size() == 2; }, 5000)) << seen.join(',').toStdString();
    EXPECT_EQ(seen, (QStringList{"answer", "update"}));
    ASSERT_TRUE(answer && answer->isSuccess());
    EXPECT_TRUE(answer->value.toMap().value("fromCache").toBool());
    EXPECT_TRUE(f.settle());
}

TEST(GetAvailableApiAndWeb, MalformedCacheMembersFallBack) {
    ProbeFixture f;
    // Each member is damaged in its own way and is replaced by itself: `api` and `web` by the
    // call's lists, `direct` by an empty list, the interval by "15". The web list falls back whole
    // because of its one number. The entry as such still counts as a hit.
    f.defaults.setMap(AvailableApiAndWeb::kNormalCacheKey,
                      {{"api", 5}, {"web", QVariantList{"https://w.test/", 1}}, {"direct", "d"}, {"speedInterval", 20}});
    // Unreachable endpoints: only the answer matters here.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(ov::test::refusedPort());
    const auto reply = f.available(f.arguments({dead + "api/"}, {dead}));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->value("fromCache").toBool());
    EXPECT_EQ(texts(reply->value("api")), QStringList{dead + "api/"});
    EXPECT_EQ(texts(reply->value("web")), QStringList{dead});
    EXPECT_EQ(texts(reply->value("direct")), QStringList());
    EXPECT_EQ(reply->value("speedInterval").toString(), "15");
    // The hit has started a re-probe against the refused port; it is left to end while the fixture
    // still exists.
    EXPECT_TRUE(f.settle());
}

TEST(GetAvailableApiAndWeb, EachVpnStateHasItsOwnEntry) {
    ProbeFixture f;
    auto &service = f.service();
    const auto args = f.arguments({service.apiBaseUrl()}, {service.baseUrl()});
    // Just the entry for "no VPN" exists, so a hit on the first call would mean that the wrong key
    // was read.
    f.defaults.setMap(AvailableApiAndWeb::kNormalCacheKey, {{"api", QStringList{service.apiBaseUrl()}}});

    f.vpnUp = true;
    const auto withVpn = f.available(args);
    ASSERT_TRUE(withVpn);
    EXPECT_FALSE(withVpn->value("fromCache").toBool()) << "the other state's entry is not used";
    EXPECT_TRUE(f.defaults.map(AvailableApiAndWeb::kVpnCacheKey));
    ASSERT_TRUE(f.settle());

    const auto again = f.available(args);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->value("fromCache").toBool());
    EXPECT_TRUE(f.settle());
}

// The cache key is chosen when the call comes in and kept through the re-probe. If it were worked
// out again at the end, a result measured without the VPN would be stored as the VPN's.
TEST(GetAvailableApiAndWeb, AReprobeWritesUnderTheKeyOfItsCallAfterTheVpnCameUp) {
    ProbeFixture f;
    auto &service = f.service();
    // The 300 ms keep the re-probe busy in its speed test, so the flag below changes while it is
    // still running.
    service.setRule(kApiCheckPath, ov::test::slowRule(300));
    f.defaults.setMap(AvailableApiAndWeb::kNormalCacheKey, {{"api", QStringList{"https://api.old.test/"}}});
    ASSERT_TRUE(f.available(f.arguments({service.apiBaseUrl()}, {service.baseUrl()})));
    f.vpnUp = true;
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.defaults.map(AvailableApiAndWeb::kNormalCacheKey)->value("api").toStringList(),
              QStringList{service.apiBaseUrl()});
    EXPECT_FALSE(f.defaults.contains(AvailableApiAndWeb::kVpnCacheKey));
}

// ---- the endpoint-list step ----

TEST(EndpointListStep, AFirstEmptyAnswerLosesToALaterListWithApiBases) {
    ProbeFixture f;
    auto &quick = f.service();
    auto &late = f.service();
    auto &listed = f.service();
    // The quick answer has a web base but no API base, so it must not end the step. The late one
    // comes 200 ms after and points to a third service that the call never named, which makes it
    // clear whose list was used.
    ProbeFixture::listAnswers(quick, {}, {"https://w.test/"});
    ProbeFixture::listAnswers(late, {listed.apiBaseUrl()}, {listed.baseUrl()});
    late.setRule(kListPath, ov::test::slowRule(200));

    const auto reply = f.available(f.arguments({quick.apiBaseUrl(), late.apiBaseUrl()}, {quick.baseUrl()}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(texts(reply->value("api")), QStringList{listed.apiBaseUrl()});
    EXPECT_EQ(texts(reply->value("web")), QStringList{listed.baseUrl()});
    EXPECT_EQ(listed.requestCount(kApiCheckPath), 1);
    EXPECT_EQ(quick.requestCount(kApiCheckPath), 0) << "the call's own lists are replaced";
    const auto stored = f.defaults.map(EndpointProber::kCachedApiListKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("api").toStringList(), QStringList{listed.apiBaseUrl()});
    EXPECT_EQ(stored->value("speedInterval").toString(), "15");
}

// Domains are asked side by side. The hanging one stands second in the list, so if they were asked
// one after another it would never get a request once the winner had answered.
TEST(EndpointListStep, TheFirstUsableAnswerEndsTheStep) {
    ProbeFixture f;
    auto &winner = f.service();
    auto &hanging = f.service();
    hanging.setRule(kListPath, ov::test::slowRule(60000));
    // The winner waits a little, so the hanging domain has surely been asked before the step ends.
    winner.setRule(kListPath, ov::test::slowRule(150));
    QElapsedTimer clock;
    clock.start();
    auto step = f.prober()->fetchEndpointList({winner.apiBaseUrl(), hanging.apiBaseUrl()});
    const auto list = QCoro::waitFor(step);
    // The winner needs 150 ms and the other 60 s, so a time under one second means that the step
    // did not wait for the second answer.
    EXPECT_LT(clock.elapsed(), 1000);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->api, QStringList{winner.apiBaseUrl()});
    ASSERT_TRUE(ov::test::waitUntil([&] { return hanging.requestCount(kListPath) == 1; }, 1000));
}

TEST(EndpointListStep, HangingListsEndTheStepAtItsLimitAndTheCallsListsAreTested) {
    using namespace std::chrono_literals;
    // Declared before the fixture, so the fake clock is in place before the prober sets any timer
    // and is taken away after the fixture is gone.
    ov::test::ScopedShared<ov::Clock, ov::test::FakeClock> clock;
    ProbeFixture f;
    auto &service = f.service();
    service.setRule(kListPath, ov::test::slowRule(60000));
    // The step limit is far below the time-out of a single request, so at 400 ms it can only be
    // the step limit that ends the wait.
    f.prober()->settings().listStepLimit = 400ms;
    f.prober()->settings().listRequestTimeout = 5000ms;
    std::optional<ov::engine::MethodResponse> answer;
    // Sent without waiting for the answer, since the test itself has to move the clock before an
    // answer can come.
    f.app.invokeMethod(QStringLiteral("getAvailableApiAndWeb"), f.arguments({service.apiBaseUrl()}, {service.baseUrl()}),
                       [&](const ov::engine::MethodResponse &r) { answer = r; });
    // The request must have arrived before the clock moves, or the 400 ms could pass before the
    // step has begun.
    ASSERT_TRUE(ov::test::waitUntil([&] { return service.requestCount(kListPath) == 1; }));
    // One millisecond short of the limit, then the last one: 399 + 1 = 400. This pins the limit
    // exactly, with no real waiting.
    clock->advance(399ms);
    EXPECT_EQ(service.requestCount(kApiCheckPath), 0) << "the step still waits for the list";
    clock->advance(1ms);
    ASSERT_TRUE(ov::test::waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->isSuccess());
    const QVariantMap reply = answer->value.toMap();
    EXPECT_EQ(texts(reply.value("api")), QStringList{service.apiBaseUrl()});
    EXPECT_EQ(service.requestCount(kApiCheckPath), 1);
    // The call's own lists were tested, but they are not an answer from the service and so are not
    // stored as one.
    EXPECT_FALSE(f.defaults.contains(EndpointProber::kCachedApiListKey));
}

TEST(EndpointListStep, ListsWithoutUsableBasesKeepTheCallsListsAndTheStoredList) {
    ProbeFixture f;
    f.prober()->settings().allowLoopbackHttp = false;
    auto &service = f.service();
    // Plain http from a network answer is refused (the stand-in's own loopback bases too).
    ProbeFixture::listAnswers(service, {"http://api.elsewhere.test/", "", "https://api .test/"}, {"http://w.test/"});
    // The call's own bases are plain loopback http too, and they are still tested: the filter
    // applies to what the network answers, not to the lists the app passes in.
    const auto reply = f.available(f.arguments({service.apiBaseUrl()}, {service.baseUrl()}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(texts(reply->value("api")), QStringList{service.apiBaseUrl()});
    EXPECT_EQ(texts(reply->value("web")), QStringList{service.baseUrl()});
    EXPECT_FALSE(f.defaults.contains(EndpointProber::kCachedApiListKey));
}

TEST(EndpointListStep, AnswersThatAreNotAListCountAsNone) {
    ProbeFixture f;
    auto &service = f.service();
    // In the first body `data` is an array where an object is needed; in the second it is missing.
    const QJsonObject bodies[] = {
        QJsonObject{{"code", 200}, {"data", QJsonArray{"https://api.test/"}}},
        QJsonObject{{"code", 200}},
    };
    for (const QJsonObject &body : bodies) {
        service.setRule(kListPath, ov::test::replyRule(body));
        auto step = f.prober()->requestApiList(service.apiBaseUrl());
        EXPECT_FALSE(QCoro::waitFor(step));
    }
    // This body does hold a list with an https base, yet answered with a 500 it yields no list.
    service.setRule(kListPath, ov::test::replyRule({{"data", QJsonObject{{"api", QJsonArray{"https://api.test/"}}}}}, 500));
    auto failed = f.prober()->requestApiList(service.apiBaseUrl());
    EXPECT_FALSE(QCoro::waitFor(failed));

    service.clearRules();
    auto ok = f.prober()->requestApiList(service.apiBaseUrl());
    const auto list = QCoro::waitFor(ok);
    ASSERT_TRUE(list);
    // Two bodies, the 500 and the good answer make four. clearRules() drops the rules and leaves
    // the recorded requests, so the last one is the good request.
    ASSERT_EQ(service.requests(kListPath).size(), 4);
    const auto request = service.requests(kListPath).last();
    EXPECT_EQ(request.header("User-Agent"), "Or Vane");
    EXPECT_EQ(request.header("orvane"), "1");
    // Any listed domain may be asked for the list, so the request carries no credentials.
    EXPECT_TRUE(request.header("Authorization").isEmpty());
}

TEST(EndpointListStep, AStoredListIsTestedAndRefreshedInTheBackground) {
    ProbeFixture f;
    auto &stored = f.service();
    auto &fresh = f.service();
    // This is the stored endpoint list, not a ranked result, so the call is still a miss and
    // probes in the foreground. The list saves it the wait for the list step, and its `direct` and
    // interval pass straight into the reply.
    f.defaults.setMap(EndpointProber::kCachedApiListKey, {{"api", QStringList{stored.apiBaseUrl()}},
                                                          {"web", QStringList()},
                                                          {"direct", QStringList{"d.test"}},
                                                          {"speedInterval", "30"}});
    ProbeFixture::listAnswers(fresh, {fresh.apiBaseUrl()}, {});
    const auto reply = f.available(f.arguments({fresh.apiBaseUrl()}, {stored.baseUrl()}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(texts(reply->value("api")), QStringList{stored.apiBaseUrl()});
    EXPECT_EQ(texts(reply->value("web")), QStringList{stored.baseUrl()}) << "an empty stored web list keeps the call's";
    EXPECT_EQ(texts(reply->value("direct")), QStringList{"d.test"});
    EXPECT_EQ(reply->value("speedInterval").toString(), "30");
    // The refresh runs beside the probe and may outlast the reply, so the stored list is read
    // after it has ended.
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(fresh.requestCount(kListPath), 1);
    // The reply still used the old list; the fresh one serves the next probe.
    EXPECT_EQ(f.defaults.map(EndpointProber::kCachedApiListKey)->value("api").toStringList(),
              QStringList{fresh.apiBaseUrl()});
}

// ---- the speed tests ----

TEST(SpeedTests, RankedBySpeedWithFailuresLast) {
    ProbeFixture f;
    auto &slow = f.service();
    auto &failing = f.service();
    auto &fast = f.service();
    auto &web = f.service();
    // The failing service answers first of all, but with code 500 in its body. That counts as a
    // failure, so it ranks behind both the 50 ms and the 250 ms service.
    slow.setRule(kApiCheckPath, ov::test::slowRule(250));
    failing.setRule(kApiCheckPath, ov::test::replyRule({{"code", 500}}));
    fast.setRule(kApiCheckPath, ov::test::slowRule(50));
    const QStringList apiList{slow.apiBaseUrl(), failing.apiBaseUrl(), fast.apiBaseUrl()};
    ProbeFixture::listAnswers(slow, apiList, {web.baseUrl()});
    const auto reply = f.available(f.arguments(apiList, {web.baseUrl()}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(texts(reply->value("api")), (QStringList{fast.apiBaseUrl(), slow.apiBaseUrl(), failing.apiBaseUrl()}));
}

TEST(SpeedTests, TheApiCheckNeedsTheNumber200AndTheWebCheckOnlyTheStatus) {
    ProbeFixture f;
    auto &service = f.service();
    struct Case {
        const char *what;
        QString path;
        std::optional<ov::standins::ServiceReply> reply;
        QString domain;
        bool ok;
    };
    // Same digits, different JSON type: the API check accepts the number 200 and refuses the text
    // "200".
    ov::standins::ServiceReply text200 = ov::standins::ServiceReply::json({{"code", "200"}});
    ov::standins::ServiceReply number200 = ov::standins::ServiceReply::json({{"code", 200}});
    ov::standins::ServiceReply notJson;
    notJson.body = "ok";
    ov::standins::ServiceReply status204;
    status204.status = 204;
    const Case cases[] = {
        {"text 200", kApiCheckPath, text200, service.apiBaseUrl(), false},
        {"number 200", kApiCheckPath, number200, service.apiBaseUrl(), true},
        {"not JSON", kApiCheckPath, notJson, service.apiBaseUrl(), false},
        {"web: any body", kWebCheckPath, notJson, service.baseUrl(), true},
        {"web: 204", kWebCheckPath, status204, service.baseUrl(), false},
    };
    for (const Case &c : cases) {
        // Rules from the case before would otherwise stay in force on the other path.
        service.clearRules();
        ov::standins::PathRule rule;
        rule.reply = c.reply;
        service.setRule(c.path, rule);
        auto measuring = f.prober()->measureDomainSpeed(c.domain, std::chrono::milliseconds(1000));
        const double speed = QCoro::waitFor(measuring);
        EXPECT_EQ(speed < kFailed, c.ok) << c.what;
        // A failure is reported as kFailed, never as a negative value, which would sort ahead of
        // every real speed.
        EXPECT_GE(speed, 0) << c.what;
    }
    EXPECT_EQ(service.requests(kApiCheckPath).last().header("User-Agent"), "Or Vane");
}

// The kind of check follows from the text of the domain, not from the list it came in. The
// service's API base is passed as a web domain here, so it gets the API check and its result goes
// to `api`.
TEST(SpeedTests, AWebDomainNamingAnApiIsCheckedAsOneAndRankedWithThem) {
    ProbeFixture f;
    auto &service = f.service();
    // Nothing answers the endpoint list, so the call's own lists are tested.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/api/").arg(ov::test::refusedPort());
    const auto reply = f.available(f.arguments({dead}, {service.apiBaseUrl()}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(service.requestCount(kApiCheckPath), 1);
    EXPECT_EQ(service.requestCount(kWebCheckPath), 0);
    // The service succeeded and the dead base was refused, so the web domain ranks ahead of the
    // call's own API base.
    EXPECT_EQ(texts(reply->value("api")), (QStringList{service.apiBaseUrl(), dead}));
    EXPECT_EQ(texts(reply->value("web")), QStringList{service.apiBaseUrl()}) << "no web result: the tested web list";
}

TEST(SpeedTests, TheSameDomainInBothListsIsTestedOnce) {
    ProbeFixture f;
    auto &service = f.service();
    // The API base is in both lists and the web base in one, so two checks in all are expected,
    // one on each path.
    ProbeFixture::listAnswers(service, {service.apiBaseUrl()}, {service.apiBaseUrl(), service.baseUrl()});
    const auto reply = f.available(f.arguments({service.apiBaseUrl()}, {service.baseUrl()}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(service.requestCount(kApiCheckPath), 1);
    EXPECT_EQ(service.requestCount(kWebCheckPath), 1);
}

TEST(SpeedTests, WithAVpnUpAnOddPortIsNotTestedAndTheListsComeBackUnranked) {
    ProbeFixture f;
    auto &service = f.service();  // listens on a port other than 80 or 443
    f.vpnUp = true;
    const auto reply = f.available(f.arguments({service.apiBaseUrl()}, {service.baseUrl()}));
    ASSERT_TRUE(reply);
    // Both domains are dropped before the test, so rank() gets no results and gives back the
    // tested lists as they are. The reply is a success all the same and is stored for the VPN
    // state.
    EXPECT_EQ(service.requestCount(kApiCheckPath), 0);
    EXPECT_EQ(service.requestCount(kWebCheckPath), 0);
    EXPECT_EQ(texts(reply->value("api")), QStringList{service.apiBaseUrl()});
    EXPECT_EQ(texts(reply->value("web")), QStringList{service.baseUrl()});
    EXPECT_TRUE(f.defaults.map(AvailableApiAndWeb::kVpnCacheKey));
}

TEST(SpeedTests, AHangingTargetFailsAtTheTimeOutWithoutDelayingTheRest) {
    ProbeFixture f;
    auto &service = f.service();
    auto &hanging = f.service();
    hanging.setRule(kApiCheckPath, ov::test::slowRule(60000));
    f.prober()->settings().speedTestTimeout = std::chrono::milliseconds(400);
    QElapsedTimer clock;
    clock.start();
    // The hanging domain is passed first, so its place at the end of the results comes from when
    // it finished, not from the order of the input.
    auto testing = f.prober()->testSpeeds({hanging.apiBaseUrl(), service.apiBaseUrl()}, {}, false);
    const QList<DomainSpeedResult> results = QCoro::waitFor(testing);
    // The bound is three times the 400 ms time-out, which leaves room for a slow machine but is
    // far from the 60 s the hanging service would take.
    EXPECT_LT(clock.elapsed(), 1200);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].domain, service.apiBaseUrl()) << "results come in completion order";
    EXPECT_LT(results[0].speed, kFailed);
    EXPECT_EQ(results[1].speed, kFailed);
}

// ---- load ----

// 15 endpoints, of which 3 answer slowly, 2 refuse and 1 never answers: the probe ends at the
// speed tests' time-out, and the main thread keeps turning meanwhile.
TEST(ProbeLoad, FifteenEndpointsStayWithinTheBoundAndNeverBlockTheMainThread) {
    ProbeFixture f;
    f.prober()->settings().speedTestTimeout = std::chrono::milliseconds(800);
    QStringList apiList;
    QStringList webList;
    // The API services are made first, so services[i] is the one behind apiList[i]. The rules
    // below and the ranking checks at the end depend on this.
    for (int i = 0; i < 8; ++i) apiList << f.service().apiBaseUrl();
    for (int i = 0; i < 5; ++i) webList << f.service().baseUrl();
    for (int i = 0; i < 2; ++i) webList << QStringLiteral("http://127.0.0.1:%1/").arg(ov::test::refusedPort());
    // Delays of 100, 200 and 300 ms for the first three, all inside the 800 ms time-out, so they
    // succeed in a known order. The fourth never answers in time.
    for (int i = 0; i < 3; ++i) f.services[i]->setRule(kApiCheckPath, ov::test::slowRule(100 + 100 * i));
    f.services[3]->setRule(kApiCheckPath, ov::test::slowRule(60000));
    // Whichever service answers the list request first, the same 8 + 5 + 2 endpoints are tested.
    for (auto &s : f.services) ProbeFixture::listAnswers(*s, apiList, webList);

    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    // The timer shares the main thread's event loop, so a step that blocks the thread delays the
    // next tick. The longest time between two ticks is therefore a measure of the longest block.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
        sinceTick.restart();
    });
    sinceTick.start();
    heartbeat.start();
    QElapsedTimer clock;
    clock.start();
    const auto reply = f.available(f.arguments(apiList, webList));
    const qint64 elapsed = clock.elapsed();
    heartbeat.stop();

    ASSERT_TRUE(reply);
    EXPECT_GE(elapsed, 800) << "the hanging endpoint is given its whole time-out";
    // Tested side by side, the slow endpoints fit inside the hanging one's 800 ms. One after
    // another, their 600 ms would come on top of it.
    EXPECT_LT(elapsed, 800 + 600);
    EXPECT_LT(longestGapMs, 250);
    const QStringList api = texts(reply->value("api"));
    ASSERT_EQ(api.size(), 8);
    EXPECT_EQ(api.last(), apiList[3]) << "the hanging endpoint ranks last";
    // Four quick services take places 0 to 3, the slow ones 4 to 6 and the hanging one 7. The
    // quick ones have no fixed order among themselves, so it is not checked.
    EXPECT_EQ(api.mid(4, 3), apiList.mid(0, 3)) << "the slow ones follow the quick ones, fastest first";
    // The five web services come first, and the two refused addresses stay at the end: a failed
    // domain is ranked last, not removed.
    EXPECT_EQ(texts(reply->value("web")).mid(5).size(), 2);
}
