#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

#include "host/core_launcher.h"
#include "host/helper_service_client.h"
#include "host/helper_service_installer.h"
#include "host/host_defaults.h"
#include "host/host_resources.h"
#include "host/platform/elevation_runner.h"
#include "host/system_dns.h"
#include "host/working_directory.h"
#include "tests/host/direct_helper_runner.h"
#include "tests/host/host_fixture.h"
#include "tests/host/temp_home.h"
#include "tests/support/test_util.h"
#include "tests/support/core_config_fixture.h"
#include "tests/support/http_probe.h"

using namespace std::chrono_literals;
using ov::host::CoreLauncher;

namespace {

using ov::test::DirectRunner;
using ov::test::freeLocalPort;

// The core reads its test switches from the environment it inherits through the helper.
struct ScopedEnv {
    QByteArray name;
    explicit ScopedEnv(const QByteArray &n, const QByteArray &value) : name(n) { qputenv(name.constData(), value); }
    ~ScopedEnv() { qunsetenv(name.constData()); }
};

// The host (this process: plugin, channel and a scripted App side), the helper stand-in and the
// core stand-in as real processes, all from the build's data folder, in a home whose path needs
// quoting.
struct ConnectFixture : ::testing::Test {
    ov::test::TempHome home{QStringLiteral("e2e home 'x' $y")};
    QTemporaryDir conf;
    ov::host::HostDefaults defaults{QDir(conf.path()).filePath(QStringLiteral("host_defaults.json"))};
    ov::test::HostFixture f;
    const quint16 helperPort = freeLocalPort();
    QTemporaryDir lib;  // the helper's own folder lives in here
    const std::shared_ptr<DirectRunner> runner =
        std::make_shared<DirectRunner>(helperPort, QDir(lib.path()).filePath(QStringLiteral("corvantisService")));
    QString helperProgram;
    QStringList events;  // what the App saw: host calls and replies, in order

    void SetUp() override {
        const QString resources = ov::host::HostResources::dataFolder();
        ASSERT_TRUE(QFileInfo(QDir(resources).filePath(QStringLiteral("corvantiscore"))).isExecutable());
        f.plugin.workingDirectoryPreparer().setResourceFolder(resources);
        f.plugin.workingDirectoryPreparer().setDefaults(&defaults);
        f.plugin.prepareWorkingDirectory();
        helperProgram = home.workingFile(QStringLiteral("corvantisService"));
        ASSERT_TRUE(QFileInfo(home.workingFile(QStringLiteral("corvantiscore"))).isExecutable());

        f.plugin.helperServiceInstaller().setRunner(runner);
        f.plugin.helperServiceInstaller().setResourceFolder(resources);
        f.plugin.helperServiceClient().setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(helperPort));
        // The product's timings: a core that a busy machine keeps waiting still opens the pipe
        // in time. Only the deadline test shortens them.
        f.plugin.coreLauncher().setSettings({});
        // Two uplinks and the core's tunnel, whatever this machine has: the DNS commands are only
        // recorded by the helper.
        f.plugin.systemDns().setInterfaceSource([] {
            using I = ov::host::NetworkInterfaceState;
            return QList<I>{{QStringLiteral("eth0"), true, false, I::Kind::Other, {QHostAddress("10.0.0.2")}},
                            {QStringLiteral("utun19827"), true, false, I::Kind::Tunnel, {QHostAddress("172.19.0.1")}},
                            {QStringLiteral("wlan0"), true, false, I::Kind::Other, {QHostAddress("10.0.1.2")}}};
        });
        f.appAnswer = [this](const auto &call, const auto &) { events << call.method; };
    }

    void TearDown() override {
        if (!helperProgram.isEmpty())
            ov::host::runAndWait(helperProgram, runner->options() + QStringList{QStringLiteral("stop")});
    }

    // "install_service" through the channel: the helper starts with this process's environment.
    void installHelper() {
        const auto installed = f.call(QStringLiteral("install_service"), {}, ov::test::kInstallWaitMs);
        ASSERT_TRUE(installed.has_value());
        ASSERT_EQ(installed->value, QVariant(true));
    }

    // Waits past the host's own limits (the helper client gives up after 60 s), so that on a busy
    // machine a call ends with the host's answer, not the test's impatience.
    static constexpr int kCallWaitMs = 90000;
    // An answer that comes after the wait goes to a place of its own, not to a returned call.
    std::optional<ov::engine::MethodResponse> call(const QString &method, const QVariant &args = {}, int ms = kCallWaitMs) {
        auto got = std::make_shared<std::optional<ov::engine::MethodResponse>>();
        f.app.invokeMethod(method, args, [this, got, method](const ov::engine::MethodResponse &r) {
            events << "reply:" + method;
            *got = r;
        });
        ov::test::waitUntil([&] { return got->has_value(); }, ms);
        return *got;
    }

    // The check after the start comes late enough for a core that ends at once to have ended
    // and been seen by the helper, even when a busy machine keeps both waiting for the CPU.
    static CoreLauncher::Settings checkLate() { return {2s, {}}; }

    QList<QStringList> dnsLog() const {
        QList<QStringList> lines;
        QFile log(QDir(runner->serviceDir).filePath(QStringLiteral("dns-commands.log")));
        if (!log.open(QIODevice::ReadOnly)) return lines;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            QStringList words;
            for (const QJsonValue &w : QJsonDocument::fromJson(line).array()) words << w.toString();
            lines << words;
        }
        return lines;
    }

    QVariantMap startArguments(const QByteArray &config) const {
        return {{QStringLiteral("singboxConfigString"), QString::fromUtf8(config)},
                {QStringLiteral("serviceBaseUrl"), QStringLiteral("http://127.0.0.1:19033/")},
                {QStringLiteral("userAgent"), QStringLiteral("Vantorel-Service")}};
    }
};

const QList<QStringList> kTunnelDns{{"resolvectl", "dns", "utun19827", "172.19.0.1"},
                                    {"resolvectl", "domain", "utun19827", "~."},
                                    {"resolvectl", "default-route", "utun19827", "yes"}};

// A core that is gone refuses at once; a running one may be slow to answer on a busy machine.
ov::test::HttpAnswer controller(quint16 port, const QString &pathAndQuery, const QByteArray &secret) {
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!secret.isEmpty()) headers.append({"Authorization", "Bearer " + secret});
    return ov::test::httpRequest("GET", QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + pathAndQuery, QUrl::StrictMode),
                                 headers, {}, 30000);
}

}  // namespace

TEST_F(ConnectFixture, ConnectAndDisconnectThroughHelperAndCore) {
    QTemporaryDir scratch;
    const QString received = QDir(scratch.path()).filePath(QStringLiteral("received"));
    ScopedEnv record("CORVANTISCORE_RECORD_CONFIG", QFile::encodeName(received));
    installHelper();

    QTcpServer node;  // the server the configuration's node points at
    ASSERT_TRUE(node.listen(QHostAddress::LocalHost));
    const quint16 controllerPort = freeLocalPort();
    const QByteArray secret = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QJsonObject root = ov::test::coreConfig(controllerPort, node.serverPort(), QString::fromLatin1(secret),
                                            home.workingFile(QStringLiteral("ruleset/adblocksingbox.srs")));
    // The core refuses unknown fields: the odd text travels as the tag of an unused outbound.
    QJsonArray outbounds = root[QStringLiteral("outbounds")].toArray();
    outbounds.append(QJsonObject{{"type", "block"}, {"tag", QStringLiteral("it's \"quoted\"\nnext line, 中文")}});
    root[QStringLiteral("outbounds")] = outbounds;
    const QByteArray config = QJsonDocument(root).toJson(QJsonDocument::Indented);

    // The core's version query as the App sends it.
    const auto version = call(QStringLiteral("postExecMacCmd"),
                              QVariantMap{{QStringLiteral("cmd"), home.workingFile(QStringLiteral("corvantiscore")) + " version"}});
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(version->value.toMap().value(QStringLiteral("msg")).toString().contains("version 1.13.212"));
    EXPECT_EQ(call(QStringLiteral("checkServicesIsRunning"))->value, QVariant(true));
    EXPECT_EQ(call(QStringLiteral("fetchSingboxVPNCoreRunning"))->value, QVariant(false));

    // Connect: the core starts, takes the configuration from the pipe and serves its controller.
    events.clear();
    const auto started = call(QStringLiteral("startCmdService"), startArguments(config));
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->value, QVariant(true));
    EXPECT_EQ(events, QStringList{"reply:startCmdService"});  // no "startServiceError"
    EXPECT_EQ(call(QStringLiteral("fetchSingboxVPNCoreRunning"))->value, QVariant(true));
    QFile got(received);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll() == config + "\n");

    auto proxies = controller(controllerPort, QStringLiteral("/proxies"), secret);
    ASSERT_EQ(proxies.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(proxies.body).object()["proxies"].toObject()["proxy"].toObject()["now"].toString(),
              QStringLiteral("proxy-select"));
    EXPECT_EQ(controller(controllerPort, QStringLiteral("/proxies"), {}).status, 401);
    const QString delayPath = QStringLiteral("/proxies/") +
                              QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("[jp] 127.0.0.1:%1").arg(node.serverPort()))) +
                              QStringLiteral("/delay?timeout=2000&url=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("https://example.com/generate_204")));
    auto delay = controller(controllerPort, delayPath, secret);
    ASSERT_EQ(delay.status, 200) << delay.body.toStdString();
    EXPECT_GE(QJsonDocument::fromJson(delay.body).object()["delay"].toInt(), 1);

    // The system DNS goes on the tunnel link, named by the configuration, and nowhere else.
    EXPECT_EQ(call(QStringLiteral("setSystemDns"), QVariantMap{{QStringLiteral("dns"), QStringList{"172.19.0.1"}}})->value,
              QVariant(true));
    EXPECT_EQ(dnsLog(), kTunnelDns);

    // Disconnect: the core is gone with its controller, and the DNS goes back.
    EXPECT_EQ(call(QStringLiteral("stopSingbox"))->value, QVariant(true));
    EXPECT_EQ(call(QStringLiteral("fetchSingboxVPNCoreRunning"))->value, QVariant(false));
    EXPECT_EQ(controller(controllerPort, QStringLiteral("/proxies"), secret).status, 0);
    EXPECT_EQ(call(QStringLiteral("setSystemDns"), QVariantMap{{QStringLiteral("dns"), QStringList{}}})->value, QVariant(true));
    EXPECT_EQ(dnsLog(), kTunnelDns + QList<QStringList>({{"resolvectl", "revert", "utun19827"}}));
}

TEST_F(ConnectFixture, AStartAndAStopIssuedTogetherEndReverted) {
    installHelper();
    const quint16 controllerPort = freeLocalPort();
    const QByteArray config = ov::test::toJson(ov::test::coreConfig(controllerPort, 443, QStringLiteral("s")));
    // What a quick connect and disconnect sends, none of it awaited.
    QStringList replies;
    auto send = [&](const QString &method, const QVariant &args) {
        f.app.invokeMethod(method, args, [&replies, method](const auto &) { replies << method; });
    };
    send(QStringLiteral("startCmdService"), startArguments(config));
    send(QStringLiteral("setSystemDns"), QVariantMap{{QStringLiteral("dns"), QStringList{"172.19.0.1"}}});
    send(QStringLiteral("stopSingbox"), {});
    send(QStringLiteral("setSystemDns"), QVariantMap{{QStringLiteral("dns"), QStringList{}}});
    ASSERT_TRUE(ov::test::waitUntil([&] { return replies.size() == 4; }, kCallWaitMs));
    // Nothing set, or the revert last.
    const auto log = dnsLog();
    if (!log.isEmpty()) {
        EXPECT_EQ(log.last(), (QStringList{"resolvectl", "revert", "utun19827"}));
    }
    // Whatever the start did, the stop leaves no core behind.
    EXPECT_EQ(call(QStringLiteral("stopSingbox"))->value, QVariant(true));
    EXPECT_EQ(call(QStringLiteral("fetchSingboxVPNCoreRunning"))->value, QVariant(false));
}

TEST_F(ConnectFixture, ACoreThatDiesAtOnceIsReportedBeforeTheReply) {
    ScopedEnv crash("CORVANTISCORE_CRASH_AFTER_MS", "0");
    f.plugin.coreLauncher().setSettings(checkLate());
    installHelper();
    const auto started = call(QStringLiteral("startCmdService"),
                              startArguments(ov::test::toJson(ov::test::coreConfig(freeLocalPort(), 443, QStringLiteral("s")))));
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->value, QVariant(false));  // no core runs: nothing to show as a connection
    EXPECT_EQ(events, (QStringList{"startServiceError", "reply:startCmdService"}));
    ASSERT_FALSE(f.appCalls.isEmpty());
    // How it ended, not what the root core printed: that stays in the helper's log.
    EXPECT_EQ(f.appCalls.last().arguments.toString(), QStringLiteral("the core exited with status 1; see the helper's log"));
}

TEST_F(ConnectFixture, AConfigurationTheCoreRefusesIsReported) {
    f.plugin.coreLauncher().setSettings(checkLate());
    installHelper();
    QJsonObject root = ov::test::coreConfig(freeLocalPort(), 443, QStringLiteral("s"));
    root.remove(QStringLiteral("dns"));
    const auto started = call(QStringLiteral("startCmdService"), startArguments(ov::test::toJson(root)));
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->value, QVariant(false));
    ASSERT_EQ(f.appMethods(), QStringList{"startServiceError"});
    EXPECT_EQ(f.appCalls.last().arguments.toString(), QStringLiteral("the core exited with status 1; see the helper's log"));
}

TEST_F(ConnectFixture, ACoreThatNeverOpensThePipeEndsTheStartWithinTheDeadline) {
    ScopedEnv never("CORVANTISCORE_NEVER_OPEN_CONFIG", "1");
    f.plugin.coreLauncher().setSettings({500ms, {1500ms, 1500ms, 10ms}});
    installHelper();
    QElapsedTimer clock;
    clock.start();
    const auto started = call(QStringLiteral("startCmdService"),
                              startArguments(ov::test::toJson(ov::test::coreConfig(freeLocalPort(), 443, QStringLiteral("s")))));
    ASSERT_TRUE(started.has_value());
    // It waited out the deadline it was given, and not the default 10 s. The helper's own answers
    // add to the time, and a busy machine can delay them by seconds, hence no tighter bound.
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(started->value, QVariant(false));
    EXPECT_EQ(events, (QStringList{"startServiceError", "reply:startCmdService"}));
    EXPECT_EQ(f.appCalls.last().arguments, QVariant(QStringLiteral("singbox core failed to start")));
    // The core that never took its configuration was stopped with the failed start.
    EXPECT_EQ(call(QStringLiteral("fetchSingboxVPNCoreRunning"))->value, QVariant(false));
}

// The App was killed while connected: the next run (a new plugin, the same home, helper and
// host defaults) finds the core running, stops it and reverts the DNS on the link the earlier
// run started the core with, although it never started a core itself.
TEST_F(ConnectFixture, TheNextRunStopsACoreLeftRunningAndRevertsItsLink) {
    installHelper();
    const QByteArray config = ov::test::toJson(ov::test::coreConfig(freeLocalPort(), 443, QStringLiteral("s")));
    ASSERT_EQ(call(QStringLiteral("startCmdService"), startArguments(config))->value, QVariant(true));
    ASSERT_EQ(call(QStringLiteral("fetchSingboxVPNCoreRunning"))->value, QVariant(true));

    ov::test::HostFixture next;
    next.plugin.workingDirectoryPreparer().setDefaults(&defaults);
    next.plugin.helperServiceClient().setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(helperPort));
    next.plugin.systemDns().setInterfaceSource([] {
        using I = ov::host::NetworkInterfaceState;
        return QList<I>{{QStringLiteral("eth0"), true, false, I::Kind::Other, {QHostAddress("10.0.0.2")}},
                        {QStringLiteral("utun19827"), true, false, I::Kind::Tunnel, {QHostAddress("172.19.0.1")}}};
    });
    EXPECT_EQ(next.call(QStringLiteral("fetchSingboxVPNCoreRunning"), {}, kCallWaitMs)->value, QVariant(true));
    EXPECT_EQ(next.call(QStringLiteral("stopSingbox"), {}, kCallWaitMs)->value, QVariant(true));
    EXPECT_EQ(next.call(QStringLiteral("setSystemDns"), QVariantMap{{QStringLiteral("dns"), QStringList{}}}, kCallWaitMs)->value,
              QVariant(true));
    EXPECT_EQ(dnsLog(), QList<QStringList>({{"resolvectl", "revert", "utun19827"}}));
    EXPECT_EQ(next.call(QStringLiteral("fetchSingboxVPNCoreRunning"), {}, kCallWaitMs)->value, QVariant(false));
}
