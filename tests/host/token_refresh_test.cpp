/*
 * Checks what follows when the service refuses a token with 401: one renewal, a call that gives
 * the App the new token, and a repeat of the refused request. The first tests drive
 * OVTokenRefreshCoordinator alone with a made-up renewal; the later ones send requests through
 * ApiFixture and count what reached the service on each path. Callers that arrive during a renewal
 * join it, and after a failed one new renewals are refused for 30 seconds. Tests that step through
 * that window put a FakeClock in place before they create the object that reads it. The last test
 * searches the captured log for secrets.
 */
#include <QJsonObject>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include "tests/host/api_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"

using namespace std::chrono_literals;
using ov::host::OVTokenRefreshCoordinator;
using ov::standins::PathRule;
using ov::standins::ServiceReply;
using ov::test::ApiFixture;
using ov::test::FakeClock;
using ov::test::LogCapture;
using ov::test::ScopedShared;
using ov::Clock;

namespace {

const QString kUserInfoPath = QStringLiteral("/app/customer/ovgetUserInfogo");
const QString kRefreshPath = QStringLiteral("/app/tourist/ovrefreshTokenrn");

// A renewal that takes a moment and counts how often it ran.
QCoro::Task<OVTokenRefreshCoordinator::Token> slowRenewal(int *runs, OVTokenRefreshCoordinator::Token outcome) {
    // A QCoro task starts running as soon as it is called, so the count goes up before the first
    // pause.
    ++*runs;
    // Keeps the renewal under way long enough for other callers to join it. This is a Qt timer on
    // real time, even in tests that use a FakeClock.
    auto pause = QCoro::sleepFor(30ms);
    co_await pause;
    co_return outcome;
}

QCoro::Task<> refreshInto(OVTokenRefreshCoordinator *c, int *runs, OVTokenRefreshCoordinator::Token outcome,
                          QList<OVTokenRefreshCoordinator::Token> *results) {
    // The lambda is no coroutine itself: it passes copies on to slowRenewal, which keeps them in
    // its own frame. The pointers must stay valid until the result has been appended.
    auto refreshing = c->refresh([runs, outcome] { return slowRenewal(runs, outcome); });
    results->append(co_await refreshing);
}

OVTokenRefreshCoordinator::Token refreshNow(OVTokenRefreshCoordinator &c, int *runs,
                                            OVTokenRefreshCoordinator::Token outcome) {
    QList<OVTokenRefreshCoordinator::Token> results;
    // Runs an event loop until the task ends, so the pause in slowRenewal can elapse.
    QCoro::waitFor(refreshInto(&c, runs, outcome, &results));
    return results.value(0);
}

// With times at -1 the rule answers every request. With 1 it answers a single one, after which the
// next rule or the service's normal behaviour takes over; that is how a test refuses a request and
// lets its repeat through.
PathRule refreshAnswerWith(ServiceReply reply, int times = -1) {
    PathRule rule;
    rule.reply = std::move(reply);
    rule.times = times;
    return rule;
}

// The App's side of a signed-in session: headers as the library sends them.
QVariantMap sessionHeaders(const QString &token) {
    // The token stands alone, with no scheme such as "Bearer" before it, so the tests can compare
    // the header with the token directly.
    return {{"User-Agent", "Or Vane"},
            {"deviceId", ApiFixture::kDeviceId},
            {"orvane", "1"},
            {"platform", "2"},
            {"content-type", "application/json"},
            {"Authorization", token}};
}

}  // namespace

TEST(TokenRefreshCoordinator, ConcurrentCallersShareOneRenewal) {
    OVTokenRefreshCoordinator c;
    int runs = 0;
    QList<OVTokenRefreshCoordinator::Token> results;
    // Each call runs up to its first wait before the loop goes on, and keeps running although the
    // returned task is dropped. After the loop one renewal is under way and four callers have
    // joined it.
    for (int i = 0; i < 5; ++i) refreshInto(&c, &runs, QStringLiteral("t1"), &results);
    // Still running for certain: the pause needs the event loop, which has not turned since the
    // calls.
    EXPECT_TRUE(c.refreshing());
    ASSERT_TRUE(ov::test::waitUntil([&] { return results.size() == 5; }));
    EXPECT_EQ(runs, 1);
    for (const auto &r : results) EXPECT_EQ(r, QStringLiteral("t1"));
    EXPECT_FALSE(c.refreshing());
}

TEST(TokenRefreshCoordinator, FailureIsRememberedForTheCooldown) {
    ScopedShared<Clock, FakeClock> clock;
    OVTokenRefreshCoordinator c(30s);
    int runs = 0;
    // std::nullopt stands for a failed renewal, both as what the renewal returns and as what the
    // caller gets.
    EXPECT_EQ(refreshNow(c, &runs, std::nullopt), std::nullopt);
    EXPECT_EQ(runs, 1);

    clock->advance(10s);
    // This renewal would succeed if it ran. The answer nullopt and the unchanged count together
    // show that it was never started.
    EXPECT_EQ(refreshNow(c, &runs, QStringLiteral("t")), std::nullopt) << "refused within the cool-down";
    EXPECT_EQ(runs, 1);

    clock->advance(21s);  // 31 s after the failure
    EXPECT_EQ(refreshNow(c, &runs, QStringLiteral("t")), QStringLiteral("t"));
    EXPECT_EQ(runs, 2);

    // A success clears the memory: the next renewal runs at once.
    clock->advance(5s);
    // Only 5 s after the last renewal: the cool-down follows a failure, not a success.
    EXPECT_EQ(refreshNow(c, &runs, QStringLiteral("t2")), QStringLiteral("t2"));
    EXPECT_EQ(runs, 3);
}

TEST(TokenRefreshCoordinator, JoinedCallersOfAFailureDoNotRestartIt) {
    OVTokenRefreshCoordinator c(30s);
    int runs = 0;
    QList<OVTokenRefreshCoordinator::Token> results;
    // All three wait on the same renewal and get its nullopt; none of them may take that as a
    // reason to start another.
    for (int i = 0; i < 3; ++i) refreshInto(&c, &runs, std::nullopt, &results);
    ASSERT_TRUE(ov::test::waitUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(runs, 1);
    for (const auto &r : results) EXPECT_EQ(r, std::nullopt);
}

TEST(TokenRefreshThroughHost, FiveSimultaneous401sMakeOneRenewal) {
    ApiFixture f;
    LogCapture log;
    // A token the service did issue and then let expire, so the 401s come from its own check and
    // not from a rule.
    const QString stale = f.service.issueToken(ApiFixture::kUser);
    f.service.expireTokens();

    // Calls to the App and replies go into one list, because the order between the two kinds is
    // what is tested.
    QStringList events;  // what the App sees, in order
    f.appAnswer = [&events](const ov::engine::MethodCall &call, const ov::engine::MethodResult &) {
        events << "call:" + call.method;
    };
    // Holds the renewal back until all five refused calls wait for it. Otherwise it might end
    // before the last 401 arrives, and the test would depend on timing.
    f.holdRenewal();
    QList<QVariantMap> replies;
    for (int i = 0; i < 5; ++i) {
        const QVariantMap args = f.request("GET", kUserInfoPath,
                                           {{"headers", sessionHeaders(stale)}, {"userId", ApiFixture::kUser}});
        f.app.invokeMethod(QStringLiteral("apiRequest"), args, [&events, &replies](const ov::engine::MethodResponse &r) {
            events << "reply";
            replies.append(r.value.toMap());
        });
    }
    ASSERT_TRUE(f.releaseRenewalOnceJoinedBy(5)) << "callers " << f.coordinator.callers();
    ASSERT_TRUE(ov::test::waitUntil([&] { return replies.size() == 5; }, 5000));

    // One renewal on the wire, built from the failed call.
    const auto renewals = f.service.requests(kRefreshPath);
    ASSERT_EQ(renewals.size(), 1);
    EXPECT_EQ(renewals[0].method, "POST");
    // The device comes from the "deviceId" header of the refused call and the user name from its
    // "userId" argument.
    EXPECT_EQ(renewals[0].json(), QJsonObject({{"deviceId", ApiFixture::kDeviceId}, {"userName", ApiFixture::kUser}}));
    // The refused token is not sent along with the request for a new one.
    EXPECT_EQ(renewals[0].headerCount("Authorization"), 0);
    EXPECT_EQ(renewals[0].header("deviceId"), ApiFixture::kDeviceId.toUtf8());
    EXPECT_EQ(renewals[0].header("User-Agent"), "Or Vane");
    EXPECT_EQ(renewals[0].header("Content-Type"), "application/json");

    // One "onTokenRefreshed", before every reply.
    ASSERT_EQ(f.appMethods(), QStringList{"onTokenRefreshed"});
    const QString fresh = f.appCalls[0].arguments.toMap().value("token").toString();
    EXPECT_EQ(f.service.tokenOwner(fresh), ApiFixture::kUser);
    EXPECT_EQ(events, (QStringList{"call:onTokenRefreshed", "reply", "reply", "reply", "reply", "reply"}));

    // Five failed requests and five repeats with the new token, other headers unchanged.
    const auto seen = f.service.requests(kUserInfoPath);
    // Two for each of the five calls, the refused one and its repeat. The order among them is not
    // fixed, so the loop tells them apart by their token.
    ASSERT_EQ(seen.size(), 10);
    int repeats = 0;
    for (const auto &r : seen) {
        if (r.header("Authorization") == fresh.toUtf8()) ++repeats;
        else EXPECT_EQ(r.header("Authorization"), stale.toUtf8());
        EXPECT_EQ(r.header("deviceId"), ApiFixture::kDeviceId.toUtf8());
        EXPECT_EQ(r.header("platform"), "2");
        // The new token takes the place of the old one; a second "Authorization" header beside it
        // would count as 2.
        EXPECT_EQ(r.headerCount("Authorization"), 1);
    }
    EXPECT_EQ(repeats, 5);
    for (const QVariantMap &r : replies) {
        EXPECT_EQ(r.value("code"), QVariant(qlonglong(200)));
        EXPECT_EQ(r.value("data").toMap().value("userName"), QVariant(ApiFixture::kUser));
    }
    // Neither token reaches the console.
    EXPECT_FALSE(log.all().contains(stale));
    // Holds for the old token as well, and the header's name must not show up in any case either.
    EXPECT_FALSE(log.all().contains(fresh));
    EXPECT_FALSE(log.all().contains("Authorization", Qt::CaseInsensitive));
}

// The App takes a renewal only for the session whose token the service refused: the host names
// that token, the refused request's "Authorization" under whatever case its name came in.
TEST(TokenRefreshThroughHost, TheRenewalNamesTheTokenItReplaces) {
    struct Case {
        const char *name;
        QString header;  // empty: no "Authorization" sent
        QString replaced;
    } cases[] = {
        {"as the App sends it", "Authorization", "refused-token"},
        {"the name in lower case", "authorization", "refused-token"},
        {"no token sent", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ApiFixture f;
        // Refuses the first request whatever its token is, so even the case without a token
        // reaches the renewal.
        f.service.setRule(kUserInfoPath, refreshAnswerWith(ServiceReply::unauthorized(), 1));
        QVariantMap headers = sessionHeaders("unused");
        // Map keys are case-sensitive: without this, "authorization" would sit next to
        // "Authorization" and the request would carry both.
        headers.remove("Authorization");
        if (!c.header.isEmpty()) headers.insert(c.header, "refused-token");
        ASSERT_TRUE(f.api(f.request("GET", kUserInfoPath, {{"headers", headers}, {"userId", ApiFixture::kUser}})));
        ASSERT_EQ(f.appMethods(), QStringList{"onTokenRefreshed"});
        const QVariantMap sent = f.appCalls[0].arguments.toMap();
        EXPECT_EQ(f.service.tokenOwner(sent.value("token").toString()), ApiFixture::kUser);
        // The key is there even when no token was sent, with empty text as its value.
        ASSERT_TRUE(sent.contains("replacedToken"));
        EXPECT_EQ(sent.value("replacedToken"), QVariant(c.replaced));
    }
}

TEST(TokenRefreshThroughHost, TextAndNumeric401BothStartTheRenewal) {
    // The second case comes with HTTP 200, so the code in the body alone must be enough to start a
    // renewal, as text or as a number.
    struct Case {
        const char *name;
        ServiceReply reply;
    } cases[] = {
        {"text 401 with HTTP 401", ServiceReply::unauthorized()},
        {"number 401 with HTTP 200", ServiceReply::failure(401, "expired")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ApiFixture f;
        f.service.setRule(kUserInfoPath, refreshAnswerWith(c.reply, 1));
        const QString token = f.service.issueToken(ApiFixture::kUser);
        auto reply = f.api(f.request("GET", kUserInfoPath, {{"headers", sessionHeaders(token)}, {"userId", ApiFixture::kUser}}));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->value("code"), QVariant(qlonglong(200)));
        EXPECT_EQ(f.service.requestCount(kRefreshPath), 1);
        // The refused request and its repeat.
        EXPECT_EQ(f.service.requestCount(kUserInfoPath), 2);
    }
}

TEST(TokenRefreshThroughHost, FailureThen401WithinTheMemoryWindowSendsNoSecondRenewal) {
    // In place before the fixture is built, so that the host measures the cool-down on this clock
    // from the start.
    ScopedShared<Clock, FakeClock> clock;
    ApiFixture f;
    f.service.setRule(kRefreshPath, refreshAnswerWith(ServiceReply::serverError()));
    // Unlimited, so that a wrongly repeated request would be refused as well and show up in the
    // count.
    f.service.setRule(kUserInfoPath, refreshAnswerWith(ServiceReply::unauthorized()));
    const QVariantMap args =
        f.request("GET", kUserInfoPath, {{"headers", sessionHeaders("stale")}, {"userId", ApiFixture::kUser}});

    auto first = f.api(args);
    ASSERT_TRUE(first);
    // With the renewal failed, the caller gets the service's own 401, its code still text.
    EXPECT_EQ(first->value("code"), QVariant(QStringLiteral("401")));
    EXPECT_EQ(f.service.requestCount(kRefreshPath), 1);

    clock->advance(10s);
    auto second = f.api(args);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value("code"), QVariant(QStringLiteral("401")));
    EXPECT_EQ(f.service.requestCount(kRefreshPath), 1) << "no renewal within 30 s of a failed one";
    // One for each call so far: without a new token there is nothing to repeat a request with.
    EXPECT_EQ(f.service.requestCount(kUserInfoPath), 2) << "and no repetition";

    // 10 + 21 = 31 s since the failed renewal, just past the 30 s window.
    clock->advance(21s);
    // The renewal path works normally again, and the rule below refuses a single request, so the
    // repeat can succeed.
    f.service.clearRules();
    f.service.setRule(kUserInfoPath, refreshAnswerWith(ServiceReply::unauthorized(), 1));
    auto third = f.api(args);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->value("code"), QVariant(qlonglong(200)));
    // The failed renewal of the first call and this one; the second call added none.
    EXPECT_EQ(f.service.requestCount(kRefreshPath), 2);
    // The App is told only about the renewal that succeeded.
    EXPECT_EQ(f.appMethods(), QStringList{"onTokenRefreshed"});
}

TEST(TokenRefreshThroughHost, RenewalRepliesThatDoNotCount) {
    struct Case {
        const char *name;
        QJsonObject body;
        // Whether the reply counts as a renewal. That takes a token at the top level that is
        // non-empty text, and a code for success; the two accepted rows show number 200 and text
        // "0".
        bool renewed;
    } cases[] = {
        {"number 200 and a top-level token", {{"code", 200}, {"token", "new"}}, true},
        {"text 0 and a top-level token", {{"code", "0"}, {"token", "new"}}, true},
        {"token only inside data", {{"code", "0"}, {"data", QJsonObject{{"token", "new"}}}}, false},
        {"empty token", {{"code", "200"}, {"token", ""}}, false},
        {"numeric token", {{"code", "200"}, {"token", 5}}, false},
        {"other code", {{"code", "500"}, {"token", "new"}}, false},
        {"no code", {{"token", "new"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ApiFixture f;
        f.service.setRule(kRefreshPath, refreshAnswerWith(ServiceReply::json(c.body)));
        f.service.setRule(kUserInfoPath, refreshAnswerWith(ServiceReply::unauthorized(), 1));
        // Comes into use once the rule above has answered its one request, so "again" can only be
        // the answer to a later request.
        f.service.addRule(kUserInfoPath, refreshAnswerWith(ServiceReply::ok(QStringLiteral("again"))));
        auto reply = f.api(f.request("GET", kUserInfoPath, {{"headers", sessionHeaders("stale")}, {"userId", ApiFixture::kUser}}));
        ASSERT_TRUE(reply);
        // A call to the App comes before the reply it preceded: nothing more to wait for.
        if (c.renewed) {
            EXPECT_EQ(reply->value("data"), QVariant(QStringLiteral("again")));
            // Index 1 is the repeat. value() gives an empty request when there is none, so a
            // missing repeat fails the check instead of stopping the program.
            EXPECT_EQ(f.service.requests(kUserInfoPath).value(1).header("Authorization"), "new");
            EXPECT_EQ(f.appMethods(), QStringList{"onTokenRefreshed"});
        } else {
            EXPECT_EQ(reply->value("code"), QVariant(QStringLiteral("401")));
            // Only the refused request: a reply that does not count leads to no repeat.
            EXPECT_EQ(f.service.requestCount(kUserInfoPath), 1);
            EXPECT_TRUE(f.appCalls.isEmpty());
            // The failure starts the cool-down.
            auto again = f.api(f.request("GET", kUserInfoPath, {{"headers", sessionHeaders("stale")}, {"userId", ApiFixture::kUser}}));
            ASSERT_TRUE(again);
            EXPECT_EQ(f.service.requestCount(kRefreshPath), 1);
        }
    }
}

TEST(TokenRefreshThroughHost, RepetitionWithoutAnswerGivesTheFirst401) {
    ApiFixture f;
    LogCapture log;
    f.service.setRule(kUserInfoPath, refreshAnswerWith(ServiceReply::unauthorized(), 1));
    PathRule drop;
    // Ends the request without an answer, unlike an error reply, which is an answer.
    drop.drop = true;
    f.service.addRule(kUserInfoPath, drop);
    auto reply = f.api(f.request("GET", kUserInfoPath, {{"headers", sessionHeaders("stale")}, {"userId", ApiFixture::kUser}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("code"), QVariant(QStringLiteral("401")));
    // The renewal itself went well, so the App has the new token even though the repeat failed.
    EXPECT_EQ(f.appMethods(), QStringList{"onTokenRefreshed"});
    // The repetition has its own three attempts.
    EXPECT_EQ(log.containing("performAPIRequest error attempt 3 [GET").size(), 1);
}

TEST(TokenRefreshThroughHost, UnreachableRenewalIsAFailure) {
    ApiFixture f;
    LogCapture log;
    PathRule drop;
    drop.drop = true;
    f.service.setRule(kRefreshPath, drop);
    f.service.setRule(kUserInfoPath, refreshAnswerWith(ServiceReply::unauthorized()));
    auto reply = f.api(f.request("GET", kUserInfoPath, {{"headers", sessionHeaders("stale")}, {"userId", ApiFixture::kUser}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("code"), QVariant(QStringLiteral("401")));
    // The method in the log line tells the renewal, a POST, from the refused GET.
    EXPECT_EQ(log.containing("performAPIRequest error attempt 3 [POST").size(), 1) << "three attempts to renew";
    EXPECT_EQ(f.service.requestCount(kUserInfoPath), 1);
    EXPECT_TRUE(f.appCalls.isEmpty());
}

TEST(ApiRequestLogs, NoSecretReachesTheConsole) {
    ApiFixture f;
    LogCapture log;
    // The log is searched for both forms of the password, the plain text and this enciphered one.
    const QString password = f.service.cipher().encipher(QStringLiteral("corvantis-demo"));
    // Puts a secret in each place a request can carry one here: header, query and body.
    auto args = f.request("POST", "/app/tourist/ovdeviceLogindn",
                          {{"headers", sessionHeaders("secret-token-1")},
                           {"userId", ApiFixture::kUser},
                           {"queryParams", QVariantMap{{"tk", "secret-token-2"}}},
                           {"bodyParams", QVariantMap{{"username", ApiFixture::kUser}, {"password", password}}}});
    args["baseUrl"] = QStringLiteral("http://127.0.0.1:1/");  // refused: every failure line is written
    ASSERT_TRUE(f.api(args));

    f.service.setRule(kUserInfoPath, refreshAnswerWith(ServiceReply::unauthorized(), 1));
    // The second half takes the path of a refused and renewed call, which brings the new token
    // into play as one more secret.
    ASSERT_TRUE(f.api(f.request("GET", kUserInfoPath, {{"headers", sessionHeaders("secret-token-3")}, {"userId", ApiFixture::kUser}})));
    ASSERT_EQ(f.appMethods(), QStringList{"onTokenRefreshed"});
    const QString renewed = f.appCalls[0].arguments.toMap().value("token").toString();

    const QString all = log.all();
    // An empty log would pass the search below without showing anything.
    EXPECT_FALSE(all.isEmpty());
    // "secret-token" is the common start of the three numbered tokens, so one search covers them
    // all.
    for (const QString &secret : {QStringLiteral("secret-token"), password, QStringLiteral("corvantis-demo"), renewed,
                                  QStringLiteral("Authorization")}) {
        EXPECT_FALSE(all.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
    }
}
