/*
 * Gives the TV tests a window, a home controller on fakes and known global settings, and puts
 * these back afterwards. SetUp saves the overlay and TV settings, replaces them with quick ones
 * and registers a factory, so that a HomePageLogic made by TvHomeBinding calls into FakeHome.
 * showTv is a separate step: a test that needs no view leaves it out, and one that does calls it
 * before sending keys or looking up widgets. TearDown deletes the window before the controllers,
 * then restores what SetUp changed.
 */
#pragma once

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/home/tv_home_binding.h"
#include "orvane/TV/home/tv_home_logic.h"
#include "orvane/TV/main/tv_main_logic.h"
#include "orvane/TV/options/account_controller.h"
#include "orvane/TV/options/option_controller.h"
#include "orvane/TV/options/settings_controller.h"
#include "orvane/TV/search/tv_search_logic.h"
#include "orvane/TV/selnode/tv_sel_node_logic.h"
#include "orvane/TV/tv_settings.h"
#include "orvane/app/my_app.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/configs/system_appearance.h"
#include "orvane/generated/s.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/main_tab_view/main_tab_view_logic.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/navigator.h"
#include "orvane/route/overlay_entry.h"
#include "orvane/route/overlay_host.h"
#include "orvane/route/routes.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "tests/support/print_qstring.h"
#include "tests/support/test_util.h"
#include "tests/tv/tv_keys.h"

namespace ov::test {

// Stands in for the system's light or dark setting, so the result does not depend on the machine.
// It answers light until a test sets dark.
class TvAppearance : public SystemAppearance {
public:
    bool dark = false;
    bool isDark() const override { return dark; }
};

// The home controller's collaborators as fakes: connecting and disconnecting succeed at once.
struct FakeHome {
    // Counts the calls to startVPN, so a test can also show that no new connect was made.
    int starts = 0;
    int closes = 0;
    // Looked up again at each call of the signedIn service, so a test can sign out halfway
    // through.
    bool signedIn = true;
    // The lambdas hold a pointer to this object, not a copy, so it has to outlive the controller
    // that receives them. In the fixture it does: TearDown removes HomePageLogic while the home
    // member still exists.
    HomeServices services() {
        HomeServices s;
        s.networkAvailable = [] { return true; };
        s.signedIn = [this] { return signedIn; };
        s.openSignIn = [] {};
        s.userInfo = [] { return std::optional<OVUserInfo>(); };
        s.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device"); };
        s.deviceInfo = []() -> QCoro::Task<QVariantMap> { co_return QVariantMap(); };
        s.deviceDiyName = [](const QString &) { return std::optional<QString>(); };
        // The connected preference is already true when the task returns its result, so code that
        // goes on after a successful start finds both in agreement. closeVPN does the same with
        // false.
        s.startVPN = [this]() -> QCoro::Task<bool> {
            ++starts;
            co_await prefs::connected.set(true);
            co_return true;
        };
        s.closeVPN = [this]() -> QCoro::Task<void> {
            ++closes;
            co_await prefs::connected.set(false);
        };
        s.report = [](const QString &) -> QCoro::Task<void> { co_return; };
        s.reloadNodes = [] {};
        s.toast = [](const QString &) {};
        s.showDeviceLimit = [](qint64) {};
        s.setManagerConnected = [](bool) {};
        // Keeps the controller from connecting by itself, which would raise starts before the test
        // has done anything.
        s.connectOnStart = [] { return false; };
        return s;
    }
};

// The TV layout in a 1280 by 720 window: the TV root navigator on the TV shell, the home
// controller on fakes, no animations, English, and every TV controller dropped afterwards.
class TvFixture : public ::testing::Test {
protected:
    void SetUp() override {
        NavigatorSettings::shared().transition = std::chrono::milliseconds::zero();
        // The copy has to be taken before the next statement overwrites the shared settings; the
        // same goes for savedTv_ below.
        savedOverlay_ = OverlaySettings::shared();
        OverlaySettings::shared() = {.fade = std::chrono::milliseconds::zero(),
                                     .toastShown = std::chrono::milliseconds(60)};
        savedTv_ = TvSettings::shared();
        TvSettings::shared().animation = std::chrono::milliseconds::zero();
        auto appearance = std::make_unique<TvAppearance>();
        // Taken before the move, which leaves the local pointer empty. The theme manager owns the
        // object, and this pointer only lets a test change its dark flag.
        appearance_ = appearance.get();
        OVThemeManager::shared().setAppearance(std::move(appearance));
        OVThemeManager::shared().changeTheme(ThemeMode::light);
        // Each waitFor runs the event loop until its task is done, so the store, the language and
        // the connected flag are settled before the test body begins.
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(OVLanguageUtils::shared().init());
        S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("en")));
        QCoro::waitFor(prefs::connected.set(false));
        // The factory holds a pointer to the fixture, which is why TearDown replaces it with an
        // empty one before the fixture is destroyed.
        TvHomeBinding::setFactory([this] { return std::make_unique<HomePageLogic>(home.services()); });
        window = new QWidget;
        window->setObjectName(QStringLiteral("tvWindow"));
        new QVBoxLayout(window);
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->resize(1280, 720);
    }

    // The order matters: the widgets go first, while the controllers they may still refer to
    // exist, then the controllers, then whatever either of them left to be deleted later.
    void TearDown() override {
        delete window;
        ControllerRegistry &registry = ControllerRegistry::shared();
        registry.remove<TVMainLogic>();
        registry.remove<TVHomeLogic>();
        registry.remove<TVSearchLogic>();
        registry.remove<TvSelNodeLogic>();
        registry.remove<OptionController>();
        registry.remove<SettingsController>();
        registry.remove<AccountController>();
        registry.remove<HomePageLogic>();
        registry.remove<MainTabViewLogic>();
        registry.remove<VPNManager>();
        // Deletes at once what was handed to deleteLater. Otherwise those objects would live on
        // until some event loop of the next test ran.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TvHomeBinding::setFactory({});
        TvSettings::shared() = savedTv_;
        OverlaySettings::shared() = savedOverlay_;
        // The signed-in user is shared by the process as well, so a token or id set by one test
        // would be seen by the next.
        OVUser::shared().setToken(std::nullopt);
        OVUser::shared().setUserId(std::nullopt);
        OVUser::shared().setUserInfo(std::nullopt);
        QCoro::waitFor(prefs::connected.set(false));
    }

    // The TV root view on the TV shell, shown and active.
    void showTv() {
        // A failed ASSERT in this method returns from showTv alone, and the calling test goes on
        // unless it checks for the failure itself.
        app = new MyApp(OVLanguageUtils::transTagToLocale(QStringLiteral("en")), window, MyApp::Layout::tv);
        window->layout()->addWidget(app);
        Routes::replaceMainPage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_EQ(root()->currentRoute(), Routes::tvMainPage);
        // The focus is not there as soon as the window is active, so this waits up to three
        // seconds for an item to take it. Keys sent earlier would have no starting point.
        ASSERT_TRUE(waitUntil([] { return !TvFocus::shared().focusedId().isEmpty(); }, 3000));
    }

    Navigator *root() const { return Navigator::withId(Routes::kRootNavigatorId); }
    static QString focused() { return TvFocus::shared().focusedId(); }

    // The focus id after each key, in order.
    static QStringList trace(const QList<Qt::Key> &keys) {
        QStringList ids;
        for (Qt::Key key : keys) {
            tvKey(key);
            ids << focused();
        }
        return ids;
    }

    // Searches the whole tree below the window by object name and gives null when no widget of
    // type T has it.
    template <typename T>
    T *find(const QString &name) const {
        return window->findChild<T *>(name);
    }
    // A missing label and an empty one both give an empty text; use find to tell them apart.
    QString textOf(const QString &name) const {
        auto *label = find<QLabel>(name);
        return label ? label->text() : QString();
    }

    // An image of the window as it is drawn.
    QImage picture() const { return window->grab().toImage(); }

    FakeHome home;
    QWidget *window = nullptr;
    MyApp *app = nullptr;
    TvAppearance *appearance_ = nullptr;

private:
    OverlaySettings savedOverlay_;
    TvSettings savedTv_;
};

}  // namespace ov::test
