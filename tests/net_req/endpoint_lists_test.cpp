/*
 * Tests the address lists the client works with: the built-in ones with their environment
 * override, those a host supplies in a reply or a background update, and the probing of single
 * addresses over loopback sockets. An accepted answer replaces the process-wide lists, moves the
 * request client to the first API entry and passes on the speed interval, while an unusable one
 * leaves all of that alone. Since the lists are static state of OVReqUtils, a scope object saves
 * them and puts them back around a test. Exact time limits are checked on a fake clock, which has
 * to be in place before the timed call starts.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QTcpServer>

#include "orvane/net_req/endpoint_settings.h"
#include "orvane/net_req/ov_req_api_speed.h"
#include "orvane/net_req/ov_req_service.h"
#include "tests/host/raw_http_server.h"
#include "tests/net_req/request_fixture.h"

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

// kA and kW are in force when a ListsFixture starts, and kB arrives only through an answer, so
// finding kA alone afterwards means nothing was installed.
const QString kA = QStringLiteral("https://api.a.test/");
const QString kB = QStringLiteral("https://api.b.test/");
const QString kW = QStringLiteral("https://w.test/");

// The three process-wide lists, put back afterwards.
struct ListsScope {
    // These initializers run before the constructor body, so the old lists are saved before they
    // are replaced.
    QStringList api = OVReqUtils::apiList();
    QStringList web = OVReqUtils::webList();
    QStringList direct = OVReqUtils::directList();
    ListsScope(QStringList a, QStringList w, QStringList d) {
        OVReqUtils::setApiList(std::move(a));
        OVReqUtils::setWebList(std::move(w));
        OVReqUtils::setDirectList(std::move(d));
    }
    ~ListsScope() {
        OVReqUtils::setApiList(api);
        OVReqUtils::setWebList(web);
        OVReqUtils::setDirectList(direct);
    }
};

// The host's end of "OrVane" that keeps each call's reply handle, to answer late or never.
struct SilentHost {
    engine::Messenger messenger;
    QList<engine::MethodCall> calls;
    QList<engine::MethodResult> results;
    SilentHost() {
        messenger.setHandler(engine::Side::Host, OrVaneChannel::kName, [this](const QByteArray &message, engine::BinaryReply reply) {
            engine::MethodCall call;
            engine::StandardMethodCodec::decodeMethodCall(message, &call);
            calls.append(call);
            // Holding on to the handle keeps the call open. Both lists grow together, so
            // results[i] answers calls[i].
            results.append(engine::MethodResult(std::move(reply)));
        });
        OrVaneChannel::install(&messenger);
    }
    // Runs before the messenger member is destroyed, so the channel is not left pointing at a dead
    // one.
    ~SilentHost() { OrVaneChannel::install(nullptr); }
};

// A request client and a list service over it, with a recorded speed interval and toasts.
struct ListsFixture {
    // Declared first so that the lists are in place before the request client is built, whose base
    // is expected to be kA, and are put back only after the client and the service are gone.
    ListsScope lists{{kA}, {kW}, {"keep.test"}};
    OVReqUtils requests;
    OVReqService service{requests};
    QStringList intervals;
    QStringList apiListWhenIntervalCame;
    std::shared_ptr<FakeFeedback> feedback = std::make_shared<FakeFeedback>();

    ListsFixture() {
        service.setAnswerLimit(std::chrono::milliseconds(300));
        service.setFeedback(feedback);
        service.setSpeedIntervalSink([this](const QString &interval) {
            intervals << interval;
            // Takes a snapshot of the API list at the moment the interval arrives, which reveals
            // whether the lists were installed before or after it. The order differs between a
            // reply and a background update.
            apiListWhenIntervalCame = OVReqUtils::apiList();
        });
    }
    // A fetch has to end without an error even when the host's answer is useless; callers see the
    // outcome only in the lists.
    void fetch() { ASSERT_FALSE(runToEnd(service.ovGetAvailableApiAndWeb())); }
    void expectUnchanged() const {
        EXPECT_EQ(OVReqUtils::apiList(), QStringList{kA});
        EXPECT_EQ(OVReqUtils::webList(), QStringList{kW});
        EXPECT_EQ(OVReqUtils::directList(), QStringList{"keep.test"});
        EXPECT_EQ(requests.baseUrl(), kA);
        EXPECT_TRUE(intervals.isEmpty());
    }
};

// Lets the system pick a free port and closes it again, so that a connection to it finds no
// listener.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

}  // namespace

TEST(EndpointSettingsTest, BuiltInListsAndTheirOverride) {
    const QStringList api = EndpointSettings::apiList();
    const QStringList web = EndpointSettings::webList();
    EXPECT_EQ(api.size(), 10);
    EXPECT_EQ(web.size(), 5);
    for (const QString &base : api) {
        EXPECT_TRUE(EndpointSettings::isInstallable(base)) << base.toStdString();
        // The text "api" tells the two kinds of built-in address apart: it is part of each API
        // base and of no web base.
        EXPECT_TRUE(base.contains("api")) << base.toStdString();
    }
    for (const QString &base : web) EXPECT_FALSE(base.contains("api")) << base.toStdString();

    // The variables hold comma-separated lists, and blanks around an entry are dropped. They take
    // effect on the next call and stop doing so once unset, so the lists are not fixed at
    // start-up.
    qputenv("OV_API_LIST", "http://127.0.0.1:1/api/, http://127.0.0.1:2/api/");
    qputenv("OV_WEB_LIST", "http://127.0.0.1:1/");
    EXPECT_EQ(EndpointSettings::apiList(), (QStringList{"http://127.0.0.1:1/api/", "http://127.0.0.1:2/api/"}));
    EXPECT_EQ(EndpointSettings::webList(), QStringList{"http://127.0.0.1:1/"});
    qunsetenv("OV_API_LIST");
    qunsetenv("OV_WEB_LIST");
    EXPECT_EQ(EndpointSettings::apiList(), api);
}

TEST(EndpointSettingsTest, LoopbackHttpOnlyWhenAllowed) {
    EXPECT_FALSE(EndpointSettings::isInstallable("http://127.0.0.1:8640/api/"));
    qputenv("OV_ALLOW_LOOPBACK_HTTP", "1");
    EXPECT_TRUE(EndpointSettings::isInstallable("http://127.0.0.1:8640/api/"));
    // The variable opens plain http for loopback addresses only; other hosts still need https.
    EXPECT_FALSE(EndpointSettings::isInstallable("http://api.elsewhere.test/"));
    qunsetenv("OV_ALLOW_LOOPBACK_HTTP");
    // In order: empty, no closing slash, no host, user and password in the address, and a scheme
    // other than https. The closing slash matters because paths are appended directly to a base.
    for (const char *bad : {"", "https://api.test", "https:///", "https://u:p@api.test/", "ftp://api.test/"})
        EXPECT_FALSE(EndpointSettings::isInstallable(QString::fromUtf8(bad))) << bad;
}

TEST(EndpointLists, FirstEntriesAndImageUrlsNeverReadAnEmptyList) {
    ListsScope lists{{}, {}, {}};
    EXPECT_FALSE(OVReqUtils::firstApi());
    EXPECT_FALSE(OVReqUtils::firstWeb());
    // Without a web base the relative path comes back unchanged instead of being joined to
    // nothing.
    EXPECT_EQ(OVReqUtils::imageUrl("icon/1.png"), "icon/1.png");
    OVReqUtils::setWebList({kW, "https://w2.test/"});
    EXPECT_EQ(OVReqUtils::imageUrl("icon/1.png"), kW + "icon/1.png");
    // Addresses that are already absolute are passed through, with http as well as with https.
    EXPECT_EQ(OVReqUtils::imageUrl("https://cdn.test/x.png"), "https://cdn.test/x.png");
    EXPECT_EQ(OVReqUtils::imageUrl("http://cdn.test/x.png"), "http://cdn.test/x.png");
    OVReqUtils requests;
    EXPECT_TRUE(runToEnd(requests.ovInitDio())) << "no API base: the header set is not rebuilt";
}

TEST(GetAvailableApiAndWebCall, ASuccessfulAnswerInstallsTheListsTheBaseAndTheInterval) {
    ScriptedHost host;
    ListsFixture f;
    // Leaves out the direct list and the interval on purpose: the first keeps its old value and
    // the second falls back to "15", as checked below.
    host.answerWith(QVariantMap{{"success", true}, {"api", QStringList{kB, kA}}, {"web", QStringList{kW}}});
    f.fetch();
    ASSERT_EQ(host.calls.size(), 1);
    EXPECT_EQ(host.calls[0].method, "getAvailableApiAndWeb");
    // The call carries the lists in force, so the host knows which addresses to start from.
    EXPECT_EQ(host.calls[0].arguments.value("apiList").toStringList(), QStringList{kA});
    EXPECT_EQ(host.calls[0].arguments.value("webList").toStringList(), QStringList{kW});
    EXPECT_EQ(OVReqUtils::apiList(), (QStringList{kB, kA}));
    EXPECT_EQ(OVReqUtils::webList(), QStringList{kW});
    EXPECT_EQ(OVReqUtils::directList(), QStringList{"keep.test"});
    // The base follows the first entry of the new list, so the order the host chose decides which
    // server is used.
    EXPECT_EQ(f.requests.baseUrl(), kB);
    EXPECT_EQ(f.requests.dio().baseUrl, kB);
    EXPECT_EQ(f.intervals, QStringList{"15"});
    EXPECT_EQ(f.apiListWhenIntervalCame, (QStringList{kB, kA})) << "the interval comes after the lists";

    host.answerWith(QVariantMap{{"success", true}, {"api", QStringList{kA}}, {"direct", QStringList()},
                                {"speedInterval", "30"}, {"fromCache", true}});
    f.fetch();
    EXPECT_EQ(OVReqUtils::webList(), QStringList{kW}) << "an absent web list keeps the one in force";
    // An empty direct list that was sent clears the old one, whereas the missing one in the first
    // answer left "keep.test" in place.
    EXPECT_TRUE(OVReqUtils::directList().isEmpty());
    EXPECT_EQ(f.intervals, (QStringList{"15", "30"}));
}

TEST(GetAvailableApiAndWebCall, AnswersThatChangeNothing) {
    // An answer is taken whole or not at all. The one with a good API list but the number 15 as
    // its interval shows this: the wrong kind in one value keeps kB from being installed.
    const QVariant answers[] = {
        QVariantMap{{"success", false}, {"api", QVariantList()}, {"web", QVariantList()}, {"error", "Invalid parameters"}},
        QVariantMap{{"api", QStringList{kB}}},                                      // success missing
        QVariantMap{{"success", "true"}, {"api", QStringList{kB}}},                 // success of another kind
        QVariantMap{{"success", true}, {"api", 5}},                                 // a list of another kind
        QVariantMap{{"success", true}, {"api", QStringList{kB}}, {"speedInterval", 15}},
        QVariantMap{{"success", true}, {"api", QStringList()}},                     // no API base left
        QVariantMap{{"success", true}, {"api", QStringList{"http://api.evil.test/", ""}}},
        QVariant(QStringLiteral("api")),
        QVariant(),
    };
    for (const QVariant &answer : answers) {
        // Host and fixture are built anew for each answer, so a change made by one cannot carry
        // over into the check of the next.
        ScriptedHost host;
        ListsFixture f;
        host.answerWith(answer);
        f.fetch();
        f.expectUnchanged();
    }
    ScriptedHost host;
    ListsFixture f;
    // An error reply from the channel is treated like an unusable answer and does not escape from
    // the fetch.
    host.answer = [](const HostCall &) { return engine::MethodResponse::error("boom"); };
    f.fetch();
    f.expectUnchanged();
}

TEST(GetAvailableApiAndWebCall, RefusedEntriesAreDroppedAndAnAllRefusedWebListKeepsTheOneInForce) {
    ScriptedHost host;
    ListsFixture f;
    // Only kB passes: the first entry is plain http and the last lacks the closing slash. With no
    // web entry left the old web list stays, but with no API entry left the whole answer would be
    // refused.
    host.answerWith(QVariantMap{{"success", true},
                                {"api", QStringList{"http://api.evil.test/", kB, "https://api.x.test"}},
                                {"web", QStringList{"http://w.evil.test/"}}});
    f.fetch();
    EXPECT_EQ(OVReqUtils::apiList(), QStringList{kB});
    EXPECT_EQ(OVReqUtils::webList(), QStringList{kW});
    EXPECT_EQ(f.requests.baseUrl(), kB);
}

TEST(GetAvailableApiAndWebCall, AHostThatNeverAnswersIsGivenUpAfterTheLimit) {
    // Installed before the fetch starts, so that its limit is measured on the fake clock and not
    // in real time.
    ScopedShared<Clock, FakeClock> clock;
    SilentHost host;
    ListsFixture f;
    auto ended = std::make_shared<Ended>();
    auto fetching = captureVoid(f.service.ovGetAvailableApiAndWeb(), ended);
    // The fixture sets the limit to 300 ms, so the fetch must still be open at 299 and end with
    // the next millisecond.
    clock->advance(299ms);
    EXPECT_FALSE(ended->done);
    clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return ended->done; }));
    // Giving up is a normal end, not a failure passed on to the caller.
    EXPECT_FALSE(ended->error);
    ASSERT_EQ(host.calls.size(), 1);
    // The answer that comes after all is dropped.
    host.results[0].success(QVariantMap{{"success", true}, {"api", QStringList{kB}}});
    // Without this wait the check below could pass merely because the late answer had not arrived
    // yet.
    ASSERT_TRUE(waitDelivered(host.messenger));
    f.expectUnchanged();
    EXPECT_EQ(OVReqService::kDefaultAnswerLimit, std::chrono::seconds(15));
}

TEST(ApiListBackgroundUpdate, MissingListsBecomeEmptyAndTheIntervalComesFirst) {
    ListsFixture f;
    // No web list is sent. A reply to a fetch would keep the old one, but a background update
    // empties it; a missing direct list is kept in both cases.
    f.service.installBackgroundUpdate(QVariantMap{{"success", true}, {"api", QStringList{kB}}, {"speedInterval", "20"}});
    EXPECT_EQ(OVReqUtils::apiList(), QStringList{kB});
    EXPECT_TRUE(OVReqUtils::webList().isEmpty());
    EXPECT_EQ(OVReqUtils::directList(), QStringList{"keep.test"});
    EXPECT_EQ(f.requests.baseUrl(), kB);
    EXPECT_EQ(f.intervals, QStringList{"20"});
    // Still the old list, so here the interval is passed on before the lists are replaced, the
    // reverse of what a fetch does.
    EXPECT_EQ(f.apiListWhenIntervalCame, QStringList{kA});
    // Nothing reads past the end of the empty web list.
    EXPECT_EQ(OVReqUtils::imageUrl("icon/1.png"), "icon/1.png");
}

TEST(ApiListBackgroundUpdate, UpdatesThatChangeNothing) {
    const QVariant updates[] = {
        QVariantMap{{"success", false}, {"api", QStringList{kB}}},
        QVariantMap{{"api", QStringList{kB}}},
        QVariantMap{{"success", true}},  // no API list: an empty one, so no base
        QVariantMap{{"success", true}, {"api", QStringList{"http://api.evil.test/"}}},
        QVariant(QStringList{kB}),
    };
    // Each update gets a fresh fixture, so each is judged against the same starting lists.
    for (const QVariant &update : updates) {
        ListsFixture f;
        f.service.installBackgroundUpdate(update);
        f.expectUnchanged();
    }
}

TEST(TestDomain, StatusesReachExactlyOneCallback) {
    struct Case {
        int status;
        bool success;
        const char *error;  // the exact error text, when it is fixed
        int toasts;
    } cases[] = {
        {200, true, nullptr, 0},
        {204, false, "statusCode:204", 1},
        {206, false, "statusCode:206", 0},
        {404, false, nullptr, 0},
        {500, false, nullptr, 0},
    };
    for (const Case &c : cases) {
        ListsFixture f;
        RawHttpServer server;
        // Written out by hand because a 204 reply carries no body, while the helper is given one
        // for the other statuses.
        server.reply = c.status == 204 ? QByteArray("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n")
                                       : RawHttpServer::response(c.status, "pong", "text/plain");
        QStringList errors;
        QList<TestDomainResponse> successes;
        ASSERT_FALSE(runToEnd(f.service.ovTestDomain(
            server.baseUrl(), [&](const QString &e) { errors << e; },
            [&](const TestDomainResponse &r) { successes << r; }, 5s)));
        // Adding both counts catches a request that reports twice as well as one that reports
        // nothing.
        EXPECT_EQ(successes.size() + errors.size(), 1) << c.status;
        EXPECT_EQ(successes.size() == 1, c.success) << c.status;
        if (c.success) {
            EXPECT_EQ(successes[0].body, "pong");
        }
        if (c.error) {
            EXPECT_EQ(errors.value(0), QString::fromUtf8(c.error));
        }
        // Statuses without a fixed text, 404 and 500, must still give some message, but not the
        // "statusCode:" form used for 204 and 206.
        if (!c.success && !c.error) {
            EXPECT_FALSE(errors.value(0).isEmpty());
            EXPECT_FALSE(errors.value(0).startsWith("statusCode:")) << errors.value(0).toStdString();
        }
        // The list repeats the text c.toasts times, so 204 expects one toast and the other
        // statuses expect an empty list.
        EXPECT_EQ(f.feedback->toasts, QStringList(c.toasts, "URL Code 204")) << c.status;
        // One request per test: a failing status is not tried again.
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(RawHttpServer::header(server.requests[0], "orvane"), "1");
    }
}

TEST(TestDomain, GoesDirectEvenWithAnApplicationProxy) {
    ListsFixture f;
    RawHttpServer server;
    server.reply = RawHttpServer::response(200, "ok", "text/plain");
    const QNetworkProxy previous = QNetworkProxy::applicationProxy();
    // Points the proxy at a port nobody listens on, so a request that went through it would fail
    // and `ok` would stay false.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", closedPort()));
    bool ok = false;
    runToEnd(f.service.ovTestDomain(server.baseUrl(), [](const QString &) {}, [&](const TestDomainResponse &) { ok = true; }, 5s));
    // The proxy is process-wide, so it is put back before the expectation.
    QNetworkProxy::setApplicationProxy(previous);
    EXPECT_TRUE(ok);
}

TEST(TestDomain, TimeOutCancellationAndRefusalGoToTheErrorCallback) {
    ListsFixture f;
    RawHttpServer silent;  // accepts and never answers
    QStringList errors;
    int successes = 0;
    auto onError = [&](const QString &e) { errors << e; };
    auto onSuccess = [&](const TestDomainResponse &) { ++successes; };

    {
        // The fake clock lives only in this block; the cancellation below runs on real time.
        ScopedShared<Clock, FakeClock> clock;
        auto ended = std::make_shared<Ended>();
        auto testing = captureVoid(f.service.ovTestDomain(silent.baseUrl(), onError, onSuccess, 1s), ended);
        clock->advance(999ms);
        EXPECT_TRUE(errors.isEmpty());
        clock->advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return ended->done; }));
        // The text names the limit that was passed in, 1 s here.
        EXPECT_EQ(errors, QStringList{"Connection timed out after 1 s"});
    }

    CancelToken token;
    QTimer::singleShot(50, &token, &CancelToken::cancel);
    QElapsedTimer clock;
    clock.start();
    runToEnd(f.service.ovTestDomain(silent.baseUrl(), onError, onSuccess, 10s, &token));
    // The limit is 10 s and the cancel comes after 50 ms, so ending within a second means the
    // token stopped the request, not the limit.
    EXPECT_LT(clock.elapsed(), 1000);
    // The time-out and the cancellation have added one error each.
    ASSERT_EQ(errors.size(), 2);
    runToEnd(f.service.ovTestDomain(silent.baseUrl(), onError, onSuccess, 10s, &token));
    EXPECT_EQ(errors.size(), 3) << "a cancelled token stops a later request at once";

    // The token is left out here, because it is already cancelled and would end the request before
    // any connection was tried.
    runToEnd(f.service.ovTestDomain(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()), onError, onSuccess, 5s));
    EXPECT_EQ(errors.size(), 4);
    EXPECT_EQ(successes, 0);
}

TEST(TestGoogle, ElapsedMillisecondsOr100000) {
    RawHttpServer server;
    server.reply = RawHttpServer::response(200, "ok", "text/html");
    const double reached = QCoro::waitFor(OVReqAPISpeed::ovTestGoogle(server.baseUrl(), 10s));
    EXPECT_GE(reached, 0);
    // An upper bound well under the 10 s limit, which also rules out the failure value as long as
    // that is not smaller.
    EXPECT_LT(reached, 5000);
    const double down =
        QCoro::waitFor(OVReqAPISpeed::ovTestGoogle(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()), 10s));
    // An unreachable server gives a fixed number instead of an exception, so a caller can compare
    // results without handling errors.
    EXPECT_EQ(down, OVReqAPISpeed::kFailed);
    EXPECT_EQ(OVReqAPISpeed::kTimeout, std::chrono::seconds(10));
}
