/*
 * Checks the client that posts commands to the helper over loopback HTTP, and the lookup that
 * tells which users listen on a port. ClientFixture runs an in-process HTTP server, writes a token
 * file and names this process's user as the expected listener; post() then drives one request to
 * its end. Tests script server.reply, and the raw bytes kept in server.requests show what was sent
 * and, by their count, what was held back. The lookup is tested first on tables written by the
 * test, then on live sockets, where its answer is compared with the kernel's own tables.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSize>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cmath>
#include <limits>

#include <unistd.h>

#include "engine/loopback_listener.h"
#include "host/helper_service_client.h"
#include "tests/host/raw_http_server.h"
#include "tests/support/fake_clock.h"
#include "tests/support/listening_socket.h"
#include "tests/support/scoped_shared.h"
#include "tests/support/test_util.h"

using namespace std::chrono_literals;
using ov::host::HelperServiceClient;
using ov::test::RawHttpServer;

namespace {

// The client is declared last and so destroyed first, while the server and the token file still
// exist.
struct ClientFixture : ::testing::Test {
    QTemporaryDir tmp;
    RawHttpServer server;
    HelperServiceClient client;

    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setListenerUid(::geteuid());  // the stand-in helper runs as this test's user
        // The path is set before the file is written, so the client has to read the token later
        // than this call for the header tests to pass.
        client.setTokenFile(QDir(tmp.path()).filePath("helper.token"));
        QFile token(QDir(tmp.path()).filePath("helper.token"));
        ASSERT_TRUE(token.open(QIODevice::WriteOnly));
        // The line end belongs to the file, not to the token: the header is expected to be
        // 0123abcd alone.
        token.write("0123abcd\n");
    }

    // waitFor() runs an event loop until the task is done, which lets the server in this same
    // process accept and answer meanwhile. An empty result means the client got nothing it takes
    // for a reply.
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
    // Both kinds of quotes, a $ word and a letter outside ASCII have to come back from the JSON
    // unchanged.
    const QString cmd = QStringLiteral("resolvectl dns 'eth 0' '1.1.1.1' \"$x\" é");
    const auto reply = post(QStringLiteral("macCmd"), {{QStringLiteral("cmd"), cmd}});
    ASSERT_TRUE(reply.has_value());
    // An empty object is still a reply: the optional holds a map, and the map is empty.
    EXPECT_TRUE(reply->isEmpty());
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray request = server.requests.first();
    EXPECT_TRUE(request.startsWith("POST /macCmd HTTP/1.1\r\n"));
    EXPECT_FALSE(RawHttpServer::hasHeader(request, "Content-Type"));
    const QJsonDocument sent = QJsonDocument::fromJson(RawHttpServer::body(request));
    EXPECT_EQ(sent.object().value("cmd").toString(), cmd);
    // Indented JSON would contain line breaks. One inside a text would be escaped, so a raw line
    // break can come only from the layout.
    EXPECT_FALSE(RawHttpServer::body(request).contains('\n'));
}

TEST_F(ClientFixture, AnEmptyBodyMapSendsNoBody) {
    server.reply = RawHttpServer::response(200, "{}");
    // An empty map counts as no body at all, so the request does not carry {}.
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
    // The body alone decides: a 403 with {"a":1} gives a map, while a 200 with [] or null gives
    // nothing, since neither is an object with keys.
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
    // The status is 500 while the body carries its own 200, so this shows that the values come
    // from the body unaltered.
    server.reply = RawHttpServer::response(500, R"({"singboxStatus":"running","n":200})");
    const auto reply = post(QStringLiteral("info"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value("singboxStatus"), QVariant(QStringLiteral("running")));
    EXPECT_EQ(reply->value("n").toInt(), 200);
}

TEST_F(ClientFixture, NothingListeningGivesNothingAtOnce) {
    // Port 0 lets the system choose a free port. Closing the socket again leaves a number on which
    // nobody should be listening.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    client.setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(post(QStringLiteral("info")).has_value());
    // Far below the client's normal time-out, so the call ended because nobody was there and not
    // because time ran out.
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(ClientFixture, AHelperThatNeverAnswersTimesOut) {
    // Put in place before the request is made, so that the time-out runs on the fake clock and the
    // test sets the pace.
    ov::test::ScopedShared<ov::Clock, ov::test::FakeClock> clock;
    client.setTimeout(150ms);  // the product waits 60 s
    // An empty reply makes the server take the request and stay silent.
    server.reply.clear();
    // Not post(), which would block until a reply came and leave nobody to advance the clock.
    auto posting = client.postToHelperService(QStringLiteral("info"));
    // The clock moves only after the request has arrived, so the time-out ends a request that was
    // really sent.
    ASSERT_TRUE(ov::test::waitUntil([&] { return server.requests.size() == 1; }));
    // One step short of the limit: at 149 ms the task is still open, and 1 ms more makes the full
    // 150.
    clock->advance(149ms);
    EXPECT_FALSE(posting.isReady());
    clock->advance(1ms);
    // The time-out still has to pass through the event loop, so the task need not be ready the
    // moment advance() returns.
    ASSERT_TRUE(ov::test::waitUntil([&] { return posting.isReady(); }));
    // A QCoro task can be moved but not copied, so it is handed over to waitFor().
    EXPECT_FALSE(QCoro::waitFor(std::move(posting)).has_value());
}

TEST_F(ClientFixture, ABodyThatCannotBeEncodedSendsNothing) {
    server.reply = RawHttpServer::response(200, "{}");
    // JSON has no number for NaN and no form for a QSize, and Qt's own conversion would quietly
    // turn NaN into null. The second value sits inside a list, so the client has to look into
    // nested values as well.
    const QVariantMap bodies[] = {
        {{QStringLiteral("cmd"), std::numeric_limits<double>::quiet_NaN()}},
        {{QStringLiteral("cmd"), QVariantList{QVariant::fromValue(QSize(1, 2))}}},
    };
    for (const QVariantMap &body : bodies) EXPECT_FALSE(post(QStringLiteral("macCmd"), body).has_value());
    // The next request is the first the helper sees.
    EXPECT_TRUE(post(QStringLiteral("info")).has_value());
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests.first().startsWith("POST /info HTTP/1.1\r\n"));
}

TEST_F(ClientFixture, WithoutATokenFileNoTokenHeaderIsSent) {
    client.setTokenFile(QDir(tmp.path()).filePath("missing"));
    server.reply = RawHttpServer::response(200, "{}");
    // The result is not used: a missing token file does not hold the request back, it only leaves
    // the header out.
    post(QStringLiteral("info"));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_FALSE(RawHttpServer::hasHeader(server.requests.first(), "X-Corvantis-Token"));
}

TEST_F(ClientFixture, AListenerOfAnotherUserOnTheHelpersPortGetsNothing) {
    // Another user bound the port while the helper was not running: no token, no request.
    server.reply = RawHttpServer::response(200, R"({"mode":"service-mode","msg":"started"})");
    // The server still runs as this user. Shifting the expected uid gives the same mismatch as
    // another user holding the port, and it needs no root.
    client.setListenerUid(::geteuid() + 4242);
    EXPECT_FALSE(post(QStringLiteral("startSingbox"), {{QStringLiteral("cmd"), QStringLiteral("x")}}).has_value());

    // The helper's own user is believed; its request is the first the listener sees.
    client.setListenerUid(::geteuid());
    EXPECT_TRUE(post(QStringLiteral("info")).has_value());
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests.first().startsWith("POST /info HTTP/1.1\r\n"));
    EXPECT_EQ(RawHttpServer::header(server.requests.first(), "X-Corvantis-Token"), "0123abcd");
}

// The helper is stopped for a reinstall and another user's process takes its port at once: the
// request after that must not go to it, however soon it follows the one the helper answered.
TEST_F(ClientFixture, EveryRequestChecksWhoListensThenNotASecondBefore) {
    const uint stranger = ::geteuid() + 4242;
    // A trial run: if a socket of another user cannot be made, the test is skipped before any
    // round starts.
    const int probe = ov::test::listenAs(stranger, QHostAddress(QHostAddress::LocalHost), 0);
    if (probe < 0) GTEST_SKIP() << "needs root for a second user";
    ::close(probe);
    // Repeated because an answer remembered from the request before might do harm only at some
    // timings.
    constexpr int kRounds = 40;
    int believed = 0;
    int reachedStranger = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        quint16 port = 0;
        {
            // Lives only in this block: its end closes the helper's socket and frees the port for
            // the other user.
            RawHttpServer helper;
            helper.reply = RawHttpServer::response(200, R"({"mode":"service-mode"})");
            client.setBaseUrl(helper.baseUrl());
            port = helper.port();
            // An answered request first, so the client has a good result that it must not carry
            // over to the next one.
            ASSERT_TRUE(post(QStringLiteral("info")).has_value());
        }
        // Takes the same port number as the helper had, so the base URL stays valid and only the
        // owner of the socket has changed.
        const int taken = ov::test::listenAs(stranger, QHostAddress(QHostAddress::LocalHost), port);
        ASSERT_GE(taken, 0);
        RawHttpServer impostor(taken);
        impostor.reply = RawHttpServer::response(200, R"({"code":0,"msg":"started"})");
        // The reply would be a valid success, so an empty result means that the client did not
        // take it.
        if (post(QStringLiteral("startSingbox"), {{QStringLiteral("cmd"), QStringLiteral("x")}}).has_value()) ++believed;
        reachedStranger += int(impostor.requests.size());  // the client sends nothing after it returns
    }
    // Counted apart from the believed replies: a request could reach the other user's socket,
    // token included, even when its answer is thrown away.
    EXPECT_EQ(reachedStranger, 0) << "of " << kRounds;
    EXPECT_EQ(believed, 0) << "of " << kRounds;
}

// Another user's socket on [::] that takes IPv6 alone shares the port with the helper's and can
// never receive a connection to 127.0.0.1: it does not stand in the helper's way.
TEST_F(ClientFixture, AnIPv6OnlyListenerOfAnotherUserDoesNotBlockTheHelper) {
    // The last argument asks for IPv6 alone. The port is the server's own, so two users listen on
    // one number and only the address family tells them apart.
    const int v6Only = ov::test::listenAs(::geteuid() + 4242, QHostAddress(QHostAddress::AnyIPv6), server.port(), true);
    if (v6Only < 0) GTEST_SKIP() << "needs root for a second user, and IPv6";
    server.reply = RawHttpServer::response(200, R"({"mode":"service-mode"})");
    EXPECT_TRUE(post(QStringLiteral("info")).has_value());
    EXPECT_EQ(server.requests.size(), 1);
    ::close(v6Only);
}

TEST_F(ClientFixture, AReplyLargerThanTheCapIsDropped) {
    struct Case {
        const char *name;
        qsizetype padding;
        bool kept;
    };
    // The padding of 60 * 1024 is 61440 bytes and is kept, while 2 * 1024 * 1024 is 2097152 and is
    // dropped, so the cap must lie between them. The few bytes of JSON around the padding count as
    // well.
    const Case cases[] = {{"small", 1000, true}, {"just under the cap", 60 * 1024, true}, {"large", 2 * 1024 * 1024, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The padding sits inside a JSON text, so the body stays a valid object at each size and
        // only its length can get it dropped.
        server.reply = RawHttpServer::response(200, R"({"mode":"service-mode","pad":")" + QByteArray(c.padding, 'x') + R"("})");
        EXPECT_EQ(post(QStringLiteral("info")).has_value(), c.kept);
    }
}

TEST(LoopbackListener, FindsTheOwnersOfTheSocketsThatWouldTakeTheConnection) {
    QTemporaryDir tables;
    // Writes a table in the layout of the kernel's /proc/net/tcp: one line of headings, then rows
    // with addresses and ports in hexadecimal. State 0A is a listening socket and 01 a connected
    // one.
    const auto write = [&](const char *name, const QByteArray &rows) {
        QFile f(QDir(tables.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n" + rows);
    };
    // 127.0.0.1:19034 listening (root), 0.0.0.0:8080 listening (1000), 127.0.0.1:19035 connected (1000).
    write("tcp",
          "   0: 0100007F:4A5A 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1 0 100 0 0 10 0\n"
          "   1: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 2 1 0 100 0 0 10 0\n"
          "   2: 0100007F:4A5B 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 3 1 0 100 0 0 10 0\n");
    // [::]:9090 listening (1000), [::ffff:127.0.0.1]:9091 listening (7), [::1]:19034 listening (5).
    write("tcp6",
          "   0: 00000000000000000000000000000000:2382 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4 1 0 100 0 0 10 0\n"
          "   1: 0000000000000000FFFF00000100007F:2383 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     7        0 5 1 0 100 0 0 10 0\n"
          "   2: 00000000000000000000000001000000:4A5A 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     5        0 6 1 0 100 0 0 10 0\n");
    using ov::engine::LoopbackListener;
    const QHostAddress loopback(QHostAddress::LocalHost);
    struct Case {
        quint16 port;
        QList<uint> owners;
    };
    const Case cases[] = {{19034, {0}}, {8080, {1000}}, {19035, {}}, {9090, {1000}}, {9091, {7}}, {1, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(LoopbackListener::owners(loopback, c.port, tables.path()), c.owners);
    }
    EXPECT_TRUE(LoopbackListener::isOwnedBy(loopback, 19034, 0, tables.path()));
    // Uid 1000 does own a socket on this port, but a connected one does not count.
    EXPECT_FALSE(LoopbackListener::isOwnedBy(loopback, 19035, 1000, tables.path()));  // nobody listens
    // The same port asked for on ::1 gives the other owner: 5 and not 0.
    EXPECT_EQ(LoopbackListener::owners(QHostAddress(QHostAddress::LocalHostIPv6), 19034, tables.path()), (QList<uint>{5}));
}

// The live kernel's answer: sockets of this process, listening or only connected, on loopback
// IPv4 and IPv6, named as the kernel's own tables name them.
TEST(LoopbackListener, AsksTheKernelAboutLiveSockets) {
    using ov::engine::LoopbackListener;
    const QHostAddress v4(QHostAddress::LocalHost);
    const QHostAddress v6(QHostAddress::LocalHostIPv6);
    QTcpServer onV4;
    ASSERT_TRUE(onV4.listen(v4));
    QTcpServer onV6;
    // Not asserted: a machine without IPv6 still runs the IPv4 part.
    const bool haveV6 = onV6.listen(v6);
    QTcpSocket connected;
    connected.connectToHost(v4, onV4.serverPort());
    ASSERT_TRUE(connected.waitForConnected(2000));
    // The client's end of the connection: a port this process holds without listening on it.
    const quint16 connectedPort = connected.localPort();

    const QList<uint> mine{::geteuid()};
    EXPECT_EQ(LoopbackListener::owners(v4, onV4.serverPort()), mine);
    EXPECT_TRUE(LoopbackListener::isOwnedBy(v4, onV4.serverPort(), ::geteuid()));
    EXPECT_FALSE(LoopbackListener::isOwnedBy(v4, onV4.serverPort(), ::geteuid() + 4242));
    EXPECT_TRUE(LoopbackListener::owners(v4, connectedPort).isEmpty());  // connected, not listening
    if (haveV6) {
        EXPECT_EQ(LoopbackListener::owners(v6, onV6.serverPort()), mine);
        EXPECT_TRUE(LoopbackListener::owners(v4, onV6.serverPort()).isEmpty());  // ::1 takes no IPv4 connection
    }
    // The same as the tables say.
    for (const quint16 port : {onV4.serverPort(), connectedPort, haveV6 ? onV6.serverPort() : quint16(1)}) {
        SCOPED_TRACE(port);
        // Two ways to one answer: without a folder the lookup asks the live kernel, with one it
        // reads the tables there. /proc/self/net holds those of this process's own network
        // namespace, so both see the same sockets.
        EXPECT_EQ(LoopbackListener::owners(v4, port), LoopbackListener::owners(v4, port, QStringLiteral("/proc/self/net")));
        EXPECT_EQ(LoopbackListener::owners(v6, port), LoopbackListener::owners(v6, port, QStringLiteral("/proc/self/net")));
    }
}

// A socket on [::] takes IPv4 connections too unless it was made for IPv6 alone; only the kernel's
// own answer tells which.
TEST(LoopbackListener, AnIPv6OnlySocketReachesNoIPv4Address) {
    using ov::engine::LoopbackListener;
    const QHostAddress v4(QHostAddress::LocalHost);
    const QHostAddress v6(QHostAddress::LocalHostIPv6);
    const QHostAddress any6(QHostAddress::AnyIPv6);
    const QList<uint> mine{::geteuid()};
    QTcpServer onV4;
    ASSERT_TRUE(onV4.listen(v4));
    const quint16 shared = onV4.serverPort();
    // Shares the number with the IPv4 server above, which is possible because this socket takes no
    // IPv4 connections.
    const int v6Only = ov::test::listenAs(::geteuid(), any6, shared, true);
    if (v6Only < 0) GTEST_SKIP() << "no IPv6 here";
    EXPECT_EQ(LoopbackListener::owners(v4, shared), mine);
    // The IPv4-mapped form is looked up as the IPv4 address inside it, so it finds the IPv4
    // server.
    EXPECT_EQ(LoopbackListener::owners(QHostAddress(QStringLiteral("::ffff:127.0.0.1")), shared), mine);
    EXPECT_EQ(LoopbackListener::owners(v6, shared), mine);
    ::close(v6Only);

    // Made without the IPv6-only setting and on a port the system chooses, so no IPv4 socket of
    // this test shares the number.
    const int dual = ov::test::listenAs(::geteuid(), any6, 0, false);
    ASSERT_GE(dual, 0);
    sockaddr_in6 bound{};
    socklen_t length = sizeof(bound);
    // The system chose the port, so it has to be read back from the socket. It comes in network
    // byte order, hence the ntohs() below.
    ASSERT_EQ(::getsockname(dual, reinterpret_cast<sockaddr *>(&bound), &length), 0);
    const quint16 dualPort = ntohs(bound.sin6_port);
    // The test opened no IPv4 socket on this port: the owner is found because a dual socket on
    // [::] also takes connections to 127.0.0.1.
    EXPECT_EQ(LoopbackListener::owners(v4, dualPort), mine);
    EXPECT_EQ(LoopbackListener::owners(v6, dualPort), mine);
    ::close(dual);
}
