#include <gtest/gtest.h>

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <memory>

#include <unistd.h>

#include "orvane/ovsingbox/controller_client.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_platform.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/singbox_config_generator.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "standins/core/controller_server.h"
#include "tests/host/raw_http_server.h"
#include "tests/ovsingbox/engine_fixture.h"
#include "tests/support/core_config_fixture.h"
#include "tests/support/listening_socket.h"
#include "tests/support/test_util.h"

using namespace ov;
using ov::test::RecordingWatch;

namespace {

// A device clock fixed in one time zone.
struct FixedZone : DeviceTimeZone {
    QTimeZone tz;
    // Noon UTC in mid-January keeps northern zones on winter time, so America/Chicago reads as
    // "CST" at -6 hours, a case the China check has to tell apart.
    QDateTime at = QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    explicit FixedZone(const char *id) : tz(QByteArray(id)) {}
    QTimeZone zone() const override { return tz; }
    QDateTime now() const override { return at; }
};

// The box shares this object through a shared_ptr, so a test that changes `list` after SetUp
// changes what the next call of nodes() returns.
struct ListedNodes : NodeListSource {
    QList<NodeModel> list;
    QList<NodeModel> nodes() const override { return list; }
};

NodeModel node(const QString &country, const QString &ip) {
    NodeModel n;
    n.country = country;
    n.ip = ip;
    n.area = n.city = n.countryName = country;
    return n;
}

// A platform that only records.
struct FakePlatform : OVSingBoxPlatform {
    QStringList log;
    // Set to false, startService() still records the call but reports failure, which lets a test
    // follow the path after a failed start.
    bool startAnswer = true;
    QCoro::Task<void> initService() override {
        log << "initService";
        co_return;
    }
    QCoro::Task<bool> startService() override {
        log << "startService";
        co_return startAnswer;
    }
    QCoro::Task<bool> startCmdService() override { co_return true; }
    QCoro::Task<bool> stopService() override {
        log << "stopService";
        co_return true;
    }
    QCoro::Task<bool> fetchSingboxVPNCoreRunning() override { co_return false; }
    std::optional<QString> getCurrentWorkingDir() const override { return std::nullopt; }
    // Configuration text the platform says the core was started with. Left empty, a start does not
    // change the controller address and secret the box already has.
    QString started;
    QString startedConfiguration() const override { return started; }
};

// Reports success without producing a configuration, so `builds` shows how often a build was asked
// for and nothing else changes.
struct CountingGenerator : SingboxConfigGenerator {
    int builds = 0;
    QCoro::Task<bool> generateSingboxConfig() override {
        ++builds;
        co_return true;
    }
};

// The engine controller against the core stand-in's controller, in this process.
struct ControllerTest : ::testing::Test {
    // Its port goes into the core configuration and into the Japanese node's name, so it must be
    // listening before either is made.
    QTcpServer nodeServer;
    std::unique_ptr<standins::ControllerServer> core;
    QStringList requests;  // "PUT /proxies/proxy proxy-select", "DELETE /connections"
    FakePlatform platform;
    std::shared_ptr<RecordingWatch> watch = std::make_shared<RecordingWatch>();
    std::shared_ptr<ListedNodes> nodes = std::make_shared<ListedNodes>();
    // Declared after `platform`, to which it is given a plain pointer: members are destroyed in
    // reverse order, so the platform outlives the box.
    OVSingBox box;
    QString secret = QStringLiteral("s3cret");

    // The store is opened before the first preference is written. `connected` is set to true
    // because the box finds no regional member and its setters send nothing while disconnected. A
    // failed ASSERT here makes gtest skip the test body, though TearDown still runs.
    void SetUp() override {
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(prefs::connected.set(true));
        ASSERT_TRUE(nodeServer.listen(QHostAddress::LocalHost));
        QString error;
        // The controller gets a free port, the nodes get the port of `nodeServer`, and the secret
        // is the one passed to setDioUrl below, so the box's requests are accepted until a test
        // changes either side.
        auto config = standins::CoreConfig::parse(
            ov::test::toJson(ov::test::coreConfig(ov::test::freeLocalPort(), nodeServer.serverPort(), secret)), &error);
        ASSERT_TRUE(config) << error.toStdString();
        core = std::make_unique<standins::ControllerServer>(*config);
        ASSERT_TRUE(core->listen(&error)) << error.toStdString();
        QObject::connect(core.get(), &standins::ControllerServer::requestArrived,
                         [this](const QByteArray &method, const QString &path, const QByteArray &body) {
                             QString line = QString::fromLatin1(method) + ' ' + path;
                             // A selection carries its member in the JSON body: PUT /proxies/btt
                             // with {"name":"direct"} becomes "PUT /proxies/btt direct". An empty
                             // body or one that is not JSON parses to an empty object, so the line
                             // stays at method and path, as in "DELETE /connections".
                             const QString name = QJsonDocument::fromJson(body).object().value("name").toString();
                             if (!name.isEmpty()) line += ' ' + name;
                             requests << line;
                         });
        box.setPlatform(&platform);
        box.setWatch(watch);
        box.setNodeListSource(nodes);
        box.setTimeZone(std::make_shared<FixedZone>("Europe/Paris"));
        box.setDioUrl(QStringLiteral("http://127.0.0.1:%1").arg(core->port()), secret);
        // The manager comes from the shared registry, not from the fixture, so a node or mode
        // chosen by an earlier test would still be in force here without this reset.
        manager().setCurNode(NodeModel());
        manager().setCurMode(ConnectMode::smart);
    }
    // The preference store outlives the fixture; left at true, later tests in the process would
    // start as if connected.
    void TearDown() override { QCoro::waitFor(prefs::connected.set(false)); }

    static VPNManager &manager() {
        return *ControllerRegistry::shared().findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
    }
    QString jpMember() const { return QStringLiteral("[jp] 127.0.0.1:%1").arg(nodeServer.serverPort()); }
    QString jpNodeIp() const { return QStringLiteral("127.0.0.1_anytls_%1_jp").arg(nodeServer.serverPort()); }
    QString now(const QString &group) const { return core->config().find(group)->now; }
    // The anchored pattern drops the DELETE line and keeps the selections in order of arrival.
    QStringList puts() const { return requests.filter(QRegularExpression("^PUT ")); }
};

}  // namespace

// Each row sets the node, mode, location answer, time zone and node list, runs one switch, and
// compares the whole ordered list of selections.
TEST_F(ControllerTest, NodeAndModeSelectionFollowsNodeLocationAndModes) {
    struct Row {
        const char *name;
        bool chosenJp;
        bool global;
        bool inChinaByTimeZone;
        // Handed to the watch as its scripted answer; nullopt means no location was found, and
        // then the time zone decides.
        std::optional<QString> location;
        const char *zone;
        bool chinaMode;
        QList<NodeModel> list;
        QStringList expectedPuts;  // in order; "%jp" stands for the Japanese member
    };
    // A location answer outranks the time zone flag: "eu" gives proxy-auto-g and eu-1 even with
    // the China flag set. Group cn3 ends at direct in smart mode, at cnb when China mode is also
    // on, and at proxy in global mode whether China mode is on or not. A chosen node is selected
    // in proxy-select twice, so both lines are expected.
    const QList<Row> rows{
        {"smart node, location cn", false, false, false, "CN", "Europe/Paris", false, {},
         {"PUT /proxies/proxy proxy-auto", "PUT /proxies/cn3 direct"}},
        {"smart node in China by time zone, no location answer", false, false, true, std::nullopt, "Asia/Shanghai", false, {},
         {"PUT /proxies/proxy proxy-auto", "PUT /proxies/cn3 direct"}},
        {"smart node, location eu", false, false, true, "eu", "Asia/Shanghai", false, {},
         {"PUT /proxies/proxy proxy-auto-g", "PUT /proxies/proxy-auto-g eu-1", "PUT /proxies/cn3 direct"}},
        {"smart node, no location, Japanese time zone with a Japanese node", false, false, false, std::nullopt, "Asia/Tokyo",
         false, {node("us", "9.9.9.9_anytls_443_us"), node("jp", "127.0.0.1_anytls_%p_jp")},
         {"PUT /proxies/proxy proxy-auto-g", "PUT /proxies/proxy-auto-g ap-1", "PUT /proxies/proxy-select %jp",
          "PUT /proxies/cn3 direct"}},
        {"chosen [jp] node, global mode", true, true, false, std::nullopt, "Europe/Paris", false, {},
         {"PUT /proxies/proxy proxy-select", "PUT /proxies/proxy-select %jp", "PUT /proxies/proxy-select %jp",
          "PUT /proxies/cn3 proxy"}},
        {"China mode on, smart mode", false, false, true, "cn", "Asia/Shanghai", true, {},
         {"PUT /proxies/proxy proxy-auto", "PUT /proxies/cn3 cnb"}},
        {"China mode on, global mode", true, true, true, "cn", "Asia/Shanghai", true, {},
         {"PUT /proxies/proxy proxy-select", "PUT /proxies/proxy-select %jp", "PUT /proxies/proxy-select %jp",
          "PUT /proxies/cn3 proxy"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        manager().setCurNode(row.chosenJp ? node("JP", jpNodeIp()) : NodeModel());
        manager().setCurMode(row.global ? ConnectMode::global : ConnectMode::smart);
        box.setIsCNTimeZone(row.inChinaByTimeZone);
        // Written straight into the settings, because setbackCNModeEnable would also store the
        // preference and, while connected, send a selection for cn3.
        box.settings().backCNModeEnable = row.chinaMode;
        box.setTimeZone(std::make_shared<FixedZone>(row.zone));
        watch->location = row.location;
        nodes->list.clear();
        for (NodeModel n : row.list) {
            n.ip.modify([&](QString &ip) { ip.replace("%p", QString::number(nodeServer.serverPort())); });
            nodes->list << n;
        }
        requests.clear();

        EXPECT_TRUE(QCoro::waitFor(box.ovSwitchModeAndNode()));
        QStringList expected = row.expectedPuts;
        expected.replaceInStrings("%jp", jpMember());
        // Waits for at least the expected number, since requests are recorded as the event loop
        // runs; a surplus is left for the exact comparison below.
        ASSERT_TRUE(ov::test::waitUntil([&] { return puts().size() >= expected.size(); }));
        ov::test::spin(20);  // nothing to await: checks that no further selection follows
        EXPECT_EQ(puts(), expected);
        // Connections are closed before the first selection is sent. The wait above guarantees
        // that the list is not empty.
        EXPECT_EQ(requests.first(), "DELETE /connections");  // closing connections is on by default
        EXPECT_FALSE(box.isCNTimeZone() != row.inChinaByTimeZone);  // a location answer does not change it
    }
}

TEST_F(ControllerTest, WithCloseOnSwitchOffNoConnectionIsClosed) {
    box.setcloseAllConnectsEnable(false);
    EXPECT_TRUE(QCoro::waitFor(box.ovSwitchModeAndNode()));
    ov::test::spin(50);  // nothing to await: checks that no connection is closed
    EXPECT_FALSE(requests.contains("DELETE /connections"));
    EXPECT_FALSE(prefs::closeAllConnections.value());
    // The setter also writes the stored preference, which outlives this box, so it is switched
    // back on for the tests that expect the DELETE.
    box.setcloseAllConnectsEnable(true);
}

TEST_F(ControllerTest, TheChosenNodesMemberIsTheLowerCasedCountryAndItsAddress) {
    manager().setCurNode(node("JP", "1.2.3.4_anytls_443_hk"));
    EXPECT_EQ(box.getRealIP(), "[jp] 1.2.3.4:443");

    manager().setCurNode(NodeModel());
    box.setIsCNTimeZone(true);
    EXPECT_EQ(box.getRealIP(), QString());

    box.setIsCNTimeZone(false);
    nodes->list = {node("de", "5.5.5.5_anytls_8443_de"), node("us", ""), node("jp", "6.6.6.6_anytls_443_jp")};
    box.setTimeZone(std::make_shared<FixedZone>("Europe/Berlin"));
    EXPECT_EQ(box.getRealIP(), "[de] 5.5.5.5:8443");
    box.setTimeZone(std::make_shared<FixedZone>("Asia/Seoul"));  // no Korean node: Asia falls to Japan
    EXPECT_EQ(box.getRealIP(), "[jp] 6.6.6.6:443");
    box.setTimeZone(std::make_shared<FixedZone>("America/Sao_Paulo"));  // the US node has no address
    EXPECT_EQ(box.getRealIP(), QString());
    box.setTimeZone(std::make_shared<FixedZone>("UTC"));  // no country
    EXPECT_EQ(box.getRealIP(), QString());
}

// The location is matched without regard to case and wins over the zone: "EU" in Asia/Tokyo gives
// eu-1. A missing or empty location falls back to the zone's continent, where Africa goes with
// eu-1, and whatever matches no member ends at ap-1.
TEST_F(ControllerTest, TheRegionalMemberFollowsLocationOrContinent) {
    struct Row {
        std::optional<QString> location;
        const char *zone;
        std::optional<QString> member;
    };
    const QList<Row> rows{
        {"EU", "Asia/Tokyo", "eu-1"},     {"ap", "Europe/Paris", "ap-1"},   {std::nullopt, "Africa/Cairo", "eu-1"},
        {"", "Asia/Tokyo", "ap-1"},       {std::nullopt, "UTC", "ap-1"},    {"am", "Asia/Tokyo", "ap-1"},  // no "am" member
        {std::nullopt, "Pacific/Auckland", "ap-1"},                        // Oceania matches nothing: the first member
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.zone);
        box.setTimeZone(std::make_shared<FixedZone>(row.zone));
        EXPECT_EQ(QCoro::waitFor(box.getAutogIP(row.location)), row.member);
    }
    QCoro::waitFor(prefs::connected.set(false));
    EXPECT_EQ(QCoro::waitFor(box.getAutogIP(QString("eu"))), std::nullopt);  // no group list while disconnected
}

TEST_F(ControllerTest, SettersWhileDisconnectedStoreAndSendNothing) {
    QCoro::waitFor(prefs::connected.set(false));
    QCoro::waitFor(box.setBtModeEnable(true));
    QCoro::waitFor(box.setbackCNModeEnable(true));
    ov::test::spin(50);  // nothing to await: checks that nothing is sent
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(prefs::btMode.value());
    EXPECT_TRUE(prefs::backCNMode.value());
    EXPECT_TRUE(box.settings().btModeEnable && box.settings().backCNModeEnable);

    // Connected again, the same setters send their selection as well as storing it. Switching both
    // off also leaves the stored preferences at false for later tests.
    QCoro::waitFor(prefs::connected.set(true));
    QCoro::waitFor(box.setBtModeEnable(false));
    QCoro::waitFor(box.setbackCNModeEnable(false));
    EXPECT_EQ(puts(), (QStringList{"PUT /proxies/btt direct", "PUT /proxies/cn3 direct"}));
    EXPECT_EQ(now("btt"), "direct");
}

// The generator is installed on the shared user object, so it is taken out again at the end, and
// the five stored keys are removed so that later tests find them unset.
TEST_F(ControllerTest, OnlyTheTemplateSwitchRebuildsTheConfiguration) {
    auto generator = std::make_shared<CountingGenerator>();
    OVUser::shared().setConfigGenerator(generator);
    box.setIpv6Enable(true);
    box.setFakeIpEnable(false);
    box.setBlockAdsEnable(true);
    box.setLocalDNSEnable(true);
    ASSERT_TRUE(ov::test::waitSettled());  // a build they asked for would be counted by now
    EXPECT_EQ(generator->builds, 0);
    box.setUIEnable(true);
    ASSERT_TRUE(ov::test::waitUntil([&] { return generator->builds == 1; }));
    EXPECT_TRUE(prefs::uiEnable.value());
    OVUser::shared().setConfigGenerator(nullptr);
    for (const QString &key : {prefs::uiEnable.key(), prefs::ipv6.key(), prefs::fakeIp.key(),
                               prefs::blockAds.key(), prefs::localDnsEnable.key()})
        QCoro::waitFor(SpUtil::remove(key));
}

TEST_F(ControllerTest, RefusalsAndBrokenControllersEndInFalseOrEmpty) {
    // A member or a group the core does not have.
    EXPECT_FALSE(QCoro::waitFor(box.selectProxy("proxy", "no-such-member")));
    // The refused selection left the group on the member it had.
    EXPECT_EQ(now("proxy"), "proxy-select");
    EXPECT_FALSE(QCoro::waitFor(box.selectProxy("no-such-group", "direct")));
    EXPECT_TRUE(QCoro::waitFor(box.selectDetour("direct")));
    EXPECT_EQ(now("detour"), "direct");

    // The wrong secret: nothing is accepted.
    box.setDioUrl(QStringLiteral("http://127.0.0.1:%1/").arg(core->port()), "wrong");
    requests.clear();
    EXPECT_FALSE(QCoro::waitFor(box.ovSwitchModeAndNode()));
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(QCoro::waitFor(box.getProxies()).isEmpty());

    // Nothing listening.
    box.setDioUrl(QStringLiteral("http://127.0.0.1:%1").arg(ov::test::freeLocalPort()), secret);
    EXPECT_FALSE(QCoro::waitFor(box.ovSwitchModeAndNode()));

    // Answers that are errors or not JSON.
    const QList<QPair<QByteArray, bool>> answers{{ov::test::RawHttpServer::response(500, "{}"), false},
                                                 {ov::test::RawHttpServer::response(404, "{}"), false},
                                                 {ov::test::RawHttpServer::response(200, "{\"proxies\": {broken"), true}};
    // The flag says whether selectProxy should succeed. It goes by the status alone, so the 200
    // answer with a cut-off body still counts as a selection, while getProxies and getAutogIP need
    // readable JSON and come back empty.
    for (const auto &[answer, selects] : answers) {
        ov::test::RawHttpServer raw;
        raw.reply = answer;
        box.setDioUrl(raw.baseUrl(), secret);
        EXPECT_TRUE(QCoro::waitFor(box.getProxies()).isEmpty());
        EXPECT_EQ(QCoro::waitFor(box.getAutogIP(QString("eu"))), std::nullopt);
        EXPECT_EQ(QCoro::waitFor(box.selectProxy("proxy", "proxy-auto")), selects);
        ASSERT_FALSE(raw.requests.isEmpty());
        EXPECT_EQ(ov::test::RawHttpServer::header(raw.requests.first(), "Authorization"), "Bearer " + secret.toUtf8());
    }

    // Before any configuration build there is no controller address at all.
    OVSingBox fresh;
    // No address was ever set on this box, so the selection ends in false without a server to ask.
    EXPECT_FALSE(QCoro::waitFor(fresh.selectProxy("proxy", "proxy-auto")));
}

// A full URL to another host goes through the same client, but without the Authorization header.
// The query values are percent-encoded: in "a+b&c" a bare "+" could be read as a space and a bare
// "&" would begin a new parameter.
TEST_F(ControllerTest, TheSecretGoesOnlyToTheController) {
    ov::test::RawHttpServer outside;
    outside.reply = ov::test::RawHttpServer::response(200, "{}");
    const ControllerReply reply = QCoro::waitFor(box.controller().send("GET", outside.baseUrl() + "resolve",
                                                                     {{"name", "geo.example.com"}, {"type", "a+b&c"}}));
    EXPECT_EQ(reply.status, 200);
    ASSERT_EQ(outside.requests.size(), 1);
    EXPECT_TRUE(ov::test::RawHttpServer::header(outside.requests.first(), "Authorization").isEmpty());
    EXPECT_TRUE(outside.requests.first().startsWith("GET /resolve?name=geo.example.com&type=a%2Bb%26c HTTP/1.1"));
}

TEST_F(ControllerTest, TheSettingsAreReadFromTheStoreAtStartUp) {
    // Removing the keys first makes the checks below see the defaults and not values stored by
    // other tests.
    for (const QString &key : {prefs::uiEnable.key(), prefs::closeAllConnections.key(),
                               prefs::fakeIp.key(), prefs::detour.key(),
                               prefs::dedicatedLineProtocol.key(), prefs::tvDetour.key(),
                               prefs::disallowedProcesses.key(), prefs::dnsSetting.key()})
        QCoro::waitFor(SpUtil::remove(key));
    box.setTimeZone(std::make_shared<FixedZone>("Asia/Shanghai"));
    QCoro::waitFor(box.initService());
    EXPECT_EQ(platform.log, QStringList{"initService"});
    // A reference into the box, so the checks after the second initService read the newly loaded
    // values through the same name.
    const EngineSettings &s = box.settings();
    EXPECT_TRUE(s.isCNTimeZone);
    EXPECT_TRUE(s.tvDetourEnable);  // follows the in-China flag when never stored
    EXPECT_FALSE(s.uiEnable);
    EXPECT_TRUE(s.closeAllConnectsEnable);
    EXPECT_TRUE(s.fakeIpEnable);
    EXPECT_EQ(s.detourSetting, "auto");
    EXPECT_EQ(s.dedicatedLineProtocol, "NEW_TCP");
    EXPECT_EQ(s.dnsSetting.effectiveLocalDns(), DNSSettingModel::kDefaultLocalDns);

    QCoro::waitFor(prefs::uiEnable.set(true));
    QCoro::waitFor(prefs::tvDetour.set(false));
    QCoro::waitFor(prefs::detour.set("iplc"));
    QCoro::waitFor(prefs::dedicatedLineProtocol.set("GRPC"));
    QCoro::waitFor(prefs::disallowedProcesses.set({"steam"}));
    QCoro::waitFor(prefs::dnsSetting.set(R"({"selectLocalDns":"9.9.9.9","selectRemoteDns":null})"));
    box.setTimeZone(std::make_shared<FixedZone>("America/Chicago"));  // "CST" at -6 hours
    QCoro::waitFor(box.initService());
    EXPECT_FALSE(s.isCNTimeZone);
    EXPECT_TRUE(s.uiEnable);
    EXPECT_FALSE(s.tvDetourEnable);
    EXPECT_EQ(s.detourSetting, "iplc");
    EXPECT_EQ(s.dedicatedLineProtocol, "GRPC");
    EXPECT_EQ(s.disallowedProcesses, QStringList{"steam"});
    EXPECT_EQ(s.dnsSetting.effectiveLocalDns(), "9.9.9.9");

    // The DNS setting goes back to the store as JSON.
    box.settings().dnsSetting.selectRemoteDns = "8.8.8.8";
    box.saveLocalDnsSetting();
    // The save is not awaited by the line above, so the store is polled until the new server shows
    // up in the JSON text.
    ASSERT_TRUE(ov::test::waitUntil([] { return prefs::dnsSetting.value().contains("8.8.8.8"); }));
    for (const QString &key : {prefs::uiEnable.key(), prefs::tvDetour.key(), prefs::detour.key(),
                               prefs::dedicatedLineProtocol.key(), prefs::disallowedProcesses.key(),
                               prefs::dnsSetting.key()})
        QCoro::waitFor(SpUtil::remove(key));
}

TEST(EngineTimeZone, ChinaStandardTimeNeedsTheNameAndPlusEightHours) {
    // The date matters for Chicago: in summer its abbreviation is CDT, and the name alone would
    // rule it out.
    const QDateTime winter(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    // Chicago shares the name CST but not the offset, and Singapore shares the +8 hours but not
    // the name, so each of the two conditions is tested alone.
    const QList<QPair<const char *, bool>> rows{{"Asia/Shanghai", true}, {"America/Chicago", false}, {"Asia/Tokyo", false},
                                                {"Asia/Singapore", false}, {"UTC", false}};
    for (const auto &[zone, expected] : rows)
        EXPECT_EQ(TimeZoneFacts::isChinaStandardTime(QTimeZone(zone), winter), expected) << zone;
    // Codes are accepted in either case; an unknown or empty code gives an empty continent.
    const QList<QPair<const char *, const char *>> continents{{"JP", "Asia"},    {"cn", "Asia"},   {"RU", "Europe"},
                                                              {"EG", "Africa"},  {"US", "Americas"}, {"BR", "Americas"},
                                                              {"AU", "Oceania"}, {"ZZ", ""},       {"", ""}};
    for (const auto &[code, continent] : continents) EXPECT_EQ(TimeZoneFacts::continentOf(code), continent) << code;
    EXPECT_EQ(TimeZoneFacts::countryCode(QTimeZone("Asia/Shanghai")), "CN");
    EXPECT_EQ(TimeZoneFacts::countryCode(QTimeZone("UTC")), "");
}

TEST_F(ControllerTest, TheSequenceAfterAStartRunsTwoSecondsLaterUnlessAStopCameFirst) {
    // Shortens the wait so the test need not sit through the full delay; the 300 ms spin below is
    // three times this value.
    box.setPostStartDelay(std::chrono::milliseconds(100));
    // A stop before the delay: nothing watches the stopped core.
    EXPECT_TRUE(QCoro::waitFor(box.ovStartService()));
    EXPECT_TRUE(QCoro::waitFor(box.ovStopService()));
    ov::test::spin(300);  // nothing to await: checks that the sequence after the start never runs
    EXPECT_EQ(watch->log, QStringList{"ovStopTask"});
    EXPECT_TRUE(requests.isEmpty());

    // A start that went through: selection, then the watch.
    watch->log.clear();
    EXPECT_TRUE(QCoro::waitFor(box.ovStartService()));
    // ovStartTask is the last entry of the sequence, so once it appears the whole order can be
    // compared.
    ASSERT_TRUE(ov::test::waitUntil([&] { return watch->log.contains("ovStartTask"); }));
    EXPECT_EQ(watch->log, (QStringList{"getDnsQueryData", "switchDetourIfNeed", "getUserRealIp", "verifyNetworkLocationByDns",
                                       "ovStartTask"}));
    EXPECT_TRUE(ov::test::waitUntil([&] { return requests.contains("PUT /proxies/btt direct"); }));

    // One that failed selects, but starts no health task.
    QCoro::waitFor(box.ovStopService());
    watch->log.clear();
    platform.startAnswer = false;
    EXPECT_FALSE(QCoro::waitFor(box.ovStartService()));
    // On a good start this entry comes directly before ovStartTask, so from here a short spin is
    // enough to show whether the task would follow.
    ASSERT_TRUE(ov::test::waitUntil([&] { return watch->log.contains("verifyNetworkLocationByDns"); }));
    ov::test::spin(50);  // nothing to await: checks that no health task starts
    EXPECT_FALSE(watch->log.contains("ovStartTask"));
    // One start was stopped early, one went through and one failed; the platform was asked each
    // time.
    EXPECT_EQ(platform.log.count("startService"), 3);
}

TEST(ControllerClientListener, TheSecretGoesOnlyToAPortOfTheCoresUser) {
    ov::test::RawHttpServer core;
    core.reply = ov::test::RawHttpServer::response(200, "{}");
    ControllerClient client;
    client.setBase(QStringLiteral("http://127.0.0.1:%1").arg(core.port()), QStringLiteral("s3cret"));

    // Another user listens where the core should: nothing is sent.
    client.setListenerUid(::geteuid() + 4242);
    const ControllerReply refused = QCoro::waitFor(client.send("GET", QStringLiteral("/proxies")));
    // Status 0 means there was no HTTP answer at all, as opposed to an error status from a server.
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(core.requests.isEmpty());  // and none arrives later: the count after the next request shows

    client.setListenerUid(::geteuid());
    const ControllerReply answered = QCoro::waitFor(client.send("GET", QStringLiteral("/proxies")));
    EXPECT_EQ(answered.status, 200);
    ASSERT_EQ(core.requests.size(), 1);
    EXPECT_EQ(ov::test::RawHttpServer::header(core.requests.first(), "Authorization"), "Bearer s3cret");
}

// The core ends and another user's process takes its controller port at once: the request after
// that carries the secret nowhere, however soon it follows the one the core answered.
TEST(ControllerClientListener, EveryRequestChecksWhoListensThenNotASecondBefore) {
    const uint stranger = ::geteuid() + 4242;
    // Port 0 lets the system pick any free port. A negative result means this process cannot open
    // a socket as another user, and the test is skipped.
    const int probe = ov::test::listenAs(stranger, QHostAddress(QHostAddress::LocalHost), 0);
    if (probe < 0) GTEST_SKIP() << "needs root for a second user";
    ::close(probe);
    constexpr int kRounds = 40;
    int reachedStranger = 0;
    // One client serves all rounds, so anything it remembers about an earlier listener or
    // connection is carried into the next request.
    ControllerClient client;
    client.setListenerUid(::geteuid());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        quint16 port = 0;
        {
            // Lives only in this inner block: its end closes the port, which must be free before
            // the other user can listen on it.
            ov::test::RawHttpServer core;
            core.reply = ov::test::RawHttpServer::response(200, "{}");
            port = core.port();
            client.setBase(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("s3cret"));
            // The answered request shows that the client accepted this listener just before the
            // port changes hands.
            ASSERT_EQ(QCoro::waitFor(client.send("GET", QStringLiteral("/proxies"))).status, 200);
        }
        const int taken = ov::test::listenAs(stranger, QHostAddress(QHostAddress::LocalHost), port);
        ASSERT_GE(taken, 0);
        // Serves on the socket already opened under the other uid, so the listener the client
        // finds belongs to that user.
        ov::test::RawHttpServer impostor(taken);
        impostor.reply = ov::test::RawHttpServer::response(200, "{}");
        EXPECT_EQ(QCoro::waitFor(client.send("PUT", QStringLiteral("/proxies/proxy"), {}, R"({"name":"a"})")).status, 0);
        reachedStranger += int(impostor.requests.size());  // nothing leaves once the send returned
    }
    EXPECT_EQ(reachedStranger, 0) << "of " << kRounds;
}

// The controller speaks with the secret of the configuration the core was started with, not
// with whatever a later build made: a start hands it over, and the selection then reaches the core.
TEST_F(ControllerTest, AStartGivesTheControllerTheSecretTheCoreWasStartedWith) {
    // The box starts with a secret the core does not accept; only the configuration reported by
    // the platform holds the right one, so a selection can succeed only if the start passes it on.
    box.setDioUrl(QStringLiteral("http://127.0.0.1:%1").arg(core->port()), "a newer build's secret");
    platform.started = QString::fromUtf8(ov::test::toJson(ov::test::coreConfig(core->port(), nodeServer.serverPort(), secret)));
    box.setPostStartDelay(std::chrono::milliseconds(10));
    requests.clear();
    EXPECT_TRUE(QCoro::waitFor(box.ovStartService()));
    ASSERT_TRUE(ov::test::waitUntil([&] { return watch->log.contains("ovStartTask"); }));
    // No node is chosen, no location is known and the zone is Paris, so the smart choice outside
    // China is expected.
    EXPECT_TRUE(puts().contains("PUT /proxies/proxy proxy-auto-g")) << puts().join(", ").toStdString();
    EXPECT_EQ(now("proxy"), "proxy-auto-g");

    // A start that was not this layer's (a core already running) keeps the controller as it is.
    platform.started.clear();
    box.setDioUrl(QStringLiteral("http://127.0.0.1:%1").arg(core->port()), "wrong");
    EXPECT_TRUE(QCoro::waitFor(box.ovStartService()));
    // The start left the wrong secret in place, so the core refuses the selection.
    EXPECT_FALSE(QCoro::waitFor(box.selectProxy("proxy", "proxy-select")));
}
