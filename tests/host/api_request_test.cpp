#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <limits>

#include "engine/threads.h"
#include "tests/host/api_fixture.h"
#include "tests/host/raw_http_server.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"

using namespace std::chrono_literals;
using ov::Clock;
using ov::host::ApiRequestExecutor;
using ov::standins::PathRule;
using ov::standins::ServiceReply;
using ov::test::ApiFixture;
using ov::test::FakeClock;
using ov::test::LogCapture;
using ov::test::nullValue;
using ov::test::ScopedShared;

namespace {

// Answered with code 200 when no rule is set, so tests that look at the request rather than the
// answer use it as it stands.
const QString kVersionPath = QStringLiteral("/app/tourist/ovneedUpdatene");
const QString kProbePath = QStringLiteral("/probe");

// With the default of -1 the rule keeps answering however many requests come. A positive `times`
// lets a rule added after it take over once that many requests have used it up.
PathRule answerWith(ServiceReply reply, int times = -1) {
    PathRule rule;
    rule.reply = std::move(reply);
    rule.times = times;
    return rule;
}

// The body goes out as given, whatever the content type claims, which lets a test send an empty
// body, a JSON list or plain text where the host expects a JSON object.
ServiceReply raw(int status, const QByteArray &body, const QByteArray &contentType = "application/json") {
    ServiceReply r;
    r.status = status;
    r.contentType = contentType;
    r.body = body;
    return r;
}

// A port on which nothing listens.
quint16 refusedPort() {
    // Listening on port 0 makes the system pick a free port. The number is read before close(),
    // because a closed server reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Passed through received() so that a nullptr in the host's reply becomes the invalid QVariant the
// App sees. The two do not compare equal, so without this step the expected map would not match.
QVariantMap failure(const QString &msg) { return ov::test::received(ApiRequestExecutor::failureReply(msg)); }

// A reply and the retry pauses waited for it on the fake clock, in order.
struct PausedReply : std::optional<QVariantMap> {
    // Each entry is the delay the host asked the clock for, not a measured time, so tests can
    // compare it exactly.
    QList<std::chrono::milliseconds> pauses;
    int retriesBeforeTheEnd = 0;  // retries logged while a pause was not yet over
};

// Sends "apiRequest" and ends each retry pause on `clock` once the host waits for it: a millisecond
// short of it first (no retry may start then), then the rest.
PausedReply sendAndWaitOutPauses(ApiFixture &f, FakeClock &clock, const LogCapture &log, const QVariantMap &args) {
    PausedReply out;
    // Shared with the callback, which may still run after this function has given up waiting and
    // returned.
    auto got = std::make_shared<std::optional<ov::engine::MethodResponse>>();
    f.app.invokeMethod(QStringLiteral("apiRequest"), args, [got](const ov::engine::MethodResponse &r) { *got = r; });
    // Each turn handles one pause. The loop ends when the response is there, or when 20 s bring
    // neither a response nor a pending delay; in that case the result stays empty and the caller's
    // ASSERT_TRUE(reply) fails.
    while (ov::test::waitUntil([&] { return got->has_value() || clock.pendingCount() > 0; }, 20000) && !*got) {
        // Takes the first pending delay, as a single request waits on one pause at a time. Attempt
        // time-outs do not appear here: PausesGrowWithEachAttempt uses a 50 ms time-out and still
        // expects just 150 ms and 300 ms.
        const std::chrono::milliseconds pause = clock.pendingDelays().value(0);
        out.pauses << pause;
        // Counted before the clock moves, so the difference shows retries that came early. For a
        // 500 ms pause the clock is first moved 499 ms, where a new retry line counts as too soon,
        // and the last 1 ms then ends the pause.
        const qsizetype retries = log.containing("performAPIRequest retry").size();
        clock.advance(pause - 1ms);
        out.retriesBeforeTheEnd += int(log.containing("performAPIRequest retry").size() - retries);
        clock.advance(1ms);
    }
    // The same condition as in ApiFixture::api: an error response or a value that is not a map
    // leaves the optional empty, while the pauses gathered so far are kept.
    if (*got && (*got)->isSuccess() && (*got)->value.typeId() == QMetaType::QVariantMap) out.emplace((*got)->value.toMap());
    return out;
}

}  // namespace

// joinUrl drops one slash when the base ends with one and the path starts with one, and it adds
// none. So ".../api" and "x" run together as ".../apix", and "/" with "//x" keeps two of its three
// slashes.
TEST(ApiRequestUrl, JoinDropsOnlyOneDoubledSlash) {
    struct Case {
        const char *base, *path, *joined;
    } cases[] = {
        {"https://a.test/", "/x/y", "https://a.test/x/y"},
        {"https://a.test/", "x", "https://a.test/x"},
        {"https://a.test", "/x", "https://a.test/x"},
        {"https://a.test/api", "x", "https://a.test/apix"},
        {"https://a.test/", "//x", "https://a.test//x"},
        {"https://a.test//", "/x", "https://a.test//x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ApiRequestExecutor::joinUrl(QString::fromLatin1(c.base), QString::fromLatin1(c.path)),
                  QString::fromLatin1(c.joined));
    }
}

TEST(ApiRequestWire, HeadersQueryAndMethodArriveAsSent) {
    ApiFixture f;
    // The content type is given in lower case on purpose of the count below: header names ignore
    // case, so it has to replace the host's default "Content-Type" instead of going out beside it.
    // The empty "firebase_pntoken" must still be sent as a header.
    const QVariantMap headers{{"User-Agent", "Or Vane"},
                              {"deviceId", ApiFixture::kDeviceId},
                              {"isDarkMode", "true"},
                              {"Accept-Language", "zh-Hant-HK"},
                              {"firebase_pntoken", ""},
                              {"content-type", "application/json"},
                              {"Authorization", "tok-123"}};
    // The value of "q" has to be percent-encoded on the wire. Sent raw, "a b&c=d" would be split
    // at the ampersand into q = "a b" and a second item c = "d". The number, flag and fraction
    // check that values which are not text are converted.
    const QVariantMap query{{"parentId", 7}, {"q", "a b&c=d"}, {"flag", true}, {"ratio", 1.5}};
    auto reply = f.api(f.request("GET", kVersionPath + "?v=1", {{"headers", headers}, {"queryParams", query}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("code"), QVariant(qlonglong(200)));

    const auto seen = f.service.requests(kVersionPath);
    ASSERT_EQ(seen.size(), 1);
    const auto &r = seen.first();
    EXPECT_EQ(r.method, "GET");
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_EQ(r.header("User-Agent"), "Or Vane");
    EXPECT_EQ(r.header("deviceId"), ApiFixture::kDeviceId.toUtf8());
    EXPECT_EQ(r.header("isDarkMode"), "true");
    EXPECT_EQ(r.header("Accept-Language"), "zh-Hant-HK");
    EXPECT_EQ(r.headerCount("firebase_pntoken"), 1);
    EXPECT_EQ(r.header("Authorization"), "tok-123");  // as given, no prefix
    EXPECT_EQ(r.headerCount("Content-Type"), 1);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // Items already in the URL come first; values arrive as their text form.
    EXPECT_EQ(r.query.queryItemValue("v"), "1");
    EXPECT_EQ(r.query.queryItemValue("parentId"), "7");
    EXPECT_EQ(r.query.queryItemValue("q", QUrl::FullyDecoded), "a b&c=d");
    EXPECT_EQ(r.query.queryItemValue("flag"), "true");
    EXPECT_EQ(r.query.queryItemValue("ratio"), "1.5");
    EXPECT_EQ(r.query.queryItems().first().first, "v");
}

// Every case passes the same bodyParams, so the method alone decides whether they are sent. For
// GET and DELETE they are dropped without an error and the request still goes out.
TEST(ApiRequestWire, BodyOnlyForPostAndPut) {
    ApiFixture f;
    f.service.setRule(kProbePath, answerWith(ServiceReply::ok()));
    const QVariantMap body{{"nodeIp", "1.2.3.4"}, {"id", 3}};
    struct Case {
        const char *method;
        bool hasBody;
    } cases[] = {{"POST", true}, {"PUT", true}, {"GET", false}, {"DELETE", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        // Forgets the requests of the previous method, so that the size check below counts this
        // case alone.
        f.service.clearRequests();
        ASSERT_TRUE(f.api(f.request(c.method, kProbePath, {{"bodyParams", body}})));
        const auto seen = f.service.requests(kProbePath);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen.first().method, QByteArray(c.method));
        if (c.hasBody)
            EXPECT_EQ(seen.first().json(), QJsonObject({{"nodeIp", "1.2.3.4"}, {"id", 3}}));
        else
            EXPECT_TRUE(seen.first().body.isEmpty());
    }
}

TEST(ApiRequestWire, ABodyJsonCannotCarryIsLeftOutNotSentAsNull) {
    ApiFixture f;
    f.service.setRule(kProbePath, answerWith(ServiceReply::ok()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no NaN or infinity, and Qt would write them as null. One such value costs the whole
    // body: in the second case the valid "userName" is dropped too, and the third shows that lists
    // and maps inside the body are searched as well. The request itself is still sent, with an
    // empty body.
    const QVariantMap bodies[] = {
        {{"latency", nan}},
        {{"userName", "a"}, {"latency", -inf}},
        {{"nodes", QVariantList{1, QVariantMap{{"delay", nan}}}}},
        {{"raw", QByteArray("bytes")}},
    };
    for (const QVariantMap &body : bodies) {
        SCOPED_TRACE(QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact).toStdString());
        f.service.clearRequests();
        ASSERT_TRUE(f.api(f.request("POST", kProbePath, {{"bodyParams", body}})));
        const auto seen = f.service.requests(kProbePath);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen.first().method, "POST");
        EXPECT_TRUE(seen.first().body.isEmpty()) << seen.first().body.constData();
    }
}

TEST(ApiRequestWire, LowerCasePostIsSentAsGivenWithoutBody) {
    // The stand-in's HTTP parser refuses lower-case methods, so a bare socket reads the request.
    ApiFixture f;
    ov::test::RawHttpServer server;
    server.reply = ov::test::RawHttpServer::response(200, "{\"code\":\"0\"}");
    // The check for methods that carry a body is case-sensitive, so "post" does not count as
    // "POST" and bodyParams is left out, while the method text is passed on unchanged.
    auto args = f.request("post", "/p", {{"bodyParams", QVariantMap{{"a", 1}}}});
    args["baseUrl"] = server.baseUrl();
    auto reply = f.api(args);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("code"), QVariant(QStringLiteral("0")));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].startsWith("post /p HTTP/1.1\r\n")) << server.requests[0].constData();
    EXPECT_TRUE(ov::test::RawHttpServer::body(server.requests[0]).isEmpty());
}

TEST(ApiRequestWire, OneNonTextHeaderDropsEveryCallerHeader) {
    ApiFixture f;
    // The number 2 makes the whole header map unusable, not just its own entry, so the two valid
    // text headers are lost with it. The host's default Content-Type does not come from this map
    // and is still sent.
    const QVariantMap headers{{"deviceId", "abc"}, {"Authorization", "t"}, {"platform", 2}};
    ASSERT_TRUE(f.api(f.request("GET", kVersionPath, {{"headers", headers}})));
    // value(0) gives an empty record when no request arrived. The three zero counts would hold for
    // that too, so the Content-Type check is the one that proves a request was made.
    const auto r = f.service.requests(kVersionPath).value(0);
    EXPECT_EQ(r.headerCount("deviceId"), 0);
    EXPECT_EQ(r.headerCount("Authorization"), 0);
    EXPECT_EQ(r.headerCount("platform"), 0);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
}

TEST(ApiRequestWire, CallerContentTypeReplacesTheDefault) {
    ApiFixture f;
    ASSERT_TRUE(f.api(f.request("GET", kVersionPath, {{"headers", QVariantMap{{"Content-Type", "text/plain"}}}})));
    const auto r = f.service.requests(kVersionPath).value(0);
    EXPECT_EQ(r.headerCount("Content-Type"), 1);
    EXPECT_EQ(r.header("Content-Type"), "text/plain");
}

TEST(ApiRequestWire, HeadersThatWouldSplitTheRequestAreLeftOut) {
    ApiFixture f;
    // A CR LF inside a value would end the header line and start a new one, here "Injected: 1",
    // and a header name may not contain a blank. In contrast to a value that is not text, such a
    // header does not take the others with it: "deviceId" still arrives.
    const QVariantMap headers{{"deviceId", "abc"}, {"x-evil", "a\r\nInjected: 1"}, {"bad name", "v"}};
    ASSERT_TRUE(f.api(f.request("GET", kVersionPath, {{"headers", headers}})));
    const auto r = f.service.requests(kVersionPath).value(0);
    EXPECT_EQ(r.header("deviceId"), "abc");
    EXPECT_EQ(r.headerCount("Injected"), 0);
    EXPECT_EQ(r.headerCount("x-evil"), 0);
}

TEST(ApiRequestArguments, BadCallsAnswerWithoutSending) {
    ApiFixture f;
    const QVariantMap good = f.request("GET", kVersionPath);
    // Both helpers copy the valid request and change one key, so each case fails for exactly one
    // reason.
    auto without = [&](const char *key) {
        QVariantMap m = good;
        m.remove(QLatin1String(key));
        return m;
    };
    auto with = [&](const char *key, const QVariant &v) {
        QVariantMap m = good;
        m.insert(QLatin1String(key), v);
        return m;
    };
    // The message depends on how far a call gets. Arguments that are not a map give "Invalid
    // arguments", a required key that is missing or not text gives "Invalid parameters", and a
    // well-formed call whose URL or method cannot be sent gives "Network request failed".
    struct Case {
        const char *name;
        QVariant args;
        QString msg;
    } cases[] = {
        {"not a map", QStringLiteral("GET"), "Invalid arguments"},
        {"no arguments", QVariant(), "Invalid arguments"},
        {"a list", QVariantList{good}, "Invalid arguments"},
        {"no method", without("method"), "Invalid parameters"},
        {"no baseUrl", without("baseUrl"), "Invalid parameters"},
        {"no path", without("path"), "Invalid parameters"},
        {"numeric path", with("path", 5), "Invalid parameters"},
        {"not a URL", with("baseUrl", QStringLiteral("http://exa mple.test/")), "Network request failed"},
        {"a local file", with("baseUrl", QStringLiteral("file:///etc/")), "Network request failed"},
        {"no host", with("baseUrl", QStringLiteral("https:///")), "Network request failed"},
        {"a method with blanks", with("method", QStringLiteral("GET /x HTTP/1.1\r\n")), "Network request failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer t;
        t.start();
        auto reply = f.api(c.args);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, failure(c.msg));
        EXPECT_LT(t.elapsed(), 500) << "nothing to retry";
        EXPECT_TRUE(reply->contains("data") && ov::engine::args::isNull(reply->value("data")));
    }
    EXPECT_TRUE(f.service.requests().isEmpty());
}

TEST(ApiRequestReplies, EveryAnswerBecomesAMap) {
    ApiFixture f;
    const QVariantMap parseFailed502{{"code", "502"}, {"msg", "Response parsing failed"}, {"data", nullValue()}};
    // A body that is a JSON object is passed on with its own keys and value kinds, whatever the
    // HTTP status: "code" stays a number or a text as the service sent it, and missing keys are
    // not added. Any other body is replaced by a map whose "code" is the HTTP status as text, such
    // as "502".
    struct Case {
        const char *name;
        ServiceReply reply;
        QVariantMap expected;
    } cases[] = {
        {"500 with a JSON object", ServiceReply::serverError(),
         {{"code", qlonglong(500)}, {"msg", "Internal server error"}, {"data", nullValue()}}},
        {"502 with an HTML page", ServiceReply::malformed(), parseFailed502},
        {"200 with an empty body", raw(200, ""),
         {{"code", "200"}, {"msg", "Response parsing failed"}, {"data", nullValue()}}},
        {"200 with a JSON list", raw(200, "[1,2]"),
         {{"code", "200"}, {"msg", "Response parsing failed"}, {"data", nullValue()}}},
        {"404 with plain text", raw(404, "nope", "text/plain"),
         {{"code", "404"}, {"msg", "Response parsing failed"}, {"data", nullValue()}}},
        {"200 without code or data", raw(200, "{\"message\":\"m\"}"), {{"message", "m"}}},
        {"numbers keep their kind", raw(200, "{\"code\":\"0\",\"data\":{\"i\":1,\"d\":1.5,\"n\":null,\"big\":4294967296}}"),
         {{"code", "0"},
          {"data", QVariantMap{{"i", qlonglong(1)}, {"d", 1.5}, {"n", nullValue()}, {"big", qlonglong(4294967296)}}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.service.setRule(kProbePath, answerWith(c.reply));
        auto reply = f.api(f.request("GET", kProbePath));
        ASSERT_TRUE(reply);
        // The JSON form gives a readable difference when a case fails, but it writes both an
        // invalid QVariant and a nullptr as null. The comparison of the maps below is the one that
        // tells them apart.
        EXPECT_EQ(QJsonDocument::fromVariant(*reply).toJson(), QJsonDocument::fromVariant(c.expected).toJson());
        EXPECT_EQ(*reply, c.expected);
    }
    // Seven cases give seven requests, so error statuses such as 500 and 502 count as answers.
    // Retries are for transfers that fail without one.
    EXPECT_EQ(f.service.requestCount(kProbePath), int(std::size(cases))) << "answers are never retried";
}

// Taken in pieces as it arrives on the network's own thread, made into the reply off the main
// thread: every byte arrives, in order, once, and none of the reply's events reach the main thread
// (a node list is thousands of them).
TEST(ApiRequestReplies, AMultiMegabyteAnswerArrivesWholeWithoutHoldingUpTheMainThread) {
    ApiFixture f;
    QString data;
    // The running number makes each stretch of the text different, so a lost, repeated or swapped
    // piece changes the result. "é" takes two bytes and "✓" three in UTF-8, so a piece may end in
    // the middle of a character. size() counts UTF-16 units, which makes the body larger than 6
    // MiB in bytes, yet it stays below the default limit of 32 MiB.
    for (int i = 0; data.size() < 6 * 1024 * 1024; ++i) data += QStringLiteral("%1-é✓-").arg(i);
    const QByteArray body = QJsonDocument(QJsonObject{{"code", "0"}, {"data", data}}).toJson(QJsonDocument::Compact);
    f.service.setRule(kProbePath, answerWith(raw(200, body)));
    // An application's event filter sees the events of every object on the main thread.
    struct ReplyEvents : QObject {
        int count = 0;
        bool eventFilter(QObject *watched, QEvent *) override {
            if (qobject_cast<QNetworkReply *>(watched)) ++count;
            // Returning false lets the event go on to its object, so the filter counts without
            // changing anything.
            return false;
        }
    } replyEvents;
    QCoreApplication::instance()->installEventFilter(&replyEvents);
    auto reply = f.api(f.request("GET", kProbePath), 30000);
    // Removed before the first ASSERT, which leaves the test at once when it fails, and so that
    // the count covers this request alone.
    QCoreApplication::instance()->removeEventFilter(&replyEvents);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("code"), QVariant(QStringLiteral("0")));
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both strings, several
    // megabytes each.
    EXPECT_TRUE(reply->value("data").toString() == data);
    EXPECT_EQ(replyEvents.count, 0);
}

// Answers are read on the requests' own named thread, and on the one its network makes for the
// connections, at the caller's priority: a page waits for them.
TEST(ApiRequestReplies, AnswersAreReadOnTheNetworkThreadAtTheCallersPriority) {
    ApiFixture f;
    // Any answer will do, here the 404 of a path without a rule. The request is needed because it
    // brings the network threads to life before they are listed.
    auto reply = f.api(f.request("GET", kProbePath));
    ASSERT_TRUE(reply);
    QMultiMap<QString, int> niceness;  // by thread name
    // Linux has one directory here for each thread of the process. Its "comm" file holds the
    // thread name, cut to 15 characters, which is why the connection thread is looked up below as
    // "QNetworkAccessM".
    for (const QFileInfo &task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath() + QStringLiteral("/comm"));
        QFile stat(task.filePath() + QStringLiteral("/stat"));
        // A thread may end between the listing and the opening of its files, and is then skipped.
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // The name in "stat" stands in parentheses and may itself contain blanks or a closing
        // parenthesis, so splitting starts two characters after the last one. The first field
        // there is number 3 of the line, the thread state, so index 16 is number 19, the nice
        // value.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        niceness.insert(QString::fromUtf8(comm.readAll().trimmed()), fields.value(16).toInt());
    }
    const int caller = ov::engine::threadNiceness();
    // Comparing with a one-element list also checks that exactly one thread carries this name.
    EXPECT_EQ(niceness.values("ov-network"), QList<int>{caller});
    // Other networks of the process may have connection threads of their own.
    EXPECT_TRUE(niceness.values("QNetworkAccessM").contains(caller)) << niceness.keys().join(' ').toStdString();
}

TEST(ApiRequestReplies, Http401WithoutSignedInUserComesBackUnchanged) {
    ApiFixture f;
    f.service.setRule(kProbePath, answerWith(ServiceReply::unauthorized()));
    // An empty userId means nobody is signed in, so there is no session token to renew. The 401 is
    // then treated as an ordinary answer: no renewal is sent, the request is not repeated, and the
    // App is not told of a new token.
    auto reply = f.api(f.request("GET", kProbePath, {{"userId", QString()}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("code"), QVariant(QStringLiteral("401")));
    EXPECT_EQ(f.service.requestCount(QStringLiteral("/app/tourist/ovrefreshTokenrn")), 0);
    EXPECT_EQ(f.service.requestCount(kProbePath), 1);
    EXPECT_FALSE(f.appMethods().contains("onTokenRefreshed"));
}

TEST(ApiRequestRetries, RefusedPortThreeAttemptsWithTheRealPauses) {
    // Declared before the fixture, so the fake clock is in place when the host is built and is
    // taken away only after the fixture has been destroyed.
    ScopedShared<Clock, FakeClock> clock;
    ApiFixture f;
    // Replaces the fixture's 20 ms. The pause after failure n is n times this value, hence 500 ms
    // and then 1000 ms.
    f.executor()->settings().retryPause = 500ms;
    LogCapture log;
    auto args = f.request("GET", "/x");
    args["baseUrl"] = QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort());
    const auto reply = sendAndWaitOutPauses(f, *clock, log, args);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, failure("Network request failed"));
    // 0.5 s after the first failure, 1.0 s after the second, and no retry before its pause ends.
    EXPECT_EQ(reply.pauses, (QList<std::chrono::milliseconds>{500ms, 1000ms}));
    EXPECT_EQ(reply.retriesBeforeTheEnd, 0);

    // Three failures but two retries: the third failure ends the request, so no pause or retry
    // line follows it.
    const auto errors = log.containing("performAPIRequest error attempt");
    ASSERT_EQ(errors.size(), 3) << log.all().toStdString();
    EXPECT_TRUE(errors[0].text.startsWith("performAPIRequest error attempt 1 [GET http://127.0.0.1:"));
    EXPECT_TRUE(errors[2].text.startsWith("performAPIRequest error attempt 3 ["));
    const auto retries = log.containing("performAPIRequest retry");
    ASSERT_EQ(retries.size(), 2);
    EXPECT_TRUE(retries[0].text.startsWith("performAPIRequest retry 1/2 [GET http://127.0.0.1:"));
    EXPECT_TRUE(retries[1].text.startsWith("performAPIRequest retry 2/2 ["));
}

TEST(ApiRequestRetries, DroppedConnectionIsRetried) {
    ApiFixture f;
    LogCapture log;
    PathRule drop;
    drop.drop = true;
    f.service.setRule(kProbePath, drop);
    auto reply = f.api(f.request("GET", kProbePath));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, failure("Network request failed"));
    // The network stack may itself resend once on a fresh connection closed without an answer.
    EXPECT_GE(f.service.requestCount(kProbePath), 3);
    // The executor logs each of its own attempts once, so these lines give the exact number even
    // when the network stack resends by itself.
    EXPECT_EQ(log.containing("performAPIRequest error attempt").size(), 3);
    EXPECT_EQ(log.containing("performAPIRequest retry").size(), 2);
}

TEST(ApiRequestRetries, PausesGrowWithEachAttempt) {
    ScopedShared<Clock, FakeClock> clock;
    ApiFixture f;
    LogCapture log;
    f.executor()->settings().retryPause = 150ms;
    PathRule slow;
    // Far longer than the 50 ms time-out, so each attempt ends by timing out. The time-out runs in
    // real time, while the pauses between attempts wait for the fake clock.
    slow.delayMs = 1000;
    f.service.setRule(kProbePath, slow);
    const auto reply = sendAndWaitOutPauses(f, *clock, log, f.request("GET", kProbePath, {{"timeout", 50}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, failure("Network request failed"));
    // An attempt may end before a loaded stand-in has read its request: the host's lines count them.
    EXPECT_LE(f.service.requestCount(kProbePath), 3);
    // 150 ms, then 300 ms, each ended before the next attempt starts.
    EXPECT_EQ(reply.pauses, (QList<std::chrono::milliseconds>{150ms, 300ms}));
    EXPECT_EQ(reply.retriesBeforeTheEnd, 0);
    // Timed on the host's side: a failure line is written when an attempt's time-out ends it, a
    // retry line when the pause after it ends and the next attempt starts.
    const auto errors = log.containing("performAPIRequest error attempt");
    const auto retries = log.containing("performAPIRequest retry");
    ASSERT_EQ(errors.size(), 3) << log.all().toStdString();
    ASSERT_EQ(retries.size(), 2) << log.all().toStdString();
    // A retry line marks the start of an attempt and the next failure line its end: i = 0 pairs
    // retry 1 with failure 2, and i = 1 pairs retry 2 with failure 3. The first attempt has no
    // such start line and is not measured.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_GE(errors[i + 1].atMs - retries[i].atMs, 50) << "each attempt runs for its whole time-out";
    }
}

TEST(ApiRequestRetries, ASecondAttemptThatIsAnsweredEndsTheRequest) {
    ApiFixture f;
    PathRule drop;
    drop.drop = true;
    drop.times = 1;
    f.service.setRule(kProbePath, drop);
    // Added behind the drop rule, which is used up after one request. Calling setRule here would
    // replace the drop, and the first attempt would succeed.
    f.service.addRule(kProbePath, answerWith(ServiceReply::ok(QStringLiteral("second"))));
    auto reply = f.api(f.request("GET", kProbePath));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("data"), QVariant(QStringLiteral("second")));
    EXPECT_EQ(f.service.requestCount(kProbePath), 2);
}

TEST(ApiRequestRetries, OwnTimeoutPerAttemptIsRetried) {
    ApiFixture f;
    PathRule held;  // only the time-out can end an attempt, however late a busy machine runs its timer
    held.hold = true;
    f.service.setRule(kProbePath, held);
    LogCapture log;
    QElapsedTimer t;
    t.start();
    auto reply = f.api(f.request("GET", kProbePath, {{"timeout", 100}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, failure("Network request failed"));
    // Three time-outs of 100 ms, plus the pauses of 20 ms after the first failure and 40 ms after
    // the second, give at least 360 ms.
    EXPECT_GE(t.elapsed(), 3 * 100 + 20 + 40);
    EXPECT_LE(f.service.requestCount(kProbePath), 3);  // a loaded stand-in may not have read the last
    EXPECT_EQ(log.containing("timed out after 100 ms").size(), 3);
    f.service.clearRules();
    f.service.release(kProbePath);  // to connections the host has given up on
}

TEST(ApiRequestRetries, TimeoutDefaultsTo8000Ms) {
    ApiFixture f;
    LogCapture log;
    // Held until the end: only the time-out can end these attempts, however late a busy machine
    // runs its timer.
    PathRule held;
    held.hold = true;
    f.service.setRule(kProbePath, held);
    // The real default is checked as a value, so the requests below can use a short one instead of
    // waiting 8 s for each attempt.
    EXPECT_EQ(ov::host::ApiRequestSettings{}.defaultTimeout, std::chrono::milliseconds(8000));
    f.executor()->settings().defaultTimeout = std::chrono::milliseconds(40);  // stands for the 8000 ms default
    // None of these counts as a time-out: a missing key, a text even when it holds digits, a
    // fraction, and zero each fall back to the default.
    for (const QVariant &timeout : {QVariant(), QVariant(QStringLiteral("5000")), QVariant(2.5), QVariant(0)}) {
        SCOPED_TRACE(timeout.typeName() ? timeout.typeName() : "absent");
        auto args = f.request("GET", kProbePath);
        if (timeout.isValid())
            args["timeout"] = timeout;
        else
            args.remove("timeout");
        auto reply = f.api(args);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, failure("Network request failed"));
    }
    // Four values with three attempts each make twelve time-outs. The 40 ms in the text shows that
    // the default was the one applied.
    EXPECT_EQ(log.containing("timed out after 40 ms").size(), 4 * 3);
    // The rule has to go before the next request, which would otherwise be held as well and
    // outlast the 3 s that api() waits.
    f.service.clearRules();
    f.service.release(kProbePath);

    // A time-out the call names replaces the default.
    auto reply = f.api(f.request("GET", kProbePath, {{"timeout", 10000}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("code"), QVariant(qlonglong(404)));  // the stand-in has no such path
}

// "totalTimeout" is when the App stops waiting: the host answers by then and sends nothing
// after it, where "timeout" alone bounds only each of up to three attempts.
TEST(ApiRequestTotalTimeout, TheWholeRequestEndsByTheCallersLimit) {
    ApiFixture f;
    f.executor()->settings().retryPause = std::chrono::milliseconds(100);
    {
        PathRule slow;
        slow.delayMs = 1500;
        f.service.setRule(kProbePath, slow);
        LogCapture log;
        QElapsedTimer t;
        t.start();
        // The attempt alone might run for 10 s, so it is the total limit of 200 ms that cuts it
        // off.
        auto reply = f.api(f.request("GET", kProbePath, {{"timeout", 10000}, {"totalTimeout", 200}}));
        const qint64 elapsed = t.elapsed();
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, failure("Network request failed"));
        EXPECT_GE(elapsed, 195);
        EXPECT_LT(elapsed, 700) << "answered at the limit, not after the service's answer or a retry";
        // The attempt reaches the stand-in however slow the machine; no retry may follow it.
        ASSERT_TRUE(ov::test::waitUntil([&] { return f.service.requestCount(kProbePath) >= 1; }));
        // The pause before a first retry is 100 ms here, so 300 ms is long enough for one to show
        // up.
        ov::test::spin(300);  // nothing to await: checks that no retry follows; one would have started by now
        EXPECT_EQ(f.service.requestCount(kProbePath), 1);
        EXPECT_EQ(log.containing("performAPIRequest retry").size(), 0) << log.all().toStdString();
    }
    {
        // Refused connections are retried while the limit leaves room for the pause: after
        // 1 s of pause one more attempt fits in 2.5 s, after the next 2 s none does. (Pauses
        // long beside an attempt: a busy machine may take a while to refuse one.)
        f.executor()->settings().retryPause = std::chrono::milliseconds(1000);
        auto args = f.request("GET", "/x", {{"totalTimeout", 2500}});
        args["baseUrl"] = QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort());
        LogCapture log;
        QElapsedTimer t;
        t.start();
        auto reply = f.api(args);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, failure("Network request failed"));
        // The second failure comes after about 1 s, and a pause of 2 s from there would end at
        // about 3 s, past the limit. The host answers at that point instead of sitting out the
        // rest of the 2.5 s.
        EXPECT_LT(t.elapsed(), 2500);
        EXPECT_EQ(log.containing("performAPIRequest error attempt").size(), 2) << log.all().toStdString();
        EXPECT_EQ(log.containing("performAPIRequest retry").size(), 1);
        EXPECT_EQ(log.containing("the time limit ends before the next attempt").size(), 1);
    }
}

TEST(ApiRequestTotalTimeout, ALimitThatIsNotAPositiveWholeNumberIsIgnored) {
    ApiFixture f;
    PathRule slow;
    slow.delayMs = 150;
    slow.times = -1;
    f.service.setRule(kVersionPath, slow);
    // The first four are ignored, so the answer delayed by 150 ms still arrives; taken as limits,
    // "50" or 2.5 would have ended the request before it. The last one is a valid limit, long
    // enough not to matter.
    for (const QVariant &limit : {QVariant(QStringLiteral("50")), QVariant(0), QVariant(-50), QVariant(2.5), QVariant(5000)}) {
        SCOPED_TRACE(limit.toString().toStdString());
        auto reply = f.api(f.request("GET", kVersionPath, {{"totalTimeout", limit}}));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->value("code"), QVariant(qlonglong(200)));
    }
}

TEST(ApiRequestFailures, RedirectLoopFailsAtOnceWithoutRetries) {
    ApiFixture f;
    ServiceReply redirect = raw(302, "");
    // Points back to the same path, so following the redirect never reaches a final answer. Trying
    // again would lead to the same loop, which is why one failure ends the request.
    redirect.headers = {{"Location", kProbePath.toUtf8()}};
    f.service.setRule(kProbePath, answerWith(redirect));
    LogCapture log;
    auto reply = f.api(f.request("GET", kProbePath));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, failure("Network request failed"));
    EXPECT_EQ(log.containing("performAPIRequest error attempt").size(), 1);
    EXPECT_EQ(log.containing("performAPIRequest retry").size(), 0);
}

TEST(ApiRequestFailures, AnswerLargerThanTheLimitIsAFailedTransfer) {
    ApiFixture f;
    EXPECT_EQ(ov::host::ApiRequestSettings{}.maxReplyBytes, 32 * 1024 * 1024);
    // The limit becomes 65,536 bytes. With 22 bytes of JSON around the filler, the first body has
    // 102,422 bytes and is refused, while the second has 61,462 and fits.
    f.executor()->settings().maxReplyBytes = 64 * 1024;
    const QByteArray big = "{\"code\":\"0\",\"data\":\"" + QByteArray(100 * 1024, 'x') + "\"}";
    const QByteArray fits = "{\"code\":\"0\",\"data\":\"" + QByteArray(60 * 1024, 'x') + "\"}";
    // Each answer is given once, in this order. If the oversized one were retried, the retry would
    // receive the second answer and the first call would wrongly succeed.
    f.service.setRule(kProbePath, answerWith(raw(200, big), 1));
    f.service.addRule(kProbePath, answerWith(raw(200, fits), 1));

    auto tooBig = f.api(f.request("GET", kProbePath));
    ASSERT_TRUE(tooBig);
    EXPECT_EQ(*tooBig, failure("Network request failed"));
    auto small = f.api(f.request("GET", kProbePath));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->value("code"), QVariant(QStringLiteral("0")));
    EXPECT_EQ(f.service.requestCount(kProbePath), 2) << "an oversized answer is not retried";
}

TEST(ApiRequestFailures, ManyConcurrentRequestsEachGetTheirOwnAnswer) {
    ApiFixture f;
    constexpr int kCount = 20;
    QList<QVariantMap> replies;
    // Sends all twenty without waiting for a reply in between, so that they overlap. Each carries
    // its own query value.
    for (int i = 0; i < kCount; ++i) {
        f.app.invokeMethod(QStringLiteral("apiRequest"), f.request("GET", kVersionPath, {{"queryParams", QVariantMap{{"i", i}}}}),
                           [&replies](const ov::engine::MethodResponse &r) { replies.append(r.value.toMap()); });
    }
    ASSERT_TRUE(ov::test::waitUntil([&] { return replies.size() == kCount; }, 5000));
    for (const QVariantMap &r : replies) EXPECT_EQ(r.value("code"), QVariant(qlonglong(200)));
    EXPECT_EQ(f.service.requestCount(kVersionPath), kCount);
}

namespace {
// `url` is taken by value because the coroutine keeps its own copy while it is suspended. `out` is
// a reference, so the caller's variable has to outlive the request. It is set when the call ends
// in any way, with or without an answer.
QCoro::Task<> performInto(ApiRequestExecutor *executor, QString url, std::optional<ApiRequestExecutor::Reply> &out) {
    out = co_await executor->performAPIRequest(QStringLiteral("GET"), url, std::nullopt, std::nullopt, {},
                                               std::chrono::milliseconds(10000));
}
}  // namespace

TEST(ApiRequestFailures, ARequestStillWaitingWhenItsExecutorGoesEndsWithoutAnAnswer) {
    ApiFixture f;
    PathRule hold;
    hold.hold = true;
    f.service.setRule(kProbePath, hold);
    auto executor = std::make_unique<ApiRequestExecutor>();
    // Two levels of optional: the outer one is empty while the request is still waiting, and the
    // inner one is empty when it has ended without an answer.
    std::optional<ApiRequestExecutor::Reply> outcome;
    // The returned task is dropped on purpose. A QCoro task starts running at once and goes on
    // without its handle.
    performInto(executor.get(), ApiRequestExecutor::joinUrl(f.service.baseUrl(), kProbePath), outcome);
    ASSERT_TRUE(ov::test::waitUntil([&] { return f.service.requestCount(kProbePath) == 1; }));

    // Its network and the reply go with it; the request ends instead of waiting for ever.
    executor.reset();
    ASSERT_TRUE(ov::test::waitUntil([&] { return outcome.has_value(); }, 2000));
    EXPECT_FALSE(outcome->has_value());
    f.service.release(kProbePath);
}
