#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSize>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cmath>
#include <limits>

#include "host/helper_service_client.h"
#include "tests/host/raw_http_server.h"
#include "tests/support/test_util.h"

using namespace std::chrono_literals;
using ov::host::HelperServiceClient;
using ov::test::RawHttpServer;

namespace {

struct ClientFixture : ::testing::Test {
    QTemporaryDir tmp;
    RawHttpServer server;
    HelperServiceClient client;

    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setTokenFile(QDir(tmp.path()).filePath("helper.token"));
        QFile token(QDir(tmp.path()).filePath("helper.token"));
        ASSERT_TRUE(token.open(QIODevice::WriteOnly));
        token.write("0123abcd\n");
    }

    std::optional<QVariantMap> post(const QString &path, const QVariantMap &body = {}) {
        return QCoro::waitFor(client.postToHelperService(path, body));
    }
};

}  // namespace

TEST_F(ClientFixture, RequestIsAPostWithUserAgentTokenAndNoContentType) {
    server.reply = RawHttpServer::response(200, R"({"singboxStatus":"running"})");
    const auto info = post(QStringLiteral("info"));
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray request = server.requests.first();
    EXPECT_TRUE(request.startsWith("POST /info HTTP/1.1\r\n")) << request.constData();
    EXPECT_EQ(RawHttpServer::header(request, "User-Agent"), "Corvantis-Service");
    EXPECT_EQ(RawHttpServer::header(request, "X-Corvantis-Token"), "0123abcd");
    EXPECT_EQ(RawHttpServer::header(request, "Host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    EXPECT_FALSE(RawHttpServer::hasHeader(request, "Content-Type"));
    EXPECT_TRUE(RawHttpServer::body(request).isEmpty());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->value("singboxStatus"), QVariant(QStringLiteral("running")));
}

TEST_F(ClientFixture, ABodyIsCompactJsonStillWithoutContentType) {
    server.reply = RawHttpServer::response(200, "{}");
    const QString cmd = QStringLiteral("resolvectl dns 'eth 0' '1.1.1.1' \"$x\" é");
    const auto reply = post(QStringLiteral("macCmd"), {{QStringLiteral("cmd"), cmd}});
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->isEmpty());
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray request = server.requests.first();
    EXPECT_TRUE(request.startsWith("POST /macCmd HTTP/1.1\r\n"));
    EXPECT_FALSE(RawHttpServer::hasHeader(request, "Content-Type"));
    const QJsonDocument sent = QJsonDocument::fromJson(RawHttpServer::body(request));
    EXPECT_EQ(sent.object().value("cmd").toString(), cmd);
    EXPECT_FALSE(RawHttpServer::body(request).contains('\n'));
}

TEST_F(ClientFixture, AnEmptyBodyMapSendsNoBody) {
    server.reply = RawHttpServer::response(200, "{}");
    ASSERT_TRUE(post(QStringLiteral("stopSingbox"), QVariantMap{}).has_value());
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(RawHttpServer::body(server.requests.first()).isEmpty());
}

TEST_F(ClientFixture, OnlyAJsonObjectIsAReplyWhateverTheStatus) {
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        bool expectMap;
    };
    const Case cases[] = {
        {"500 with an object", 500, R"({"singboxStatus":"running"})", true},
        {"403 with an object", 403, R"({"a":1})", true},
        {"200 with an array", 200, "[]", false},
        {"200 with plain text", 200, "running", false},
        {"200 with a JSON text", 200, R"("running")", false},
        {"200 with null", 200, "null", false},
        {"200 empty", 200, "", false},
        {"403 plain text", 403, "forbidden\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.reply = RawHttpServer::response(c.status, c.body);
        const auto reply = post(QStringLiteral("info"));
        EXPECT_EQ(reply.has_value(), c.expectMap);
    }
    server.reply = RawHttpServer::response(500, R"({"singboxStatus":"running","n":200})");
    const auto reply = post(QStringLiteral("info"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value("singboxStatus"), QVariant(QStringLiteral("running")));
    EXPECT_EQ(reply->value("n").toInt(), 200);
}

TEST_F(ClientFixture, NothingListeningGivesNothingAtOnce) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    client.setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(post(QStringLiteral("info")).has_value());
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(ClientFixture, AHelperThatNeverAnswersTimesOut) {
    client.setTimeout(150ms);  // the product waits 60 s
    server.reply.clear();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(post(QStringLiteral("info")).has_value());
    EXPECT_GE(timer.elapsed(), 140);
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(ClientFixture, ABodyThatCannotBeEncodedSendsNothing) {
    server.reply = RawHttpServer::response(200, "{}");
    const QVariantMap bodies[] = {
        {{QStringLiteral("cmd"), std::numeric_limits<double>::quiet_NaN()}},
        {{QStringLiteral("cmd"), QVariantList{QVariant::fromValue(QSize(1, 2))}}},
    };
    for (const QVariantMap &body : bodies) EXPECT_FALSE(post(QStringLiteral("macCmd"), body).has_value());
    ov::test::spin(50);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(ClientFixture, WithoutATokenFileNoTokenHeaderIsSent) {
    client.setTokenFile(QDir(tmp.path()).filePath("missing"));
    server.reply = RawHttpServer::response(200, "{}");
    post(QStringLiteral("info"));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_FALSE(RawHttpServer::hasHeader(server.requests.first(), "X-Corvantis-Token"));
}
