// The main window: rail, hover label, tab switching, the tray and closing to it, the Mine dot.
#include <QAction>
#include <QClipboard>
#include <QMenu>

#include "orvane/pages/home/home_page_logic.h"
#include "orvane/configs/ov_configs.h"
#include "orvane/desktop/win_main_right_page.h"
#include "orvane/desktop/win_main_tabbar_view_page.h"
#include "orvane/pages/home/home_page.h"
#include "orvane/desktop/win_tab_item.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/ov_user_info.h"
#include "orvane/pages/main_tab_view/mine_bridge.h"
#include "orvane/pages/passport/user_service.h"
#include "orvane/route/main_page_queue.h"
#include "orvane/route/overlay_entry.h"
#include "orvane/utils/event_keys.h"
#include "orvane/widgets/ov_assets.h"
#include "tests/shell/shell_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Counts the user-record refreshes; answers none.
struct CountingUserService : UserService {
    int userInfoCalls = 0;
    QCoro::Task<std::optional<QVariantMap>> getUserInfo() override {
        // The count rises when the request is made, before any answer. The empty answer means "no
        // reply", so the stored user record gets nothing new from it.
        ++userInfoCalls;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QVariantMap>> getDefaultPwd() override { co_return std::nullopt; }
};

// Collaborators a test steers: an update flag, unread notices and call counts.
struct ScriptedCollaborators : ShellCollaborators {
    bool update = false;
    bool unread = false;
    int favourites = 0;
    int mineStarts = 0;
    // Borrowed from the one test that checks the start order. It stays null elsewhere, so the
    // overrides below test it before they write.
    QStringList *order = nullptr;
    std::function<void()> upgradeListener;
    bool needUpgrade() const override { return update; }
    // Keeps the latest listener and ignores the object it is tied to. A test may call it only
    // while the page that registered it is alive.
    void addUpgradeListener(QObject *, std::function<void()> listener) override { upgradeListener = std::move(listener); }
    bool hasUnreadNotices() const override { return unread; }
    void refreshFavouriteNodes() override { ++favourites; }
    void registerHomeControllers() override {
        if (order) *order << "home";
        // The base implementation still runs, so tests get the controllers the shell itself
        // registers and not just the log entry. initMine() below does not do this: it replaces the
        // start with a count.
        ShellCollaborators::registerHomeControllers();
    }
    void initMine() override {
        if (order) *order << "mine";
        ++mineStarts;
    }
};

// Swaps the shared collaborators, user service and VPN lifecycle for steerable ones before a test
// builds the window with page(). Anything a test wants to influence during the start must
// therefore be set before it calls page().
class MainWindowTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        auto owner = std::make_unique<ScriptedCollaborators>();
        // The plain pointer is taken before ownership moves to the shared slot. It is valid only
        // as long as that slot keeps this object.
        collaborators = owner.get();
        ShellCollaborators::replaceShared(std::move(owner));
        users = std::make_shared<CountingUserService>();
        OVUser::shared().setUserService(users);
        // The 300 ms given here is what the tray exit test measures: leaving while connected must
        // take at least that long, and leaving while disconnected must take less.
        auto lifecycleOwner = std::make_unique<BasicVpnLifecycle>(std::chrono::milliseconds(300));
        VpnLifecycle::replaceShared(std::move(lifecycleOwner));
    }
    void TearDown() override {
        ShellFixture::TearDown();
        // The service is taken away last, so whatever the base teardown still runs meets the
        // counting service instead of none.
        OVUser::shared().setUserService(nullptr);
    }

    // Gives null when the shown page has another type. It shows the window anew on every call, so
    // a test calls it once and keeps the result.
    WinMainTabbarViewPage *page() { return qobject_cast<WinMainTabbarViewPage *>(showMainWindow()); }
    static void hover(QWidget *widget) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // Sent straight to the widget, so the handlers have run when this returns and a test can
        // check the hover state on its next line without waiting. The real pointer is neither
        // moved nor needed.
        QCoreApplication::sendEvent(widget, &enter);
    }
    static void leave(QWidget *widget) {
        QEvent leaveEvent(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leaveEvent);
    }

    ScriptedCollaborators *collaborators = nullptr;
    std::shared_ptr<CountingUserService> users;
};

}  // namespace

TEST_F(MainWindowTest, RailShowsFourTabsAndTheDownloadItemWithTheirIcons) {
    WinMainTabbarViewPage *main = page();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->logic()->titles(),
              (QStringList{"Home", "Mode And Locations", "Mine", "Notifications", "Mobile Download"}));
    // The first item starts at 52 and the items are 72 apart, which gives 52, 124, 196 and 268.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(main->item(i)->y(), 52 + 72 * i);
    // QRect::bottom() is the last row inside the rectangle, not the one after it. With a 600 high
    // window and a gap of 16 that is row 583, hence the extra 1.
    EXPECT_EQ(main->item(4)->geometry().bottom(), 600 - 16 - 1) << "the download item sits at the bottom";
    EXPECT_EQ(main->item(0)->iconPath(), "assets/tabimgs/tab_sel_0.png");
    EXPECT_EQ(main->item(1)->iconPath(), "assets/tabimgs/tab_nor_1.png");
    OVThemeManager::shared().changeTheme(ThemeMode::dark);
    EXPECT_EQ(main->item(4)->iconPath(), "assets/tabimgs/tab_nor_4_dark.png");
    // The theme manager is shared by the whole run, so the light theme is put back for what
    // follows.
    OVThemeManager::shared().changeTheme(ThemeMode::light);
    EXPECT_EQ(main->rightPane()->geometry(), QRect(70, 0, 481, 600));
    // The pane's navigator carries the id of the tab on show: 3 for Home here, while the profile
    // page is looked up under 2 further down.
    EXPECT_EQ(main->rightPane()->navigator()->id(), 3);
}

TEST_F(MainWindowTest, HoverLabelFollowsTheHoveredItem) {
    WinMainTabbarViewPage *main = page();
    EXPECT_FALSE(main->hoverLabel()->isVisible());
    hover(main->item(2));
    EXPECT_EQ(main->logic()->hoveredIndex(), 2);
    EXPECT_TRUE(main->hoverLabel()->isVisible());
    // Item 2 starts at 52 + 2 * 72 = 196 and the label sits 8 lower, at 204. Its left edge at 60
    // overlaps the rail by 10, since the right pane begins at 70.
    EXPECT_EQ(main->hoverLabel()->geometry().topLeft(), QPoint(60, 204));
    EXPECT_EQ(main->hoverLabel()->title(), "Mine");
    leave(main->item(2));
    EXPECT_EQ(main->logic()->hoveredIndex(), WinMainTabbarViewLogic::kNoHover);
    EXPECT_FALSE(main->hoverLabel()->isVisible());
    hover(main->item(4));
    // Centres are whole pixels, so two heights of different parity can differ by one even when the
    // label is centred on the item.
    EXPECT_NEAR(main->hoverLabel()->geometry().center().y(), main->item(4)->geometry().center().y(), 1);
}

TEST_F(MainWindowTest, TabTapsFollowTheirRules) {
    WinMainTabbarViewPage *main = page();
    OVUser::shared().setToken(QStringLiteral("token"));  // the user record refreshes only when signed in
    WinMainTabbarViewLogic *logic = main->logic();
    struct Step {
        int tap;
        bool signIn;
        int selected;
        int userRefreshes;  // in total
        int favourites;     // in total
    };
    // Each row goes on from the state the row before left, so the order matters. Entering tab 1
    // raises the favourites from 0 to 1, entering Mine raises the user refreshes from 2 to 3, and
    // the totals stay flat where a tap must do no such work.
    const Step steps[] = {
        {0, false, 0, 1, 0},  // the selected Home tab: refreshes the user record only
        {0, false, 0, 2, 0},
        {1, false, 1, 2, 1},
        {1, false, 1, 2, 1},  // a second tap on the selected tab does nothing
        {3, false, 1, 2, 1},  // Notifications while signed out: the sign-in is declined
        {3, true, 3, 2, 1},
        {2, false, 2, 3, 1},
        {4, false, 2, 3, 1},  // Mobile Download opens the browser, never selected
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.tap);
        // The answer decides the two Notifications rows: declined, the selection stays on 1;
        // accepted, it moves to 3. The other rows switch with the answer at false, so they do not
        // depend on a sign-in.
        gate->answer = step.signIn;
        QTest::mouseClick(main->item(step.tap), Qt::LeftButton);
        // A tap that did more than it should shows in the totals of the steps after it.
        waitUntil([&] {
            // Runs pending work on every round of the wait. If the wait times out, the checks
            // below fail one by one and show which value differs.
            settle();
            return logic->selectedIndex() == step.selected &&
                   main->rightPane()->navigator()->id() == Routes::navigatorIdOfTab(step.selected) &&
                   users->userInfoCalls == step.userRefreshes && collaborators->favourites == step.favourites;
        });
        EXPECT_EQ(logic->selectedIndex(), step.selected);
        EXPECT_EQ(main->rightPane()->navigator()->id(), Routes::navigatorIdOfTab(step.selected));
        EXPECT_EQ(users->userInfoCalls, step.userRefreshes);
        EXPECT_EQ(collaborators->favourites, step.favourites);
    }
    // Stops the test before first() is called on an empty list. A count of 1 also shows that no
    // other tap in the table opened an address.
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.first().toString(), OVReqUtils::webList().first() + "download?lang=en");
    // The search covers the whole tree below the page, so a navigator left over from an earlier
    // tab would be counted too.
    EXPECT_EQ(main->findChildren<Navigator *>().size(), 1) << "only the shown tab's navigator lives";
}

// Without a browser Mobile Download puts its address on the clipboard and says so.
TEST_F(MainWindowTest, MobileDownloadWithoutABrowserCopiesTheAddressAndSaysSo) {
    WinMainTabbarViewPage *main = page();
    opener->opens = false;
    // Emptied first, so the address found later can only have come from this tap.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(main->item(4), Qt::LeftButton);
    const QString address = OVReqUtils::webList().first() + "download?lang=en";
    // The alert is searched for from the window, not the page, and appears some time after the
    // click.
    ASSERT_TRUE(waitUntil([&] { return window->findChild<QLabel *>("alertMessage") != nullptr; }));
    EXPECT_EQ(window->findChild<QLabel *>("alertMessage")->text(), S::current().link_open_failed_copied());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    // The opener records the address even when it refuses, so this shows the browser was tried
    // once before the clipboard was used.
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.first().toString(), address);
    EXPECT_EQ(main->logic()->selectedIndex(), 0) << "the tab stays";
}

// The start draws the home page's background on a worker while the splash page waits, for the
// size the home page then has: the main window's first frame finds it drawn.
TEST_F(MainWindowTest, TheHomeBackgroundIsPreparedForTheSizeTheHomePageHas) {
    WinMainTabbarViewPage *main = page();
    ASSERT_NE(main, nullptr);
    auto *home = main->findChild<HomePage *>();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(home->isVisible());
    // The expected size is worked out from the window alone, which is possible before a home page
    // exists. If the layout changes and this function does not, the prepared picture has the wrong
    // size.
    EXPECT_EQ(home->size(), WinMainTabbarViewPage::homePageSize(*main->window()));
    EXPECT_EQ(home->backgroundAsset(), HomePage::backgroundAsset(false));
}

// The start draws the rail's icons on workers while the splash page waits: what it draws is what
// each item of the main page, as the start shows it, then paints.
TEST_F(MainWindowTest, TheRailIconsArePreparedAsTheItemsPaintThem) {
    WinMainTabbarViewPage *main = page();
    ASSERT_NE(main, nullptr);
    const qreal ratio = 1.75;  // a ratio no paint of this run uses
    WinTabItem::prepareIcons(main->logic()->selectedIndex(), ratio);
    const QSizeF icon(WinTabItem::kIconSide, WinTabItem::kIconSide);
    // Checked before the lambda below is used, because it dereferences each item and cannot stop
    // the test itself.
    for (int i = 0; i < WinMainTabbarViewLogic::kItemCount; ++i) ASSERT_NE(main->item(i), nullptr);
    // Asks by the path the item itself reports. The selected item is thus looked up under its
    // selected picture and the others under their normal one, which must match what prepareIcons()
    // chose from the index.
    const auto kept = [&](int i) { return OVAssets::isKept(main->item(i)->iconPath(), icon, ratio); };
    // The drawing ends some time after prepareIcons() returns, so the items are polled. On a
    // timeout the loop below names the ones still absent.
    waitUntil([&] {
        for (int i = 0; i < WinMainTabbarViewLogic::kItemCount; ++i)
            if (!kept(i)) return false;
        return true;
    }, 10000);
    for (int i = 0; i < WinMainTabbarViewLogic::kItemCount; ++i) EXPECT_TRUE(kept(i)) << "item " << i;
}

TEST_F(MainWindowTest, RightPaneRegistersTheHomeControllersAndStartsMine) {
    QStringList order;
    // Set before the page is built, because both calls happen during the build: the list is
    // complete as soon as page() returns.
    collaborators->order = &order;
    page();
    EXPECT_EQ(order, (QStringList{"home", "mine"}));
    EXPECT_TRUE(ControllerRegistry::shared().isRegistered<MainTabViewLogic>());
    EXPECT_TRUE(ControllerRegistry::shared().isRegistered<VPNManager>());
    EXPECT_EQ(MainTabViewLogic::obtain()->state.curIndex, 0) << "the desktop keeps the phone layout on Home";
}

TEST(MainTabViewLogic, RegistersVPNManagerBeforeAnyoneLooksForIt) {
    ControllerRegistry &registry = ControllerRegistry::shared();
    // The registry is shared by the whole run, and earlier tests may have left both controllers in
    // it. Without removing them the first check would say nothing about what obtain() registers.
    registry.remove<VPNManager>();
    registry.remove<MainTabViewLogic>();
    // Deferred deletions normally wait for an event loop, and this test runs none, so they are
    // carried out by hand before the registry is looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(registry.isRegistered<VPNManager>());
    MainTabViewLogic *logic = MainTabViewLogic::obtain();
    EXPECT_TRUE(registry.isRegistered<VPNManager>()) << "its construction registers VPNManager";
    EXPECT_EQ(MainTabViewLogic::obtain(), logic) << "register-or-keep";
    registry.remove<MainTabViewLogic>();
    registry.remove<VPNManager>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MainWindowTest, ClosingHidesToTheTrayOrMinimisesWithoutOne) {
    page();
    manager->setPreventClose(true);
    ASSERT_TRUE(waitDelivered(host->messenger));  // the calls of the start have reached the host
    // Cleared only after the start's calls have arrived. Otherwise a late one would land in the
    // list, and the exact comparison below would fail.
    host->calls.clear();
    window->close();
    EXPECT_FALSE(window->isVisible()) << "hidden, not closed";
    waitUntil([&] { return !host->argumentsOf("setActivationPolicy").isEmpty(); });
    EXPECT_EQ(host->argumentsOf("setActivationPolicy"), QVariantList{"accessory"});

    host->calls.clear();
    window->show();
    QEvent activate(QEvent::WindowActivate);
    // The activation is sent by hand, so the test does not depend on the window system giving the
    // window focus.
    QCoreApplication::sendEvent(window, &activate);
    waitUntil([&] { return host->argumentsOf("setActivationPolicy").contains("regular"); });
    EXPECT_TRUE(host->argumentsOf("setActivationPolicy").contains("regular")) << "focus brings the taskbar entry back";

    trayAvailable = false;
    host->calls.clear();
    window->close();
    // With no tray icon to bring it back, a hidden window would be out of reach, so it must stay
    // in the taskbar.
    EXPECT_TRUE(window->isMinimized());
    ASSERT_TRUE(waitDelivered(host->messenger));  // a call taking the entry away would have reached the host
    EXPECT_TRUE(host->argumentsOf("setActivationPolicy").isEmpty());
}

TEST_F(MainWindowTest, TrayIconComesOnceThePageHasDrawnItsFirstFrame) {
    // Making the icon waits for the session bus and the X server: the page's first frame must not.
    struct FirstPaint : QObject {
        bool seen = false;
        bool iconMade = false;
        bool eventFilter(QObject *watched, QEvent *event) override {
            auto *page = qobject_cast<WinMainTabbarViewPage *>(watched);
            // The filter sits on the application and sees the events of all its objects, hence the
            // test for the page's type as well as the event.
            if (page && event->type() == QEvent::Paint && !seen) {
                seen = true;
                // A filter runs before the event reaches its target, so this is the state just
                // before the page's first paint. Returning false afterwards lets the paint go on.
                iconMade = page->tray()->icon() != nullptr;
            }
            return false;
        }
    } firstPaint;
    // Installed before page(), since the first paint may already come while the window is being
    // shown.
    qApp->installEventFilter(&firstPaint);
    WinMainTabbarViewPage *main = page();
    ASSERT_TRUE(waitUntil([&] { return firstPaint.seen; }));
    qApp->removeEventFilter(&firstPaint);
    EXPECT_FALSE(firstPaint.iconMade);
    ASSERT_TRUE(waitUntil([&] { return main->tray()->icon() != nullptr; }));
    EXPECT_TRUE(main->tray()->icon()->isVisible());
    EXPECT_EQ(main->tray()->currentIconPath(), "assets/imgs/tray/tray_off.png");
}

// What waits for the main page runs once the page has drawn its first frame, in the order it was
// added and from the event loop; work whose owner went first never runs.
TEST_F(MainWindowTest, WhatWaitsForTheMainPageRunsAfterItsFirstFrameInOrder) {
    struct Log : QObject {
        QStringList lines;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint && qobject_cast<WinMainTabbarViewPage *>(watched) &&
                !lines.contains("paint"))
                lines << "paint";
            return false;
        }
    } log;
    QObject owner;
    auto going = std::make_unique<QObject>();
    MainPageQueue::add(&owner, [&] { log.lines << "first"; });
    MainPageQueue::add(going.get(), [&] { log.lines << "gone"; });
    MainPageQueue::add(&owner, [&] { log.lines << "second"; });
    // The owner goes after its work was queued and before the page exists, so its entry is still
    // waiting at that point.
    going.reset();
    qApp->installEventFilter(&log);
    page();
    // "second" was added last, so once it is logged the earlier entries have had their turn, and
    // "gone" would show between the other two.
    ASSERT_TRUE(waitUntil([&] { return log.lines.contains("second"); }));
    qApp->removeEventFilter(&log);
    EXPECT_EQ(log.lines, (QStringList{"paint", "first", "second"}));

    // The first frame is long drawn here, so new work must not wait for another paint.
    MainPageQueue::add(&owner, [&] { log.lines << "once in"; });
    EXPECT_FALSE(log.lines.contains("once in")) << "from the event loop, not inside the call";
    ASSERT_TRUE(waitUntil([&] { return log.lines.contains("once in"); }));
}

TEST_F(MainWindowTest, TrayFollowsTheConnectedFlagAndSwitchesThroughTheHomePage) {
    WinMainTabbarViewPage *main = page();
    DesktopTray *tray = main->tray();
    ASSERT_TRUE(waitUntil([&] { return tray->icon() != nullptr; }));
    EXPECT_EQ(tray->currentIconPath(), "assets/imgs/tray/tray_off.png");
    QStringList labels;
    // A separator has no text of its own, so it is written as a dash to keep its place in the
    // list.
    for (QAction *action : tray->menu()->actions()) labels << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(labels, (QStringList{"console", "open vpn", "-", "Exit"}));
    EXPECT_FALSE(tray->menu()->actions()[2]->isEnabled());
    EXPECT_EQ(tray->icon()->toolTip(), "Corvantis VPN");

    QStringList fired;
    EventSubscription subscription = EventBus::shared().listen([&](const QString &event) { fired << event; });
    tray->action(DesktopTray::kVpnSwitch)->trigger();
    waitUntil([&] { return fired.contains(EventKeys::kvpnShouldOpenNotificationKey); });
    EXPECT_TRUE(fired.contains(EventKeys::kvpnShouldOpenNotificationKey));
    EXPECT_TRUE(ControllerRegistry::shared().find<VPNManager>());

    QCoro::waitFor(prefs::connected.set(true));
    // The flag is stored before the event is fired, because the event carries no value: whoever
    // hears it reads the flag again.
    EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);
    waitUntil([&] { return tray->currentIconPath() == "assets/imgs/tray/tray_on.png"; });
    EXPECT_EQ(tray->currentIconPath(), "assets/imgs/tray/tray_on.png");
    EXPECT_EQ(tray->action(DesktopTray::kVpnSwitch)->text(), "close vpn");
    EXPECT_TRUE(ControllerRegistry::shared().find<VPNManager>()->isConnected());
    fired.clear();
    tray->action(DesktopTray::kVpnSwitch)->trigger();
    waitUntil([&] { return !fired.isEmpty(); });
    // Looks at the first event only, as the disconnect that follows may fire more.
    EXPECT_EQ(fired.first(), EventKeys::kvpnShouldCloseNotificationKey);
    // The home page takes the request and disconnects.
    auto *home = ControllerRegistry::shared().find<HomePageLogic>();
    ASSERT_NE(home, nullptr);
    // The disconnect must be over before the flag is set again below. Otherwise its late changes
    // and events would mix with those of the next click.
    ASSERT_TRUE(waitUntil([home] { return home->state().phase() == ConnectPhase::disconnected && !home->isBusy(); }));
    ASSERT_TRUE(waitSettled());  // the events the disconnect fired reach the listeners before the next look

    // The flag is read at the click, whatever the label says.
    QCoro::waitFor(prefs::connected.set(false));
    fired.clear();
    tray->action(DesktopTray::kVpnSwitch)->trigger();
    waitUntil([&] { return !fired.isEmpty(); });
    EXPECT_EQ(fired.first(), EventKeys::kvpnShouldOpenNotificationKey);

    window->hide();
    tray->action(DesktopTray::kConsole)->trigger();
    EXPECT_TRUE(window->isVisible());
    waitUntil([&] { return host->argumentsOf("setActivationPolicy").contains("regular"); });
    EXPECT_TRUE(host->argumentsOf("setActivationPolicy").contains("regular"));
}

TEST_F(MainWindowTest, TrayExitWaitsBehindTheLoadingBoxWhileConnected) {
    WinMainTabbarViewPage *main = page();
    ASSERT_TRUE(waitUntil([&] { return main->tray()->icon() != nullptr; }));
    // The host here only records exitApp, so the process lives on and the second round can run in
    // the same window.
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        host->calls.clear();
        QCoro::waitFor(prefs::connected.set(connected));
        QStringList fired;
        EventSubscription subscription = EventBus::shared().listen([&](const QString &event) { fired << event; });
        QElapsedTimer clock;
        // Started before the trigger, so the whole wait behind the loading box is measured.
        clock.start();
        main->tray()->action(DesktopTray::kExitApp)->trigger();
        if (connected) {
            // Checked without waiting: the box must be up by the time the menu action returns.
            ASSERT_NE(OverlayHost::current()->loading(), nullptr);
            EXPECT_TRUE(OverlayHost::current()->loading()->findChildren<QLabel *>().size() > 0);
            QStringList texts;
            for (QLabel *label : OverlayHost::current()->loading()->findChildren<QLabel *>()) texts << label->text();
            EXPECT_TRUE(texts.contains("Exiting, please wait"));
        }
        ASSERT_TRUE(waitUntil([&] { return host->methods().contains("exitApp"); }, 5000));
        if (connected) {
            EXPECT_GE(clock.elapsed(), 300);
            EXPECT_EQ(OverlayHost::current()->loading(), nullptr);
            EXPECT_TRUE(waitUntil([&] { return fired.contains(EventKeys::kvpnShouldCloseNotificationKey); }));
        } else {
            EXPECT_LT(clock.elapsed(), 300) << "nothing to wait for";
            EXPECT_EQ(OverlayHost::current()->loading(), nullptr);
        }
        EXPECT_FALSE(prefs::connected.value()) << "the flag is cleared before leaving";
    }
}

TEST_F(MainWindowTest, MineDotFollowsItsRules) {
    // Read before the table is built, because this reason for a dot may already be on. The last
    // two rows have no other reason, so they expect whatever it says, not a fixed value.
    const bool community = QCoro::waitFor(OvConfigs::shared().getNewCommunity());
    struct Case {
        const char *name;
        std::optional<QString> token;
        bool hasPassword;
        std::optional<QString> email;  // none: no account record
        bool update;
        bool dot;
    };
    // A missing password, record or e-mail counts only with a token. The last row lacks the
    // password and the record like "guest" and "no record" do, yet being signed out gives it no
    // dot for that.
    const Case cases[] = {
        {"guest", "t", false, "a@b.c", false, true},
        {"no record", "t", true, std::nullopt, false, true},
        {"no e-mail", "t", true, "", false, true},
        {"update", "t", true, "a@b.c", true, true},
        {"signed out, update", std::nullopt, false, std::nullopt, true, true},
        {"nothing", "t", true, "a@b.c", false, community},
        {"signed out", std::nullopt, false, std::nullopt, false, community},
    };
    WinMainTabbarViewPage *main = page();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OVUser::shared().setToken(c.token);
        OVUser::shared().setIsSetPwd(c.hasPassword);
        std::optional<OVUserInfo> info;
        // An absent e-mail leaves the record out altogether, while an empty one makes a record
        // with an empty address. Both must give a dot, by different paths.
        if (c.email) {
            info = OVUserInfo();
            info->email = *c.email;
        }
        OVUser::shared().setUserInfo(info);
        collaborators->update = c.update;
        EXPECT_EQ(QCoro::waitFor(MineBridge::compute()), c.dot);
        ASSERT_TRUE(collaborators->upgradeListener);
        // Called by hand to make the rail work out its dot again; compute() above checks the rule
        // itself, this the way it reaches the item.
        collaborators->upgradeListener();
        EXPECT_TRUE(waitUntil([&] { return main->item(2)->hasRedDot() == c.dot; }));
    }
    // Opening the community page clears the last reason; its event recomputes the dot.
    OVUser::shared().setToken(std::nullopt);
    collaborators->update = false;
    OvConfigs::shared().newCommunity();
    EXPECT_TRUE(waitUntil([&] { return !main->item(2)->hasRedDot(); }));
}

TEST_F(MainWindowTest, NoticesDotFollowsTheUnreadStateBothWays) {
    WinMainTabbarViewPage *main = page();
    EXPECT_FALSE(main->item(3)->hasRedDot()) << "off before any reply";
    collaborators->unread = true;
    // Setting the flag alone tells nobody, so the rail is asked to read it again. The dot has
    // changed by the time the call returns.
    main->logic()->refreshRail();
    EXPECT_TRUE(main->item(3)->hasRedDot());
    collaborators->unread = false;
    main->logic()->refreshRail();
    EXPECT_FALSE(main->item(3)->hasRedDot());
}

TEST_F(MainWindowTest, OtherScreensSwitchTabsThroughTheShell) {
    page();
    ShellTabs *tabs = ShellTabs::locate();
    ASSERT_NE(tabs, nullptr);
    tabs->toDesktopProfilePage();
    settle();
    EXPECT_EQ(Navigator::withId(2)->currentRoute(), "/");
    tabs->toNamed(Routes::share);
    // Needs no settling, unlike a tab switch: the route on the current navigator changes within
    // the call.
    EXPECT_EQ(Navigator::withId(2)->currentRoute(), Routes::share);
    tabs->toDesktopNoticePage();
    settle();
    EXPECT_EQ(tabs->selectedIndex(), 3);
    // Leaving the tab destroys its navigator, so a pointer to it must not be kept across a switch.
    EXPECT_EQ(Navigator::withId(2), nullptr);
    tabs->toDesktopNodesPage();
    // Asked for straight after the nodes page, with nothing run in between: the later request must
    // win.
    tabs->toDesktopHomePage();
    settle();
    EXPECT_EQ(WinMainTabbarViewLogic::obtain()->right()->page(), 0);
}
