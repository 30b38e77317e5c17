/*
 * Runs the engine layer against a scripted host that answers method calls by name and records when
 * each call arrived and was answered. The fixture builds a throwaway home and resource folder,
 * scripts default answers and hands the layer a recording alert and a DNS queue. Tests then start
 * or stop the layer and compare the order of host calls, the alerts shown and the files left
 * behind. Preferences, the user's configuration, the language and the overlay settings are
 * process-wide, so tests that change them must put them back. Scripts have to be in place before
 * the action that asks for them.
 */
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

#include "tests/support/launch.h"
#include "orvane/generated/s.h"
#include "orvane/ovsingbox/install_location.h"
#include "orvane/ovsingbox/mac_system_dns.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/overlay_host.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "tests/ovsingbox/engine_fixture.h"
#include "tests/support/test_util.h"

using namespace ov;
using ov::test::launch;
using ov::test::EngineHost;
using ov::test::RecordingAlert;

namespace {

// With no permissions given the file keeps the mode it was created with. The ASSERT inside returns
// from this helper alone: the calling test goes on after a failed open.
void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (permissions) file.setPermissions(permissions);
}

// A missing or unreadable file gives empty bytes, the same as an empty file, so a comparison
// against expected content simply fails and a polling loop can call this before the file exists.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Mode 0755: the owner may write, everybody may read and run.
const QFile::Permissions kExecutable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

QString tunConfig(const QJsonArray &addresses) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{
        {"inbounds", QJsonArray{QJsonObject{{"type", "mixed"}, {"address", QJsonArray{"10.9.9.9/8"}}},
                                QJsonObject{{"type", "tun"}, {"address", addresses}}}}}).toJson());
}

// An engine layer on a scripted host, with its own working and resource folders.
struct EngineLayerTest : ::testing::Test {
    // Declared first and so destroyed last: the host, the DNS queue and the layer are gone before
    // the folder is deleted.
    QTemporaryDir root;
    QString working;
    QString resources;
    EngineHost host;
    std::shared_ptr<RecordingAlert> alert = std::make_shared<RecordingAlert>();
    // The layer gets a bare pointer to this queue, so it must stay declared before the layer to
    // outlive it.
    MacSystemDns dns;
    OVSingBoxMacOS layer;

    void SetUp() override {
        QCoro::waitFor(SpUtil::getInstance());
        // The preference outlives a single test. A value left by an earlier one would decide
        // whether the core check replaces the core.
        QCoro::waitFor(SpUtil::remove(prefs::coreNeedsUpdate.key()));
        working = QDir(root.path()).filePath("home/.corvantis/Working");
        resources = QDir(root.path()).filePath("share/corvantis-vpn");
        QDir().mkpath(working);
        QDir().mkpath(resources);
        writeFile(QDir(resources).filePath("corvantiscore"), "bundled core", kExecutable);
        writeFile(QDir(resources).filePath("corvantisService"), "bundled helper", kExecutable);
        layer.setResourceFolder(resources);
        layer.setAlert(alert);
        layer.setSystemDns(&dns);
        // The test program does not lie in the fresh temporary folder, so until runFrom() or
        // init() names another root the layer counts as not installed.
        layer.setInstallLocation(InstallLocation({root.path()}, QCoreApplication::applicationFilePath()));
        // Differs on purpose from the home working path below, so a test can tell which of the two
        // folders the layer settled on.
        host.answer("getWorkingDir", QDir(root.path()).filePath("native"));
        host.answer("isMacAppStoreVersion", false);
        host.answer("getUserHomeWorkingPath", working);
        host.answer("postExecMacCmd", QVariantMap{{"msg", "sing-box version 1.13.212\n\nEnvironment: go1.24"}});
        host.answer("setSystemDns", true);
        OVUser::shared().setSingboxConfigString(tunConfig({"fdfe:dcba:9876::1/126", "172.19.0.1/30"}));
    }
    void TearDown() override { OVUser::shared().setSingboxConfigString(std::nullopt); }

    // Installed means: the test program lies under the root the layer is given.
    void runFrom(const QString &installRoot) {
        layer.setInstallLocation(InstallLocation({installRoot}, QCoreApplication::applicationFilePath()));
    }
    // Brings the layer to the state after a normal start-up. The core check is waited for
    // separately because initService() returns before it is done. Clearing the calls last makes
    // later sequences begin with the test's own action; alerts already recorded are kept.
    void init() {
        runFrom(QFileInfo(QCoreApplication::applicationFilePath()).path());
        QCoro::waitFor(layer.initService());
        QCoro::waitFor(layer.coreChecked());
        host.calls.clear();
    }
    // The installed copy in the working folder, which bears the same file name as the bundled one
    // in the resource folder.
    QString core() const { return QDir(working).filePath("corvantiscore"); }
};

}  // namespace

// The alert the application shows before the administrator prompt: the Linux text under a
// title, left-aligned (a justified German line spaced its letters apart).
TEST_F(EngineLayerTest, TheHelperInstallAlertIsTheLinuxTextUnderATitleLeftAligned) {
    init();
    host.answer("checkServicesIsRunning", false);
    host.answer("install_service", true);
    host.answer("fetchSingboxVPNCoreRunning", false);
    host.answer("startCmdService", true);
    layer.setAlert(nullptr);  // the application's own alert
    // These settings are shared by the whole process, so the old values are kept and written back
    // at the end. Zero fade spares the test the wait for an animation.
    OverlaySettings saved = OverlaySettings::shared();
    OverlaySettings::shared() = {.fade = std::chrono::milliseconds::zero(),
                                 .toastShown = std::chrono::milliseconds(60)};
    auto window = std::make_unique<QWidget>();
    window->resize(551, 600);
    window->show();
    OverlayHost::install(window.get());
    // Loaded before the start, since the alert takes its text from the current language and the
    // expectations below read the same source.
    S::load({"de", std::nullopt, std::nullopt});

    // launch() lets the coroutine run and gives back a handle that stays empty until the start
    // answers. Waiting for the start here would never end, because the click that closes the alert
    // comes from this same function.
    auto started = launch(layer.startService());
    ASSERT_TRUE(ov::test::waitUntil([&] { return window->findChild<QLabel *>("alertMessage") != nullptr; }));
    auto *message = window->findChild<QLabel *>("alertMessage");
    EXPECT_EQ(message->text(), S::current().linux_root_permission());
    EXPECT_EQ(window->findChild<QLabel *>("alertTitle")->text(), S::current().common_tip());
    // The alignment is a set of flags and may carry a vertical part too, so single bits are tested
    // instead of the whole value.
    EXPECT_FALSE(message->alignment() & Qt::AlignJustify);
    EXPECT_TRUE(message->alignment() & Qt::AlignLeft);
    EXPECT_EQ(message->font().letterSpacing(), 0.0);
    QTest::mouseClick(window->findChild<QWidget *>("alertRight"), Qt::LeftButton);
    ASSERT_TRUE(ov::test::waitUntil([&] { return started->has_value(); }));
    EXPECT_EQ(**started, true);

    S::load({"en", std::nullopt, std::nullopt});
    // The window goes while the test's overlay settings still hold; only then are the saved ones
    // restored.
    window.reset();
    OverlaySettings::shared() = saved;
}

TEST_F(EngineLayerTest, AStartWithTheHelperNotRunningInstallsItThenStartsAndPointsTheDnsAtTheTunnel) {
    init();
    host.answer("checkServicesIsRunning", false);
    host.answer("install_service", true);
    host.answer("fetchSingboxVPNCoreRunning", false);
    host.answer("startCmdService", true);

    auto first = launch(layer.startService());
    ASSERT_TRUE(ov::test::waitUntil([&] { return alert->current.has_value(); }));
    EXPECT_EQ(alert->current->message, S::current().linux_root_permission());
    EXPECT_EQ(alert->current->title, S::current().common_tip());
    EXPECT_FALSE(alert->current->showCancel);

    // A second connect while the user reads the alert gives up at once, without a second alert.
    auto second = launch(layer.startService());
    // The second start answers while the first still hangs on its alert, which shows that it is
    // turned away and not queued behind it.
    ASSERT_TRUE(ov::test::waitUntil([&] { return second->has_value(); }));
    EXPECT_EQ(**second, false);
    EXPECT_EQ(alert->shown.size(), 1);
    EXPECT_TRUE(host.callsOf("install_service").isEmpty());  // nothing happens before the alert closes

    alert->tapButton();
    ASSERT_TRUE(ov::test::waitUntil([&] { return first->has_value(); }));
    EXPECT_EQ(**first, true);
    // The start may answer before its DNS request has reached the host, so that call is waited for
    // on its own. Without this the sequence below could lack its last entry.
    ASSERT_TRUE(ov::test::waitUntil([&] { return !host.callsOf("setSystemDns").isEmpty(); }));

    // Both connects ask checkServicesIsRunning, so the host saw six calls. Dropping one of the two
    // equal names leaves the five of a single start, whichever connect it belonged to.
    QStringList sequence = host.methods();
    sequence.removeOne("checkServicesIsRunning");  // the second connect's question
    EXPECT_EQ(sequence, (QStringList{"checkServicesIsRunning", "install_service", "fetchSingboxVPNCoreRunning",
                                     "startCmdService", "setSystemDns"}));
    const auto installed = host.callsOf("install_service").first();
    const auto started = host.callsOf("startCmdService").first();
    // The layer has to leave the new helper at least half a second between the end of its
    // installation and the first start command.
    EXPECT_GE(started.arrivedMs - installed.answeredMs, 500);
    EXPECT_EQ(started.arguments.toMap().value("serviceBaseUrl"), QVariant("http://127.0.0.1:19033/"));
    EXPECT_EQ(started.arguments.toMap().value("userAgent"), QVariant("Vantorel-Service"));
    EXPECT_EQ(started.arguments.toMap().value("singboxConfigString"), QVariant(*QCoro::waitFor(OVUser::shared().config())));
    EXPECT_EQ(host.callsOf("setSystemDns").first().arguments.toMap().value("dns").toStringList(), QStringList{"172.19.0.2"});
    // Installing also puts the bundled helper into the working folder, and the copy must keep its
    // execute permission.
    EXPECT_EQ(readBytes(QDir(working).filePath("corvantisService")), "bundled helper");
    EXPECT_TRUE(QFileInfo(QDir(working).filePath("corvantisService")).isExecutable());
    EXPECT_FALSE(layer.isInstalling());
}

TEST_F(EngineLayerTest, ARefusedInstallationAnswersFalseAndTheNextConnectAsksAgain) {
    init();
    host.answer("checkServicesIsRunning", false);
    host.answer("install_service", false);
    // The second round proves that a refusal leaves no installing state behind. If it did, the
    // next start would be turned away without an alert, as a concurrent one is.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        auto start = launch(layer.startService());
        ASSERT_TRUE(ov::test::waitUntil([&] { return alert->current.has_value(); }));
        alert->tapButton();
        ASSERT_TRUE(ov::test::waitUntil([&] { return start->has_value(); }));
        EXPECT_EQ(**start, false);
    }
    EXPECT_EQ(alert->shown.size(), 2);
    EXPECT_TRUE(host.callsOf("startCmdService").isEmpty());
}

TEST_F(EngineLayerTest, AHostWithoutAnInstalledHelperCopyLeadsToTheInstallAlert) {
    init();
    host.answer("checkServicesIsRunning", false);
    // The error code matters here, so the script is inserted directly. A plain false ends with the
    // permission alert alone, while this code adds a second alert with the install instructions.
    host.scripts.insert("install_service", {engine::MethodResponse::error("helperNotInstalled"), 0});
    auto start = launch(layer.startService());
    ASSERT_TRUE(ov::test::waitUntil([&] { return alert->current.has_value(); }));
    alert->tapButton();
    // The start answers after one tap: it does not wait for the second alert to be closed.
    ASSERT_TRUE(ov::test::waitUntil([&] { return start->has_value(); }));
    EXPECT_EQ(**start, false);
    ASSERT_EQ(alert->shown.size(), 2);
    EXPECT_EQ(alert->shown.last().message, S::current().alert_install_with_cmake());
    EXPECT_TRUE(alert->shown.last().message.contains("cmake --install"));
    EXPECT_TRUE(host.callsOf("startCmdService").isEmpty());
}

// A core that already runs (a start that timed out left one, or an earlier configuration's):
// its secret and DNS are not this configuration's, so it is stopped and a core is started on
// the configuration of now, whose controller and DNS then follow.
TEST_F(EngineLayerTest, ACoreAlreadyRunningMakesWayForOneOnTheCurrentConfiguration) {
    init();
    host.answer("checkServicesIsRunning", true);
    host.answer("fetchSingboxVPNCoreRunning", true);
    host.answer("stopSingbox", true);
    host.answer("startCmdService", true);
    EXPECT_TRUE(QCoro::waitFor(layer.startService()));
    // The DNS request runs apart from the start. The full sequence can be compared only once the
    // queue is empty.
    QCoro::waitFor(dns.whenIdle());
    EXPECT_EQ(host.methods(), (QStringList{"checkServicesIsRunning", "fetchSingboxVPNCoreRunning", "stopSingbox",
                                           "startCmdService", "setSystemDns"}));
    EXPECT_EQ(host.callsOf("startCmdService").first().arguments.toMap().value("singboxConfigString"),
              QVariant(*QCoro::waitFor(OVUser::shared().config())));
    EXPECT_EQ(host.callsOf("setSystemDns").first().arguments.toMap().value("dns").toStringList(), QStringList{"172.19.0.2"});
    EXPECT_EQ(layer.startedConfiguration(), QCoro::waitFor(OVUser::shared().config()).value_or(QString()));
}

TEST_F(EngineLayerTest, OutsideTheInstallPrefixEveryConnectShowsTheAlertAndAnswersFalse) {
    // The program's path is the same as in the other tests; only the root is moved away from it.
    runFrom(QDir(root.path()).filePath("share"));  // not where the test program lies
    QCoro::waitFor(layer.initService());
    QCoro::waitFor(layer.coreChecked());
    ASSERT_EQ(alert->shown.size(), 1);
    EXPECT_EQ(alert->shown.first().message, S::current().application_alert());
    EXPECT_EQ(alert->shown.first().title, S::current().common_tip());
    EXPECT_EQ(layer.getCurrentWorkingDir(), working);  // the start-up goes on after the alert

    host.calls.clear();
    // The place of installation is checked before the host is asked anything, so the call list
    // stays empty. The count of two is one alert from the start-up and one from this connect.
    EXPECT_FALSE(QCoro::waitFor(layer.startService()));
    EXPECT_EQ(alert->shown.size(), 2);
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(EngineLayerTest, AFailedAnswerEndsTheInitialisationAtItsStep) {
    struct Row {
        const char *failing;
        QVariant wrongValue;  // invalid: the host answers with an error
        QStringList asked;
    };
    // Each row breaks one step, and the expected questions stop with that step. The wrong values
    // have the wrong type yet would convert without complaint: in Qt the text "no" becomes true
    // and the number 7 becomes the text "7", so conversion alone would not reveal them.
    const QList<Row> rows{
        {"getWorkingDir", {}, {"getWorkingDir"}},
        {"isMacAppStoreVersion", QVariant("no"), {"getWorkingDir", "isMacAppStoreVersion"}},
        {"getUserHomeWorkingPath", QVariant(7), {"getWorkingDir", "isMacAppStoreVersion", "getUserHomeWorkingPath"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.failing);
        // A new layer for each row, so that no working folder from an earlier initialisation can
        // hide a failure.
        OVSingBoxMacOS fresh;
        fresh.setResourceFolder(resources);
        fresh.setAlert(alert);
        host.calls.clear();
        // All three good answers are set again in each round, because the failing script of the
        // row before is still in the host.
        host.answer("getWorkingDir", "/native");
        host.answer("isMacAppStoreVersion", false);
        host.answer("getUserHomeWorkingPath", working);
        if (row.wrongValue.isValid())
            host.answer(row.failing, row.wrongValue);
        else
            host.fail(row.failing);
        QCoro::waitFor(fresh.initService());
        EXPECT_EQ(host.methods(), row.asked);
        EXPECT_FALSE(fresh.getCurrentWorkingDir().has_value());
    }
}

TEST_F(EngineLayerTest, TheCoreCheckKeepsOrReplacesTheInstalledCore) {
    struct Row {
        const char *name;
        bool installed;
        QVariant versionReply;          // the host's answer to the version query
        std::optional<bool> forcedDue;  // the one-time replacement; none: never stored (due)
        bool replaced;
        bool forcedDueAfter;
    };
    const QVariantMap good{{"msg", "sing-box version 1.13.212\nTags: with_gvisor"}};
    // A reply that holds no version counts as a wrong version and replaces the core, while a null
    // reply says nothing about it and keeps it. The forced replacement overrides even a matching
    // version, and is ticked off only when it replaced a core that was already there.
    const QList<Row> rows{
        {"no core yet: copied, the forced replacement stays due", false, good, std::nullopt, true, true},
        {"right version, forced replacement due", true, good, std::nullopt, true, false},
        {"right version, forced replacement done", true, good, false, false, false},
        {"a suffix", true, QVariantMap{{"msg", "sing-box version 1.13.212-beta"}}, false, true, false},
        {"another version", true, QVariantMap{{"msg", "sing-box version 1.12.0"}}, false, true, false},
        {"garbage", true, QVariantMap{{"msg", "\x01\x02 not a version"}}, false, true, false},
        {"no answer", true, QVariant::fromValue(nullptr), false, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(core());
        if (row.installed) writeFile(core(), "installed core", kExecutable);
        // Three states: a stored true, a stored false and no entry. The last must read as due, so
        // the key is removed instead of being written as true.
        if (row.forcedDue)
            QCoro::waitFor(SpUtil::putBool(prefs::coreNeedsUpdate.key(), *row.forcedDue));
        else
            QCoro::waitFor(SpUtil::remove(prefs::coreNeedsUpdate.key()));
        host.answer("postExecMacCmd", row.versionReply);
        host.calls.clear();
        // Everything above has to come first, since init() runs the core check and waits for it.
        init();
        EXPECT_EQ(readBytes(core()), row.replaced ? "bundled core" : "installed core");
        EXPECT_TRUE(QFileInfo(core()).isExecutable());
        EXPECT_EQ(SpUtil::getBool(prefs::coreNeedsUpdate.key(), true), row.forcedDueAfter);
    }
    // Nothing but the core is left in the working directory.
    EXPECT_EQ(QDir(working).entryList(QDir::Files | QDir::Hidden), QStringList{"corvantiscore"});
}

// The start-up does not wait for the core's check: it comes after a delay, or at once when a
// start of the core needs it, and that start goes on only once the check replaced the core.
TEST_F(EngineLayerTest, TheCoreCheckFollowsTheStartUpAndAStartOfTheCoreWaitsForIt) {
    struct Row {
        const char *name;
        std::chrono::milliseconds delay;
        std::function<QCoro::Task<bool>(OVSingBoxMacOS &)> start;  // none: nothing starts the core
        const char *firstAsked;                                    // the start's first question
    };
    // With a delay of one hour the timer cannot fire during the test, so in those two rows only
    // the start itself can have brought the check forward.
    const QList<Row> rows{
        {"nothing needs the core: checked after the delay", std::chrono::milliseconds(50), nullptr, ""},
        {"connect", std::chrono::hours(1), [](OVSingBoxMacOS &l) { return l.startService(); }, "checkServicesIsRunning"},
        {"restart of the core", std::chrono::hours(1), [](OVSingBoxMacOS &l) { return l.startCmdService(); },
         "fetchSingboxVPNCoreRunning"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(core(), "installed core", kExecutable);
        // The forced replacement is switched off, which leaves the outdated version 1.12.0 as the
        // one reason to replace the core.
        QCoro::waitFor(SpUtil::putBool(prefs::coreNeedsUpdate.key(), false));
        // The slow reply opens a gap of 100 ms. A start that did not wait for the check would put
        // its first question to the host within it and fail the time comparison at the end.
        host.answer("postExecMacCmd", QVariantMap{{"msg", "sing-box version 1.12.0"}}, 100);
        host.answer("checkServicesIsRunning", true);
        host.answer("fetchSingboxVPNCoreRunning", false);
        host.answer("startCmdService", true);
        host.calls.clear();
        layer.setCoreCheckDelay(row.delay);
        runFrom(QFileInfo(QCoreApplication::applicationFilePath()).path());
        QCoro::waitFor(layer.initService());
        EXPECT_TRUE(host.callsOf("postExecMacCmd").isEmpty());
        EXPECT_EQ(readBytes(core()), "installed core");

        if (!row.start) {
            // A half-written copy does not equal the expected bytes, so the polling goes on until
            // the replacement is complete.
            ASSERT_TRUE(ov::test::waitUntil([&] { return readBytes(core()) == "bundled core"; }));
            EXPECT_EQ(host.callsOf("postExecMacCmd").size(), 1);
            continue;
        }
        EXPECT_TRUE(QCoro::waitFor(row.start(layer)));
        EXPECT_EQ(readBytes(core()), "bundled core");
        const auto version = host.callsOf("postExecMacCmd");
        const auto asked = host.callsOf(row.firstAsked);
        // Exactly one query: a start that needs the check brings it forward and does not add a
        // second one.
        ASSERT_EQ(version.size(), 1);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_GE(asked.first().arrivedMs, version.first().answeredMs);
    }
}

TEST_F(EngineLayerTest, TheVersionQueryCarriesTheInstalledCoresPath) {
    writeFile(core(), "installed core", kExecutable);
    // The start-up is written out because init() would clear the recorded calls, and the version
    // query is among them.
    runFrom(QFileInfo(QCoreApplication::applicationFilePath()).path());
    QCoro::waitFor(layer.initService());
    QCoro::waitFor(layer.coreChecked());
    const auto queries = host.callsOf("postExecMacCmd");
    ASSERT_EQ(queries.size(), 1);
    EXPECT_EQ(queries.first().arguments.toMap().value("cmd"), QVariant(core() + " version"));
}

TEST(EngineLayerVersion, TheVersionIsTheFirstMatchWithItsSuffix) {
    // A match needs the lower-case word "version" and three number parts; a suffix belongs to the
    // version, so 1.13.212-beta1 differs from 1.13.212. Failure is reported as an ordinary text,
    // which a caller comparing versions sees as a mismatch.
    const QList<QPair<QString, QString>> rows{
        {"sing-box version 1.13.212\n", "1.13.212"},
        {"version 1.13.212-beta1 (go)", "1.13.212-beta1"},
        {"Version 1.13.212", "Version not found in the input string."},
        {"version 1.13", "Version not found in the input string."},
        {"", "Version not found in the input string."},
        {"a version 2.0.1 then version 1.13.212", "2.0.1"},
    };
    for (const auto &[output, version] : rows) EXPECT_EQ(OVSingBoxMacOS::extractVersion(output), version) << output.toStdString();
}

// The next address of the first tun inbound's IPv4 prefix: the tun's own address never reaches
// the device on Linux (tun_dns_address_test.cpp proves it).
TEST(EngineLayerDns, TheTunnelAddressComesFromTheFirstTunInbound) {
    const QList<QPair<QString, QString>> rows{
        {QString(), "172.19.0.2"},
        {"not json", "172.19.0.2"},
        {tunConfig({"fdfe:dcba:9876::1/126", "172.19.0.1/30"}), "172.19.0.2"},
        {tunConfig({"10.7.0.1/30"}), "10.7.0.2"},
        {tunConfig({"10.7.0.2/30"}), "10.7.0.1"},  // the broadcast address is skipped
        {tunConfig({"10.7.0.254/24"}), "10.7.0.1"},
        {tunConfig({"10.9.0.1/32"}), "10.9.0.1"},  // no other address in the prefix: its own
        {tunConfig({"fdfe::1/126"}), "172.19.0.2"},
        {tunConfig({7, "10.8.0.1"}), "10.8.0.1"},
        {R"({"inbounds":[{"type":"mixed","address":["10.1.1.1/8"]}]})", "172.19.0.2"},
        {R"({"inbounds":[{"type":"tun","address":["fdfe::1/126"]},{"type":"tun","address":["10.2.0.1/30"]}]})", "10.2.0.2"},
        {R"({"inbounds":"tun"})", "172.19.0.2"},
    };
    for (const auto &[config, address] : rows) EXPECT_EQ(OVSingBoxMacOS::dnsFromConfig(config), address) << config.toStdString();
}

TEST_F(EngineLayerTest, AStopThatFailsAnswersFalseAndStillRevertsTheDns) {
    init();
    host.fail("stopSingbox");
    EXPECT_FALSE(QCoro::waitFor(layer.stopService()));
    // An empty address list is the revert. No core was started in this test, so the revert depends
    // neither on a successful stop nor on a known core.
    ASSERT_TRUE(ov::test::waitUntil([&] { return !host.callsOf("setSystemDns").isEmpty(); }));
    EXPECT_EQ(host.callsOf("setSystemDns").first().arguments.toMap().value("dns").toStringList(), QStringList{});
}

// A helper that went away while a core of ours ran: the revert goes out at once. When the core's
// link took its DNS with it, that is all; when the revert could not be made, the helper is
// installed again (its question after the alert on screen, never in its place) and the revert
// goes through it, or the user is told why it cannot. Without a core of ours nothing is installed.
TEST_F(EngineLayerTest, AStopAfterTheHelperWentAwayRevertsAtOnceAndReinstallsOnlyWhenTheRevertFailed) {
    init();
    host.answer("fetchSingboxVPNCoreRunning", false);
    host.answer("startCmdService", true);
    host.fail("stopSingbox");
    host.answer("install_service", true);
    // Starts a core with the helper present, then makes the helper vanish. The queue must be idle
    // before the calls are cleared, or the start's own DNS request would be counted with those of
    // the stop. It also sets the DNS answer back to true, so a scenario that wants a failing
    // revert has to script it after this call.
    const auto startThenLoseTheHelper = [&] {
        host.answer("checkServicesIsRunning", true);
        host.answer("setSystemDns", true);
        ASSERT_TRUE(QCoro::waitFor(layer.startService()));
        QCoro::waitFor(dns.whenIdle());
        host.answer("checkServicesIsRunning", false);
        host.calls.clear();
    };

    // The link went with the core: the revert finds nothing to do, and nothing is asked.
    startThenLoseTheHelper();
    EXPECT_FALSE(QCoro::waitFor(layer.stopService()));
    EXPECT_EQ(host.methods(), (QStringList{"stopSingbox", "setSystemDns"}));
    EXPECT_TRUE(alert->shown.isEmpty());

    // The link is still there: the revert failed. The connection's end is on screen: the
    // question waits for it.
    startThenLoseTheHelper();
    host.answer("setSystemDns", false);
    alert->show({.message = S::current().core_ended_alert()});
    auto stopping = launch(layer.stopService());
    // The installing state is the sign that the stop has got as far as its question, which cannot
    // be seen yet behind the alert on screen.
    ASSERT_TRUE(ov::test::waitUntil([&] { return layer.isInstalling(); }));
    EXPECT_EQ(host.methods(), (QStringList{"stopSingbox", "setSystemDns", "checkServicesIsRunning"}));
    ASSERT_TRUE(alert->current.has_value());
    EXPECT_EQ(alert->current->message, S::current().core_ended_alert());
    alert->tapButton();
    // No waiting here: the tap that closes the first alert must bring up the queued question at
    // once.
    ASSERT_TRUE(alert->current.has_value());
    EXPECT_EQ(alert->current->message, S::current().linux_root_permission());
    // Changed before the tap, so that the second revert, made after the installation, finds a host
    // that accepts it.
    host.answer("setSystemDns", true);
    alert->tapButton();
    ASSERT_TRUE(ov::test::waitUntil([&] { return stopping->has_value(); }));
    EXPECT_FALSE(**stopping);
    ASSERT_TRUE(ov::test::waitUntil([&] { return host.callsOf("setSystemDns").size() == 2; }));
    ASSERT_EQ(host.callsOf("install_service").size(), 1);
    EXPECT_GE(host.callsOf("setSystemDns").last().arrivedMs, host.callsOf("install_service").first().answeredMs);
    EXPECT_EQ(alert->shown.size(), 2);

    startThenLoseTheHelper();
    host.answer("setSystemDns", false);
    host.answer("install_service", false);  // the user refused the administrator prompt
    auto refused = launch(layer.stopService());
    ASSERT_TRUE(ov::test::waitUntil([&] { return alert->current.has_value(); }));
    alert->tapButton();
    ASSERT_TRUE(ov::test::waitUntil([&] { return refused->has_value(); }));
    // Two alerts from the scenario before, then the permission question and the notice that the
    // DNS could not be reset.
    ASSERT_EQ(alert->shown.size(), 4);
    EXPECT_EQ(alert->shown.last().message, S::current().dns_reset_failed_alert());
    EXPECT_EQ(alert->shown.last().title, S::current().common_tip());

    // No core of ours: a stop that finds no helper asks for nothing.
    host.calls.clear();
    // The DNS request is still scripted to fail from the scenario before, so even that does not
    // lead to an installation once no core is known.
    EXPECT_FALSE(QCoro::waitFor(layer.stopService()));
    EXPECT_TRUE(host.callsOf("install_service").isEmpty());
    EXPECT_EQ(alert->shown.size(), 4);
}

// A stop while the start waits for the host wins: the core the late start left is stopped
// again, the tunnel's DNS is never set, the start answers false and the layer knows no core.
TEST_F(EngineLayerTest, AStopWhileTheStartWaitsWinsOverItsLateSuccess) {
    init();
    host.answer("checkServicesIsRunning", true);
    host.answer("fetchSingboxVPNCoreRunning", false);
    host.answer("startCmdService", true, 300);
    host.answer("stopSingbox", true);
    auto starting = launch(layer.startService());
    // The stop has to fall between the arrival of the start command and its answer 300 ms later,
    // so the command is waited for first.
    ASSERT_TRUE(ov::test::waitUntil([&] { return !host.callsOf("startCmdService").isEmpty(); }));
    EXPECT_TRUE(QCoro::waitFor(layer.stopService()));
    ASSERT_TRUE(ov::test::waitUntil([&] { return starting->has_value(); }));
    EXPECT_FALSE(**starting);
    QCoro::waitFor(dns.whenIdle());
    // One stop comes from stopService(), the other from the start itself when it finds that its
    // late success is no longer wanted.
    EXPECT_EQ(host.callsOf("stopSingbox").size(), 2);
    for (const auto &set : host.callsOf("setSystemDns")) EXPECT_EQ(set.arguments.toMap().value("dns").toStringList(), QStringList{});
    EXPECT_TRUE(layer.startedConfiguration().isEmpty());

    // Without a stop the configuration the core started with is known until the next stop.
    EXPECT_TRUE(QCoro::waitFor(layer.startService()));
    EXPECT_EQ(layer.startedConfiguration(), QCoro::waitFor(OVUser::shared().config()).value_or(QString()));
    EXPECT_TRUE(QCoro::waitFor(layer.stopService()));
    EXPECT_TRUE(layer.startedConfiguration().isEmpty());
}

TEST_F(EngineLayerTest, AStopRightAfterAStartRevertsTheDnsLast) {
    init();
    host.answer("checkServicesIsRunning", true);
    host.answer("fetchSingboxVPNCoreRunning", false);
    host.answer("startCmdService", true);
    host.answer("stopSingbox", true);
    // With slow answers the revert is requested while the first DNS change is still under way. If
    // the two could overtake each other, the system might end up pointing at a tunnel that is
    // gone.
    host.answer("setSystemDns", true, 150);  // the host takes its time with each one
    EXPECT_TRUE(QCoro::waitFor(layer.startService()));
    EXPECT_TRUE(QCoro::waitFor(layer.stopService()));
    QCoro::waitFor(dns.whenIdle());
    const auto sets = host.callsOf("setSystemDns");
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0].arguments.toMap().value("dns").toStringList(), QStringList{"172.19.0.2"});
    EXPECT_EQ(sets[1].arguments.toMap().value("dns").toStringList(), QStringList{});
    EXPECT_GE(sets[1].arrivedMs, sets[0].answeredMs);  // never two at once at the host
}

TEST_F(EngineLayerTest, SystemDnsRequestsGoOneAtATimeAndTheLastOneWins) {
    host.answer("setSystemDns", true, 100);
    // The first request is at the host when the other two arrive. One place waits behind it, and
    // the third takes it from the second: the host sees two calls, yet all three callers get true.
    auto a = launch(dns.set({"10.0.0.1"}));
    auto b = launch(dns.set({}));
    auto c = launch(dns.set({"10.0.0.2"}));
    ASSERT_TRUE(ov::test::waitUntil([&] { return a->has_value() && b->has_value() && c->has_value(); }));
    EXPECT_TRUE(**a && **b && **c);
    const auto sets = host.callsOf("setSystemDns");
    ASSERT_EQ(sets.size(), 2);  // the middle one was replaced while it waited
    EXPECT_EQ(sets[0].arguments.toMap().value("dns").toStringList(), QStringList{"10.0.0.1"});
    EXPECT_EQ(sets[1].arguments.toMap().value("dns").toStringList(), QStringList{"10.0.0.2"});
    EXPECT_GE(sets[1].arrivedMs, sets[0].answeredMs);
    EXPECT_TRUE(dns.isIdle());

    // Without a channel a request answers false and nothing waits.
    OrVaneChannel::install(nullptr);
    EXPECT_FALSE(QCoro::waitFor(dns.set({"10.0.0.3"})));
    EXPECT_TRUE(dns.isIdle());
}

TEST_F(EngineLayerTest, TheAdagentTextComesFromTheDataFolder) {
    QCoro::waitFor(layer.loadAdagent());
    // A missing file gives an empty text and no failure. The second load finds the file, so the
    // first result is not held on to.
    EXPECT_EQ(layer.adagent(), QString());
    writeFile(QDir(resources).filePath("adagent"), "partner-7");
    QCoro::waitFor(layer.loadAdagent());
    EXPECT_EQ(layer.adagent(), "partner-7");
}
