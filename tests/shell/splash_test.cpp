// The start-up sequence behind the splash page, the time-zone report and the launch stamp.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrlQuery>

#include <stdexcept>

#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/net_req/request_collaborators.h"
#include "orvane/pages/splash/ov_splash_page.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/login_stamp.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/preference_store.h"
#include "orvane/utils/prefs.h"
#include "tests/host/raw_http_server.h"
#include "tests/shell/shell_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Records the engine calls; its start-up can fail, and it says whether the core runs.
struct RecordingEngine : EngineStartup {
    // Borrowed from the fixture. The recording lifecycle writes to the same list, so the order of
    // calls across both objects can be compared.
    QStringList *log;
    bool failStart = false;
    bool coreRunning = false;
    explicit RecordingEngine(QStringList *log) : log(log) {}
    QCoro::Task<void> initService() override {
        *log << "initService";
        // The call is logged before the throw, so a failed start still leaves "initService" in the
        // log. As the body is a coroutine, the exception reaches the caller when it awaits the
        // task.
        if (failStart) throw std::runtime_error("engine start-up failed");
        co_return;
    }
    bool isMacAppStoreVersion() const override { return false; }
    QCoro::Task<void> loadAdagent() override {
        *log << "loadAdagent";
        co_return;
    }
    // The log shows that the question was asked and coreRunning sets the answer, so a test can
    // check the two apart.
    QCoro::Task<bool> fetchSingboxVPNCoreRunning() override {
        *log << "coreRunning";
        co_return coreRunning;
    }
};

// Counts the paints of the main window's page.
struct MainPagePaints : QObject {
    int count = 0;
    // Installed on the application, so it sees the events of every object and picks the page by
    // its object name. Returning false lets each event go on to its receiver; the counting changes
    // nothing.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("winMainTabbarViewPage")) ++count;
        return false;
    }
};

// The basic lifecycle, recording when its steps run.
struct RecordingLifecycle : BasicVpnLifecycle {
    QStringList *log;
    QElapsedTimer *clock;
    const MainPagePaints *paints;
    // For both times and for the paint count, -1 means the step has not run yet. runStartup waits
    // for finishedAt to reach 0 or more.
    qint64 initAt = -1;
    qint64 finishedAt = -1;
    int paintsBeforeInit = -1;
    RecordingLifecycle(QStringList *log, QElapsedTimer *clock, const MainPagePaints *paints)
        : log(log), clock(clock), paints(paints) {}
    // Everything is noted before the base class does its work: the route goes into the log entry
    // itself, and initAt marks the beginning of the handler's installation, not its end.
    QCoro::Task<void> init() override {
        *log << QStringLiteral("init:") + ShellState::currentRoute();
        initAt = clock->elapsed();
        paintsBeforeInit = paints->count;
        co_await BasicVpnLifecycle::init();
    }
    void startLaunchFinishTask() override {
        *log << "launchFinished";
        finishedAt = clock->elapsed();
        BasicVpnLifecycle::startLaunchFinishTask();
    }
};

// Constant header inputs, so requests do not depend on the language or colour scheme of the
// machine running the tests.
struct FixedInputs : HeaderInputs {
    QString languageTag() const override { return QStringLiteral("en"); }
    bool isDarkMode() const override { return false; }
    QString adagent() const override { return {}; }
};

// Puts recording objects in place of the shared engine and lifecycle and runs the real splash page
// against them. The shared slots own those objects; the fixture keeps plain pointers to steer and
// read them.
class SplashTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // Must run before the lifecycle can be called, since it reads elapsed() and a
        // QElapsedTimer that was never started gives no defined value.
        clock.start();
        auto engineOwner = std::make_unique<RecordingEngine>(&log);
        // The plain pointer is taken before the move; afterwards engineOwner is empty. The
        // lifecycle below follows the same order.
        engine = engineOwner.get();
        EngineStartup::replaceShared(std::move(engineOwner));
        // In place before any window is shown, so the first paint of the main page is counted as
        // well.
        qApp->installEventFilter(&paints);
        auto lifecycleOwner = std::make_unique<RecordingLifecycle>(&log, &clock, &paints);
        lifecycle = lifecycleOwner.get();
        VpnLifecycle::replaceShared(std::move(lifecycleOwner));
        OVReqUtils::shared().setHeaderInputs(std::make_shared<FixedInputs>());
        // The start-up alone: the home controller's own start-up (update and core checks) stays out.
        ControllerRegistry::shared().put(std::make_unique<HomePageLogic>(HomeServices{}));
    }
    void TearDown() override {
        qApp->removeEventFilter(&paints);
        OVReqUtils::shared().setHeaderInputs(nullptr);
        ShellFixture::TearDown();
    }

    // Shows the splash page and records its status lines until the main window is up.
    QStringList runStartup() {
        makeRoot();
        auto *splash = qobject_cast<OVSplashPage *>(root()->currentPage());
        EXPECT_NE(splash, nullptr);
        QStringList statuses;
        // Connected before the window is shown, so that not even the first status line is missed.
        QObject::connect(splash->logic(), &OVSplashLogic::statusChanged,
                         [&statuses](const QString &status) { statuses << status; });
        showWindow();
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. After a timeout the statuses gathered so far are still
        // returned and compared.
        EXPECT_TRUE(waitUntil([&] { return lifecycle->finishedAt >= 0; }, 20000));
        return statuses;
    }

    QStringList log;
    QElapsedTimer clock;
    MainPagePaints paints;
    RecordingEngine *engine = nullptr;
    RecordingLifecycle *lifecycle = nullptr;
};

}  // namespace

TEST_F(SplashTest, StartUpShowsItsThreeStepsThenTheMainWindowThenFinishesTheLaunch) {
    const QStringList statuses = runStartup();
    const S &s = S::current();
    EXPECT_EQ(statuses, (QStringList{s.init_network(), s.test_best_node(), s.update_user_config()}));
    // Only the first three entries are compared, so later ones such as "launchFinished" do not
    // matter here. The route inside the "init:" entry proves that the main window came before the
    // handler.
    EXPECT_EQ(log.mid(0, 3), (QStringList{"initService", "loadAdagent", "init:/winMainTabbarView"}))
        << "the main window is up before the host-call handler is installed";
    EXPECT_GE(lifecycle->paintsBeforeInit, 1) << "and has drawn its first frame";
    EXPECT_TRUE(host->methods().contains("getAvailableApiAndWeb"));
    // Counted from the moment init was entered, so the time init itself takes is included; only
    // the lower bound is checked, as a slow machine may take longer.
    EXPECT_GE(lifecycle->finishedAt - lifecycle->initAt, 350) << "the launch finishes 350 ms after the handler";
    // A depth of one means the main window took the place of the splash page and was not stacked
    // on top of it.
    EXPECT_EQ(root()->depth(), 1);
    EXPECT_FALSE(ControllerRegistry::shared().isRegistered<OVSplashLogic>()) << "released with the splash page";
    EXPECT_FALSE(log.contains("coreRunning")) << "no stored connection, nothing to check";
}

TEST_F(SplashTest, AFailedEngineStartSkipsToTheClosingStepsQuietly) {
    // Set before the start-up runs, as initService reads it when called. The best-node step and
    // its host call then drop out, while the first and last status lines and the launch finish
    // remain.
    engine->failStart = true;
    const QStringList statuses = runStartup();
    const S &s = S::current();
    EXPECT_EQ(statuses, (QStringList{s.init_network(), s.update_user_config()}));
    EXPECT_FALSE(host->methods().contains("getAvailableApiAndWeb"));
    EXPECT_EQ(root()->currentRoute(), Routes::winMainTabbarView);
    EXPECT_EQ(OverlayHost::current()->toast(), nullptr) << "no message";
}

TEST_F(SplashTest, AConnectedFlagWithoutARunningCoreIsCleared) {
    // Both rounds begin with a stored connected flag. With the core stopped the flag must turn
    // false and one event must be sent; with the core running the flag stays true and no event is
    // sent.
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running);
        QCoro::waitFor(prefs::connected.set(true));
        engine->coreRunning = running;
        int statusEvents = 0;
        // Subscribed after the flag is set and before the start-up, so only events from this
        // round's start-up are counted. The subscription ends with the round.
        EventSubscription subscription = EventBus::shared().listen([&](const QString &event) {
            if (event == EventKeys::kvpnStatusChangedNotificationKey) ++statusEvents;
        });
        runStartup();
        EXPECT_TRUE(log.contains("coreRunning"));
        EXPECT_EQ(prefs::connected.value(), running);
        if (running) {
            EXPECT_TRUE(waitSettled());  // a status event would have been delivered by now
        } else {
            // The result is not checked here because the count below does that: after a timeout it
            // is still 0 and fails against the expected 1.
            waitUntil([&] { return statusEvents >= 1; });
        }
        EXPECT_EQ(statusEvents, running ? 0 : 1);
        // Ends this round's app so that the second round goes through a whole start-up of its own;
        // settle() then lets pending events run out.
        delete app;
        app = nullptr;
        settle();
        // Both rounds share one engine, lifecycle and log. An old "coreRunning" entry would
        // satisfy the next round's check without a call, and an old finishedAt would end the wait
        // in runStartup at once.
        log.clear();
        lifecycle->finishedAt = -1;
    }
}

// A returning user is signed in from the record without its configuration, megabytes the main
// window does not need; once the main window is in, the configuration follows without a connect.
TEST_F(SplashTest, AReturningUsersConfigurationIsRestoredOnceTheMainWindowIsIn) {
    // One mebibyte of the letter n inside a JSON string: large, yet still valid JSON.
    const QString config = QStringLiteral("{\"outbounds\":[\"") + QString(1024 * 1024, QLatin1Char('n')) + QStringLiteral("\"]}");
    {
        // A separate user object writes the record and is gone before the start-up, so the shared
        // user can learn the token and configuration only from what was stored.
        OVUser previous;
        previous.setToken(QStringLiteral("session-token"));
        previous.setSingboxConfigString(config);
        QCoro::waitFor(previous.saveUserInfo());
    }
    OVUser &user = OVUser::shared();
    // Taken before the start-up, so a restore that happens at any point during or after it shows
    // as a changed version.
    const quint64 before = user.configVersion();
    runStartup();
    EXPECT_TRUE(user.isLoggedIn());
    // config() is asked only after the version has changed. Asked earlier, the call itself might
    // be what brings the configuration in, and the test would prove nothing.
    EXPECT_TRUE(waitUntil([&] { return user.configVersion() != before; })) << "restored without being asked for";
    EXPECT_EQ(QCoro::waitFor(user.config()), config);
    // The shared user and the stored record outlive this test, so both are emptied for the tests
    // that follow.
    user.setToken(std::nullopt);
    user.setSingboxConfigString(std::nullopt);
    QCoro::waitFor(prefs::userRecord.reset());
}

// The stored record is read at the start, not mapped: another process that rewrites its file in
// place meanwhile (a sync tool: cut short, later copied over) neither ends the app nor costs the
// user the session or the configuration.
TEST_F(SplashTest, ARecordRewrittenInPlaceDuringTheStartLosesNothing) {
    const QString config = QStringLiteral("{\"outbounds\":[\"") + QString(1024 * 1024, QLatin1Char('n')) + QStringLiteral("\"]}");
    {
        OVUser previous;
        previous.setToken(QStringLiteral("session-token"));
        previous.setUserId(QStringLiteral("10001"));
        previous.setSingboxConfigString(config);
        QCoro::waitFor(previous.saveUserInfo());
    }
    // The record's own file beside the store.
    const QDir folder = QFileInfo(PreferenceStore::shared().file().path()).absoluteDir();
    QString recordFile;
    QByteArray record;
    // Looks for the record among the value files by its first bytes, the opening of a JSON object
    // whose first key is "token". Its name and full content are kept, to cut the file short and
    // later put it back.
    for (const QString &name : folder.entryList({QStringLiteral("*.value-*")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        if (bytes.startsWith("{\"token\"")) std::tie(recordFile, record) = std::pair(file.fileName(), bytes);
    }
    // Without the file's name there is nothing to rewrite, so the test ends here.
    ASSERT_FALSE(recordFile.isEmpty());
    // Replacing the file by renaming another over it would leave a reader's open file or mapping
    // untouched; emptying and refilling the same file does not. A failed ASSERT in here leaves
    // only the lambda, though the test still counts as failed.
    const auto rewriteInPlace = [&](const QByteArray &bytes) {
        QFile file(recordFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));  // the same file, as truncate and cp leave it
        ASSERT_TRUE(file.resize(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    OVUser &user = OVUser::shared();
    const quint64 before = user.configVersion();
    bool cut = false;
    // Cuts the file at the first user-info event, in the middle of the start-up. The cut flag is
    // set before the rewrite, so later events leave the file alone.
    const EventSubscription restored = EventBus::shared().listen([&](const QString &event) {
        if (event != EventKeys::kOVUserInfoChangedNotification || cut) return;
        cut = true;
        // Keeps the first third and drops the rest, so the file no longer holds a complete record.
        rewriteInPlace(record.first(record.size() / 3));
    });
    runStartup();
    // Proves that the event came and the file really was cut during the start-up; otherwise the
    // checks below would pass on an untouched record.
    ASSERT_TRUE(cut);
    EXPECT_TRUE(user.isLoggedIn());
    // The file is still cut short at this point, so a configuration that arrives now must come
    // from the bytes read at the start.
    ASSERT_TRUE(waitUntil([&] { return user.configVersion() != before; }));
    rewriteInPlace(record);
    EXPECT_EQ(QCoro::waitFor(user.config()), config);
    EXPECT_EQ(user.token(), QStringLiteral("session-token"));

    // The next start finds the same record.
    OVUser next;
    // A new object holds nothing of its own, so the token, id and configuration below come from
    // the store and show that the record is still usable.
    QCoro::waitFor(next.loadLocalUserInfo());
    EXPECT_EQ(next.token(), QStringLiteral("session-token"));
    EXPECT_EQ(next.userId(), QStringLiteral("10001"));
    EXPECT_EQ(QCoro::waitFor(next.config()), config);
    user.setToken(std::nullopt);
    user.setSingboxConfigString(std::nullopt);
    QCoro::waitFor(prefs::userRecord.reset());
}

TEST(TimeZoneReport, OffsetIsTheWholeHoursWithTheirSign) {
    // Part hours are cut towards zero: 19800 s is 5.5 h and gives 5, -12600 s is -3.5 h and gives
    // -3. The sign comes from the seconds and not from the hours, so -1800 s, cut to zero hours,
    // still reads "UTC-0", while 0 reads "UTC0".
    const struct {
        int seconds;
        const char *text;
    } cases[] = {{19800, "UTC5"}, {-10800, "UTC-3"}, {0, "UTC0"}, {28800, "UTC8"},
                 {-18000, "UTC-5"}, {-12600, "UTC-3"}, {-1800, "UTC-0"}, {50400, "UTC14"}};
    for (const auto &c : cases) EXPECT_EQ(OVSplashLogic::timeZoneOffsetText(c.seconds), c.text) << c.seconds;
}

TEST(TimeZoneReport, QueryCarriesTheUserAndTheZoneEncoded) {
    // Taken once and used for both the address and the expected values, so a clock change between
    // two readings cannot make them differ.
    const QDateTime now = QDateTime::currentDateTime();
    const QUrl url = OVSplashLogic::timeZoneReportUrl("https://api.example.com/", "10001", now);
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), "https://api.example.com/h5/user/correctIp");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("userName"), "10001");
    // Compared fully decoded, since an abbreviation may hold characters that are percent-encoded
    // in the address.
    EXPECT_EQ(query.queryItemValue("timeZoneName", QUrl::FullyDecoded), now.timeZoneAbbreviation());
    EXPECT_EQ(query.queryItemValue("timeZoneOffset"), OVSplashLogic::timeZoneOffsetText(now.offsetFromUtc()));
    // QUrlQuery leaves a plus sign as it stands, and servers commonly read it as a space in a
    // query. The id must therefore already carry it as %2B.
    const QUrl plus = OVSplashLogic::timeZoneReportUrl("https://a/", "a+b", now);
    EXPECT_TRUE(plus.toString(QUrl::FullyEncoded).contains("userName=a%2Bb")) << "a plus sign is not a space";
}

TEST_F(SplashTest, TimeZoneReportGoesToTheFirstApiBaseOnlyForAKnownUser) {
    RawHttpServer service;
    service.reply = RawHttpServer::response(200, "{}");
    const QStringList savedApi = OVReqUtils::apiList();
    // The local server becomes the first base. Its "api/" ending joined to "h5/user/correctIp"
    // gives the path expected in the request line below. The old list is put back at the end
    // because it is shared state.
    OVReqUtils::setApiList({service.baseUrl() + "api/"});
    OVSplashLogic::updateUserTimezone();
    EXPECT_TRUE(service.requests.isEmpty()) << "no user id: no report";

    // A report without the user id would have come before the one sent after it.
    OVUser::shared().setUserId(QStringLiteral("10001"));
    OVSplashLogic::updateUserTimezone();
    ASSERT_TRUE(waitUntil([&] { return !service.requests.isEmpty(); }));
    EXPECT_EQ(service.requests.size(), 1) << "no user id: no report";
    const QByteArray head = RawHttpServer::head(service.requests.first());
    EXPECT_TRUE(head.startsWith("GET /api/h5/user/correctIp?userName=10001&timeZoneName=")) << head.toStdString();
    EXPECT_TRUE(head.contains("&timeZoneOffset=UTC"));
    EXPECT_TRUE(RawHttpServer::header(service.requests.first(), "peach").isEmpty()) << "no service headers";
    OVReqUtils::setApiList(savedApi);
}

// The first stamp ends in 123 and is replaced by the one ending in 999. Once the agreement is
// stored, the later 1800000000000 is ignored and 999 stays. The stored value is encrypted, so each
// check decrypts it first.
TEST_F(SplashTest, LaunchStampRenewsUntilTheTermsAreAccepted) {
    // Removed and not set to false: a missing key must count as not agreed, as on a first launch.
    QCoro::waitFor(SpUtil::remove(prefs::privacyAgreed.key()));
    QCoro::waitFor(LoginStamp::renewUnlessAgreed(1700000000123));
    EXPECT_EQ(OVCommonUtils::ovDecryptStr(prefs::launchTime.value()), "1700000000123");
    QCoro::waitFor(LoginStamp::renewUnlessAgreed(1700000000999));
    EXPECT_EQ(OVCommonUtils::ovDecryptStr(prefs::launchTime.value()), "1700000000999");
    QCoro::waitFor(SpUtil::putBool(prefs::privacyAgreed.key(), true));
    QCoro::waitFor(LoginStamp::renewUnlessAgreed(1800000000000));
    EXPECT_EQ(OVCommonUtils::ovDecryptStr(prefs::launchTime.value()), "1700000000999") << "kept once agreed";
    QCoro::waitFor(SpUtil::remove(prefs::privacyAgreed.key()));
}
