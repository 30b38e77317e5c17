#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>

#include <csignal>

#include "engine/process_exit.h"
#include "host/helper_service_client.h"
#include "host/core_watch.h"
#include "host/helper_service_installer.h"
#include "host/host_defaults.h"
#include "host/host_resources.h"
#include "host/platform/elevation_runner.h"
#include "host/system_dns.h"
#include "host/working_directory.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_all_req.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/req_user_service.h"
#include "orvane/ovsingbox/controller_endpoint_sink.h"
#include "orvane/ovsingbox/engine_header_inputs.h"
#include "orvane/ovsingbox/mac_system_dns.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/ovsingbox/ov_sing_box_watch.h"
#include "orvane/generated/s.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/node_list/node_list_requests.h"
#include "orvane/pages/node_list/node_list_services.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/ov_user_request_session.h"
#include "orvane/pages/passport/passport_sheet.h"
#include "orvane/pages/passport/singbox_config_builder.h"
#include "orvane/utils/alert_presenter.h"
#include "orvane/utils/connectivity_monitor.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/ov_singbox_conversion.h"
#include "orvane/utils/service_ui.h"
#include "orvane/utils/preference_store.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/vpn_serve/vpn_service.h"
#include "orvane/vpn_serve/wake_probe.h"
#include "standins/service/doh_routes.h"
#include "standins/service/service_standin.h"
#include "tests/support/passport_stand_ins.h"
#include "tests/config_build/template_controller.h"
#include "tests/host/direct_helper_runner.h"
#include "tests/host/host_fixture.h"
#include "tests/host/temp_home.h"
#include "tests/support/http_probe.h"
#include "tests/support/test_util.h"

using namespace std::chrono_literals;
using namespace ov;
using ov::test::CountingSheet;
using ov::test::QuietUi;

namespace {

const QString kUser = QStringLiteral("80000001");
const QString kPassword = QStringLiteral("corvantis-demo");
const QString kRecordDomain = QStringLiteral("corvantis.test");
constexpr int kNodes = 25;  // two latency batches

// The user closes every alert at once; the texts shown are kept.
struct ClosingAlert : AlertPresenter {
    QStringList messages;
    void show(AlertRequest request) override {
        messages << request.message;
        if (request.onDismiss) request.onDismiss();
    }
};

struct ReachableProbe : WakeProbe {
    QCoro::Task<bool> probe() override { co_return true; }
};

struct StillConnectivity : ConnectivityMonitor {
    void start() override {}
};

// Keeps the newest build's secret for the test's own look at the core. The engine takes its
// controller from the configuration a core was started with, as in the application.
struct EngineSink : ControllerEndpointSink {
    QString secret;
    void setDioUrl(const QString &, const QString &newSecret) override { secret = newSecret; }
};

// Ends the processes whose command line holds `marker` with SIGKILL, as a crash would; how many.
int killProcessesWith(const QByteArray &marker) {
    int killed = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == QCoreApplication::applicationPid()) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(marker)) continue;
        if (::kill(pid_t(pid), SIGKILL) == 0) ++killed;
    }
    return killed;
}

// Runs `task` to its end; what it raised, empty when nothing.
QString runToEnd(QCoro::Task<void> task) {
    auto error = std::make_shared<std::optional<QString>>();
    [](QCoro::Task<void> t, std::shared_ptr<std::optional<QString>> e) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
            *e = QString();
        } catch (const std::exception &raised) {
            *e = QString::fromUtf8(raised.what());
        }
    }(std::move(task), error);
    ov::test::waitUntil([&] { return error->has_value(); }, 30000);
    return error->value_or(QStringLiteral("did not end"));
}

// The working directory, once `open` is set: a test holds a configuration build there.
QCoro::Task<std::optional<QString>> gatedDir(QString dir, std::shared_ptr<bool> open) {
    while (!*open) co_await QCoro::sleepFor(5ms);
    co_return dir;
}

// Keeps a task's answer once it comes.
template <typename T>
std::shared_ptr<std::optional<T>> launch(QCoro::Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<void> { *o = co_await std::move(t); }(std::move(task), out);
    return out;
}

// The whole App path on the real host plugin: the request client through "apiRequest" to the
// service stand-in, the configuration build through "convertSingboxConfig", the engine through
// the helper and core stand-ins as real processes. Every node of the service's list leads to a
// listener of this process, so the core's delay tests measure real connects.
struct E2E : ::testing::Test {
    ov::test::TempHome home{QStringLiteral("e2e 'home'")};
    QTemporaryDir conf;
    host::HostDefaults defaults{QDir(conf.path()).filePath(QStringLiteral("host_defaults.json"))};
    ov::test::HostFixture f;
    const quint16 helperPort = ov::test::freeLocalPort();
    const quint16 controllerPort = ov::test::freeLocalPort();
    QTemporaryDir lib;
    const std::shared_ptr<ov::test::DirectRunner> runner =
        std::make_shared<ov::test::DirectRunner>(helperPort, QDir(lib.path()).filePath(QStringLiteral("corvantisService")));
    std::vector<std::unique_ptr<QTcpServer>> nodeServers;
    QJsonArray nodes;
    std::unique_ptr<standins::ServiceStandin> service;
    std::shared_ptr<SingboxConfigBuilder> build;
    std::shared_ptr<EngineSink> sink = std::make_shared<EngineSink>();
    std::shared_ptr<CountingSheet> sheet = std::make_shared<CountingSheet>();
    std::shared_ptr<ClosingAlert> requestAlert = std::make_shared<ClosingAlert>();
    std::shared_ptr<bool> buildsOpen = std::make_shared<bool>(true);
    std::shared_ptr<ClosingAlert> vpnAlert = std::make_shared<ClosingAlert>();
    MacSystemDns dns;
    OVSingBoxMacOS layer;
    VPNService vpn;
    StillConnectivity connectivity;
    QStringList apiList = OVReqUtils::apiList();

    void SetUp() override {
        QCoro::waitFor(SpUtil::getInstance());
        for (const QString &key : {prefs::nodeList.key(), prefs::userRecord.key()}) QCoro::waitFor(SpUtil::remove(key));
        QCoro::waitFor(prefs::connected.set(false));

        // The service's nodes, each leading to a listener here.
        standins::ServiceStandinSettings settings;
        settings.fixture = standins::ServiceStandin::demoFixture();
        const QJsonArray demo = settings.fixture.value("nodes").toArray();
        for (int i = 0; i < kNodes; ++i) {
            auto listener = std::make_unique<QTcpServer>();
            ASSERT_TRUE(listener->listen(QHostAddress::LocalHost));
            QJsonObject node = demo[i].toObject();
            const QString country = node.value("country").toString();
            node.insert("ip", QStringLiteral("127.0.0.1_anytls_%1_%2").arg(listener->serverPort()).arg(country));
            node.insert("port", int(listener->serverPort()));
            nodes.append(node);
            nodeServers.push_back(std::move(listener));
        }
        settings.fixture.insert("nodes", nodes);
        service = std::make_unique<standins::ServiceStandin>(settings);
        ASSERT_NE(service->start(), 0);
        standins::DohRoutes::setRecord(*service, "geo." + kRecordDomain, "jp");
        standins::DohRoutes::setRecord(*service, "detour." + kRecordDomain, "direct");

        // The host plugin with its working directory, helper installer and DNS on the tunnel link.
        const QString resources = host::HostResources::dataFolder();
        f.plugin.workingDirectoryPreparer().setResourceFolder(resources);
        f.plugin.workingDirectoryPreparer().setDefaults(&defaults);
        f.plugin.prepareWorkingDirectory();
        f.plugin.helperServiceInstaller().setRunner(runner);
        f.plugin.helperServiceInstaller().setResourceFolder(resources);
        f.plugin.helperServiceClient().setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(helperPort));
        f.plugin.systemDns().setInterfaceSource([] {
            using I = host::NetworkInterfaceState;
            return QList<I>{{QStringLiteral("eth0"), true, false, I::Kind::Other, {QHostAddress("10.0.0.2")}},
                            {QStringLiteral("utun19827"), true, false, I::Kind::Tunnel, {QHostAddress("172.19.0.1")}}};
        });
        OrVaneChannel::install(&f.messenger);

        // The App's services, wired as the App's entry wires them.
        OVReqUtils::setApiList({service->apiBaseUrl()});
        OVReqUtils &requests = OVReqUtils::shared();
        requests.setSession(std::make_shared<OVUserRequestSession>(OVUser::shared()));
        requests.setAlert(requestAlert);
        requests.setSignIn(std::shared_ptr<OVPassport>(&OVPassport::shared(), [](OVPassport *) {}));
        requests.setVpn(std::shared_ptr<VPNService>(&vpn, [](VPNService *) {}));
        requests.setHeaderInputs(std::make_shared<EngineHeaderInputs>());
        ASSERT_EQ(runToEnd(OVLanguageUtils::shared().init()).toStdString(), "");
        ASSERT_EQ(runToEnd(requests.ovInitDio()).toStdString(), "");
        OVUser::shared().setUserService(std::make_shared<ReqUserService>(requests));
        OVSingboxConversion::Sources sources = OVSingboxConversion::applicationSources();
        sources.loadAsset = ov::test::withControllerPort(sources.loadAsset, controllerPort);
        sources.workingDir = [dir = home.working(), open = buildsOpen] { return gatedDir(dir, open); };
        sources.refreshRuleSets = [] {};
        build = std::make_shared<SingboxConfigBuilder>(OVUser::shared(), std::make_unique<OVSingboxConversion>(sources));
        build->setControllerSink(sink);
        OVUser::shared().setConfigGenerator(build);
        OVUser::shared().setVpnControl(std::shared_ptr<VPNService>(&vpn, [](VPNService *) {}));

        layer.setResourceFolder(resources);
        layer.setAlert(std::make_shared<ClosingAlert>());
        layer.setSystemDns(&dns);
        OVSingBox &engine = OVSingBox::shared();
        engine.setPlatform(&layer);
        engine.setPostStartDelay(200ms);
        WatchEndpoints endpoints = WatchEndpoints::standard();
        endpoints.dohResolver = service->baseUrl();
        endpoints.recordDomain = kRecordDomain;
        engine.setEndpoints(endpoints);
        engine.setWatch(std::make_shared<OVSingBoxWatch>(engine));

        OVPassport &passport = OVPassport::shared();
        passport.setRequests(&requests);
        passport.setSheet(sheet);
        passport.setUi(std::make_shared<QuietUi>());
        passport.setAlert(std::make_shared<ClosingAlert>());
        passport.setSettleDelay(50ms);

        vpn.setEngine(&engine);
        vpn.setSystemDns(&dns);
        vpn.setUi(std::make_shared<QuietUi>());
        vpn.setAlert(vpnAlert);
        vpn.setWakeProbe(std::make_shared<ReachableProbe>());
        vpn.setConnectivity(&connectivity);
        vpn.setTimings({100ms, 150ms, 10ms, 200ms});
        QCoro::waitFor(vpn.init());
        QCoro::waitFor(layer.initService());
    }

    void TearDown() override {
        QCoro::waitFor(OVSingBox::shared().ovStopService());
        QCoro::waitFor(dns.whenIdle());
        OVSingBox::shared().setWatch(nullptr);
        OVSingBox::shared().setPlatform(nullptr);
        OVUser::shared().setConfigGenerator(nullptr);
        OVUser::shared().setVpnControl(nullptr);
        OVUser::shared().setUserService(nullptr);
        OVReqUtils::shared().setSignIn(nullptr);
        OVReqUtils::shared().setVpn(nullptr);
        OVUser::shared().setToken(std::nullopt);
        OVUser::shared().setUserId(std::nullopt);
        OVUser::shared().setUserInfo(std::nullopt);
        OVUser::shared().setSingboxConfigString(std::nullopt);
        for (const QString &key : {prefs::nodeList.key(), prefs::userRecord.key()}) QCoro::waitFor(SpUtil::remove(key));
        QCoro::waitFor(prefs::connected.set(false));
        manager().setCurNode(NodeModel());
        OrVaneChannel::install(nullptr);
        OVReqUtils::setApiList(apiList);
        host::runAndWait(home.workingFile(QStringLiteral("corvantisService")), runner->options() + QStringList{QStringLiteral("stop")});
    }

    // Signs in as the demo user through the sheet; the sign-in builds the configuration.
    void signIn() {
        auto signedIn = launch(OVPassport::shared().login());
        ASSERT_TRUE(sheet->isMounted());
        EXPECT_TRUE(QCoro::waitFor(OVPassport::shared().loginWithUserAccountAndPwd(kPassword, kUser, false)));
        ASSERT_TRUE(ov::test::waitUntil([&] { return signedIn->has_value(); }, 30000));
        EXPECT_TRUE(**signedIn);
        EXPECT_FALSE(sheet->isMounted());
        ASSERT_TRUE(OVUser::shared().isLoggedIn());
        EXPECT_EQ(service->tokenOwner(*OVUser::shared().token()), kUser);
        ASSERT_TRUE(ov::test::waitUntil([] { return !OVUser::shared().singboxConfigString().value_or(QString()).isEmpty(); }, 30000));
    }

    static VPNManager &manager() {
        return *ControllerRegistry::shared().findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
    }
    static QString memberOf(const QJsonObject &node) {
        return "[" + node.value("country").toString().toLower() + "] " + OVCommonUtils::resolveNodeRealIP(node.value("ip").toString());
    }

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
    QString now(const QString &group) const { return nowWith(group, sink->secret); }
    // The group's member as the core has it, asked with `secret`.
    QString nowWith(const QString &group, const QString &secret) const {
        const auto answer = ov::test::httpRequest("GET", QUrl(OVSingBox::shared().dioUrl() + QStringLiteral("/proxies")),
                                                  {{"Authorization", "Bearer " + secret.toUtf8()}}, {}, 30000);
        return QJsonDocument::fromJson(answer.body).object().value("proxies").toObject().value(group).toObject().value("now").toString();
    }

    bool connected() const { return prefs::connected.value(); }
    bool coreRunning() { return QCoro::waitFor(layer.fetchSingboxVPNCoreRunning()); }
    QStringList lastDnsLine() const { return dnsLog().value(dnsLog().size() - 1); }
    // The helper's own copy of the core, in this test's service folder.
    int killCore() const { return killProcessesWith(QFile::encodeName(QDir(runner->serviceDir).filePath(QStringLiteral("corvantiscore")))); }
    bool killHelper() const {
        QFile pidFile(QDir(runner->serviceDir).filePath(QStringLiteral("corvantisService.pid")));
        if (!pidFile.open(QIODevice::ReadOnly)) return false;
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
    }
    // The node list page's controller on the application's own services; toasts are kept.
    std::unique_ptr<NodeListLogic> nodePage(QStringList *toasts) {
        NodeListServices services = NodeListServices::standard();
        services.toast = [toasts](const QString &text) { *toasts << text; };
        auto page = std::make_unique<NodeListLogic>(manager(), std::make_shared<NodeListRequests>(), services);
        QList<NodeModel> listed;
        for (const QJsonValue &n : nodes) listed << *NodeModel::fromJson(n.toObject());
        page->setAllNodes(listed);
        page->nodeSortByCountry(page->allNodes());
        return page;
    }
};

}  // namespace

TEST_F(E2E, SignInConnectWithTheChosenNodeMeasureEveryNodeAndQuitWhileConnected) {
    // Sign in through the sheet; the sign-in builds the configuration from the service's nodes.
    ASSERT_NO_FATAL_FAILURE(signIn());

    // The user chose the first Japanese node; connect.
    QString chosen;
    for (const QJsonValue &n : nodes) {
        if (n.toObject().value("country").toString() != QLatin1String("jp")) continue;
        const std::optional<NodeModel> jp = NodeModel::fromJson(n.toObject());
        ASSERT_TRUE(jp.has_value());
        manager().setCurNode(*jp);
        chosen = memberOf(n.toObject());
        break;
    }
    ASSERT_FALSE(chosen.isEmpty());
    EXPECT_TRUE(QCoro::waitFor(vpn.startVPN()));
    EXPECT_TRUE(prefs::connected.value());
    ASSERT_TRUE(ov::test::waitUntil([&] { return now(QStringLiteral("proxy-select")) == chosen; }, 30000))
        << now(QStringLiteral("proxy-select")).toStdString();
    EXPECT_EQ(now(QStringLiteral("proxy")), QStringLiteral("proxy-select"));
    // The watch read the detour record.
    EXPECT_TRUE(ov::test::waitUntil([&] { return now(QStringLiteral("detour")) == QStringLiteral("direct"); }, 30000));

    // Every node's latency through the core: real connects, no failures.
    QStringList tags;
    for (const QJsonValue &n : nodes) tags << memberOf(n.toObject());
    const DelayTestRun run = QCoro::waitFor(OVSingBox::shared().ovTestAllProxies(tags));
    EXPECT_FALSE(run.cancelled);
    ASSERT_EQ(run.items.size(), kNodes);
    for (int i = 0; i < kNodes; ++i) {
        EXPECT_EQ(run.items[i].name, tags[i]);
        EXPECT_GE(run.items[i].delay, 0) << tags[i].toStdString();
        EXPECT_LT(run.items[i].delay, 5000) << tags[i].toStdString();
    }

    // Quit while connected: the core stops, the DNS is reverted and the flag is stored false
    // before the host hears "exitApp" and ends the process.
    std::optional<QList<QStringList>> dnsAtExit;
    std::optional<bool> flagAtExit;
    engine::ProcessExit::setTerminator([&](int status) {
        f.exitStatus = status;
        dnsAtExit = dnsLog();
        flagAtExit = prefs::connected.valueOr(true);
    });
    QCoro::waitFor(vpn.ovExitApp());
    ASSERT_TRUE(ov::test::waitUntil([&] { return f.exitStatus.has_value(); }, 30000));
    EXPECT_EQ(*f.exitStatus, 0);
    EXPECT_EQ(flagAtExit, false);
    ASSERT_TRUE(dnsAtExit && !dnsAtExit->isEmpty());
    EXPECT_EQ(dnsAtExit->last().value(1), QStringLiteral("revert"));
    EXPECT_FALSE(QCoro::waitFor(layer.fetchSingboxVPNCoreRunning()));
}

TEST_F(E2E, ARestartWithASessionTheServiceNoLongerKnowsSignsOutWithoutACrash) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // What the sign-in started ends, its record saves written, before the app "exits": a save
    // still running would store the emptied record below.
    ov::test::spin(200);
    QCoro::waitFor(OVUser::shared().saveUserInfo());
    ASSERT_TRUE(SpUtil::getString(prefs::userRecord.key()).contains("userId"));

    // The app exits; meanwhile the service forgets the account, so the session cannot be renewed.
    OVUser &user = OVUser::shared();
    user.setToken(std::nullopt);
    user.setUserId(std::nullopt);
    user.setUserInfo(std::nullopt);
    user.setSingboxConfigString(std::nullopt);
    service->removeAccount(kUser);
    service->expireTokens();
    requestAlert->messages.clear();

    // The next start: the stored session comes back and refreshes; the node list builds the
    // configuration from the stored nodes (held until the session has ended) and asks the
    // service for fresh ones, whose fallback asks for a build while that one runs.
    *buildsOpen = false;
    QCoro::waitFor(user.loadLocalUserInfo());
    ASSERT_TRUE(user.isLoggedIn());
    auto built = launch(user.generateSingboxConfig());
    auto fetched = launch(OVAllReq::ovGetNodes());
    ASSERT_TRUE(ov::test::waitUntil([&] { return !user.isLoggedIn() && fetched->has_value(); }, 30000));
    *buildsOpen = true;
    ASSERT_TRUE(ov::test::waitUntil([&] { return built->has_value(); }, 30000));
    EXPECT_FALSE(**built);
    ov::test::spin(200);  // the waiting build request and anything queued for it end now

    // Signed out with the message, and the sign-in sheet follows it.
    EXPECT_GE(service->requestCount(QStringLiteral("/app/tourist/ovrefreshTokenrn")), 1);
    EXPECT_EQ(requestAlert->messages, QStringList{S::current().no_login_status()});
    EXPECT_TRUE(sheet->isMounted());
    EXPECT_FALSE(user.isLoggedIn());
    EXPECT_FALSE(user.userInfo().has_value());
    EXPECT_FALSE(user.singboxConfigString().has_value()) << "a build of the ended session is stored";
    QCoro::waitFor(PreferenceStore::shared().file().waitSaved());
    const QJsonObject stored = QJsonDocument::fromJson(SpUtil::getString(prefs::userRecord.key()).toUtf8()).object();
    EXPECT_FALSE(stored.contains("token"));
    EXPECT_FALSE(stored.contains("encryptSingboxConfigString"));
    sheet->close();  // the user closes the sheet: the sign-out path is free again
    EXPECT_TRUE(ov::test::waitUntil([] { return !OVReqUtils::shared().isSigningOut(); }));
}

// After every step the core's real state (its selections over the controller, whether it runs)
// and the helper's DNS log agree with what the App shows: its connected flag and the node list.
TEST_F(E2E, WhatTheAppShowsIsWhatTheCoreRuns) {
    f.plugin.coreWatch().setSettings({200ms, 2});
    signIn();
    QStringList toasts;
    std::unique_ptr<NodeListLogic> page = nodePage(&toasts);
    const NodePtr first = page->allNodes().at(0);
    const NodePtr second = page->allNodes().at(1);
    const NodePtr third = page->allNodes().at(2);
    ASSERT_NE(NodeListLogic::outboundName(*first), NodeListLogic::outboundName(*second));

    // Connect with the first node.
    manager().setCurNode(*first);
    ASSERT_TRUE(QCoro::waitFor(vpn.startVPN()));
    EXPECT_TRUE(connected());
    const QString startedSecret = sink->secret;
    ASSERT_TRUE(ov::test::waitUntil([&] { return nowWith("proxy-select", startedSecret) == NodeListLogic::outboundName(*first); }, 30000));
    QCoro::waitFor(dns.whenIdle());
    EXPECT_EQ(lastDnsLine(), (QStringList{"resolvectl", "default-route", "utun19827", "yes"}));

    // A rebuild while connected (any settings change does one) makes a new secret the running
    // core does not know; switches still reach the core.
    ASSERT_TRUE(QCoro::waitFor(OVUser::shared().generateSingboxConfig()));
    ASSERT_NE(sink->secret, startedSecret);
    QCoro::waitFor(page->switchNode(*second));
    EXPECT_EQ(nowWith("proxy-select", startedSecret), NodeListLogic::outboundName(*second));
    EXPECT_EQ(manager().curNode().ip(), second->ip());
    EXPECT_EQ(toasts, QStringList{S::current().switch_success()});

    // Smart to global and back: the China group follows on the core.
    QCoro::waitFor(SpUtil::putBool(prefs::noGlobalSwitchTips.key(), true));
    page->state().setModeIndex(1);
    QCoro::waitFor(page->switchMode());
    EXPECT_EQ(toasts.last(), S::current().switch_successful());
    EXPECT_TRUE(ov::test::waitUntil([&] { return nowWith("cn3", startedSecret) == QStringLiteral("proxy"); }, 30000));
    page->state().setModeIndex(0);
    QCoro::waitFor(page->switchMode());
    EXPECT_TRUE(ov::test::waitUntil([&] { return nowWith("cn3", startedSecret) == QStringLiteral("direct"); }, 30000));
    EXPECT_EQ(manager().curMode(), ConnectMode::smart);

    // A latency test through the core: a node whose server went away shows the bad signal, the
    // others the good one.
    for (const auto &server : nodeServers)
        if (third->ip().contains(QStringLiteral("_%1_").arg(server->serverPort()))) server->close();
    QCoro::waitFor(page->reflashDelay(NodeList{first, third}));
    EXPECT_NE(first->delayImg.get(), page->delayImg(5000));
    EXPECT_EQ(third->delayImg.get(), page->delayImg(5000));

    // The core dies: within seconds the App shows disconnected with an alert, the DNS on the
    // tunnel link is reverted and the flag is stored false.
    ASSERT_EQ(killCore(), 1);
    ASSERT_TRUE(ov::test::waitUntil([&] { return !connected(); }, 15000));
    QCoro::waitFor(dns.whenIdle());
    EXPECT_EQ(vpnAlert->messages, QStringList{S::current().networkErrorMsg()});
    EXPECT_EQ(lastDnsLine(), (QStringList{"resolvectl", "revert", "utun19827"}));
    EXPECT_FALSE(coreRunning());

    // The helper dies while connected (taking the core with it): the same, the revert going
    // through the helper installed again.
    ASSERT_TRUE(QCoro::waitFor(vpn.startVPN()));
    QCoro::waitFor(dns.whenIdle());
    ASSERT_TRUE(coreRunning());
    const qsizetype before = dnsLog().size();
    ASSERT_TRUE(killHelper());
    ASSERT_TRUE(ov::test::waitUntil([&] { return !connected(); }, ov::test::kInstallWaitMs));
    QCoro::waitFor(dns.whenIdle());
    ASSERT_GT(dnsLog().size(), before);
    EXPECT_EQ(lastDnsLine(), (QStringList{"resolvectl", "revert", "utun19827"}));
    EXPECT_TRUE(QCoro::waitFor(layer.checkServicesIsRunning()));
    EXPECT_FALSE(coreRunning());

    // A disconnect while the connect still waits for the host wins.
    auto starting = launch(vpn.startVPN());
    QCoro::waitFor(vpn.closeVPN());
    ASSERT_TRUE(ov::test::waitUntil([&] { return starting->has_value(); }, 30000));
    EXPECT_FALSE(**starting);
    QCoro::waitFor(dns.whenIdle());
    EXPECT_FALSE(connected());
    EXPECT_FALSE(coreRunning());
    EXPECT_EQ(lastDnsLine(), (QStringList{"resolvectl", "revert", "utun19827"}));
}
