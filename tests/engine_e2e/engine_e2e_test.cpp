/*
 * Runs the application's engine end to end against real helper and core processes: configuration
 * build, helper installation, core start, node selection, DNS change and revert. SetUp points the
 * host plugin, the configuration builder and the shared OVSingBox at a temporary home and free
 * local ports; the tests then start and stop through OVSingBox or directly through the layer.
 * Results are also read from outside the engine, from the core's controller over HTTP and from the
 * helper's log of DNS commands. Much of the state sits in process-wide objects, so TearDown has to
 * undo what SetUp installed.
 */
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>

#include "host/helper_service_client.h"
#include "host/helper_service_installer.h"
#include "host/host_defaults.h"
#include "host/host_resources.h"
#include "host/platform/elevation_runner.h"
#include "host/system_dns.h"
#include "host/working_directory.h"
#include "orvane/ovsingbox/mac_system_dns.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/singbox_config_builder.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/ov_singbox_conversion.h"
#include "orvane/utils/alert_presenter.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "tests/config_build/build_fixture.h"
#include "tests/config_build/template_controller.h"
#include "tests/host/direct_helper_runner.h"
#include "tests/host/host_fixture.h"
#include "tests/host/temp_home.h"
#include "tests/support/core_config_fixture.h"
#include "tests/support/http_probe.h"
#include "tests/support/test_util.h"

using namespace std::chrono_literals;
using namespace ov;

namespace {

// The user reads the administrator alert and closes it at once.
struct ClosingAlert : AlertPresenter {
    int shown = 0;
    void show(AlertRequest request) override {
        ++shown;
        if (request.onDismiss) request.onDismiss();
    }
};

// Keeps the newest build's secret for the test's own look at the core. The engine takes its
// controller from the configuration a core was started with, as in the application.
struct EngineSink : ControllerEndpointSink {
    QString secret;
    void setDioUrl(const QString &, const QString &newSecret) override { secret = newSecret; }
};

// Finishes at once, to give the asynchronous workingDir source a fixed folder. `dir` is taken by
// value so that the coroutine owns its copy.
QCoro::Task<std::optional<QString>> knownDir(QString dir) { co_return dir; }

// The App's engine (layer and controller) on the real host plugin, with the helper and core
// stand-ins as real processes from the build's data folder.
struct EngineE2E : ::testing::Test {
    // The name holds a space and single quotes, which break a command line unless the path is
    // quoted.
    ov::test::TempHome home{QStringLiteral("engine e2e 'home'")};
    QTemporaryDir conf;
    host::HostDefaults defaults{QDir(conf.path()).filePath(QStringLiteral("host_defaults.json"))};
    ov::test::HostFixture f;
    const quint16 helperPort = ov::test::freeLocalPort();
    const quint16 controllerPort = ov::test::freeLocalPort();
    QTemporaryDir lib;  // the helper's own folder lives in here
    // Members are initialised in the order of their declaration, so helperPort and lib must stay
    // above the runner built from them.
    const std::shared_ptr<ov::test::DirectRunner> runner =
        std::make_shared<ov::test::DirectRunner>(helperPort, QDir(lib.path()).filePath(QStringLiteral("corvantisService")));
    std::shared_ptr<EngineSink> sink = std::make_shared<EngineSink>();
    std::shared_ptr<SingboxConfigBuilder> build;
    QString chosenMember;
    std::shared_ptr<ClosingAlert> alert = std::make_shared<ClosingAlert>();
    MacSystemDns dns;
    // Declared after dns and alert, which it is given in SetUp: members are destroyed in reverse
    // order, so the layer goes before them.
    OVSingBoxMacOS layer;

    void SetUp() override {
        const QString resources = host::HostResources::dataFolder();
        f.plugin.workingDirectoryPreparer().setResourceFolder(resources);
        f.plugin.workingDirectoryPreparer().setDefaults(&defaults);
        f.plugin.prepareWorkingDirectory();
        f.plugin.helperServiceInstaller().setRunner(runner);
        f.plugin.helperServiceInstaller().setResourceFolder(resources);
        f.plugin.helperServiceClient().setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(helperPort));
        f.plugin.systemDns().setInterfaceSource([] {
            using I = host::NetworkInterfaceState;
            // One ordinary interface and one tunnel, both fixed, so the DNS step does not depend
            // on the machine's real network. The tunnel's address is the direct neighbour of the
            // one the first test looks for among the DNS commands.
            return QList<I>{{QStringLiteral("eth0"), true, false, I::Kind::Other, {QHostAddress("10.0.0.2")}},
                            {QStringLiteral("utun19827"), true, false, I::Kind::Tunnel, {QHostAddress("172.19.0.1")}}};
        });
        OrVaneChannel::install(&f.messenger);

        // The configuration the App builds for the stand-in service's user and nodes.
        ov::test::resetToDefaults();
        const QJsonObject fixture = ov::test::serviceFixture();
        OVUser::shared().setUserInfo(OVUserInfo::fromJson(fixture.value("accounts").toArray().at(0).toObject()));
        QCoro::waitFor(prefs::nodeList.set(ov::test::storedNodes(fixture.value("nodes").toArray())));
        OVSingboxConversion::Sources sources = OVSingboxConversion::applicationSources();
        // The application's own loader goes in and the wrapped one replaces it, so the
        // configuration is still built from the application's assets while the controller listens
        // on this test's port.
        sources.loadAsset = ov::test::withControllerPort(sources.loadAsset, controllerPort);
        sources.workingDir = [dir = home.working()] { return knownDir(dir); };
        sources.refreshRuleSets = [] {};
        build = std::make_shared<SingboxConfigBuilder>(OVUser::shared(), std::make_unique<OVSingboxConversion>(sources));
        build->setControllerSink(sink);
        OVUser::shared().setConfigGenerator(build);
        // With the stored string cleared, a configuration found after the start was built in this
        // test and not left over from an earlier one.
        OVUser::shared().setSingboxConfigString(std::nullopt);

        layer.setResourceFolder(resources);
        layer.setAlert(alert);
        layer.setSystemDns(&dns);
        OVSingBox::shared().setPlatform(&layer);
        OVSingBox::shared().setPostStartDelay(200ms);
        QCoro::waitFor(prefs::connected.set(false));
        // The user chose the first Japanese node of the list.
        for (const QJsonValue &n : fixture.value("nodes").toArray()) {
            if (n.toObject().value("country").toString() != QLatin1String("jp")) continue;
            const std::optional<NodeModel> jp = NodeModel::fromJson(n.toObject());
            ASSERT_TRUE(jp.has_value());
            manager().setCurNode(*jp);
            // Must match the member name in the built configuration to the letter, since the test
            // compares it with the controller's answer as text: country in brackets, a space, then
            // the resolved address.
            chosenMember = "[jp] " + OVCommonUtils::resolveNodeRealIP(jp->ip());
            break;
        }
        // Stops here when the list has no usable Japanese node. After a fatal failure in SetUp,
        // GoogleTest skips the test body but still runs TearDown.
        ASSERT_FALSE(chosenMember.isEmpty());
        manager().setCurMode(ConnectMode::smart);
    }

    void TearDown() override {
        // The stop and the DNS work it queues come first, while the layer is still attached to
        // OVSingBox.
        QCoro::waitFor(OVSingBox::shared().ovStopService());
        QCoro::waitFor(dns.whenIdle());
        // The shared objects outlive the fixture, whose members they were given pointers to. The
        // platform here and the messenger below must be cleared before those members are
        // destroyed.
        OVSingBox::shared().setPlatform(nullptr);
        OVUser::shared().setConfigGenerator(nullptr);
        OVUser::shared().setSingboxConfigString(std::nullopt);
        OVUser::shared().setUserInfo(std::nullopt);
        ov::test::resetToDefaults();
        manager().setCurNode(NodeModel());
        OrVaneChannel::install(nullptr);
        // Ends the helper process with the runner's own options and waits for it, before the
        // temporary folders it runs from are deleted.
        host::runAndWait(home.workingFile(QStringLiteral("corvantisService")), runner->options() + QStringList{QStringLiteral("stop")});
    }

    // Creates the manager on the first call and finds the same one later, so the node and mode
    // chosen in SetUp are what the engine reads.
    static VPNManager &manager() {
        return *ControllerRegistry::shared().findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
    }

    // Each line of the log is a JSON array holding the words of one command, and becomes one
    // QStringList. The empty piece after the final newline is skipped, and a log that cannot be
    // opened gives an empty list.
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

    // Asks the core itself, with the secret of the newest build. When no core answers, the empty
    // body parses to an empty object, which the first test takes after its stop as the sign that
    // the core is gone.
    QJsonObject groups() const {
        const auto answer = ov::test::httpRequest("GET", QUrl(OVSingBox::shared().dioUrl() + QStringLiteral("/proxies")),
                                                  {{"Authorization", "Bearer " + sink->secret.toUtf8()}}, {}, 30000);
        return QJsonDocument::fromJson(answer.body).object().value("proxies").toObject();
    }
    // A missing group or a missing answer gives an empty string, so a caller can poll this while
    // the core is still coming up.
    QString now(const QString &group) const { return groups().value(group).toObject().value("now").toString(); }
};

}  // namespace

TEST_F(EngineE2E, FromTheAppAStartInstallsTheHelperStartsTheCoreSelectsTheNodeAndAStopRevertsTheDns) {
    QCoro::waitFor(layer.initService());
    ASSERT_EQ(layer.getCurrentWorkingDir(), home.working());

    // Connect: the helper is not installed yet, so it is installed first.
    EXPECT_TRUE(QCoro::waitFor(OVSingBox::shared().ovStartService()));
    EXPECT_EQ(alert->shown, 1);
    ASSERT_FALSE(QCoro::waitFor(OVUser::shared().config()).value_or(QString()).isEmpty());  // built for the start
    ASSERT_FALSE(sink->secret.isEmpty());
    EXPECT_EQ(OVSingBox::shared().dioUrl(), QStringLiteral("http://127.0.0.1:%1").arg(controllerPort));
    QCoro::waitFor(prefs::connected.set(true));  // what the VPN service stores on success
    QCoro::waitFor(dns.whenIdle());
    // The log is complete only once the DNS work is idle. The whole of it is searched, since the
    // command with this address need not be the last.
    const auto set = dnsLog();
    EXPECT_TRUE(std::any_of(set.begin(), set.end(), [](const QStringList &line) { return line.contains("172.19.0.2"); }));

    // Two seconds later (shortened here) the chosen node is selected through the controller.
    ASSERT_TRUE(ov::test::waitUntil([&] { return now(QStringLiteral("proxy-select")) == chosenMember; }, 30000))
        << now(QStringLiteral("proxy-select")).toStdString();
    EXPECT_EQ(now(QStringLiteral("proxy")), QStringLiteral("proxy-select"));
    EXPECT_TRUE(ov::test::waitUntil([&] { return now(QStringLiteral("cn3")) == QStringLiteral("direct"); }, 30000));

    // Disconnect: the core goes and the DNS is put back.
    EXPECT_TRUE(QCoro::waitFor(OVSingBox::shared().ovStopService()));
    QCoro::waitFor(dns.whenIdle());
    // last() needs a non-empty list; the start has logged its commands by now. value(1) gives an
    // empty string for a command of one word, which fails the comparison without a crash.
    EXPECT_EQ(dnsLog().last().value(1), QStringLiteral("revert"));
    EXPECT_TRUE(groups().isEmpty());
    EXPECT_FALSE(QCoro::waitFor(layer.fetchSingboxVPNCoreRunning()));
}

TEST_F(EngineE2E, AStopWithinATenthOfASecondOfAStartEndsWithTheRevert) {
    QCoro::waitFor(layer.initService());
    // Done once outside the loop, so that the rounds below start with the helper in place and the
    // stop follows closely on the connection.
    EXPECT_TRUE(QCoro::waitFor(layer.startService()));  // installs the helper
    EXPECT_TRUE(QCoro::waitFor(layer.stopService()));
    QCoro::waitFor(dns.whenIdle());

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        bool started = false;
        // The lambda captures nothing and takes its state as parameters, which are copied into the
        // coroutine. Captures would live in the temporary lambda, gone at the end of this
        // statement while the coroutine is still suspended.
        [](OVSingBoxMacOS *engine, bool *done) -> QCoro::Task<void> {
            co_await engine->startService();
            *done = true;
        }(&layer, &started);
        // Polling a flag puts a limit on the start: one that hangs fails the test after 90
        // seconds, where waitFor would block for good.
        ASSERT_TRUE(ov::test::waitUntil([&] { return started; }, 90000));
        ov::test::spin(50);  // nothing to await: the connection runs a moment before the stop
        EXPECT_TRUE(QCoro::waitFor(layer.stopService()));
        QCoro::waitFor(dns.whenIdle());
        // The revert has to be the very last command: one from the start that arrived after it
        // would leave the system's DNS pointing at a stopped core.
        EXPECT_EQ(dnsLog().last().value(1), QStringLiteral("revert"));
    }
}
