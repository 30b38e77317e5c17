/*
 * Checks how install_service gets the helper program elevated: which path and words reach the
 * elevation runner, when a new token replaces the one in force, and what the caller and the App
 * hear when it fails. InstallFixture fills a working folder with the helper and a resource folder
 * with its recorded SHA-256, then gives the installer a runner that records the call and elevates
 * nothing. A test changes the runner's outcome, the files or the accepted owner, calls install()
 * and compares the reply, the recorded call and the token files left on disk. The last two tests
 * need no fixture and cover the error text and the shell quoting.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

#include "host/file_path.h"
#include "host/helper_service_installer.h"
#include "host/ov_apple_plugin.h"
#include "host/shell_quote.h"
#include "tests/host/host_fixture.h"
#include "tests/host/temp_home.h"

using ov::host::ElevationOutcome;
using ov::host::HelperServiceInstaller;
using ov::test::TempHome;

namespace {

// Records each elevation (and what the new token file held at that moment) and answers as told.
struct FakeRunner : ov::host::ElevationRunner {
    // One elevation as seen from inside run(). The token fields are read there because
    // helper.token.new is gone again once the installation has ended, whether it succeeded or
    // failed.
    struct Call {
        QString program;
        QStringList arguments;
        QByteArray tokenAtRun;
        // Stays 0 when stat() fails, so a missing file cannot pass for the expected 0600.
        mode_t tokenMode = 0;
    };
    // Mutable so that count(), a const method, can lock it too.
    mutable QMutex mutex;
    QList<Call> calls;
    // The first value is false when the elevation tool could not be started at all; then come the
    // exit code and the message. The default is a success, so a test that wants a failure has to
    // set this before it installs.
    ElevationOutcome outcome{true, 0, {}};
    // Must be set before run(): with an empty path the token would be looked for in the current
    // directory.
    QString workingDir;

    // Starts no program. It takes its picture of the pending token first, then adds the call to
    // the list and returns the scripted outcome as if the program had ended that way.
    ElevationOutcome run(const QString &program, const QStringList &arguments) override {
        Call call{program, arguments, {}, 0};
        const QString token = QDir(workingDir).filePath("helper.token.new");
        QFile f(token);
        if (f.open(QIODevice::ReadOnly)) call.tokenAtRun = f.readAll();
        struct stat st {};
        // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
        if (::stat(QFile::encodeName(token).constData(), &st) == 0) call.tokenMode = st.st_mode & 0777;
        QMutexLocker lock(&mutex);
        calls << call;
        return outcome;
    }
    qsizetype count() const {
        QMutexLocker lock(&mutex);
        return calls.size();
    }
};

// A missing file and an empty one both read as empty bytes, so comparing two reads proves
// something only when one of them is known to have content.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Members are destroyed in reverse order, so the plugin inside f is gone before the two folders it
// works in are removed.
struct InstallFixture : ::testing::Test {
    // The quote characters, blanks and $ word in the folder name would change if a path went
    // through a shell unquoted, and the comparison of program paths would then fail.
    TempHome home{QStringLiteral("o'neil \"q\" $HOME dir")};
    QTemporaryDir data;
    ov::test::HostFixture f;
    // Shared with the installer: the test keeps its own reference to read the calls and to change
    // the outcome between installations.
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
    const QByteArray helperBytes = "#!/bin/sh\nexit 0\n";

    // Leaves the state in which an installation succeeds: the helper in place, its digest recorded
    // and a runner that reports success. Tests start from here and break or replace one part.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(home.working()));
        writeHelper();
        recordDigestOf(helperBytes);
        runner->workingDir = home.working();
        auto &installer = f.plugin.helperServiceInstaller();
        installer.setRunner(runner);
        installer.setResourceFolder(data.path());
    }
    // WriteOnly truncates an existing file and creates a missing one, so this also restores a
    // helper that an earlier case removed.
    void writeHelper() {
        QFile helper(home.workingFile("corvantisService"));
        ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
        helper.write(helperBytes);
    }
    // The helper as `cmake --install` puts it under the prefix.
    void writeInstalledCopy(const QString &path) {
        // The same bytes as the working copy, so the digest recorded in SetUp() fits both. A
        // failed ASSERT returns from this function alone, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        QFile copy(path);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(helperBytes);
    }
    // Writes 64 hex digits and a line end into the folder given to setResourceFolder(). Passing
    // bytes other than helperBytes makes the record disagree with the helper on disk.
    void recordDigestOf(const QByteArray &bytes) {
        QFile digest(QDir(data.path()).filePath("corvantisService.sha256"));
        ASSERT_TRUE(digest.open(QIODevice::WriteOnly));
        digest.write(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "\n");
    }
    // An empty optional is not the same as a reply of false, so tests check has_value() before
    // they read the value.
    std::optional<ov::engine::MethodResponse> install() { return f.call(QStringLiteral("install_service"), {}, 5000); }
};

}  // namespace

TEST_F(InstallFixture, SuccessRunsTheHelperWithTheFourWordsAndAFreshPrivateToken) {
    const auto reply = install();
    ASSERT_TRUE(reply && reply->isSuccess());
    EXPECT_EQ(reply->value, QVariant(true));
    EXPECT_TRUE(f.appCalls.isEmpty());  // no toast
    ASSERT_EQ(runner->count(), 1);
    // A copy, because the second installation below appends to the list and may move its elements.
    const auto call = runner->calls.first();
    EXPECT_EQ(call.program, home.workingFile("corvantisService"));  // one argument, blanks and quotes kept
    EXPECT_EQ(call.arguments, (QStringList{"stop", "uninstall", "install", "start"}));
    EXPECT_EQ(call.tokenAtRun.size(), 64);
    // Recorded during the run, so the file was already private by the time of the elevation and
    // not tightened afterwards.
    EXPECT_EQ(call.tokenMode, 0600u);

    // Once the helper runs with it, the new token is the one in force.
    EXPECT_EQ(readFile(home.workingFile("helper.token")), call.tokenAtRun);
    EXPECT_FALSE(QFile::exists(home.workingFile("helper.token.new")));

    // Every installation writes a new token; two calls, two elevations.
    ASSERT_TRUE(install().has_value());
    ASSERT_EQ(runner->count(), 2);
    EXPECT_NE(runner->calls[1].tokenAtRun, call.tokenAtRun);
    EXPECT_EQ(readFile(home.workingFile("helper.token")), runner->calls[1].tokenAtRun);
}

TEST_F(InstallFixture, ACancelledOrFailedReinstallKeepsTheTokenInForce) {
    ASSERT_TRUE(install().has_value());
    const QByteArray inForce = readFile(home.workingFile("helper.token"));
    // Without this check a token that was never written would read as empty bytes, and the
    // comparisons in the loop would pass on nothing.
    ASSERT_EQ(inForce.size(), 64);
    // Three kinds of failure: the prompt dismissed (126), the program started but refusing (1),
    // and the tool not started, where -1 fills the place of the exit code.
    const ElevationOutcome outcomes[] = {
        {true, 126, QStringLiteral("Request dismissed")},
        {true, 1, QStringLiteral("corvantisService: not the program this helper was built with")},
        {false, -1, QStringLiteral("execvp: No such file or directory")},
    };
    for (const ElevationOutcome &outcome : outcomes) {
        SCOPED_TRACE(qPrintable(outcome.message));
        runner->outcome = outcome;
        const auto reply = install();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->value, QVariant(false));
        // The first installation's token must survive byte for byte, since a failed reinstall has
        // put no other token in force.
        EXPECT_EQ(readFile(home.workingFile("helper.token")), inForce);
        EXPECT_FALSE(QFile::exists(home.workingFile("helper.token.new")));
    }
}

TEST_F(InstallFixture, ACancelledPromptSendsOneToastBeforeFalse) {
    runner->outcome = {true, 126, QStringLiteral("Error executing command as another user: Request dismissed")};
    QStringList seen;
    // The toast and the reply go into one list, which is what makes their order visible.
    f.appAnswer = [&](const auto &call, const auto &) { seen << call.method; };
    std::optional<ov::engine::MethodResponse> reply;
    f.app.invokeMethod(QStringLiteral("install_service"), {}, [&](const auto &r) {
        seen << QStringLiteral("reply");
        reply = r;
    });
    ASSERT_TRUE(ov::test::waitUntil([&] { return reply.has_value(); }));
    ASSERT_TRUE(ov::test::waitDelivered(f.messenger));  // a second toast would have come by now
    EXPECT_EQ(seen, (QStringList{"showToast", "reply"}));
    EXPECT_EQ(reply->value, QVariant(false));
    EXPECT_EQ(f.appCalls.first().arguments.toMap().value("msg").toString(),
              QStringLiteral("AppleScript Error: [\"exitCode\", \"message\"], [126, \"Error executing command as another user: Request dismissed\"]"));
}

TEST_F(InstallFixture, NoElevationToolGivesTheCreateFailure) {
    // With the first value false the App gets a fixed text, and neither -1 nor the execvp message
    // appears in it. A tool that started and then failed gets the listing of exit code and message
    // instead.
    runner->outcome = {false, -1, QStringLiteral("execvp: No such file or directory")};
    const auto reply = install();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value, QVariant(false));
    ASSERT_EQ(f.appCalls.size(), 1);
    EXPECT_EQ(f.appCalls.first().arguments.toMap().value("msg"), QVariant(QStringLiteral("Failed to create AppleScript.")));
}

TEST_F(InstallFixture, AHelperThatIsNotTheBuiltOneIsNeverElevated) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"replaced helper", [&] { recordDigestOf("something else"); }},
        {"no recorded digest", [&] { QFile::remove(QDir(data.path()).filePath("corvantisService.sha256")); }},
        {"no helper", [&] { QFile::remove(home.workingFile("corvantisService")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every round first rebuilds the good state, because the case before it may have deleted
        // the digest or changed it; arrange() then breaks one thing.
        writeHelper();
        recordDigestOf(helperBytes);
        c.arrange();
        // Cleared so that the size of 1 below counts this round's toast alone.
        f.appCalls.clear();
        const auto reply = install();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->value, QVariant(false));
        ASSERT_EQ(f.appCalls.size(), 1);
        EXPECT_TRUE(f.appCalls.first().arguments.toMap().value("msg").toString().startsWith("AppleScript Error: ["));
    }
    // Covers all three rounds at once. The runner would have reported success, so the false
    // replies above cannot have come from it.
    EXPECT_EQ(runner->count(), 0);
}

namespace {

// Like pkexec: shows its prompt for a while, then runs the program at the path it was given,
// which is when the program's bytes count.
struct PromptingRunner : ov::host::ElevationRunner {
    QMutex mutex;
    QString program;
    QStringList arguments;
    QByteArray digestRun;
    // FakeRunner leaves this at the base class's answer and is given the working folder's helper.
    // With true, the tests below expect the installed copy from the resource folder, with --dir
    // and the working folder ahead of the four words.
    bool elevates() const override { return true; }
    ElevationOutcome run(const QString &p, const QStringList &a) override {
        // The wait comes before the program is read: it leaves 300 ms in which a thread that looks
        // every 5 ms can swap a file. Hashing first would miss the swap.
        QThread::msleep(300);
        QMutexLocker lock(&mutex);
        program = p;
        arguments = a;
        digestRun = QCryptographicHash::hash(readFile(p), QCryptographicHash::Sha256).toHex();
        return {true, 0, {}};
    }
};

}  // namespace

TEST_F(InstallFixture, ElevationRunsTheRootOwnedInstalledCopyThatNoSwapReaches) {
    // The installed copy under the prefix, owned by root (this test's user) like the folders above it.
    const QString installed = QDir(data.path()).filePath("corvantisService");
    ASSERT_NO_FATAL_FAILURE(writeInstalledCopy(installed));
    auto prompting = std::make_shared<PromptingRunner>();
    auto &installer = f.plugin.helperServiceInstaller();
    installer.setRunner(prompting);
    // Files made by the test belong to its own user, so that user is named as the accepted owner
    // in place of root.
    installer.setTrustedOwner(::geteuid());

    // Another process of the user swaps the working directory's copy as soon as the new token
    // shows that the prompt is up.
    std::atomic_bool swapped = false;
    // Ends the polling early; without it a swapper that never saw the token would go on for 500
    // rounds of 5 ms, about 2.5 s.
    std::atomic_bool stop = false;
    QThread *swapper = QThread::create([&] {
        for (int i = 0; i < 500 && !stop; ++i) {
            if (QFile::exists(home.workingFile("helper.token.new"))) {
                // Removing first makes a new file under the same name instead of writing into the
                // old one.
                QFile::remove(home.workingFile("corvantisService"));
                QFile evil(home.workingFile("corvantisService"));
                if (evil.open(QIODevice::WriteOnly)) evil.write("#!/bin/sh\nid > /tmp/owned\n");
                swapped = true;
                return;
            }
            QThread::msleep(5);
        }
    });
    swapper->start();
    const auto reply = install();
    // Told to stop and waited for before the delete, because a QThread must not be destroyed while
    // it runs, and its lambda uses locals of this test.
    stop = true;
    swapper->wait();
    delete swapper;

    ASSERT_TRUE(reply && reply->isSuccess());
    EXPECT_EQ(reply->value, QVariant(true));
    // Without this the test would also pass if the swap had never happened.
    EXPECT_TRUE(swapped);
    EXPECT_EQ(prompting->program, installed);
    // Hashed from the path after the prompt's wait, so it shows which bytes would have run, not
    // only which path was named.
    EXPECT_EQ(prompting->digestRun, QCryptographicHash::hash(helperBytes, QCryptographicHash::Sha256).toHex());
    // The installed copy learns which working directory's token and core to take.
    EXPECT_EQ(prompting->arguments, (QStringList{"--dir", home.working(), "stop", "uninstall", "install", "start"}));
}

// The data folder named through a link of the user's: pkexec gets the resolved path of the copy
// that was checked, so turning the link elsewhere while the prompt waits reaches nothing.
TEST_F(InstallFixture, ElevationNamesTheCheckedCopyWithoutTheLinksOnTheWay) {
    const QString installed = QDir(data.path()).filePath("corvantisService");
    ASSERT_NO_FATAL_FAILURE(writeInstalledCopy(installed));
    const QString link = QDir(home.working()).filePath("share-link");
    ASSERT_TRUE(QFile::link(data.path(), link));
    auto prompting = std::make_shared<PromptingRunner>();
    auto &installer = f.plugin.helperServiceInstaller();
    installer.setRunner(prompting);
    installer.setTrustedOwner(::geteuid());
    // Replaces the folder set in SetUp() with a link to that same folder, so the copy and its
    // digest are still found and only the spelling of the path differs.
    installer.setResourceFolder(link);

    const auto reply = install();
    ASSERT_TRUE(reply && reply->isSuccess());
    // The canonical form also resolves links above the temporary folder, so the expectation holds
    // where that folder is itself reached through one.
    EXPECT_EQ(prompting->program, QFileInfo(installed).canonicalFilePath());
    EXPECT_FALSE(prompting->program.contains("share-link"));
}

TEST_F(InstallFixture, WithoutARootOwnedInstalledCopyNothingIsElevatedAndTheAppIsTold) {
    const QString installed = QDir(data.path()).filePath("corvantisService");
    ASSERT_NO_FATAL_FAILURE(writeInstalledCopy(installed));
    auto prompting = std::make_shared<PromptingRunner>();
    auto &installer = f.plugin.helperServiceInstaller();
    installer.setRunner(prompting);
    // A build tree: the copy and its folders belong to the user, not to root.
    installer.setTrustedOwner(::geteuid() + 4242);

    const auto reply = install();
    ASSERT_TRUE(reply.has_value());
    // This refusal is an error with a code, whereas a wrong digest or a dismissed prompt answers
    // with the value false and a toast.
    ASSERT_TRUE(reply->isError());
    EXPECT_EQ(reply->code, ov::host::OvApplePlugin::kHelperNotInstalledCode);
    // run() sets this first thing after its wait, so an empty program means it was not called.
    EXPECT_TRUE(prompting->program.isEmpty());
    EXPECT_TRUE(f.appCalls.isEmpty());  // the App shows its own alert
    EXPECT_FALSE(QFile::exists(home.workingFile("helper.token.new")));
}

TEST_F(InstallFixture, AWaitingPromptHoldsNoThreadOfTheSharedPool) {
    // The prompt waits for the user for as long as they like; the host's other background work
    // (reply parsing, the configuration hand-over) runs on the shared pool meanwhile, even on a
    // machine where that pool has a single thread.
    struct GatedRunner : ov::host::ElevationRunner {
        QMutex mutex;
        QWaitCondition released;
        bool open = false;
        // Atomic, so the test can poll it without the lock that run() takes.
        std::atomic_bool waiting = false;
        ElevationOutcome run(const QString &, const QStringList &) override {
            // wait() gives the mutex up while it sleeps, which lets release() in. The condition is
            // tested in a loop because a wait can end without a wake-up.
            QMutexLocker lock(&mutex);
            waiting = true;
            while (!open) released.wait(&mutex);
            return {true, 0, {}};
        }
        // The flag changes under the lock, so a run() that has just tested it cannot miss the
        // wake-up. A release that comes before run() works as well, since open stays true.
        void release() {
            QMutexLocker lock(&mutex);
            open = true;
            released.wakeAll();
        }
    };
    auto gated = std::make_shared<GatedRunner>();
    f.plugin.helperServiceInstaller().setRunner(gated);
    QThreadPool *pool = QThreadPool::globalInstance();
    const int previousMax = pool->maxThreadCount();
    pool->setMaxThreadCount(1);

    std::optional<ov::engine::MethodResponse> reply;
    // Not install(), which waits for the reply: here none can come before release().
    f.app.invokeMethod(QStringLiteral("install_service"), {}, [&](const auto &r) { reply = r; });
    // The prompt has to be holding its thread before the other job is queued, or the job could
    // finish first and prove nothing.
    ASSERT_TRUE(ov::test::waitUntil([&] { return gated->waiting.load(); }));
    QFuture<int> other = QtConcurrent::run([] { return 7; });
    // Kept in a variable and checked at the end: an ASSERT here would leave the test with run()
    // still blocked and the shared pool still limited to one thread.
    const bool otherRan = ov::test::waitUntil([&] { return other.isFinished(); }, 1000);

    gated->release();
    pool->setMaxThreadCount(previousMax);
    ASSERT_TRUE(ov::test::waitUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(otherRan);
    EXPECT_EQ(reply->value, QVariant(true));
}

TEST(HelperServiceInstaller, ErrorTextListsKeysThenValues) {
    EXPECT_EQ(HelperServiceInstaller::errorText({}), QStringLiteral("AppleScript Error: [], []"));
    // Both lists keep the same order, so 127 belongs to exitCode. The number stands bare, while
    // the text is quoted and has a backslash put before each inner quote and backslash.
    EXPECT_EQ(HelperServiceInstaller::errorText({{QStringLiteral("exitCode"), 127}, {QStringLiteral("message"), QStringLiteral("say \"no\" \\ now")}}),
              QStringLiteral("AppleScript Error: [\"exitCode\", \"message\"], [127, \"say \\\"no\\\" \\\\ now\"]"));
}

TEST(ShellQuote, EveryTextIsOneWordForTheShell) {
    const QStringList words{QStringLiteral("plain"), QStringLiteral("with blank"), QStringLiteral("it's"),
                            QStringLiteral("\"dq\""), QStringLiteral("$HOME `x`"), QStringLiteral("back\\slash"),
                            QString(), QStringLiteral("'"), QStringLiteral("a\nb")};
    for (const QString &w : words) {
        SCOPED_TRACE(qPrintable(w));
        QProcess sh;
        // printf repeats its format for every argument, so a word that split would show extra
        // bars: "with blank" has to come back as "with blank|" and not as "with|blank|".
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s|' ") + ov::host::shellQuote(w)});
        ASSERT_TRUE(sh.waitForFinished(5000));
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), w + QLatin1Char('|'));
    }
    // Nothing can be escaped between single quotes, so the quoting closes after it, an escaped
    // quote follows, and a new quoted part opens for s.
    EXPECT_EQ(ov::host::shellQuote(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
    // Words are quoted even when they need no quoting, as c shows.
    EXPECT_EQ(ov::host::shellJoin({QStringLiteral("a b"), QStringLiteral("c")}), QStringLiteral("'a b' 'c'"));
}
