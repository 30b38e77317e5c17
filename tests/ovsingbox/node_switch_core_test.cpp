// Choosing a node on the node list drives the core stand-in's controller through the engine.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>

#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_platform.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "standins/core/controller_server.h"
#include "tests/ovsingbox/engine_fixture.h"
#include "tests/support/core_config_fixture.h"
#include "tests/support/test_util.h"

using namespace ov;

namespace {

// Starting and stopping succeed at once without doing anything, and the VPN core is reported as
// not running. What the test sees of a switch therefore comes from the requests to the controller.
struct QuietPlatform : OVSingBoxPlatform {
    QCoro::Task<void> initService() override { co_return; }
    QCoro::Task<bool> startService() override { co_return true; }
    QCoro::Task<bool> startCmdService() override { co_return true; }
    QCoro::Task<bool> stopService() override { co_return true; }
    QCoro::Task<bool> fetchSingboxVPNCoreRunning() override { co_return false; }
    std::optional<QString> getCurrentWorkingDir() const override { return std::nullopt; }
};

// The engine gets an empty list from here; the node under test reaches the logic through
// setAllNodes instead.
struct NoNodes : NodeListSource {
    QList<NodeModel> nodes() const override { return {}; }
};

// NodeListLogic with the real engine against the core stand-in; the service report recorded.
struct NodeSwitchOnCore : ::testing::Test {
    // It has to listen before the core configuration is built, because its port goes into the
    // configuration and into the node's tag.
    QTcpServer nodeServer;
    std::unique_ptr<standins::ControllerServer> core;
    QStringList puts;
    QuietPlatform platform;
    OVSingBox box;
    VPNManager manager;
    QStringList reports;
    QStringList toasts;
    std::unique_ptr<NodeListLogic> logic;

    void SetUp() override {
        QCoro::waitFor(SpUtil::getInstance());
        // This is a stored preference that outlives the fixture, so TearDown sets it to false
        // again.
        QCoro::waitFor(prefs::connected.set(true));
        ASSERT_TRUE(nodeServer.listen(QHostAddress::LocalHost));
        const QString secret = QStringLiteral("s3cret");
        QString error;
        // A failed ASSERT in SetUp skips the test body but still runs TearDown, which therefore
        // has to cope with logic being null.
        auto config = standins::CoreConfig::parse(
            ov::test::toJson(ov::test::coreConfig(ov::test::freeLocalPort(), nodeServer.serverPort(), secret)), &error);
        ASSERT_TRUE(config) << error.toStdString();
        core = std::make_unique<standins::ControllerServer>(*config);
        ASSERT_TRUE(core->listen(&error)) << error.toStdString();
        QObject::connect(core.get(), &standins::ControllerServer::requestArrived,
                         [this](const QByteArray &method, const QString &path, const QByteArray &body) {
                             // Only PUT requests are recorded, as "path name", so reads made by
                             // the engine don't shift the entries the test compares.
                             if (method != "PUT") return;
                             puts << path + ' ' + QJsonDocument::fromJson(body).object().value("name").toString();
                         });
        // The engine gets a plain pointer. platform is declared before box and so is destroyed
        // after it.
        box.setPlatform(&platform);
        box.setWatch(std::make_shared<ov::test::RecordingWatch>());
        box.setNodeListSource(std::make_shared<NoNodes>());
        box.setDioUrl(QStringLiteral("http://127.0.0.1:%1").arg(core->port()), secret);
        box.setcloseAllConnectsEnable(false);
        manager.setCurMode(ConnectMode::smart);

        // Only switchModeAndNode leads to the real engine. The other callbacks record their
        // argument, return a constant or do nothing.
        NodeListServices services;
        services.signedIn = [] { return true; };
        services.toast = [this](const QString &text) { toasts << text; };
        services.switchModeAndNode = [this] { return box.ovSwitchModeAndNode(); };
        // The address is taken by value, so the coroutine frame holds its own copy.
        services.reportNodeSwitch = [this](QString ip) -> QCoro::Task<void> {
            reports << ip;
            co_return;
        };
        services.homeSwitchedOn = [] { return true; };
        services.showHomeTab = [] {};
        services.storeBuild = [] { return false; };
        logic = std::make_unique<NodeListLogic>(manager, std::make_shared<NodeListRequests>(), services);
    }
    void TearDown() override {
        // The logic goes first, because its callbacks capture the fixture and use box, reports and
        // toasts.
        logic.reset();
        box.setcloseAllConnectsEnable(true);
        QCoro::waitFor(prefs::connected.set(false));
    }
};

TEST_F(NodeSwitchOnCore, ChoosingAJapaneseNodeSelectsItOnTheCoreAndReportsIt) {
    NodeModel tokyo;
    tokyo.area = QStringLiteral("Asia");
    tokyo.country = QStringLiteral("JP");
    tokyo.countryName = QStringLiteral("日本");
    tokyo.city = QStringLiteral("东京 01");
    tokyo.ip = QStringLiteral("127.0.0.1_anytls_%1_jp").arg(nodeServer.serverPort());
    logic->setAllNodes({tokyo});
    logic->nodeSortByCountry(logic->allNodes());

    logic->chooseNode(logic->allNodes().first());
    const QString member = QStringLiteral("[jp] 127.0.0.1:%1").arg(nodeServer.serverPort());
    // chooseNode returns before the switch is done, so the test waits for the report and only then
    // looks at the requests.
    ASSERT_TRUE(ov::test::waitUntil([&] { return reports.size() == 1; }));
    // The outer group is first pointed at "proxy-select", and then that group at the node. Only
    // the first two requests are compared, so later ones may follow.
    EXPECT_EQ(puts.mid(0, 2), (QStringList{"/proxies/proxy proxy-select", "/proxies/proxy-select " + member}));
    EXPECT_EQ(reports, QStringList{tokyo.ip()});
    EXPECT_EQ(manager.curNode().ip(), tokyo.ip());
    EXPECT_EQ(core->config().find("proxy-select")->now, member);
}

}  // namespace
