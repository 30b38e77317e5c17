/*
 * Awaits replies from a local TCP server through ReplyFinished and checks how the wait ends: true
 * for a reply that finished, false for one destroyed first. The wait() coroutine stores the result
 * in an Outcome, whose `finished` stays empty while the wait is pending, and the tests run events
 * until it is filled.
 */
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "engine/reply_finished.h"
#include "tests/support/test_util.h"

using ov::engine::ReplyFinished;
using ov::test::waitUntil;

namespace {

// Takes connections and answers each request with `answer`, or never when it is empty.
class Server : public QTcpServer {
public:
    explicit Server(QByteArray answer) : answer_(std::move(answer)) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // An empty answer stops the condition before the read, so the connection stays
                    // open with no response.
                    if (!answer_.isEmpty() && socket->readAll().contains("\r\n\r\n")) socket->write(answer_);
                });
                ++connections;
            }
        });
        // Port 0 lets the system pick a free port, which url() reads back.
        listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort())); }
    int connections = 0;

private:
    QByteArray answer_;
};

struct Outcome {
    std::optional<bool> finished;
    bool resumedInsideTheDeletion = false;
};

// `deleting` is a reference so that it is read at the moment of resumption, not at the call. It
// and `outcome` must outlive the suspended coroutine.
QCoro::Task<> wait(QNetworkReply *reply, Outcome &outcome, const bool &deleting) {
    outcome.finished = co_await ReplyFinished(reply);
    outcome.resumedInsideTheDeletion = deleting;
}

}  // namespace

TEST(ReplyFinished, AFinishedReplyEndsTheWaitWithTrue) {
    Server server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(server.url()));
    Outcome outcome;
    const bool deleting = false;
    wait(reply, outcome, deleting);
    ASSERT_TRUE(waitUntil([&] { return outcome.finished.has_value(); }));
    EXPECT_TRUE(*outcome.finished);
    EXPECT_EQ(reply->readAll(), "ok");

    // A reply that has already finished does not wait at all.
    Outcome again;
    wait(reply, again, deleting);
    ASSERT_TRUE(again.finished.has_value());
    EXPECT_TRUE(*again.finished);
}

TEST(ReplyFinished, AReplyDestroyedUnfinishedEndsTheWaitWithFalseFromTheEventLoop) {
    Server server({});  // never answers
    auto network = std::make_unique<QNetworkAccessManager>();
    QNetworkReply *reply = network->get(QNetworkRequest(server.url()));
    Outcome outcome;
    bool deleting = false;
    wait(reply, outcome, deleting);
    // The connection shows that the request is under way, so the manager is destroyed with a reply
    // truly pending.
    ASSERT_TRUE(waitUntil([&] { return server.connections == 1; }));

    // The manager takes its unfinished replies with it, without their finished signal.
    deleting = true;
    network.reset();
    deleting = false;
    // Still empty right after the deletion: resuming the coroutine from inside it would run the
    // waiter while the reply is being torn down.
    EXPECT_FALSE(outcome.finished.has_value());
    ASSERT_TRUE(waitUntil([&] { return outcome.finished.has_value(); }, 2000));
    EXPECT_FALSE(*outcome.finished);
    EXPECT_FALSE(outcome.resumedInsideTheDeletion);
}
