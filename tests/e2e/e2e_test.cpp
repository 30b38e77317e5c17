// The application end to end, started as Corvantis_VPN starts it, in processes of its own (this
// program run as app_process.cpp's test), with the helper and the core stand-ins as real
// processes from the build's data folder and the service stand-in here on loopback. After every
// step the core's real state (whether it runs, its selections asked with the secret it was
// started with) and the helper's DNS log must agree with what the home page and the node list
// show and with the connected flag on disk.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

#include "engine/preference_file.h"
#include "host/host_resources.h"
#include "host/platform/elevation_runner.h"
#include "orvane/generated/s.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/node_list/node_model.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/prefs.h"
#include "standins/service/doh_routes.h"
#include "standins/service/service_standin.h"
#include "tests/e2e/app_process.h"
#include "tests/host/direct_helper_runner.h"
#include "tests/support/http_probe.h"
#include "tests/support/print_qstring.h"
#include "tests/support/test_util.h"

using namespace ov;
using namespace ov::test::e2e;
using ov::test::waitUntil;

namespace {

const QString kUser = QStringLiteral("80000001");
const QString kRecordDomain = QStringLiteral("corvantis.test");
constexpr int kNodes = 25;  // two latency batches
// The controller address of the application's configuration template.
constexpr quint16 kControllerPort = 19090;
constexpr int kStepMs = 60000;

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

bool anyProcessWith(const QByteArray &marker) {
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        entry.toLongLong(&number);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (number && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(marker)) return true;
    }
    return false;
}

// A text of the catalogue of `tag`.
QString textIn(const QString &tag, QString (S::*text)() const) {
    const QString found = (S::load(OVLanguageUtils::transTagToLocale(tag)).*text)();
    S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("en")));
    return found;
}

// One run of the application in a process of its own, driven step by step.
class AppProcess {
public:
    explicit AppProcess(const QProcessEnvironment &environment) {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setReadChannel(QProcess::StandardOutput);
        // What the application reports (and a sanitizer's findings) shows in the test's output.
        QObject::connect(&process_, &QProcess::readyReadStandardError, &process_,
                         [this] { std::fputs(process_.readAllStandardError().constData(), stderr); });
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=") + QString::fromLatin1(kAppProcessTest),
                        QStringLiteral("--gtest_also_run_disabled_tests")});
    }
    ~AppProcess() { kill(); }

    // The screen once the start has settled.
    QJsonObject started() { return answer(kStepMs); }
    // Performs `step`; what the screen shows afterwards (empty when the process ended).
    QJsonObject step(const QString &step, int ms = kStepMs) {
        process_.write((step + QLatin1Char('\n')).toUtf8());
        return answer(ms);
    }
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        waitUntil([this] { return process_.state() == QProcess::NotRunning; }, 10000);
    }
    // The process's exit status once it ended by itself within `ms`; none otherwise.
    std::optional<int> ended(int ms) {
        if (!waitUntil([this] { return process_.state() == QProcess::NotRunning; }, ms)) return std::nullopt;
        if (process_.exitStatus() != QProcess::NormalExit) return -1;
        return process_.exitCode();
    }

private:
    QJsonObject answer(int ms) {
        QJsonObject object;
        waitUntil(
            [&] {
                while (process_.canReadLine()) {
                    const QByteArray line = process_.readLine();
                    if (line.startsWith(kAnswerMark)) {
                        object = QJsonDocument::fromJson(line.mid(kAnswerMark.size())).object();
                        object.insert("answered", true);
                        return true;
                    }
                    std::fputs(line.constData(), stdout);
                }
                return process_.state() == QProcess::NotRunning;
            },
            ms);
        return object;
    }

    QProcess process_;
};

struct E2E : ::testing::Test {
    QTemporaryDir root;
    const QString home = QDir(root.path()).filePath(QStringLiteral("e2e 'home'"));
    const QString serviceDir = QDir(root.path()).filePath(QStringLiteral("lib/corvantisService"));
    const QString coreRecord = QDir(root.path()).filePath(QStringLiteral("core-config.json"));
    // While it exists, the cores that start fail the number of milliseconds it holds later.
    const QString coreCrash = QDir(root.path()).filePath(QStringLiteral("core-crash-ms"));
    const quint16 helperPort = ov::test::freeLocalPort();
    std::vector<std::unique_ptr<QTcpServer>> nodeServers;
    QJsonArray nodes;
    std::unique_ptr<standins::ServiceStandin> service;
    int controllerLock = -1;

    void SetUp() override {
        // The template's controller port is fixed: runs of this program on one machine take turns.
        controllerLock = ::open("/tmp/corvantis-e2e-controller.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(controllerLock, 0);
        ASSERT_EQ(::flock(controllerLock, LOCK_EX), 0);
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, kControllerPort))
            GTEST_SKIP() << "another program holds the controller port " << kControllerPort;
        probe.close();
        ASSERT_TRUE(QFileInfo(QDir(host::HostResources::dataFolder()).filePath(QStringLiteral("corvantiscore"))).isExecutable());
        QDir().mkpath(home);
        QDir().mkpath(QFileInfo(serviceDir).path());

        // The service's nodes, each leading to a listener here, so the core's delay tests
        // measure real connects.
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
    }

    void TearDown() override {
        app.reset();
        // What the helper saw (the core's own lines among it) tells why a step went wrong.
        if (HasFailure()) {
            QFile log(QDir(serviceDir).filePath(QStringLiteral("corvantisService.log")));
            if (log.open(QIODevice::ReadOnly)) std::fprintf(stderr, "---- the helper's log ----\n%s\n", log.readAll().right(8000).constData());
        }
        const QString helper = QDir(home).filePath(QStringLiteral(".corvantis/Working/corvantisService"));
        if (QFileInfo::exists(helper))
            host::runAndWait(helper, ov::test::DirectRunner(helperPort, serviceDir).options() + QStringList{QStringLiteral("stop")});
        killProcessesWith(coreMarker());
        if (controllerLock >= 0) ::close(controllerLock);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString base = service->baseUrl();
        QString api = service->apiBaseUrl();
        if (!api.endsWith(QLatin1Char('/'))) api += QLatin1Char('/');
        env.insert(kHomeVariable, home);
        env.insert(kHelperPortVariable, QString::number(helperPort));
        env.insert(kServiceDirVariable, serviceDir);
        env.insert("OV_API_LIST", api);
        env.insert("OV_WEB_LIST", base);
        env.insert("OV_ALLOW_LOOPBACK_HTTP", "1");
        for (const char *name : {"OV_RULESET_GEOSITE_BASE", "OV_RULESET_GEOIP_BASE", "OV_RULESET_ADBLOCK_BASE"})
            env.insert(QString::fromLatin1(name), base + QStringLiteral("rule-set/"));
        env.insert("OV_DOH_RESOLVER", base);
        env.insert("OV_RECORD_DOMAIN", kRecordDomain);
        // The core records the configuration it was started with: its secret is the truth.
        env.insert("CORVANTISCORE_RECORD_CONFIG", coreRecord);
        env.insert("CORVANTISCORE_CRASH_AFTER_MS_FILE", coreCrash);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    // Starts the application; its screen once settled.
    QJsonObject startApp() {
        app = std::make_unique<AppProcess>(environment());
        return app->started();
    }

    // ---- the outside, as it really is ----

    QByteArray coreMarker() const { return QFile::encodeName(QDir(serviceDir).filePath(QStringLiteral("corvantiscore"))); }
    bool coreRuns() const { return anyProcessWith(coreMarker()); }
    int killCore() const { return killProcessesWith(coreMarker()); }
    bool killHelper() const {
        QFile pidFile(QDir(serviceDir).filePath(QStringLiteral("corvantisService.pid")));
        if (!pidFile.open(QIODevice::ReadOnly)) return false;
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
    }
    bool helperAnswers() const {
        return ov::test::httpRequest("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(helperPort))).status != 0;
    }

    // The secret in the configuration the running core read.
    QString coreSecret() const {
        QFile file(coreRecord);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object().value("experimental").toObject().value("clash_api").toObject().value("secret").toString();
    }
    // The member of `group` the core has selected, asked with the secret it was started with.
    QString coreNow(const QString &group) const {
        const auto reply = ov::test::httpRequest("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/proxies").arg(kControllerPort)),
                                                 {{"Authorization", "Bearer " + coreSecret().toUtf8()}}, {}, 10000);
        return QJsonDocument::fromJson(reply.body).object().value("proxies").toObject().value(group).toObject().value("now").toString();
    }

    QList<QStringList> dnsLog() const {
        QList<QStringList> lines;
        QFile log(QDir(serviceDir).filePath(QStringLiteral("dns-commands.log")));
        if (!log.open(QIODevice::ReadOnly)) return lines;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            QStringList words;
            for (const QJsonValue &w : QJsonDocument::fromJson(line).array()) words << w.toString();
            lines << words;
        }
        return lines;
    }
    QStringList lastDnsLine() const { return dnsLog().value(dnsLog().size() - 1); }
    bool dnsOnTunnel() const { return lastDnsLine() == QStringList{"resolvectl", "default-route", kTunnel, "yes"}; }

    QVariant stored(const QString &key) const {
        engine::PreferenceFile file(QDir(home).filePath(QStringLiteral(".config/corvantis/app-preferences.json")));
        return file.open() ? file.value(key) : QVariant();
    }
    bool storedFlag() const { return stored(prefs::connected.key()).toBool(); }

    QJsonObject nodeWithIp(const QString &ip) const {
        for (const QJsonValue &n : nodes)
            if (n.toObject().value("ip").toString() == ip) return n.toObject();
        return {};
    }
    static QString memberOf(const QJsonObject &node) { return NodeListLogic::outboundName(*NodeModel::fromJson(node)); }

    // ---- the comparison after every step ----

    // What the screen shows agrees with the core, the DNS log and the stored flag.
    void expectTruth(const QJsonObject &screen) {
        ASSERT_TRUE(screen.value("answered").toBool()) << "the application process ended";
        EXPECT_TRUE(screen.value("problems").toArray().isEmpty()) << QJsonDocument(screen.value("problems").toArray()).toJson().toStdString();
        const bool running = coreRuns();
        const QString language = screen.value("language").toString();
        if (running) {
            EXPECT_EQ(screen.value("homeText").toString(), textIn(language, &S::home_connected)) << "the core runs";
            EXPECT_TRUE(screen.value("knobOn").toBool());
            EXPECT_TRUE(screen.value("lit").toBool());
            EXPECT_TRUE(waitUntil([&] { return storedFlag(); }, 3000)) << "the stored flag";
            EXPECT_TRUE(waitUntil([&] { return dnsOnTunnel(); }, 5000)) << lastDnsLine().join(' ').toStdString();
            // The node and mode the screen shows are the core's.
            const QString current = screen.value("listCurrent").toString();
            const QJsonObject node = nodeWithIp(current);
            if (!node.isEmpty()) {
                EXPECT_TRUE(waitUntil([&] { return coreNow("proxy-select") == memberOf(node); }, 10000))
                    << coreNow("proxy-select").toStdString() << " while the list shows " << memberOf(node).toStdString();
                EXPECT_EQ(coreNow("proxy"), QStringLiteral("proxy-select"));
                EXPECT_EQ(screen.value("card").toString(), node.value("city").toString());
            }
            const QString china = screen.value("listMode").toInt() == 1 ? QStringLiteral("proxy") : QStringLiteral("direct");
            EXPECT_TRUE(waitUntil([&] { return coreNow("cn3") == china; }, 10000)) << coreNow("cn3").toStdString();
        } else {
            EXPECT_EQ(screen.value("homeText").toString(), textIn(language, &S::home_connect)) << "no core runs";
            EXPECT_TRUE(screen.value("knobOff").toBool());
            EXPECT_FALSE(screen.value("lit").toBool());
            EXPECT_TRUE(waitUntil([&] { return !storedFlag(); }, 3000)) << "the stored flag";
            // A link that is gone took its DNS with it.
            if (screen.value("tunnelListed").toBool()) {
                EXPECT_TRUE(waitUntil([&] { return !dnsOnTunnel(); }, 5000)) << "the DNS stays on a tunnel that is gone";
            }
        }
    }

    std::unique_ptr<AppProcess> app;
};

}  // namespace

TEST_F(E2E, WhatTheAppShowsIsWhatTheCoreRuns) {
    QElapsedTimer clock;
    clock.start();
    const S &en = S::current();
    const auto step = [&](const QString &what, int ms = kStepMs) {
        SCOPED_TRACE(what.toStdString());
        const QJsonObject screen = app->step(what, ms);
        expectTruth(screen);
        return screen;
    };

    // ---- first run: a new user ----
    QJsonObject screen = startApp();
    {
        SCOPED_TRACE("start");
        expectTruth(screen);
        EXPECT_FALSE(screen.value("signedIn").toBool());
        EXPECT_TRUE(dnsLog().isEmpty());
        // The desktop opens "corvantis:" links with the app: its entry is in the new user's home,
        // the scheme's default (written alongside the start, so it may come a moment later).
        const QString entry = QDir(home).filePath(QStringLiteral(".local/share/applications/corvantis-vpn-url-handler.desktop"));
        const QString mimeApps = QDir(home).filePath(QStringLiteral(".config/mimeapps.list"));
        EXPECT_TRUE(waitUntil([&] {
            QFile list(mimeApps);
            return QFileInfo::exists(entry) && list.open(QIODevice::ReadOnly) &&
                   list.readAll().contains("x-scheme-handler/corvantis=corvantis-vpn-url-handler.desktop;");
        }, 5000));
    }

    // Signed out, the knob opens the sign-in sheet; the sign-in builds the configuration.
    screen = step("signIn");
    ASSERT_TRUE(screen.value("signedIn").toBool());
    EXPECT_EQ(service->requestCount(OVPassport::kLoginPath), 1);
    EXPECT_FALSE(screen.value("sheet").toBool());
    EXPECT_FALSE(coreRuns());

    // The user picks the first Japanese node and connects.
    QJsonObject japan;
    for (const QJsonValue &n : nodes)
        if (japan.isEmpty() && n.toObject().value("country").toString() == QLatin1String("jp")) japan = n.toObject();
    screen = step("pick " + japan.value("ip").toString());
    EXPECT_EQ(screen.value("listCurrent").toString(), japan.value("ip").toString());
    screen = step("connect");
    ASSERT_TRUE(coreRuns());
    EXPECT_EQ(screen.value("listCurrent").toString(), japan.value("ip").toString());
    const QString startedSecret = coreSecret();
    ASSERT_FALSE(startedSecret.isEmpty());
    const QList<QStringList> tunnelDns = dnsLog().mid(dnsLog().size() - 3);
    ASSERT_EQ(tunnelDns.size(), 3);
    EXPECT_EQ(tunnelDns[0].mid(0, 3), (QStringList{"resolvectl", "dns", kTunnel}));
    EXPECT_EQ(tunnelDns[1], (QStringList{"resolvectl", "domain", kTunnel, "~."}));
    // The watch read the detour record.
    EXPECT_TRUE(waitUntil([&] { return coreNow("detour") == QStringLiteral("direct"); }, 15000)) << coreNow("detour").toStdString();

    // Every node's latency through the core, two batches: real connects, no failures.
    screen = step("latencyOfAll");
    EXPECT_FALSE(screen.value("cancelled").toBool());
    const QJsonArray items = screen.value("items").toArray();
    ASSERT_EQ(items.size(), kNodes);
    for (int i = 0; i < kNodes; ++i) {
        EXPECT_EQ(items[i].toObject().value("name").toString(), screen.value("tags").toArray()[i].toString());
        EXPECT_GE(items[i].toObject().value("delay").toInt(-1), 0) << i;
        EXPECT_LT(items[i].toObject().value("delay").toInt(5000), 5000) << i;
    }

    // A rebuild while connected (any settings change makes one) has a new secret the running core
    // does not know; a node switch still reaches the core.
    screen = step("rebuild");
    EXPECT_TRUE(screen.value("built").toBool());
    EXPECT_EQ(coreSecret(), startedSecret);
    QJsonObject other;
    for (const QJsonValue &n : nodes)
        if (other.isEmpty() && n.toObject().value("country").toString() == QLatin1String("de")) other = n.toObject();
    screen = step("pick " + other.value("ip").toString());
    EXPECT_EQ(screen.value("toasts").toArray().toVariantList().value(0).toString(), en.switch_success());
    EXPECT_EQ(screen.value("listCurrent").toString(), other.value("ip").toString());
    EXPECT_EQ(coreNow("proxy-select"), memberOf(other));

    // Smart to Global (confirming the notice) and back: the China group follows on the core.
    screen = step("mode 1");
    EXPECT_EQ(screen.value("listMode").toInt(), 1);
    EXPECT_EQ(screen.value("toasts").toArray().toVariantList().value(0).toString(), en.switch_successful());
    EXPECT_EQ(coreNow("cn3"), QStringLiteral("proxy"));
    screen = step("mode 0");
    EXPECT_EQ(screen.value("listMode").toInt(), 0);
    EXPECT_EQ(coreNow("cn3"), QStringLiteral("direct"));

    // The latency button of a country: a node whose server went away shows the bad signal, the
    // others the good one.
    QString gone;
    for (const QJsonValue &n : nodes)
        if (gone.isEmpty() && n.toObject().value("country").toString() == QLatin1String("kr")) gone = n.toObject().value("ip").toString();
    for (const auto &server : nodeServers)
        if (gone.contains(QStringLiteral("_%1_").arg(server->serverPort()))) server->close();
    screen = step("latency kr");
    EXPECT_TRUE(screen.value("spinner").toBool()) << "no spinner while the test runs";
    const QJsonObject measured = screen.value("nodes").toObject();
    EXPECT_GE(measured.size(), 2);
    EXPECT_TRUE(measured.contains(gone));
    for (auto it = measured.begin(); it != measured.end(); ++it) {
        EXPECT_EQ(it.value().toObject().value("bad").toBool(), it.key() == gone) << it.key().toStdString();
        EXPECT_GE(it.value().toObject().value("delay").toInt(-1), 0) << it.key().toStdString();
    }

    // The core dies: within seconds the app shows disconnected with an alert, the DNS on the
    // tunnel link is reverted and the flag is stored false.
    ASSERT_EQ(killCore(), 1);
    screen = step("waitDisconnected 15000");
    EXPECT_EQ(screen.value("alerts").toArray().toVariantList().value(0).toString(), en.core_ended_alert());
    EXPECT_EQ(lastDnsLine(), (QStringList{"resolvectl", "revert", kTunnel}));

    // The helper dies while connected, taking the core and its tunnel link with it: the user
    // reads that the connection ended, and the DNS revert goes out at once, not after an answer
    // of the user's. The link took its DNS with it: there is nothing to install a helper for.
    screen = step("connect");
    ASSERT_TRUE(coreRuns());
    app->step("holdAlerts");
    app->step("forgetDns");
    ASSERT_TRUE(killHelper());
    app->step("tunnel off");
    screen = app->step("waitDnsRequest []");
    EXPECT_TRUE(screen.value("dnsRequested").toBool()) << "the revert waits";
    EXPECT_EQ(screen.value("alerts").toArray().toVariantList(), QVariantList{en.core_ended_alert()});
    EXPECT_EQ(screen.value("alertOnScreen").toString(), en.core_ended_alert());
    EXPECT_FALSE(coreRuns());
    EXPECT_EQ(screen.value("homeText").toString(), en.home_connect());
    EXPECT_TRUE(screen.value("knobOff").toBool());
    EXPECT_FALSE(screen.value("lit").toBool());
    EXPECT_TRUE(waitUntil([&] { return !storedFlag(); }, 3000)) << "the stored flag";
    QVariantList afterwards = app->step("closeAlerts").value("alerts").toArray().toVariantList();
    screen = step("look");
    afterwards += screen.value("alerts").toArray().toVariantList();
    EXPECT_TRUE(afterwards.isEmpty()) << "a question with nothing to revert";
    EXPECT_FALSE(helperAnswers());
    app->step("tunnel on");

    // The same with the tunnel link still there (its DNS with it): the revert needs a helper. The
    // user reads that the connection ended first; the question before the helper's installation
    // comes after it, never in its place, and the revert goes through the new helper.
    screen = step("connect");  // the helper is installed again first
    ASSERT_TRUE(coreRuns());
    qsizetype before = dnsLog().size();
    app->step("holdAlerts");
    ASSERT_TRUE(killHelper());
    screen = app->step("waitInstalling");
    EXPECT_TRUE(screen.value("installing").toBool());
    EXPECT_EQ(screen.value("alerts").toArray().toVariantList(), QVariantList{en.core_ended_alert()});
    EXPECT_EQ(screen.value("alertOnScreen").toString(), en.core_ended_alert());
    EXPECT_FALSE(coreRuns());
    EXPECT_EQ(screen.value("homeText").toString(), en.home_connect());
    EXPECT_TRUE(screen.value("knobOff").toBool());
    EXPECT_TRUE(waitUntil([&] { return !storedFlag(); }, 3000)) << "the stored flag";
    // Read, the question follows; answered, the helper is installed again and the revert goes
    // through it.
    QVariantList later = app->step("closeAlerts").value("alerts").toArray().toVariantList();
    ASSERT_TRUE(waitUntil([&] { return dnsLog().size() > before; }, ov::test::kInstallWaitMs));
    screen = step("look");
    later += screen.value("alerts").toArray().toVariantList();
    EXPECT_EQ(later, QVariantList{en.linux_root_permission()});
    EXPECT_EQ(lastDnsLine(), (QStringList{"resolvectl", "revert", kTunnel}));
    EXPECT_TRUE(helperAnswers());

    // A disconnect while the connect still waits for the host wins.
    screen = step("closeDuringConnect");
    EXPECT_TRUE(screen.value("closedWhileConnecting").toBool());
    EXPECT_FALSE(coreRuns());
    EXPECT_EQ(lastDnsLine(), (QStringList{"resolvectl", "revert", kTunnel}));

    // A core runs that this application did not start on its configuration of now (a start whose
    // answer came too late left it, with a secret of its own). START stops it and starts one on
    // the configuration of now: the DNS, the controller and the watch are in place before
    // CONNECTED shows, and a node switch reaches the core.
    const QString behindSecret = QStringLiteral("secret-of-a-start-given-up");
    screen = app->step("coreStartedBehind " + behindSecret);
    ASSERT_TRUE(screen.value("startedBehind").toBool());
    ASSERT_TRUE(coreRuns());
    EXPECT_EQ(coreSecret(), behindSecret);
    before = dnsLog().size();
    screen = step("connect");
    EXPECT_NE(coreSecret(), behindSecret);
    EXPECT_GT(dnsLog().size(), before);
    QJsonObject another;
    for (const QJsonValue &n : nodes)
        if (another.isEmpty() && n.toObject().value("country").toString() == QLatin1String("jp") &&
            n.toObject().value("ip").toString() != screen.value("listCurrent").toString())
            another = n.toObject();
    screen = step("pick " + another.value("ip").toString());
    EXPECT_EQ(screen.value("toasts").toArray().toVariantList().value(0).toString(), en.switch_success());
    EXPECT_EQ(coreNow("proxy-select"), memberOf(another));
    step("disconnect");

    // A core that dies at once: no CONNECTED, not even for a moment, no DNS on its tunnel, and
    // the alert says so in the user's language, not in the helper's words.
    {
        QFile crash(coreCrash);
        ASSERT_TRUE(crash.open(QIODevice::WriteOnly) && crash.write("0") == 1);
    }
    before = dnsLog().size();
    screen = step("connectTimed 60000");
    QFile::remove(coreCrash);
    EXPECT_TRUE(screen.value("rested").toBool());
    EXPECT_FALSE(screen.value("connectedShown").toBool());
    EXPECT_EQ(screen.value("alerts").toArray().toVariantList(), QVariantList{en.core_start_failed_alert()});
    EXPECT_EQ(dnsLog().mid(before), QList<QStringList>{}) << "DNS for a core that is not running";

    // A core that dies just after the start's check, the watch at its own interval: its first
    // look follows the start's answer at once, so CONNECTED does not stand for a core that is
    // gone. (An interval long beside the bound: a busy machine slows the first look too.)
    app->step("watchInterval 20000");
    app->step("coreEndsAfterCheck");
    screen = step("connectTimed 60000");
    app->step("watchInterval 200");
    EXPECT_TRUE(screen.value("rested").toBool());
    EXPECT_LT(screen.value("connectedMs").toDouble(), 5000);
    EXPECT_TRUE(screen.value("alerts").toArray().toVariantList().contains(en.core_ended_alert()));

    // The disk fills: a preference save fails, the user is told, and the change lands once
    // there is space again.
    // The first save that fails tells (a background save may come before the language's).
    QStringList toasts;
    for (const QJsonValue &t : step("diskFull").value("toasts").toArray()) toasts << t.toString();
    for (const QJsonValue &t : step("language de").value("toasts").toArray()) toasts << t.toString();
    if (toasts.isEmpty()) {
        for (const QJsonValue &t : step("waitToast 15000").value("toasts").toArray()) toasts << t.toString();
    }
    EXPECT_TRUE(toasts.contains(en.preferences_save_failed()) ||
                toasts.contains(textIn(QStringLiteral("de"), &S::preferences_save_failed)))
        << toasts.join(" | ").toStdString();
    EXPECT_NE(stored(prefs::language.key()).toString(), QStringLiteral("de"));
    step("diskFree");
    EXPECT_TRUE(waitUntil([&] { return stored(prefs::language.key()).toString() == QLatin1String("de"); }, 15000));
    screen = app->step("language en");
    EXPECT_TRUE(waitUntil([&] { return stored(prefs::language.key()).toString() == QLatin1String("en"); }, 5000));
    expectTruth(screen);

    // The app is killed in the middle of a connect, once the core started.
    before = dnsLog().size();
    app->step("tapKnob");
    ASSERT_TRUE(waitUntil([&] { return coreRuns(); }, 30000));
    app->kill();

    // ---- second run: a core the last run left is stopped, not shown as a connection ----
    screen = startApp();
    ASSERT_TRUE(screen.value("signedIn").toBool());
    EXPECT_NE(screen.value("homeText").toString(), en.home_connected());
    EXPECT_TRUE(waitUntil([&] { return !coreRuns(); }, 15000));
    screen = step("look");
    if (dnsLog().size() > before) EXPECT_EQ(lastDnsLine(), (QStringList{"resolvectl", "revert", kTunnel}));

    // Quit while connected: the core stops, the DNS is reverted and the flag stored false
    // before the process ends.
    screen = step("connect");
    ASSERT_TRUE(coreRuns());
    app->step("exit", 30000);
    EXPECT_EQ(app->ended(30000), 0);
    EXPECT_FALSE(storedFlag());
    EXPECT_EQ(lastDnsLine(), (QStringList{"resolvectl", "revert", kTunnel}));
    EXPECT_TRUE(waitUntil([&] { return !coreRuns(); }, 10000));

    // ---- third run: the service no longer knows the account ----
    service->removeAccount(kUser);
    service->expireTokens();
    const int renewals = service->requestCount(QStringLiteral("/app/tourist/ovrefreshTokenrn"));
    const QJsonObject atStart = startApp();
    {
        SCOPED_TRACE("start with a revoked session");
        expectTruth(atStart);
    }
    screen = step("waitSignedOut 30000");
    EXPECT_FALSE(screen.value("signedIn").toBool());
    EXPECT_GT(service->requestCount(QStringLiteral("/app/tourist/ovrefreshTokenrn")), renewals);
    const QVariantList alerts = atStart.value("alerts").toArray().toVariantList() + screen.value("alerts").toArray().toVariantList();
    EXPECT_EQ(alerts, QVariantList{en.no_login_status()}) << QJsonDocument(atStart).toJson().toStdString()
                                                          << QJsonDocument(screen).toJson().toStdString();
    EXPECT_TRUE(screen.value("sheet").toBool()) << "the sign-in sheet follows the message";
    const QJsonObject record = QJsonDocument::fromJson(stored(prefs::userRecord.key()).toString().toUtf8()).object();
    EXPECT_FALSE(record.contains("token"));
    EXPECT_FALSE(record.contains("encryptSingboxConfigString"));
    app->step("exit", 30000);
    EXPECT_EQ(app->ended(30000), 0);

    std::fprintf(stderr, "the road took %.1f s\n", double(clock.elapsed()) / 1000);
}
