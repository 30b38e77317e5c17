/*
 * Runs a ControllerServer on loopback and talks to it over plain HTTP, checking status codes, JSON
 * answers and the group selection it keeps. All tests but the last build a ControllerFixture,
 * which parses a configuration, starts the controller and sends requests through send(). A
 * selection made by one PUT stays for later requests in the same test, so the order of calls
 * matters there, while a new fixture starts again from the configured defaults. Delay requests
 * also need the fixture's own TCP listener, since they open real connections to it.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <memory>

#include "standins/core/controller_server.h"
#include "tests/support/core_config_fixture.h"
#include "tests/support/http_probe.h"
#include "tests/support/test_util.h"

using ov::standins::ControllerServer;
using ov::standins::CoreConfig;
using ov::test::httpRequest;

namespace {

// The space is deliberate input: the header becomes "Bearer top secret", so a server that split it
// at every space would refuse the right secret.
const QByteArray kSecret = "top secret";

// A controller on a free port whose node and "100% a/b" outbound lead to `node`.
struct ControllerFixture {
    // Nothing has to accept or answer on this socket, because the operating system completes the
    // TCP handshake for a listening port.
    QTcpServer node;  // accepts TCP connects: what the delay test measures
    std::unique_ptr<ControllerServer> controller;

    ControllerFixture() {
        // Must come before serverPort() is read: the default port 0 lets the system pick a free
        // one, and an unbound server would report 0.
        node.listen(QHostAddress::LocalHost);
        // The 9 is just the configured controller port. listen(0, ...) below picks a free one
        // instead, which is why url() asks controller->port().
        QJsonObject root = ov::test::coreConfig(9, node.serverPort(), QString::fromUtf8(kSecret));
        QJsonArray outbounds = root["outbounds"].toArray();
        outbounds.append(QJsonObject{{"type", "vless"}, {"tag", "100% a/b"}, {"server", "127.0.0.1"},
                                     {"server_port", node.serverPort()}});
        // toArray() returned a copy, so the extended list has to be stored back or the added
        // outbound would be lost.
        root["outbounds"] = outbounds;
        QString error;
        auto config = CoreConfig::parse(ov::test::toJson(root), &error);
        // ASSERT_* returns from the enclosing function with a value and so does not compile in a
        // constructor, which leaves EXPECT_* here.
        EXPECT_TRUE(config.has_value()) << error.toStdString();
        controller = std::make_unique<ControllerServer>(*config);
        EXPECT_TRUE(controller->listen(0, &error)) << error.toStdString();
    }

    QString nodeTag() const { return QStringLiteral("[jp] 127.0.0.1:%1").arg(node.serverPort()); }

    QUrl url(const QString &encodedPathAndQuery) const {
        // Callers pass text that is already percent-encoded. Strict parsing keeps QUrl from
        // quietly repairing a badly encoded path, so such a mistake shows up in the test.
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(controller->port()) + encodedPathAndQuery, QUrl::StrictMode);
    }

    ov::test::HttpAnswer send(const QByteArray &method, const QString &encodedPathAndQuery, const QByteArray &body = {},
                              const QByteArray &secret = kSecret) {
        QList<QPair<QByteArray, QByteArray>> headers;
        // Null and empty differ here: QByteArray() sends no Authorization header at all, while
        // QByteArray("") sends "Bearer " with nothing after it.
        if (!secret.isNull()) headers.append({"Authorization", "Bearer " + secret});
        return httpRequest(method, url(encodedPathAndQuery), headers, body);
    }

    static QString delayPath(const QString &tag, const QString &query) {
        // Encoding the tag also turns its slash into %2F, so "100% a/b" becomes the single path
        // segment "100%25%20a%2Fb". The query is appended unchanged, so its values must be encoded
        // by the caller.
        return "/proxies/" + QString::fromLatin1(QUrl::toPercentEncoding(tag)) + "/delay?" + query;
    }
};

// A body that is not a JSON object gives an empty object, so later lookups fail their expectations
// instead of crashing.
QJsonObject object(const QByteArray &body) { return QJsonDocument::fromJson(body).object(); }

}  // namespace

TEST(CoreController, EveryRequestNeedsTheSecret) {
    ControllerFixture f;
    // Covers no header, a wrong value, the secret one character short, one character long, and
    // empty. The near misses would catch a comparison that only checks a prefix.
    for (const QByteArray &secret : {QByteArray(), QByteArray("wrong"), QByteArray("top secre"), QByteArray("top secret2"), QByteArray("")}) {
        // The unknown path is expected to give 401 as well, not 404, so the secret is checked
        // before the path is looked up.
        for (const auto &[method, path] : QList<QPair<QByteArray, QString>>{
                 {"GET", "/proxies"}, {"PUT", "/proxies/proxy"}, {"DELETE", "/connections"}, {"GET", "/nothing/here"}}) {
            SCOPED_TRACE(method.toStdString() + " " + path.toStdString() + " with [" + secret.toStdString() + "]");
            // The body names a real member of "proxy", so a PUT that slipped past the check would
            // change the selection tested after the loop.
            auto answer = f.send(method, path, R"({"name":"proxy-auto"})", secret);
            EXPECT_EQ(answer.status, 401);
        }
    }
    // Nothing changed through the refused PUTs.
    EXPECT_EQ(f.controller->config().find("proxy")->now, "proxy-select");
    auto plain = httpRequest("GET", f.url("/proxies"), {{"Authorization", kSecret}});
    EXPECT_EQ(plain.status, 401);  // the secret without the Bearer scheme
}

TEST(CoreController, ListsGroupsAndSelectsMembers) {
    ControllerFixture f;
    auto all = f.send("GET", "/proxies");
    ASSERT_EQ(all.status, 200);
    const QJsonObject proxies = object(all.body).value("proxies").toObject();
    const QJsonObject proxy = proxies.value("proxy").toObject();
    EXPECT_EQ(proxy.value("now").toString(), "proxy-select");
    EXPECT_EQ(proxy.value("all").toArray(), (QJsonArray{"proxy-select", "proxy-auto", "proxy-auto-g"}));
    EXPECT_EQ(proxy.value("type").toString(), "selector");
    EXPECT_TRUE(proxies.contains(f.nodeTag()));
    // "direct" is no group, so the key must be absent rather than present with an empty value.
    EXPECT_FALSE(proxies.value("direct").toObject().contains("now"));

    EXPECT_EQ(f.send("PUT", "/proxies/proxy", R"({"name":"proxy-auto-g"})").status, 204);
    // Selects inside a nested group. "proxy" must go on reporting its direct member
    // "proxy-auto-g", not the "eu-1" that this resolves to.
    EXPECT_EQ(f.send("PUT", "/proxies/proxy-auto-g", R"({"name":"eu-1"})").status, 204);
    auto one = f.send("GET", "/proxies/proxy");
    ASSERT_EQ(one.status, 200);
    EXPECT_EQ(object(one.body).value("now").toString(), "proxy-auto-g");
    EXPECT_EQ(object(f.send("GET", "/proxies/proxy-auto-g").body).value("now").toString(), "eu-1");

    struct Bad {
        QString path;
        QByteArray body;
        int status;
        const char *message;
    };
    // Separates the kinds of refusal: an existing outbound that is not a member, a name that is
    // not a string, a body that is not JSON, a target that exists but is no selector (400), and a
    // target that does not exist (404).
    const Bad bad[] = {
        {"/proxies/proxy", R"({"name":"direct"})", 400, "Selector update error: not found"},
        {"/proxies/proxy", R"({"name":1})", 400, "Body invalid"},
        {"/proxies/proxy", "not json", 400, "Body invalid"},
        {"/proxies/direct", R"({"name":"direct"})", 400, "Must be a Selector"},
        {"/proxies/nope", R"({"name":"direct"})", 404, "Resource not found"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.path.toStdString() + " " + b.body.toStdString());
        auto answer = f.send("PUT", b.path, b.body);
        EXPECT_EQ(answer.status, b.status);
        EXPECT_EQ(object(answer.body).value("message").toString(), QString::fromUtf8(b.message));
    }
    // Still the choice made by the first PUT, so none of the refused requests altered it.
    EXPECT_EQ(f.controller->config().find("proxy")->now, "proxy-auto-g");
}

TEST(CoreController, DelayIsARealConnectToTheOutboundsServer) {
    ControllerFixture f;
    // The inner URL has its own "?", "&" and a non-ASCII character. Encoded, its "&" becomes %26
    // and cannot end the url parameter early.
    const QString query = "timeout=2000&url=" + QString::fromLatin1(QUrl::toPercentEncoding("https://t.example:40443/x?a=1&b=中"));

    // Mixes outbounds that have their own server with the group "proxy", which has to be followed
    // through its selected member to reach one.
    for (const QString &tag : {f.nodeTag(), QStringLiteral("100% a/b"), QStringLiteral("proxy"), QStringLiteral("iplc")}) {
        SCOPED_TRACE(tag.toStdString());
        auto answer = f.send("GET", ControllerFixture::delayPath(tag, query));
        ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
        const QJsonValue delay = object(answer.body).value("delay");
        ASSERT_TRUE(delay.isDouble());
        // A loopback connect can take less than a millisecond, so the lower bound requires that a
        // success is never reported as 0. The upper bound is the requested timeout.
        EXPECT_GE(delay.toInt(), 1);
        EXPECT_LT(delay.toInt(), 2000);
    }
    // The connects really reached the node's listener.
    ASSERT_TRUE(ov::test::waitUntil([&] { return f.node.hasPendingConnections(); }));

    // "direct" connects to the test URL's own host and port.
    const QString directQuery = QStringLiteral("timeout=2000&url=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("http://127.0.0.1:%1/generate_204").arg(f.node.serverPort())));
    auto direct = f.send("GET", ControllerFixture::delayPath("direct", directQuery));
    EXPECT_EQ(direct.status, 200) << direct.body.toStdString();
}

TEST(CoreController, DelayFailuresAndBadParameters) {
    ControllerFixture f;
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    // Borrowing a port from the system and then releasing it gives an address where connects are
    // refused, without guessing a port number.
    const quint16 deadPort = closed.serverPort();
    closed.close();  // nothing listens there any more
    const QString url = QString::fromLatin1(QUrl::toPercentEncoding("https://t.example/"));
    struct Case {
        QString tag;
        QString query;
        int status;
        const char *message;
    };
    // A test that ran and failed gives 503. A timeout that is missing, zero or not a number, a
    // missing url, or one with the scheme ftp gives 400, and an unknown tag gives 404.
    const Case cases[] = {
        {"block", "timeout=500&url=" + url, 503, "An error occurred in the delay test"},
        {"direct", "timeout=500&url=" + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("http://127.0.0.1:%1/").arg(deadPort))),
         503, "An error occurred in the delay test"},
        {"proxy", "url=" + url, 400, "Body invalid"},
        {"proxy", "timeout=0&url=" + url, 400, "Body invalid"},
        {"proxy", "timeout=abc&url=" + url, 400, "Body invalid"},
        {"proxy", "timeout=500", 400, "Body invalid"},
        {"proxy", "timeout=500&url=ftp%3A%2F%2Fx", 400, "Body invalid"},
        {"[us] nowhere", "timeout=500&url=" + url, 404, "Resource not found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag.toStdString() + "?" + c.query.toStdString());
        auto answer = f.send("GET", ControllerFixture::delayPath(c.tag, c.query));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(object(answer.body).value("message").toString(), QString::fromUtf8(c.message));
    }
}

TEST(CoreController, ConnectionsAndUnknownPaths) {
    ControllerFixture f;
    auto list = f.send("GET", "/connections");
    ASSERT_EQ(list.status, 200);
    EXPECT_TRUE(object(list.body).value("connections").isArray());
    EXPECT_EQ(f.send("DELETE", "/connections").status, 204);
    // A known path with an unsupported method gives 405, whereas a path that matches nothing, even
    // one that merely adds a segment after "delay", gives 404.
    EXPECT_EQ(f.send("POST", "/connections").status, 405);
    EXPECT_EQ(f.send("DELETE", "/proxies").status, 405);
    EXPECT_EQ(f.send("GET", "/version").status, 404);
    EXPECT_EQ(f.send("GET", "/proxies/proxy/delay/x").status, 404);
}

TEST(CoreController, ReportsABusyAddressInTheCoresWords) {
    // Has to stay open until the end of the test, since it is what keeps the port occupied.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    QString error;
    auto config = CoreConfig::parse(ov::test::toJson(ov::test::coreConfig(taken.serverPort(), 443, "s")), &error);
    ASSERT_TRUE(config.has_value());
    ControllerServer controller(*config);
    // Without a port argument listen() uses the configured port, here the one already held, unlike
    // the fixture's listen(0, ...).
    EXPECT_FALSE(controller.listen(&error));
    EXPECT_EQ(error, QStringLiteral("start service: start clash api server: listen tcp 127.0.0.1:%1: bind: address already in use")
                         .arg(taken.serverPort()));
}
