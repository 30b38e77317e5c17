#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>
#include <QTemporaryDir>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "host/core_launcher.h"
#include "host/core_watch.h"
#include "host/host_defaults.h"
#include "host/working_directory.h"
#include "host/helper_service_client.h"
#include "host/shell_quote.h"
#include "host/system_dns.h"
#include "standins/helper/shell_words.h"
#include "tests/host/fake_helper.h"
#include "tests/host/host_fixture.h"
#include "tests/host/temp_home.h"

using namespace std::chrono_literals;
using ov::host::CoreLauncher;
using ov::test::FakeHelper;

namespace {

// Reads the pipe to its end on its own thread, as the core does once the helper started it.
struct PipeReader {
    QByteArray received;
    std::atomic_bool done = false;
    std::thread thread;
    QByteArray path;

    void start(const QString &pipe) {
        path = QFile::encodeName(pipe);
        thread = std::thread([this, native = path] {
            const int fd = ::open(native.constData(), O_RDONLY);
            char chunk[65536];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;) received.append(chunk, n);
            if (fd >= 0) ::close(fd);
            done = true;
        });
    }
    // A reader still waiting for a writer is released by one that writes nothing.
    void join() {
        if (!thread.joinable()) return;
        if (!done) {
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        thread.join();
    }
    ~PipeReader() { join(); }
};

struct CoreStartFixture : ::testing::Test {
    ov::test::TempHome home{QStringLiteral("it's a \"home\" $HOME")};
    ov::test::HostFixture f;
    FakeHelper helper;
    PipeReader core;
    QJsonObject info{{"mode", "service-mode"}, {"singboxStatus", "running"}, {"lastError", ""}};
    QStringList events;  // host-to-App calls and the reply, in the order the App saw them
    QList<ov::engine::MethodCall> appCalls;
    QList<ov::host::NetworkInterfaceState> links;

    void SetUp() override {
        f.plugin.helperServiceClient().setBaseUrl(helper.baseUrl());
        f.plugin.coreLauncher().setSettings({50ms, {400ms, 400ms, 5ms}});
        helper.answer = [this](const QString &path) -> std::optional<QJsonObject> {
            if (path == "info") return info;
            return QJsonObject{{"code", 0}, {"msg", "ok"}};
        };
        helper.onStart = [this] { core.start(CoreLauncher::pipePath()); };
        f.appAnswer = [this](const auto &call, const auto &) {
            events << call.method;
            appCalls << call;
        };
        // Only the watch tests look past the start.
        f.plugin.coreWatch().setSettings({std::chrono::hours(1), 2});
        f.plugin.systemDns().setInterfaceSource([this] { return links; });
    }

    // An answer that comes after the wait goes to a place of its own, not to a returned call.
    std::optional<ov::engine::MethodResponse> call(const QString &method, const QVariant &args, int ms = 30000) {
        auto got = std::make_shared<std::optional<ov::engine::MethodResponse>>();
        f.app.invokeMethod(method, args, [this, got](const ov::engine::MethodResponse &r) {
            events << "reply";
            *got = r;
        });
        ov::test::waitUntil([&] { return got->has_value(); }, ms);
        return *got;
    }

    // Waits until the watch has asked the helper `looks` more times: the answers before the
    // last have been judged and what they reported sent.
    bool lookedMore(int looks) {
        const qsizetype from = helper.paths().count("info");
        return ov::test::waitUntil([&] { return helper.paths().count("info") >= from + looks; }) &&
               ov::test::waitDelivered(f.messenger);
    }
    // Waits until the watch has stopped with no look under way and what it sent is delivered:
    // nothing more can be reported.
    bool watchEnded() {
        return ov::test::waitUntil([&] { return !f.plugin.coreWatch().isWatching() && !f.plugin.coreWatch().isLooking(); }) &&
               ov::test::waitDelivered(f.messenger);
    }

    static QVariantMap config(const QString &text) { return {{"singboxConfigString", text}, {"serviceBaseUrl", "x"}}; }
};

}  // namespace

TEST_F(CoreStartFixture, TheCoreReceivesTheConfigurationByteExact) {
    const QString text = QStringLiteral("{\"a\":\"it's\",\n\"b\":\"line\\nbreak\", \"c\":\"中文 ✓\"}\n  ");
    const auto reply = call("startCmdService", config(text));
    ASSERT_TRUE(reply && reply->isSuccess());
    EXPECT_EQ(reply->value, QVariant(true));
    EXPECT_EQ(events, QStringList{"reply"});  // no error: the core runs
    ASSERT_TRUE(core.done);
    EXPECT_TRUE(core.received == text.toUtf8() + "\n");
    // The status check, then the watch's first look.
    ASSERT_TRUE(ov::test::waitUntil([&] { return helper.paths().size() >= 3; }));
    EXPECT_EQ(helper.paths(), (QStringList{"startSingbox", "info", "info"}));

    // The helper receives one line that a shell (or the helper's own splitter) reads as six words,
    // the paths intact although the home holds blanks, quotes and "$".
    const auto words = ov::standins::splitShellWords(helper.log.first().cmd);
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(*words, (QStringList{home.workingFile("corvantiscore"), "run", "-c",
                                   home.workingFile("46DCF711-A74E-20E2-01F5-487FF733DD34"), "-D", home.working()}));

    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(CoreLauncher::pipePath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left in place after the start
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A home reached through a link (/home itself may be one): the helper is told the folders as
// they are, since it refuses a pipe whose path goes through any link.
TEST_F(CoreStartFixture, TheHelperIsToldPathsWithNoLinkInThem) {
    const QString linked = home.dir.filePath("linked home");
    ASSERT_TRUE(QFile::link(home.home, linked));
    qputenv("HOME", QFile::encodeName(linked));
    const auto reply = call("startCmdService", config("{}"));
    ASSERT_TRUE(reply && reply->isSuccess());
    ASSERT_EQ(helper.log.size(), 2);
    const auto words = ov::standins::splitShellWords(helper.log.first().cmd);
    ASSERT_TRUE(words.has_value());
    const QString working = QFileInfo(home.working()).canonicalFilePath();
    EXPECT_EQ(*words, (QStringList{working + "/corvantiscore", "run", "-c", working + "/46DCF711-A74E-20E2-01F5-487FF733DD34",
                                   "-D", working}));
    EXPECT_TRUE(core.received == "{}\n");  // the pipe the helper is told of is the one written
}

TEST_F(CoreStartFixture, AConfigurationOfOneMegabyteArrivesWhole) {
    QString text(1024 * 1024, QLatin1Char('x'));
    text += QStringLiteral("end ✓");
    const auto reply = call("startCmdService", config(text));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value, QVariant(true));
    EXPECT_TRUE(core.received == text.toUtf8() + "\n");
}

TEST_F(CoreStartFixture, WhateverIsAtThePipePathIsReplacedBeforeTheStart) {
    const QString pipe = home.workingFile("46DCF711-A74E-20E2-01F5-487FF733DD34");
    ASSERT_TRUE(QDir().mkpath(pipe + "/inside"));
    bool fifoAtStart = false;
    helper.onStart = [&] {
        struct stat st {};
        fifoAtStart = ::lstat(QFile::encodeName(pipe).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
        core.start(pipe);
    };
    ASSERT_TRUE(call("startCmdService", config("{}")).has_value());
    EXPECT_TRUE(fifoAtStart);
}

TEST_F(CoreStartFixture, ACoreThatIsNotRunningIsReportedBeforeTheReply) {
    struct Case {
        const char *name;
        QJsonObject info;
        QString error;  // empty: no "startServiceError"
    };
    const Case cases[] = {
        {"running", {{"singboxStatus", "running"}}, {}},
        {"died with a reason",
         {{"singboxStatus", "stopped"}, {"lastError", "the core exited with status 1: FATAL[0000] decode config: x"}},
         "the core exited with status 1: FATAL[0000] decode config: x"},
        {"empty reason", {{"singboxStatus", "stopped"}, {"lastError", ""}}, "singbox core failed to start"},
        {"reason that is not a text", {{"singboxStatus", "stopped"}, {"lastError", 3}}, "singbox core failed to start"},
        {"Running with a capital", {{"singboxStatus", "Running"}}, "singbox core failed to start"},
        {"status that is not a text", {{"singboxStatus", true}}, "singbox core failed to start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        info = c.info;
        events.clear();
        f.appCalls.clear();
        helper.log.clear();
        const auto reply = call("startCmdService", config("{}"));
        ASSERT_TRUE(reply.has_value());
        // True only for a core that runs: the App shows no connection for one that is gone.
        EXPECT_EQ(reply->value, QVariant(c.error.isEmpty()));
        if (c.error.isEmpty()) {
            EXPECT_EQ(events, QStringList{"reply"});
            ASSERT_TRUE(ov::test::waitUntil([&] { return helper.paths().size() >= 3; }));
            EXPECT_EQ(helper.paths(), (QStringList{"startSingbox", "info", "info"}));  // the watch's first look
        } else {
            EXPECT_EQ(events, (QStringList{"startServiceError", "reply"}));
            ASSERT_FALSE(f.appCalls.isEmpty());
            EXPECT_EQ(f.appCalls.first().arguments, QVariant(c.error));  // a bare text
            // Whatever is left of the failed start is stopped before the answer.
            EXPECT_EQ(helper.paths(), (QStringList{"startSingbox", "info", "info", "stopSingbox"}));
        }
        core.join();
    }
}

TEST_F(CoreStartFixture, ACoreThatNeverOpensThePipeEndsTheStartWithAnError) {
    helper.onStart = [] {};  // the core never reads
    QElapsedTimer clock;
    clock.start();
    const auto reply = call("startCmdService", config("{}"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(reply->value, QVariant(false));
    EXPECT_EQ(events, (QStringList{"startServiceError", "reply"}));
    EXPECT_EQ(f.appCalls.first().arguments, QVariant(QStringLiteral("singbox core failed to start")));
    // The core that never read its configuration does not stay behind.
    EXPECT_EQ(helper.paths().last(), QStringLiteral("stopSingbox"));
}

TEST_F(CoreStartFixture, WithoutTheHelperNothingWaitsForThePipe) {
    helper.onStart = [] {};
    helper.answer = [](const QString &) { return std::nullopt; };  // every request refused
    // A wait for a reader that cannot come would outlast the call's own wait by far.
    f.plugin.coreLauncher().setSettings({50ms, {60s, 60s, 5ms}});
    const auto reply = call("startCmdService", config("{}"));
    ASSERT_TRUE(reply.has_value()) << "the start waited for the pipe";
    EXPECT_EQ(reply->value, QVariant(false));
    EXPECT_EQ(events, (QStringList{"startServiceError", "reply"}));
    EXPECT_EQ(f.appCalls.first().arguments, QVariant(QStringLiteral("singbox core failed to start")));
    EXPECT_EQ(helper.paths(), (QStringList{"startSingbox", "info", "info"}));
}

TEST_F(CoreStartFixture, WithoutAConfigurationTextNothingIsStarted) {
    info = {{"singboxStatus", "stopped"}};
    for (const QVariant &args : {QVariant(QVariantMap{}), QVariant(QVariantMap{{"singboxConfigString", 5}})}) {
        helper.log.clear();
        events.clear();
        const auto reply = call("startCmdService", args);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->value, QVariant(false));
        EXPECT_EQ(events, (QStringList{"startServiceError", "reply"}));
        EXPECT_EQ(helper.paths(), (QStringList{"info", "info"}));
        EXPECT_FALSE(QFileInfo::exists(CoreLauncher::pipePath()));
    }
    // Not a map: false at once, not even a status check.
    helper.log.clear();
    events.clear();
    const auto reply = call("startCmdService", QStringLiteral("{}"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value, QVariant(false));
    // Calls are handled in order: the next call's status check is the first the helper sees.
    ASSERT_EQ(call("fetchSingboxVPNCoreRunning", {})->value, QVariant(false));
    EXPECT_EQ(helper.paths(), QStringList{"info"});
    EXPECT_EQ(events, (QStringList{"reply", "reply"}));
}

TEST_F(CoreStartFixture, StopAndStatusQueries) {
    struct Case {
        const char *name;
        std::optional<QJsonObject> info;
        bool coreRunning;
        bool helperRunning;
    };
    const Case cases[] = {
        {"both", QJsonObject{{"mode", "service-mode"}, {"singboxStatus", "running"}}, true, true},
        {"helper only", QJsonObject{{"mode", "service-mode"}, {"singboxStatus", "stopped"}}, false, true},
        {"other mode", QJsonObject{{"mode", "Service-Mode"}, {"singboxStatus", "running"}}, true, false},
        {"values that are not texts", QJsonObject{{"mode", 1}, {"singboxStatus", QJsonArray{"running"}}}, false, false},
        {"no answer", std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        helper.answer = [&](const QString &path) -> std::optional<QJsonObject> {
            if (!c.info) return std::nullopt;
            return path == "info" ? *c.info : QJsonObject{};
        };
        EXPECT_EQ(call("fetchSingboxVPNCoreRunning", {})->value, QVariant(c.coreRunning));
        EXPECT_EQ(call("checkServicesIsRunning", {})->value, QVariant(c.helperRunning));
        // An empty object from the helper is an answer.
        EXPECT_EQ(call("stopSingbox", {})->value, QVariant(c.info.has_value()));
    }
    EXPECT_EQ(helper.paths().count("stopSingbox"), qsizetype(std::size(cases)));
}

TEST_F(CoreStartFixture, TheSameCoreFileIsNotRunAgainForItsVersion) {
    QDir().mkpath(home.working());
    const QString core = home.workingFile("corvantiscore");
    const QString runs = core + ".runs";
    auto writeCore = [&](const QByteArray &version) {
        QFile::remove(core);
        QFile file(core);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho run >> \"$0.runs\"\necho \"corvantiscore version " + version + "\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    auto ask = [&] {
        const auto reply = call("postExecMacCmd", QVariantMap{{"cmd", core + " version"}}, 10000);
        return reply ? reply->value.toMap().value("msg").toString() : QString();
    };
    auto runCount = [&] {
        QFile file(runs);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    writeCore("1.13.1");
    EXPECT_EQ(ask(), "corvantiscore version 1.13.1\n");
    EXPECT_EQ(ask(), "corvantiscore version 1.13.1\n");
    EXPECT_EQ(runCount(), 1);

    // Another core in its place runs again, even with the same size (past the file system's
    // clock tick, which may reuse the inode).
    QThread::msleep(20);
    writeCore("1.13.2");
    EXPECT_EQ(ask(), "corvantiscore version 1.13.2\n");
    EXPECT_EQ(runCount(), 2);
}

TEST_F(CoreStartFixture, TheCoresVersionIsAskedOfTheCoreItselfWithAnArgumentList) {
    QDir().mkpath(home.working());
    const QString core = home.workingFile("corvantiscore");
    auto writeCore = [&core](const QByteArray &script) {
        QFile::remove(core);
        QFile file(core);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    writeCore("echo \"corvantiscore version 1.13.212\"\necho \"args $#: $1\"\n");
    const auto reply = call("postExecMacCmd", QVariantMap{{"cmd", core + " version"}}, 10000);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value.toMap().value("msg"), QVariant(QStringLiteral("corvantiscore version 1.13.212\nargs 1: version\n")));
    EXPECT_TRUE(helper.log.isEmpty());  // no root, no shell

    const QVariant refused[] = {
        QVariantMap{{"cmd", "ls -la /"}},
        QVariantMap{{"cmd", core + " version; rm -rf ~"}},
        QVariantMap{{"cmd", core + " Version"}},
        QVariantMap{{"cmd", "corvantiscore version"}},
        QVariantMap{{"cmd", ov::host::shellQuote(core) + " version"}},
        QVariantMap{{"cmd", 5}},
        QVariantMap{},
        QVariant(core + " version"),
        QVariant(),
    };
    writeCore("touch \"$0.ran\"\n");
    for (const QVariant &args : refused) {
        SCOPED_TRACE(args.toMap().value("cmd").toString().toStdString());
        const auto r = call("postExecMacCmd", args);
        ASSERT_TRUE(r && r->isSuccess());
        EXPECT_FALSE(r->value.isValid() && r->value.typeId() != QMetaType::Nullptr);
    }
    EXPECT_FALSE(QFileInfo::exists(core + ".ran"));

    // A core that fails, is missing or hangs answers nothing.
    ov::host::CoreLauncher::Settings quick;
    quick.versionLimit = std::chrono::milliseconds(300);
    f.plugin.coreLauncher().setSettings(quick);
    for (const QByteArray &script : {QByteArray("echo broken; exit 3\n"), QByteArray("exec sleep 30\n"), QByteArray()}) {
        SCOPED_TRACE(script.toStdString());
        if (script.isEmpty())
            QFile::remove(core);
        else
            writeCore(script);
        const auto r = call("postExecMacCmd", QVariantMap{{"cmd", core + " version"}}, 10000);
        ASSERT_TRUE(r.has_value());
        EXPECT_FALSE(r->value.isValid() && r->value.typeId() != QMetaType::Nullptr);
    }
    EXPECT_TRUE(helper.log.isEmpty());
}

// The core the host started is watched until the App stops it; its end, however it is seen,
// reaches the App once, with the reason.
TEST_F(CoreStartFixture, TheEndOfAStartedCoreIsReportedOnceHoweverItIsSeen) {
    using I = ov::host::NetworkInterfaceState;
    const QString tun = QStringLiteral(R"({"inbounds":[{"type":"tun","interface_name":"utun7"}]})");
    struct Case {
        const char *name;
        std::function<void()> end;
        QString reason;
    };
    const QList<Case> cases{
        {"the helper says stopped", [&] { info = {{"mode", "service-mode"}, {"singboxStatus", "stopped"}, {"lastError", "FATAL killed"}}; },
         "FATAL killed"},
        {"stopped without an error", [&] { info = {{"mode", "service-mode"}, {"singboxStatus", "stopped"}}; },
         ov::host::CoreWatch::kCoreStopped},
        {"the helper is gone", [&] { helper.answer = [](const QString &) { return std::optional<QJsonObject>(); }; },
         ov::host::CoreWatch::kHelperGone},
        {"the tunnel link is gone", [&] { links.clear(); }, ov::host::CoreWatch::kLinkGone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        info = {{"mode", "service-mode"}, {"singboxStatus", "running"}, {"lastError", ""}};
        SetUp();
        links = {{QStringLiteral("utun7"), true, false, I::Kind::Tunnel, {}}};
        f.plugin.coreWatch().setSettings({20ms, 2});
        appCalls.clear();
        ASSERT_EQ(call("startCmdService", config(tun))->value, QVariant(true));
        core.join();
        ASSERT_TRUE(f.plugin.coreWatch().isWatching());
        ASSERT_TRUE(lookedMore(3));
        EXPECT_TRUE(appCalls.isEmpty());  // a running core is not reported
        c.end();
        ASSERT_TRUE(ov::test::waitUntil([&] { return !appCalls.isEmpty(); }));
        ASSERT_TRUE(watchEnded());
        ASSERT_EQ(appCalls.size(), 1);
        EXPECT_EQ(appCalls[0].method, "singboxCoreEnded");
        EXPECT_EQ(appCalls[0].arguments, QVariant(c.reason));
        EXPECT_FALSE(f.plugin.coreWatch().isWatching());
        core.done = false;
        core.received.clear();
    }
}

// A core that ends right after the status check is not taken for a connection for a whole
// interval: the watch's first look follows the start's answer at once.
TEST_F(CoreStartFixture, TheWatchLooksAtOnceAfterTheStartsAnswer) {
    int looks = 0;
    helper.answer = [&](const QString &path) -> std::optional<QJsonObject> {
        if (path != "info") return QJsonObject{{"code", 0}, {"msg", "ok"}};
        // Running at the check, gone just after it.
        if (looks++ == 0) return QJsonObject{{"mode", "service-mode"}, {"singboxStatus", "running"}};
        return QJsonObject{{"mode", "service-mode"}, {"singboxStatus", "stopped"}, {"lastError", "FATAL late"}};
    };
    ASSERT_EQ(call("startCmdService", config("{}"))->value, QVariant(true));  // the interval is an hour
    ASSERT_TRUE(ov::test::waitUntil([&] { return events.contains("singboxCoreEnded"); }));
    EXPECT_EQ(events, (QStringList{"reply", "singboxCoreEnded"}));
    EXPECT_EQ(appCalls.last().arguments, QVariant("FATAL late"));
}

TEST_F(CoreStartFixture, AStopEndsTheWatchAndTheLastLinkIsKeptForTheNextRun) {
    QTemporaryDir conf;
    ov::host::HostDefaults defaults(QDir(conf.path()).filePath("host_defaults.json"));
    f.plugin.workingDirectoryPreparer().setDefaults(&defaults);
    f.plugin.coreWatch().setSettings({20ms, 2});
    ASSERT_EQ(call("startCmdService", config(R"({"inbounds":[{"type":"tun","interface_name":"utun7"}]})"))->value, QVariant(true));
    ASSERT_TRUE(f.plugin.coreWatch().isWatching());
    EXPECT_EQ(defaults.text(f.plugin.lastTunnelLinkKey), "utun7");
    EXPECT_EQ(call("stopSingbox", {})->value, QVariant(true));
    EXPECT_FALSE(f.plugin.coreWatch().isWatching());
    info = {{"mode", "service-mode"}, {"singboxStatus", "stopped"}};
    ASSERT_TRUE(watchEnded());
    EXPECT_TRUE(appCalls.isEmpty());

    // The next run stops a core it did not start: its revert goes on the link the last run used.
    ov::test::HostFixture next;
    FakeHelper nextHelper;
    next.plugin.helperServiceClient().setBaseUrl(nextHelper.baseUrl());
    next.plugin.workingDirectoryPreparer().setDefaults(&defaults);
    using I = ov::host::NetworkInterfaceState;
    next.plugin.systemDns().setInterfaceSource([] { return QList<I>{{QStringLiteral("utun7"), true, false, I::Kind::Tunnel, {}}}; });
    std::optional<ov::engine::MethodResponse> reverted;
    next.app.invokeMethod("setSystemDns", QVariantMap{{"dns", QStringList{}}}, [&](const auto &r) { reverted = r; });
    ASSERT_TRUE(ov::test::waitUntil([&] { return reverted.has_value(); }));
    EXPECT_EQ(nextHelper.commands(), QStringList{"resolvectl revert 'utun7'"});
}

// A core the App finds running and takes as its connection (one an earlier run started, or a
// start that timed out left behind) is watched as one this host started; an answer that crossed
// a stop or a start starts no watch.
TEST_F(CoreStartFixture, ACoreFoundRunningIsWatchedToo) {
    f.plugin.coreWatch().setSettings({20ms, 2});
    info = {{"mode", "service-mode"}, {"singboxStatus", "stopped"}};
    ASSERT_EQ(call("fetchSingboxVPNCoreRunning", {})->value, QVariant(false));
    EXPECT_FALSE(f.plugin.coreWatch().isWatching());

    info = {{"mode", "service-mode"}, {"singboxStatus", "running"}};
    std::optional<ov::engine::MethodResponse> crossed;
    f.app.invokeMethod("fetchSingboxVPNCoreRunning", {}, [&](const auto &r) { crossed = r; });
    ASSERT_EQ(call("stopSingbox", {})->value, QVariant(true));
    ASSERT_TRUE(ov::test::waitUntil([&] { return crossed.has_value(); }));
    EXPECT_EQ(crossed->value, QVariant(true));
    EXPECT_FALSE(f.plugin.coreWatch().isWatching());

    ASSERT_EQ(call("fetchSingboxVPNCoreRunning", {})->value, QVariant(true));
    ASSERT_TRUE(f.plugin.coreWatch().isWatching());
    ASSERT_TRUE(lookedMore(3));
    EXPECT_TRUE(appCalls.isEmpty());
    info = {{"mode", "service-mode"}, {"singboxStatus", "stopped"}, {"lastError", "FATAL killed"}};
    ASSERT_TRUE(ov::test::waitUntil([&] { return !appCalls.isEmpty(); }));
    ASSERT_TRUE(watchEnded());
    ASSERT_EQ(appCalls.size(), 1);
    EXPECT_EQ(appCalls[0].method, "singboxCoreEnded");
    EXPECT_EQ(appCalls[0].arguments, QVariant("FATAL killed"));
}
