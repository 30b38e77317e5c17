#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>

#include "engine/bus_connection.h"
#include "tests/support/test_util.h"

using ov::engine::connectToBus;
using ov::test::waitUntil;

// A session bus that takes the connection and never answers holds a blocking connect until
// libdbus gives up (25 s). The caller's thread goes on at once; the answer, here a failed
// connection once the bus hangs up, arrives on that thread.
TEST(BusConnection, ABusThatDoesNotAnswerHoldsNoCallerAndTheAnswerComesBackOnItsThread) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QLocalServer bus;
    bus.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(bus.listen(dir.filePath(QStringLiteral("bus"))));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(bus.fullServerName()));

    QObject context;
    std::optional<bool> connected;
    QThread *answeredOn = nullptr;
    QElapsedTimer clock;
    clock.start();
    connectToBus(QDBusConnection::SessionBus, &context, [&](const QDBusConnection &connection) {
        connected = connection.isConnected();
        answeredOn = QThread::currentThread();
    });
    EXPECT_LT(clock.elapsed(), 200);

    ASSERT_TRUE(bus.waitForNewConnection(5000));
    std::unique_ptr<QLocalSocket> peer(bus.nextPendingConnection());
    EXPECT_FALSE(connected.has_value());
    peer->abort();
    EXPECT_TRUE(waitUntil([&] { return connected.has_value(); }, 10000));
    EXPECT_EQ(connected, false);
    EXPECT_EQ(answeredOn, QThread::currentThread());
}

// An answer for a context that went meanwhile is dropped, not delivered to it.
TEST(BusConnection, NoAnswerReachesAContextThatWent) {
    auto context = std::make_unique<QObject>();
    bool answered = false;
    connectToBus(QDBusConnection::SystemBus, context.get(), [&](const QDBusConnection &) { answered = true; });
    context.reset();
    // The connection has been made or has failed, and its answer would have been delivered
    // (within libdbus's 25 s for a bus that never answers).
    ASSERT_TRUE(ov::test::waitSettled(30000));
    EXPECT_FALSE(answered);
}
