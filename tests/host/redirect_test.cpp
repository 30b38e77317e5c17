/*
 * Checks which redirects the HTTP clients follow, first as a plain rule on pairs of URLs, then
 * with real requests over loopback. Another host is had by calling a local listener by a second
 * name or by using another port, so no outside network is needed. A refused redirect shows in two
 * places: the caller gets a failure, and the target has recorded no request.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "engine/same_host_network.h"
#include "host/helper_service_client.h"
#include "tests/host/api_fixture.h"
#include "tests/host/raw_http_server.h"

using ov::engine::SameHostNetwork;
using ov::host::ApiRequestExecutor;
using ov::standins::PathRule;
using ov::standins::ServiceReply;
using ov::test::ApiFixture;
using ov::test::LogCapture;
using ov::test::RawHttpServer;

namespace {

const QString kTarget = QStringLiteral("/target");
const QString kSecret = QStringLiteral("pa55word");

// The location may be a full URL or a bare path; a client resolves "/target" against the URL it
// asked, which keeps it on the same host.
PathRule redirectTo(int status, const QString &location) {
    ServiceReply r;
    r.status = status;
    r.body = "moved";
    r.contentType = "text/plain";
    r.headers = {{"Location", location.toUtf8()}};
    PathRule rule;
    rule.reply = r;
    return rule;
}

// The same stand-in by another name: to the client, another host.
QString otherHost(const ov::standins::ServiceStandin &s, const QString &path) {
    return QStringLiteral("http://localhost:%1%2").arg(s.port()).arg(path);
}

// Carries the three things that must not reach another host: the session token, the device id and
// a body with a password. The same request serves the refused and the followed redirects, so both
// are judged on equal content.
QVariantMap signedInPost(const ApiFixture &f, const QString &method, const QString &path) {
    return f.request(method, path,
                     {{"headers", QVariantMap{{"Authorization", "session-token"}, {"deviceId", ApiFixture::kDeviceId}}},
                      {"bodyParams", QVariantMap{{"userName", "a@b.c"}, {"password", kSecret}}}});
}

}  // namespace

// Scheme, host and port decide together. Host case does not matter, and a written :443 equals the
// https default. "example.com" and "api.example.com.evil.net" rule out matching by only a part of
// the name. The upgrade passes although the default port changes from 80 to 443, while an explicit
// 8443 does not.
TEST(SameHostRedirect, OnlyTheSameHostOrAnUpgradeToHttpsIsFollowed) {
    struct Case {
        const char *from;
        const char *to;
        bool followed;
    } cases[] = {
        {"https://api.example.com/a", "https://api.example.com/b?x=1", true},
        {"https://api.example.com/a", "https://API.example.com/b", true},
        {"https://api.example.com/a", "https://api.example.com:443/b", true},
        {"http://api.example.com/a", "https://api.example.com/b", true},        // upgrade
        {"http://127.0.0.1:19034/info", "http://127.0.0.1:19034/x", true},
        {"https://api.example.com/a", "https://evil.example.net/a", false},
        {"https://api.example.com/a", "https://example.com/a", false},
        {"https://api.example.com/a", "https://api.example.com.evil.net/a", false},
        {"https://api.example.com/a", "http://api.example.com/a", false},        // downgrade
        {"https://api.example.com/a", "https://api.example.com:8443/a", false},  // another service
        {"http://127.0.0.1:19034/info", "http://127.0.0.1:8080/info", false},
        {"http://127.0.0.1:19034/info", "http://localhost:19034/info", false},
        {"https://api.example.com/a", "ftp://api.example.com/a", false},
        {"https://api.example.com/a", "file:///etc/passwd", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(SameHostNetwork::isSameHostRedirect(QUrl(c.from), QUrl(c.to)), c.followed);
    }
}

TEST(ApiRequestRedirects, AnotherHostGetsNeitherTokenNorDeviceNorBody) {
    ApiFixture f;
    // The other name does reach the stand-in: only the redirect keeps a request from it.
    auto direct = f.request("GET", kTarget);
    direct["baseUrl"] = otherHost(f.service, "/");
    ASSERT_TRUE(f.api(direct));
    ASSERT_EQ(f.service.requestCount(kTarget), 1);

    // 307 and 308 repeat the method and body, whereas clients commonly turn a POST into a GET
    // without a body after 301, 302 or 303. Headers could still travel with that GET, so these
    // statuses are covered too.
    struct Case {
        const char *method;
        int status;
    } cases[] = {{"POST", 307}, {"POST", 308}, {"PUT", 307}, {"GET", 302}, {"POST", 301}, {"POST", 303}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
        // Drops the direct request above and those of the previous case; otherwise the target's
        // count would not start from 0.
        f.service.clearRequests();
        f.service.setRule(QStringLiteral("/go"), redirectTo(c.status, otherHost(f.service, kTarget)));
        // Created before the call, and anew for each case, so the refusal found below belongs to
        // this request.
        LogCapture log;
        const auto reply = f.api(signedInPost(f, c.method, QStringLiteral("/go")));
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, ov::test::received(ApiRequestExecutor::failureReply("Network request failed")));
        EXPECT_EQ(f.service.requestCount(QStringLiteral("/go")), 1) << "a refused redirect is not retried";
        EXPECT_EQ(f.service.requestCount(kTarget), 0);
        EXPECT_FALSE(log.containing("a redirect to another host was refused").isEmpty()) << log.all().toStdString();
        EXPECT_FALSE(log.all().contains(kSecret));
    }
}

TEST(ApiRequestRedirects, TheSameHostIsFollowedWithEverything) {
    ApiFixture f;
    // Only these two statuses oblige the client to repeat the POST with its body, which the checks
    // below rely on.
    for (int status : {307, 308}) {
        SCOPED_TRACE(status);
        f.service.clearRequests();
        f.service.setRule(QStringLiteral("/go"), redirectTo(status, kTarget));
        ASSERT_TRUE(f.api(signedInPost(f, "POST", QStringLiteral("/go"))));
        const auto seen = f.service.requests(kTarget);
        // Exactly one arrival, and a guard for first(), which must not be called on an empty list.
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen.first().method, "POST");
        EXPECT_EQ(seen.first().header("Authorization"), "session-token");
        EXPECT_EQ(seen.first().header("deviceId"), ApiFixture::kDeviceId.toUtf8());
        EXPECT_EQ(seen.first().json().value("password").toString(), kSecret);
    }
}

TEST(ApiRequestRedirects, CookiesAreNeitherKeptNorSent) {
    ApiFixture f;
    ServiceReply setsCookie = ServiceReply::ok();
    // Path=/ makes the cookie match every path used below, so its absence cannot be put down to
    // its scope.
    setsCookie.headers = {{"Set-Cookie", "session=abc123; Path=/"}};
    PathRule rule;
    rule.reply = setsCookie;
    f.service.setRule(QStringLiteral("/login"), rule);
    ASSERT_TRUE(f.api(f.request("POST", QStringLiteral("/login"))));

    // Neither a later request nor a redirect's next hop carries it.
    f.service.setRule(QStringLiteral("/go"), redirectTo(307, kTarget));
    ASSERT_TRUE(f.api(f.request("GET", kTarget)));
    ASSERT_TRUE(f.api(f.request("POST", QStringLiteral("/go"))));
    const auto seen = f.service.requests();
    // "/login", "/target", "/go" and the "/target" that "/go" leads to. A smaller count would mean
    // that the redirect's next hop went unchecked.
    ASSERT_EQ(seen.size(), 4);
    for (const auto &r : seen) EXPECT_EQ(r.headerCount("Cookie"), 0) << r.path.toStdString();
}

TEST(HelperClientRedirects, TheTokenNeverLeavesTheHelpersAddress) {
    QTemporaryDir tmp;
    const QString tokenFile = QDir(tmp.path()).filePath("helper.token");
    QFile token(tokenFile);
    ASSERT_TRUE(token.open(QIODevice::WriteOnly));
    token.write("0123abcd\n");
    // Closing writes out the buffered token, so it is in the file before the client needs it.
    token.close();

    RawHttpServer other;
    // A plausible success: if the redirect were followed, the client would get a usable answer and
    // the check for no value would fail too.
    other.reply = RawHttpServer::response(200, R"({"singboxStatus":"running"})");
    RawHttpServer helper;
    ov::host::HelperServiceClient client;
    client.setBaseUrl(helper.baseUrl());
    client.setTokenFile(tokenFile);
    for (const QByteArray &location : {QByteArray("http://localhost:") + QByteArray::number(other.port()) + "/info",
                                       QByteArray("http://127.0.0.1:") + QByteArray::number(other.port()) + "/info"}) {
        SCOPED_TRACE(location.toStdString());
        helper.reply = "HTTP/1.1 307 X\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        // Waiting runs the event loop, which both servers need in order to answer, as they live on
        // this thread.
        const auto reply = QCoro::waitFor(client.postToHelperService(QStringLiteral("macCmd"), {{"cmd", "resolvectl"}}));
        EXPECT_FALSE(reply.has_value());
        // A followed redirect ends only once `other` has answered, which it does after recording.
        EXPECT_TRUE(other.requests.isEmpty());
    }
    // One request for each location: a refused redirect is not tried again.
    EXPECT_EQ(helper.requests.size(), 2);
}
