#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include "host/platform/single_instance.h"
#include "tests/support/test_util.h"

using ov::host::SingleInstance;

namespace {

// A private runtime folder for one test, as the session gives every user.
struct TempRuntimeDir {
    QTemporaryDir dir;
    QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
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
    TempRuntimeDir runtime;
    SingleInstance first;
    ASSERT_TRUE(first.tryBecomePrimary());
    int reopens = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopens; });

    SingleInstance second;
    EXPECT_FALSE(second.tryBecomePrimary());
    EXPECT_TRUE(ov::test::waitUntil([&] { return reopens == 1; }));
}

TEST(SingleInstance, ASocketInTheSharedTemporaryFolderIsNotTheRunningInstance) {
    TempRuntimeDir runtime;
    // Anyone may create this name in the shared temporary folder before we start; whoever
    // listens there must not receive our launch and make it end.
    QLocalServer squatter;
    const QString sharedName = QStringLiteral("corvantis-vpn-%1").arg(::getuid());
    if (!squatter.listen(sharedName)) GTEST_SKIP() << "the shared name is in use on this machine";

    SingleInstance instance;
    EXPECT_TRUE(instance.tryBecomePrimary());
    ov::test::spin(50);
    EXPECT_FALSE(squatter.hasPendingConnections());
}
