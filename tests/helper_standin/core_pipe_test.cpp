/*
 * Checks that the helper opens a named pipe only along a path without symbolic links and with the
 * owners it expects, so that a user who can rename folders cannot steer it to a pipe of root's.
 * The first test runs a table of arranged trees through both ways of resolving a path. The other
 * two race a thread that swaps folders, first against direct opens, then against whole starts
 * requested from a running server. Pipes are told apart by inode number, which the races record
 * before the swapping begins.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "standins/helper/core_pipe.h"
#include "standins/helper/helper_server.h"
#include "tests/helper_standin/raw_request.h"
#include "tests/support/test_util.h"

using ov::standins::CorePipe;

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// Looks at the last name itself, so a link there gives the link's own inode. Links in the folders
// above are still followed, which is why the answer depends on the moment once folders are being
// swapped. A failed lookup gives 0.
ino_t inodeOf(const QString &path) {
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Asks the descriptor, so it tells which pipe was really opened even if the name has moved since.
ino_t inodeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// A user's working folder with its pipe, <tmp>/home/work/pipe, and root's folder with a pipe of
// its own, <tmp>/root-side/work/pipe. Run as root, the user's tree belongs to another uid, as it
// does for the real helper; run as a user, both trees are that user's and only their places tell
// them apart.
struct PipeTrees {
    QTemporaryDir tmp;
    uid_t user = ::geteuid() == 0 ? 4242 : ::geteuid();

    // Failures are recorded with EXPECT, because a fatal assertion cannot be used in a
    // constructor.
    explicit PipeTrees(const QString &pipeName = QStringLiteral("pipe")) {
        for (const char *tree : {"home", "root-side"}) {
            const QString work = path(tree) + "/work";
            EXPECT_TRUE(QDir().mkpath(work));
            EXPECT_EQ(::mkfifo(native(work + '/' + pipeName).constData(), 0600), 0);
        }
        // Only root can give files to another uid. The root-side tree is left as it was created,
        // so it stays with uid 0.
        if (::geteuid() != 0) return;
        for (const QString &mine : {path("home"), path("home/work"), path("home/work/" + pipeName)})
            EXPECT_EQ(::lchown(native(mine).constData(), user, user), 0);
    }
    QString path(const QString &below) const { return tmp.path() + '/' + below; }
    // Holds for the default pipe name only; a test that passes its own name has to build the path
    // with path().
    QString usersPipe() const { return path("home/work/pipe"); }
    QString rootsPipe() const { return path("root-side/work/pipe"); }
};

const char *nameOf(CorePipe::Resolve resolve) { return resolve == CorePipe::Resolve::Kernel ? "kernel" : "walk"; }

}  // namespace

TEST(CorePipe, OnlyAPathWithNoLinkToThePipeOfItsFoldersOwnerIsOpened) {
    struct Case {
        const char *name;
        // Set where the case hands something to a second uid, which takes root.
        bool needsRoot;
        // Arranges the trees and names the path to open.
        std::function<QString(PipeTrees &)> arrange;
        bool opens;
    };
    const auto link = [](const QString &target, const QString &at) { EXPECT_TRUE(QFile::link(target, at)); };
    const auto chmod = [](const QString &at, mode_t mode) { EXPECT_EQ(::chmod(native(at).constData(), mode), 0); };
    // Whoever may write a folder can rename what lies in it, so mode 0777 above the pipe is
    // refused. With the sticky bit (01777) an entry can be renamed only by its owner, the folder's
    // owner or root, and the pipe opens. A link is refused for being one, even when it leads to
    // the user's own tree, while home/./work//pipe names the same folders without a link and is
    // accepted.
    const Case cases[] = {
        {"the user's pipe", false, [](PipeTrees &t) { return t.usersPipe(); }, true},
        {"a folder named twice over", false, [](PipeTrees &t) { return t.path("home/./work//pipe"); }, true},
        {"a link above the working folder", false,
         [&](PipeTrees &t) { link(t.path("root-side"), t.path("link")); return t.path("link/work/pipe"); }, false},
        {"a link to the user's own tree", false,
         [&](PipeTrees &t) { link(t.path("home"), t.path("link")); return t.path("link/work/pipe"); }, false},
        {"a link as the working folder", false,
         [&](PipeTrees &t) { link(t.path("root-side/work"), t.path("home/linked")); return t.path("home/linked/pipe"); },
         false},
        {"a link as the pipe", false,
         [&](PipeTrees &t) { link(t.rootsPipe(), t.path("home/work/linked")); return t.path("home/work/linked"); }, false},
        {"a file", false,
         [](PipeTrees &t) {
             QFile file(t.path("home/work/file"));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             return file.fileName();
         },
         false},
        {"a folder", false, [](PipeTrees &t) { return t.path("home/work/."); }, false},
        {"a relative path", false, [](PipeTrees &t) { return QDir(QDir::currentPath()).relativeFilePath(t.usersPipe()); }, false},
        {"a folder above that anyone may write", false,
         [&](PipeTrees &t) { chmod(t.path("home"), 0777); return t.usersPipe(); }, false},
        {"a sticky folder above that anyone may write", false,
         [&](PipeTrees &t) { chmod(t.path("home"), 01777); return t.usersPipe(); }, true},
        {"another user's pipe", true,
         [](PipeTrees &t) {
             // As root the user is uid 4242, so the pipe goes to 4243 while its folder stays with
             // 4242.
             EXPECT_EQ(::lchown(native(t.usersPipe()).constData(), t.user + 1, t.user + 1), 0);
             return t.usersPipe();
         },
         false},
        {"a folder above of another user", true,
         [](PipeTrees &t) {
             // Here the pipe and its folder still agree on uid 4242, but home belongs to 4243, who
             // could put another folder in the place of work.
             EXPECT_EQ(::lchown(native(t.path("home")).constData(), t.user + 1, t.user + 1), 0);
             return t.usersPipe();
         },
         false},
    };
    for (const CorePipe::Resolve resolve : {CorePipe::Resolve::Kernel, CorePipe::Resolve::Walk}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(nameOf(resolve)) + ": " + c.name);
            // Passed over without a note in the output, so a run as an ordinary user says nothing
            // about foreign owners.
            if (c.needsRoot && ::geteuid() != 0) continue;
            // Built anew for each case, since arrange leaves links, modes and owners behind.
            PipeTrees trees;
            const QString path = c.arrange(trees);
            const int fd = CorePipe::open(path, resolve);
            EXPECT_EQ(fd >= 0, c.opens);
            if (fd < 0) continue;
            EXPECT_EQ(inodeOf(fd), inodeOf(trees.usersPipe()));
            // Close-on-exec keeps the descriptor from slipping into other programs the helper
            // starts. A blocking open of a pipe for reading would wait for a writer, and there is
            // none here.
            EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
            EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
            ::close(fd);
        }
    }
}

// The user swaps a folder above the working folder with a link to root's folder, over and over,
// while the helper opens the pipe: whatever the moment, the helper gets the user's pipe or none.
TEST(CorePipe, ALinkSwappedInAboveTheWorkingFolderNeverLeadsElsewhere) {
    PipeTrees trees;
    ASSERT_TRUE(QFile::link(trees.path("root-side"), trees.path("swap")));
    const QByteArray home = native(trees.path("home"));
    const QByteArray swap = native(trees.path("swap"));
    const ino_t users = inodeOf(trees.usersPipe());
    const ino_t roots = inodeOf(trees.rootsPipe());
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (!stop.load()) {
            // The exchange is one atomic step, so the name home exists at any moment, either as
            // the folder or as the link. Two plain renames would leave moments without it, and
            // opens would then be refused for that reason instead.
            if (::renameat2(AT_FDCWD, home.constData(), AT_FDCWD, swap.constData(), RENAME_EXCHANGE) == 0) ++swaps;
        }
    });
    constexpr int kOpens = 4000;
    for (const CorePipe::Resolve resolve : {CorePipe::Resolve::Kernel, CorePipe::Resolve::Walk}) {
        int toUsers = 0;
        int toRoots = 0;
        int refused = 0;
        for (int i = 0; i < kOpens; ++i) {
            const int fd = CorePipe::open(trees.usersPipe(), resolve);
            if (fd < 0) {
                ++refused;
                continue;
            }
            const ino_t got = inodeOf(fd);
            ::close(fd);
            if (got == roots) ++toRoots;
            else if (got == users) ++toUsers;
        }
        std::printf("[ race ] %s: %d opens: %d the user's pipe, %d root's pipe, %d refused\n", nameOf(resolve), kOpens,
                    toUsers, toRoots, refused);
        EXPECT_EQ(toRoots, 0) << nameOf(resolve);
        // A descriptor on some third inode is counted nowhere, so it would leave the sum short of
        // 4000.
        EXPECT_EQ(toUsers + toRoots + refused, kOpens) << nameOf(resolve);
    }
    stop = true;
    swapper.join();
    // Without a single successful exchange, as on a file system that does not support it, the
    // counts above would prove nothing.
    EXPECT_GT(swaps.load(), 0);
}

// The same swapping while the user asks the helper to start the core, time after time: the core
// reads the user's pipe or is not started, never root's.
TEST(CorePipe, TheCoreIsNeverStartedOnAPipeASwappedLinkLedTo) {
    const QString pipeName = QStringLiteral("46DCF711-A74E-20E2-01F5-487FF733DD34");
    PipeTrees trees(pipeName);
    const QString work = trees.path("home/work");
    const QString serviceDir = trees.path("service");
    ASSERT_TRUE(QDir().mkpath(serviceDir));
    // Set explicitly because the mode from mkpath depends on the umask, and the server refuses a
    // service folder that others may write.
    ASSERT_EQ(::chmod(native(serviceDir).constData(), 0755), 0);
    const auto write = [](const QString &path, const QByteArray &bytes, QFile::Permissions permissions) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.setPermissions(permissions);
    };
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    ASSERT_TRUE(write(serviceDir + "/helper.token", "f00dfeed\n", ownerOnly));
    // The core tells which pipe it was handed (-c /dev/fd/N), in its folder (-D), then stays up.
    ASSERT_TRUE(write(serviceDir + "/corvantiscore",
                      "#!/bin/sh\nstat -L -c %i \"$3\" > \"$5/handed.new\" && mv \"$5/handed.new\" \"$5/handed\"\n"
                      "exec sleep 30\n",
                      ownerOnly | QFile::ExeOwner));
    // This is the copy the command line names. It reports nothing, so if it were run, the start
    // would be counted as untold.
    ASSERT_TRUE(write(work + "/corvantiscore", "#!/bin/sh\n", ownerOnly | QFile::ExeOwner));
    ov::standins::HelperOptions options;
    options.port = 0;
    options.dir = work;
    options.serviceDir = serviceDir;
    ov::standins::HelperServer server(options);
    QString error;
    ASSERT_TRUE(server.start(&error)) << qPrintable(error);
    const auto post = [&](const QByteArray &path, const QByteArray &body = {}) {
        return ov::test::rawPost(server.port(), path,
                                 {{"Host", "127.0.0.1:" + QByteArray::number(server.port())}, {"X-Corvantis-Token", "f00dfeed"}},
                                 body);
    };
    // Quoted without escaping, which works only as long as the temporary path holds no single
    // quote.
    const QString line = "'" + work + "/corvantiscore' run -c '" + work + '/' + pipeName + "' -D '" + work + "'";
    const QByteArray start = QJsonDocument(QJsonObject{{"cmd", line}}).toJson(QJsonDocument::Compact);

    ASSERT_TRUE(QFile::link(trees.path("root-side"), trees.path("swap")));
    const QByteArray home = native(trees.path("home"));
    const QByteArray swap = native(trees.path("swap"));
    // Before the swapping starts: once it runs, "home" may be the link to root's folder.
    const ino_t users = inodeOf(trees.path("home/work/" + pipeName));
    const ino_t roots = inodeOf(trees.path("root-side/work/" + pipeName));
    // Also catches both lookups failing, as each would then give 0.
    ASSERT_NE(users, roots);
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    // From here to the join only EXPECT may be used: a fatal assertion would return early and
    // destroy a running thread, which ends the process.
    std::thread swapper([&] {
        while (!stop.load()) {
            if (::renameat2(AT_FDCWD, home.constData(), AT_FDCWD, swap.constData(), RENAME_EXCHANGE) == 0) ++swaps;
        }
    });
    // In the core's script $3 is the path after -c and $5 the folder after -D. It writes the inode
    // number under another name and then renames it, so once this file exists it is complete and
    // can be read at once.
    const QString handed = serviceDir + "/handed";
    constexpr int kStarts = 300;
    int toUsers = 0;
    int toRoots = 0;
    int refused = 0;
    int untold = 0;  // started, but the core named no pipe of either tree
    for (int i = 0; i < kStarts; ++i) {
        if (post("/startSingbox", start).status != 200) {
            ++refused;
            continue;
        }
        const bool told = ov::test::waitUntil([&] { return QFile::exists(handed); }, 30000);
        QFile file(handed);
        // No file or an unreadable number gives 0, which ends up under untold.
        const ino_t got = told && file.open(QIODevice::ReadOnly) ? ino_t(file.readAll().trimmed().toULongLong()) : 0;
        // Removed so that the next start cannot be credited with this one's answer.
        file.remove();
        if (got == roots) ++toRoots;
        else if (got == users) ++toUsers;
        else ++untold;
        // The script would stay up for 30 seconds, so each round ends its core before the next
        // start is asked for.
        EXPECT_EQ(post("/stopSingbox").status, 200);
    }
    stop = true;
    swapper.join();
    std::printf("[ race ] %d starts: %d on the user's pipe, %d on root's pipe, %d refused, %d untold\n", kStarts,
                toUsers, toRoots, refused, untold);
    EXPECT_EQ(toRoots, 0);
    EXPECT_EQ(untold, 0);
    // The race ran: the link was swapped in, and starts were both refused and let through.
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(toUsers, 0);
}
