/*
 * Checks when a launch becomes the primary instance and when it hands over to one that already
 * runs. The two sides meet on a local socket: a test puts either a real first instance or a plain
 * QLocalServer where a launch might look, then checks the answer of tryBecomePrimary and what the
 * server received. True means that the launch carries on as the primary, false that another
 * instance took it over. The socket lives in the runtime folder, or without one in a per-user
 * folder under the temporary folder.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

#include "host/platform/single_instance.h"
#include "tests/support/test_util.h"

using ov::host::SingleInstance;

namespace {

// A private runtime folder for one test, as the session gives every user.
struct TempRuntimeDir {
    QTemporaryDir dir;
    QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    // qgetenv gives an empty array for an unset variable and for an empty one; this flag lets the
    // destructor tell them apart. Both are read before the constructor body changes the variable.
    bool hadPrevious = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");

    TempRuntimeDir() {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    }
    ~TempRuntimeDir() {
        if (hadPrevious)
            qputenv("XDG_RUNTIME_DIR", previous);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
};

}  // namespace

TEST(SingleInstance, ASecondLaunchHandsOverToTheFirst) {
    // Declared first and so destroyed last: both instances are gone before the folder is removed.
    TempRuntimeDir runtime;
    SingleInstance first;
    ASSERT_TRUE(first.tryBecomePrimary());
    int reopens = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopens; });

    SingleInstance second;
    EXPECT_FALSE(second.tryBecomePrimary());
    // Without a link to pass on, the second launch only asks the first to reopen. The signal comes
    // through the event loop, hence the wait.
    EXPECT_TRUE(ov::test::waitUntil([&] { return reopens == 1; }));
}

TEST(SingleInstance, ASocketInTheSharedTemporaryFolderIsNotTheRunningInstance) {
    TempRuntimeDir runtime;
    // Anyone may create this name in the shared temporary folder before we start; whoever
    // listens there must not receive our launch and make it end.
    QLocalServer squatter;
    const QString sharedName = QStringLiteral("corvantis-vpn-%1").arg(::getuid());
    // Qt places a bare name in the temporary folder on Unix, outside the runtime folder set above.
    if (!squatter.listen(sharedName)) GTEST_SKIP() << "the shared name is in use on this machine";

    SingleInstance instance;
    EXPECT_TRUE(instance.tryBecomePrimary());
    // A launch connects before it returns: a connection would wait in the backlog now.
    EXPECT_FALSE(squatter.waitForNewConnection(0));
}

TEST(SingleInstance, WithoutARuntimeFolderASquattedFallbackReceivesNothing) {
    const QString link = QStringLiteral("corvantis://login?action=qrcodeLogin&loginRequestId=1");
    struct Case {
        const char *name;
        // Puts the squatter's server where our launch would look; answers the name it listens on.
        std::function<QString(const QString &fallback, const QString &tmp)> squat;
    };
    const auto inside = [](const QString &folder) { return QDir(folder).filePath("corvantis-vpn.socket"); };
    const Case cases[] = {
        {"a socket in its place", [](const QString &fallback, const QString &) { return fallback; }},
        {"a folder anyone may enter",
         [&](const QString &fallback, const QString &) {
             QDir().mkpath(fallback);
             // Qt spends one hex digit each on owner, user, group and others, so 0x7777 is mode
             // 0777.
             QFile::setPermissions(fallback, QFileDevice::Permissions(0x7777));
             return inside(fallback);
         }},
        {"a folder of another user",
         [&](const QString &fallback, const QString &) {
             QDir().mkpath(fallback);
             QFile::setPermissions(fallback, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
             // Giving a folder to another user takes privilege on Linux, so this case needs root
             // or CAP_CHOWN. The folder is private to its owner, which leaves the owner as the
             // only reason to refuse it.
             EXPECT_EQ(::chown(QFile::encodeName(fallback).constData(), ::getuid() + 4242, ::getgid()), 0);
             return inside(fallback);
         }},
        {"a link to another folder",
         [&](const QString &fallback, const QString &tmp) {
             const QString elsewhere = QDir(tmp).filePath("elsewhere");
             QDir().mkpath(elsewhere);
             // The folder behind the link is private and our own, so the link itself is the only
             // reason to refuse.
             QFile::setPermissions(elsewhere, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
             QFile::link(elsewhere, fallback);
             return inside(elsewhere);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        // Must be the same path that defaultName builds under the temporary folder, or the
        // squatter would sit where no launch looks.
        const QString fallback = QDir(tmp.path()).filePath(QStringLiteral("corvantis-vpn-%1").arg(::getuid()));
        QLocalServer squatter;
        squatter.setSocketOptions(QLocalServer::WorldAccessOption);
        ASSERT_TRUE(squatter.listen(c.squat(fallback, tmp.path()))) << qPrintable(squatter.errorString());

        // The empty first argument means that there is no runtime folder. An empty answer means
        // that the fallback was refused too, and the launch below then becomes primary without
        // contacting anyone.
        const QString name = SingleInstance::defaultName(QString(), tmp.path());
        EXPECT_TRUE(name.isEmpty()) << qPrintable(name);
        SingleInstance launch(name);
        EXPECT_TRUE(launch.tryBecomePrimary(link));
        // A launch connects before it returns: a connection would wait in the backlog now.
        EXPECT_FALSE(squatter.waitForNewConnection(0));
    }

    // A fresh fallback folder is made private, and launches meet there.
    QTemporaryDir tmp;
    const QString name = SingleInstance::defaultName(QString(), tmp.path());
    ASSERT_FALSE(name.isEmpty());
    // The folder that holds the socket. The mask 0x0077 covers the digits of group and others,
    // which must both be zero.
    EXPECT_EQ(QFileInfo(QFileInfo(name).path()).permissions() & 0x0077, QFileDevice::Permissions());
    SingleInstance first(name);
    ASSERT_TRUE(first.tryBecomePrimary());
    QStringList links;
    QObject::connect(&first, &SingleInstance::linkReceived, [&](const QString &l) { links << l; });
    SingleInstance second(name);
    EXPECT_FALSE(second.tryBecomePrimary(link));
    EXPECT_TRUE(ov::test::waitUntil([&] { return links == QStringList{link}; }));
}

TEST(SingleInstance, ALaunchHandsNothingToAServerOfAnotherUser) {
    TempRuntimeDir runtime;
    QLocalServer stranger;
    // With no arguments the name falls in the private runtime folder, so the launch below finds
    // this server just where a first instance would listen.
    ASSERT_TRUE(stranger.listen(SingleInstance::defaultName()));
    QByteArray received;
    int ended = 0;
    QObject::connect(&stranger, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *s = stranger.nextPendingConnection()) {
            // Captures s by value, because the loop variable is gone by the time data arrives.
            QObject::connect(s, &QLocalSocket::readyRead, [&, s] { received += s->readAll(); });
            QObject::connect(s, &QLocalSocket::disconnected, [&] { ++ended; });
        }
    });
    SingleInstance launch;
    // The server runs in this process and so under our own uid; an expected uid 4242 higher makes
    // the two differ without a second account.
    launch.setPeerUid(::getuid() + 4242);
    EXPECT_TRUE(launch.tryBecomePrimary(QStringLiteral("corvantis://login?action=qrcodeLogin&loginRequestId=1")));
    // The launch closes its connection before it returns: what it wrote arrives before the end.
    ASSERT_TRUE(ov::test::waitUntil([&] { return ended == 1; }));
    EXPECT_TRUE(received.isEmpty()) << received.constData();
}
