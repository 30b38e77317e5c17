/*
 * Sets up a small but working shell for a test and takes it down again: a plain window with the
 * root view, while the host, the sign-in, the link opener and the desktop appearance are replaced
 * by doubles that record calls or answer as told. Much of this sits in process-wide objects, so
 * what SetUp installs or a test changes there has to be put back in TearDown, or the next test
 * inherits it. A test sets the doubles' fields first, then calls makeRoot() or showMainWindow(),
 * and reads the doubles afterwards. holdStartup() has to come before the event loop first turns
 * with a splash page up.
 */
#pragma once

#include <QApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <QCoro/QCoroTimer>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "engine/standard_codec.h"
#include "engine/window_manager.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/app/app_window.h"
#include "orvane/app/basic_vpn_lifecycle.h"
#include "orvane/app/engine_startup.h"
#include "orvane/app/my_app.h"
#include "orvane/app/shell_collaborators.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/configs/system_appearance.h"
#include "orvane/desktop/desktop_shell.h"
#include "orvane/desktop/desktop_tray.h"
#include "orvane/desktop/win_main_tabbar_view_logic.h"
#include "orvane/generated/s.h"
#include "orvane/pages/main_tab_view/main_tab_view_logic.h"
#include "orvane/pages/mine/ov_mine_page_logic.h"
#include "orvane/pages/notices_list/notices_list_page_logic.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/splash/ov_splash_logic.h"
#include "orvane/route/navigator.h"
#include "orvane/route/overlay_host.h"
#include "orvane/route/routes.h"
#include "orvane/route/shell_state.h"
#include "orvane/route/sign_in_gate.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/utils/url_opener.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "tests/support/test_util.h"

namespace ov::test {

// Light until the test sets `dark` through the fixture's appearance_ pointer.
class ShellAppearance : public SystemAppearance {
public:
    bool dark = false;
    bool isDark() const override { return dark; }
};

// The host's end of "OrVane": records every call; "setActivationPolicy" answers true, anything
// else is not implemented.
struct RecordingHost {
    engine::Messenger messenger;
    QList<engine::MethodCall> calls;

    RecordingHost() {
        // The handler captures `this`, so a host must not move once built; the fixture keeps it
        // behind a unique_ptr. It is set before the messenger is installed, so that the first call
        // is already recorded.
        messenger.setHandler(engine::Side::Host, OrVaneChannel::kName,
                             [this](const QByteArray &message, engine::BinaryReply reply) {
                                 engine::MethodCall call;
                                 engine::StandardMethodCodec::decodeMethodCall(message, &call);
                                 calls.append(call);
                                 // The reply is moved into the result, which then gives the one
                                 // answer to this call.
                                 engine::MethodResult result(std::move(reply));
                                 if (call.method == QLatin1String("setActivationPolicy")) {
                                     result.success(true);
                                 } else {
                                     result.notImplemented();
                                 }
                             });
        OrVaneChannel::install(&messenger);
    }
    // The body runs before the members are destroyed, so the channel lets go of the messenger
    // while it still exists.
    ~RecordingHost() { OrVaneChannel::install(nullptr); }

    QStringList methods() const {
        QStringList names;
        for (const auto &call : calls) names << call.method;
        return names;
    }
    // Follows call order; empty when `method` was never called.
    QVariantList argumentsOf(const QString &method) const {
        QVariantList found;
        for (const auto &call : calls) {
            if (call.method == method) found << call.arguments;
        }
        return found;
    }
};

// A sign-in that answers what the test says, counting the requests.
struct ScriptedGate : SignInGate {
    bool answer = false;
    int requests = 0;
    // Never suspends, so the result is whatever `answer` holds when login() is called; set it
    // before the action that asks.
    QCoro::Task<bool> login() override {
        ++requests;
        co_return answer;
    }
};

// Records the links; `opens` false stands for a desktop without a browser.
struct RecordingOpener : UrlOpener {
    QList<QUrl> opened;
    bool opens = true;
    // A link is recorded even when `opens` is false, so a test can check both the attempt and the
    // handling of its failure.
    bool openUrl(const QUrl &url) override {
        opened << url;
        return opens;
    }
};

// The window the library runs in, with the root view on the splash page, against a recording
// host; transitions and overlays without animation, light theme, English.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        NavigatorSettings::shared().transition = std::chrono::milliseconds::zero();
        // Saved before the overwrite and put back in TearDown. A toast still stays for 60 ms, long
        // enough to be seen by a test and short enough to wait out.
        savedOverlay_ = OverlaySettings::shared();
        OverlaySettings::shared() = {.fade = std::chrono::milliseconds::zero(),
                                     .toastShown = std::chrono::milliseconds(60)};
        auto appearance = std::make_unique<ShellAppearance>();
        // Ownership moves on in the next line, so a plain pointer is kept for the test to use;
        // gate and opener below work the same way. They are valid only until the double is
        // replaced.
        appearance_ = appearance.get();
        OVThemeManager::shared().setAppearance(std::move(appearance));
        OVThemeManager::shared().changeTheme(ThemeMode::light);
        // waitFor() runs an event loop until the task ends, so both set-ups are complete before
        // the strings are loaded.
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(OVLanguageUtils::shared().init());
        S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("en")));
        host = std::make_unique<RecordingHost>();
        auto gateOwner = std::make_unique<ScriptedGate>();
        gate = gateOwner.get();
        SignInGate::replaceShared(std::move(gateOwner));
        auto openerOwner = std::make_unique<RecordingOpener>();
        opener = openerOwner.get();
        savedOpener_ = UrlOpener::replaceShared(std::move(openerOwner));
        // Reads trayAvailable at each query, so a test may change it after SetUp. The lambda
        // captures the fixture, which is why TearDown has to clear it.
        DesktopTray::setAvailabilityProbe([this] { return trayAvailable; });
        DesktopShell::install();

        window = new QWidget;
        window->setObjectName(QStringLiteral("testWindow"));
        // Becomes the window's layout and is owned by it; with zero margins the root view fills
        // the whole window.
        new QVBoxLayout(window);
        window->layout()->setContentsMargins(0, 0, 0, 0);
        manager = new engine::WindowManager(window, window);
        AppWindow::install(manager);
        window->resize(551, 600);
    }

    void TearDown() override {
        // The widgets go first, while the controllers, doubles and host they may still use exist.
        delete window;
        // A start-up held on its first step ends now (its controller is gone, so it stops).
        if (holdingEngine_) {
            // initService() awaits this same timer, so restarting it at zero resumes the held
            // coroutine on the next loop turn. That must happen before
            // EngineStartup::replaceShared(nullptr) below gives up the engine, because the
            // coroutine still touches its members.
            holdRelease.setSingleShot(true);
            holdRelease.start(0);
            // Already true when the start-up never reached the hold; otherwise `waiting` drops
            // from 1 to 0 here.
            waitUntil([this] { return holdingEngine_->waiting == 0; });
            holdingEngine_ = nullptr;
        }
        // The registry outlives the fixture, so a controller left in it would be handed to the
        // next test.
        ControllerRegistry &registry = ControllerRegistry::shared();
        registry.remove<WinMainTabbarViewLogic>();
        registry.remove<WinMainRightLogic>();
        registry.remove<MainTabViewLogic>();
        // The home and node-list controllers refer to the VPN manager: they go first.
        registry.remove<HomePageLogic>();
        registry.remove<NodeListLogic>();
        registry.remove<VPNManager>();
        registry.remove<OVSplashLogic>();
        registry.remove<NoticesListPageLogic>();
        registry.remove<OVMinePageLogic>();
        // Deletions posted by the removals run now, with the doubles and the host still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SignInGate::replaceShared(nullptr);
        UrlOpener::replaceShared(std::move(savedOpener_));
        EngineStartup::replaceShared(nullptr);
        VpnLifecycle::replaceShared(nullptr);
        ShellCollaborators::replaceShared(nullptr);
        DesktopTray::setAvailabilityProbe({});
        ShellTabs::setLocator({});
        // Goes after the users of the channel; its destructor uninstalls the messenger.
        host.reset();
        OverlaySettings::shared() = savedOverlay_;
        // The user object is shared, so a test that signed in must not leave the next one signed
        // in.
        OVUser::shared().setToken(std::nullopt);
        OVUser::shared().setUserId(std::nullopt);
        OVUser::shared().setUserInfo(std::nullopt);
        QCoro::waitFor(prefs::connected.set(false));
    }

    // The root view in the window, on the splash page (whose controller starts the start-up one
    // event-loop turn later).
    MyApp *makeRoot() {
        // Being a child of the window, the view is deleted with it in TearDown.
        app = new MyApp(OVLanguageUtils::transTagToLocale(QStringLiteral("en")), window);
        window->layout()->addWidget(app);
        return app;
    }
    void showWindow() {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // The root view showing the main window: the splash page is replaced before its start-up
    // could begin.
    QWidget *showMainWindow() {
        // No event loop may turn between these two calls, or the splash controller would begin its
        // start-up. settle() then deletes what was replaced, and only after that does showWindow()
        // let events run.
        makeRoot();
        Routes::replaceMainPage();
        settle();
        showWindow();
        EXPECT_EQ(root()->currentRoute(), Routes::winMainTabbarView);
        return root()->currentPage();
    }

    Navigator *root() const { return Navigator::withId(Routes::kRootNavigatorId); }

    // Delivers only posted deletions; timers and other posted events stay pending.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // An engine whose start-up waits until the test ends, so the splash stays on its first step.
    struct HoldingEngine : EngineStartup {
        // Borrowed from the fixture and dereferenced without a check, so it must be set before
        // initService() runs.
        QTimer *release = nullptr;
        // Counts the coroutines now suspended in initService().
        int waiting = 0;
        QCoro::Task<void> initService() override {
            ++waiting;
            // Runs until the fixture's tear-down restarts the timer at zero.
            release->setSingleShot(true);
            // Long enough not to fire during a test; awaiting a QTimer resumes at its next
            // timeout.
            release->start(std::chrono::hours(24));
            co_await *release;
            --waiting;
        }
        bool isMacAppStoreVersion() const override { return false; }
        QCoro::Task<void> loadAdagent() override { co_return; }
        QCoro::Task<bool> fetchSingboxVPNCoreRunning() override { co_return false; }
    };
    // Holds the splash's start-up on its first step.
    void holdStartup() {
        // `release` is filled in before the engine is installed, as a start-up may use it from
        // then on. The plain pointer lets TearDown watch `waiting`.
        auto engine = std::make_unique<HoldingEngine>();
        engine->release = &holdRelease;
        holdingEngine_ = engine.get();
        EngineStartup::replaceShared(std::move(engine));
    }

    // A member, so it outlives TearDown, which needs it to let the held start-up go.
    QTimer holdRelease;
    HoldingEngine *holdingEngine_ = nullptr;

    QWidget *window = nullptr;
    engine::WindowManager *manager = nullptr;
    MyApp *app = nullptr;
    std::unique_ptr<RecordingHost> host;
    ScriptedGate *gate = nullptr;
    RecordingOpener *opener = nullptr;
    ShellAppearance *appearance_ = nullptr;
    bool trayAvailable = true;

private:
    OverlaySettings savedOverlay_;
    std::unique_ptr<UrlOpener> savedOpener_;
};

}  // namespace ov::test
