#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "host/platform/config_pipe.h"

using ov::host::ConfigPipe;
using namespace std::chrono_literals;

namespace {

// Short waits for the cases that run into them. A wait a case expects to end otherwise (a reader
// that opens, a reader that takes everything) is the product's, which a busy machine does not
// outlast.
const ConfigPipe::Timing kQuick{300ms, 300ms, 5ms};
const ConfigPipe::Timing kPatient{};
const ConfigPipe::Timing kStallSoon{kPatient.openTimeout, 300ms, 5ms};

mode_t modeOf(const QString &path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode;
}

// Reads the pipe to its end on its own thread, the way the core does.
struct Reader {
    QByteArray received;
    std::thread thread;
    explicit Reader(const QString &path) {
        thread = std::thread([this, native = QFile::encodeName(path)] {
            const int fd = ::open(native.constData(), O_RDONLY);
            char chunk[8192];
            for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) received.append(chunk, n);
            ::close(fd);
        });
    }
    ~Reader() {
        if (thread.joinable()) thread.join();
    }
    QByteArray wait() {
        thread.join();
        return received;
    }
};

}  // namespace

TEST(ConfigPipe, ReplacesWhateverIsThereWithAPrivatePipe) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("46DCF711-A74E-20E2-01F5-487FF733DD34");
    QFile outside(dir.filePath("outside"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("keep me");
    outside.close();

    const std::function<void()> occupy[] = {
        [] {},
        [&] {
            QFile f(pipe);
            f.open(QIODevice::WriteOnly);
            f.write("old configuration");
        },
        [&] {
            QDir().mkpath(pipe + "/inner");
            QFile f(pipe + "/inner/file");
            f.open(QIODevice::WriteOnly);
        },
        [&] { QFile::link(outside.fileName(), pipe); },
        [&] { ::mkfifo(QFile::encodeName(pipe).constData(), 0666); },
    };
    const mode_t oldMask = ::umask(0);  // the mode must not depend on a lenient umask
    for (size_t i = 0; i < std::size(occupy); ++i) {
        SCOPED_TRACE(i);
        ::unlink(QFile::encodeName(pipe).constData());  // the pipe of the previous round
        occupy[i]();
        ASSERT_TRUE(ConfigPipe::recreate(pipe));
        const mode_t mode = modeOf(pipe);
        EXPECT_TRUE(S_ISFIFO(mode));
        EXPECT_EQ(mode & 07777, 0600u);
    }
    ::umask(oldMask);
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), "keep me");  // a link is removed, never followed
}

TEST(ConfigPipe, ALargeConfigurationArrivesWhole) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("p");
    ASSERT_TRUE(ConfigPipe::recreate(pipe));
    QByteArray bytes(1024 * 1024 + 17, 'x');  // many times a pipe's buffer
    bytes.append(QStringLiteral("'\"\n中文").toUtf8());
    Reader reader(pipe);
    EXPECT_EQ(ConfigPipe::write(pipe, bytes, kPatient), ConfigPipe::WriteResult::Written);
    EXPECT_TRUE(reader.wait() == bytes);
}

TEST(ConfigPipe, ReaderThatComesLateIsWaitedFor) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("p");
    ASSERT_TRUE(ConfigPipe::recreate(pipe));
    std::thread late([&] {
        // nothing to await: the writer's tries to open show nowhere; the reader comes late by design
        std::this_thread::sleep_for(100ms);
        Reader reader(pipe);
        EXPECT_EQ(reader.wait(), "abc");
    });
    EXPECT_EQ(ConfigPipe::write(pipe, "abc", kPatient), ConfigPipe::WriteResult::Written);
    late.join();
}

TEST(ConfigPipe, EveryWaitEnds) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("p");
    const QByteArray big(1024 * 1024, 'x');

    // Nobody ever opens the pipe.
    ASSERT_TRUE(ConfigPipe::recreate(pipe));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(ConfigPipe::write(pipe, big, kQuick), ConfigPipe::WriteResult::NoReader);
    EXPECT_GE(clock.elapsed(), 280);
    EXPECT_LT(clock.elapsed(), 2000);

    // A reader opens the pipe and never reads.
    std::promise<void> release;
    std::thread idle([&, released = release.get_future()] {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDONLY);
        released.wait();
        ::close(fd);
    });
    clock.restart();
    EXPECT_EQ(ConfigPipe::write(pipe, big, kStallSoon), ConfigPipe::WriteResult::Stalled);
    EXPECT_LT(clock.elapsed(), 2000);
    release.set_value();
    idle.join();

    // A reader that goes away early: no SIGPIPE ends this process.
    std::thread quitter([&] {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDONLY);
        char some[100];
        (void)::read(fd, some, sizeof some);
        ::close(fd);
    });
    EXPECT_EQ(ConfigPipe::write(pipe, big, kStallSoon), ConfigPipe::WriteResult::ReaderGone);
    quitter.join();
}

TEST(ConfigPipe, AConfigurationCountsOnlyOnceTheReaderTookIt) {
    // The helper holds the pipe open for the core from the start: a small configuration fits in
    // the pipe whether or not the core ever reads it.
    QTemporaryDir dir;
    const QString pipe = dir.filePath("p");
    ASSERT_TRUE(ConfigPipe::recreate(pipe));
    const int held = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(ConfigPipe::write(pipe, "{\"small\":1}", kQuick), ConfigPipe::WriteResult::Stalled);
    EXPECT_GE(clock.elapsed(), 280);
    EXPECT_LT(clock.elapsed(), 2000);
    ::close(held);

    // Held the same way and read once the configuration is in the pipe: handed over.
    ASSERT_TRUE(ConfigPipe::recreate(pipe));
    const int early = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(early, 0);
    std::thread late([&] {
        pollfd written{early, POLLIN, 0};
        ASSERT_EQ(::poll(&written, 1, 10000), 1);
        Reader reader(pipe);
        EXPECT_EQ(reader.wait(), "abc");
    });
    EXPECT_EQ(ConfigPipe::write(pipe, "abc", kPatient), ConfigPipe::WriteResult::Written);
    ::close(early);
    late.join();
}

TEST(ConfigPipe, WritesOnlyIntoAPipe) {
    QTemporaryDir dir;
    EXPECT_EQ(ConfigPipe::write(dir.filePath("missing"), "x", kQuick), ConfigPipe::WriteResult::Failed);
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(ConfigPipe::write(plain.fileName(), "secret", kQuick), ConfigPipe::WriteResult::Failed);
    EXPECT_EQ(QFileInfo(plain.fileName()).size(), 0);
}
