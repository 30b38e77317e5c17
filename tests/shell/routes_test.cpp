// The route table, the tab navigators and the navigation helpers, on the real main window.
#include <QSet>

#include "orvane/route/page_registry.h"
#include "orvane/route/placeholder_page.h"
#include "orvane/route/route_parameters.h"
#include "orvane/pages/account_setting/subpage/windows_proxy_mode/windows_proxy_mode_page.h"
#include "orvane/pages/splash/ov_splash_page.h"
#include "orvane/route/tv_routes.h"
#include "tests/shell/shell_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// A controller that a probe page registers while it is built.
class ProbeLogic : public OVLogic {};

// The page "/windowsProxyMode" (never opened on this desktop) as a probe that registers
// ProbeLogic; its own page is put back afterwards.
struct ProbePage {
    ProbePage() {
        PageRegistry::shared().add(Routes::windowsProxyMode, [] {
            ControllerRegistry::shared().findOrPut<ProbeLogic>([] { return std::make_unique<ProbeLogic>(); });
            return new QWidget;
        });
    }
    ~ProbePage() {
        PageRegistry::shared().add(Routes::windowsProxyMode, [] { return new WindowsProxyModePage; });
    }
};

class RoutesTest : public ShellFixture {};

}  // namespace

TEST(RouteTable, HoldsTheFortyThreeNamesInOrderWithOneDialogRoute) {
    const QList<RouteEntry> &table = Routes::routers();
    ASSERT_EQ(table.size(), 43);
    EXPECT_EQ(table.first().name, "/splash");
    EXPECT_EQ(table[32].name, "/winMainTabbarView");
    QSet<QString> names;
    for (const RouteEntry &entry : table) {
        EXPECT_TRUE(entry.name.startsWith('/')) << entry.name.toStdString();
        names.insert(entry.name);
        if (entry.name == Routes::tvSelNode) {
            EXPECT_EQ(entry.transition, RouteTransition::Fade);
            EXPECT_FALSE(entry.opaque);
            EXPECT_TRUE(entry.fullscreenDialog);
        } else {
            EXPECT_EQ(entry.transition, RouteTransition::Default) << entry.name.toStdString();
            EXPECT_TRUE(entry.opaque);
            EXPECT_FALSE(entry.fullscreenDialog);
        }
    }
    EXPECT_EQ(names.size(), 43) << "one entry per name";
    EXPECT_EQ(Routes::desktopRouters().size(), 2);
    EXPECT_EQ(Routes::desktopRouters()[0].name, "/splash");
    EXPECT_EQ(Routes::desktopRouters()[1].name, "/winMainTabbarView");
}

TEST(RouteTable, TabListsStartWithTheirRootAndHoldEveryNameOnce) {
    struct Case {
        TabRouteList &list;
        int id;
    };
    const Case cases[] = {{DesktopHomeRoutes::list(), 3},
                          {DesktopNodeListRoutes::list(), 6},
                          {DesktopMineRoutes::list(), 2},
                          {DesktopNoticeListRoutes::list(), 7}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.list.navigatorId(), c.id);
        const QList<RouteEntry> &first = c.list.routers();
        const QList<RouteEntry> &second = c.list.routers();
        EXPECT_EQ(&first, &second) << "the list is kept";
        ASSERT_EQ(first.size(), 44);
        EXPECT_EQ(first.first().name, "/");
        QSet<QString> names;
        for (const RouteEntry &entry : first) names.insert(entry.name);
        EXPECT_EQ(names.size(), 44);
        EXPECT_EQ(c.list.find(Routes::tvSelNode)->transition, RouteTransition::SlideFadeFromRight)
            << "tabs slide and fade in whatever the entry declares";
        EXPECT_FALSE(c.list.find("/nowhere"));
    }
    EXPECT_EQ(Routes::navigatorIdOfTab(0), 3);
    EXPECT_EQ(Routes::navigatorIdOfTab(1), 6);
    EXPECT_EQ(Routes::navigatorIdOfTab(2), 2);
    EXPECT_EQ(Routes::navigatorIdOfTab(3), 7);
    EXPECT_EQ(Routes::navigatorIdOfTab(4), Routes::kRootNavigatorId);
}

// Every name of the tables has a page of its own; only a name outside them builds the
// placeholder, which names the route.
TEST(RouteTable, EveryNameHasItsOwnPageAndOnlyUnknownNamesBuildAPlaceholder) {
    QList<RouteEntry> entries = Routes::routers();
    entries << Routes::desktopRouters() << TvRoutes::routers();
    for (const RouteEntry &entry : entries) EXPECT_TRUE(PageRegistry::shared().contains(entry.name)) << entry.name.toStdString();
    std::unique_ptr<QWidget> splash(PageRegistry::shared().build(Routes::splash));
    EXPECT_NE(qobject_cast<OVSplashPage *>(splash.get()), nullptr);
    splash.reset();
    ControllerRegistry::shared().remove<OVSplashLogic>();
    const QString unknown = QStringLiteral("/noSuchPage");
    std::unique_ptr<QWidget> later(PageRegistry::shared().build(unknown));
    auto *placeholder = qobject_cast<PlaceholderPage *>(later.get());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->routeName(), unknown);
}

TEST(RouteParameters, ComeFromTheQueryAndAreTexts) {
    const struct {
        QString name;
        QMap<QString, QString> parameters;
    } cases[] = {
        {"/overTheWallNavigation?id=37", {{"id", "37"}}},
        {"/overTheWallNavigation?id=abc", {{"id", "abc"}}},
        {"/overTheWallNavigation?id=a%26b&x=", {{"id", "a&b"}, {"x", ""}}},
        {"/community", {}},
    };
    for (const auto &c : cases) {
        RouteParameters::setFromName(c.name);
        EXPECT_EQ(RouteParameters::current(), c.parameters) << c.name.toStdString();
    }
    EXPECT_EQ(RouteParameters::withQuery("/overTheWallNavigation", {{"id", "12"}}), "/overTheWallNavigation?id=12");
    EXPECT_EQ(RouteParameters::withQuery("/x", {{"id", "a&b c"}}), "/x?id=a%26b%20c");
    EXPECT_EQ(RouteParameters::withQuery("/x", {}), "/x");
}

TEST_F(RoutesTest, APushOpensInTheSelectedTabAndLeavesWithIt) {
    showMainWindow();
    WinMainTabbarViewLogic *tabs = WinMainTabbarViewLogic::obtain();
    ProbePage probe;
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab);
        gate->answer = true;
        QCoro::waitFor(tabs->tapItem(tab));
        settle();
        ASSERT_EQ(tabs->selectedIndex(), tab);
        Navigator *navigator = Navigator::withId(Routes::navigatorIdOfTab(tab));
        ASSERT_NE(navigator, nullptr);
        EXPECT_EQ(navigator->currentRoute(), "/");
        ASSERT_NE(Routes::toNamed(Routes::windowsProxyMode), nullptr);
        EXPECT_EQ(navigator->depth(), 2);
        EXPECT_EQ(Routes::toNamed(Routes::windowsProxyMode), nullptr) << "the page on top is not pushed twice";
        EXPECT_EQ(navigator->depth(), 2);
        EXPECT_EQ(root()->depth(), 1) << "the rail stays: nothing goes on the root navigator";
        EXPECT_TRUE(ControllerRegistry::shared().isRegistered<ProbeLogic>());

        // Another tab and back: the tab starts again from its root page.
        QCoro::waitFor(tabs->tapItem(tab == 0 ? 1 : 0));
        settle();
        EXPECT_FALSE(ControllerRegistry::shared().isRegistered<ProbeLogic>()) << "the page's controller goes with it";
        EXPECT_EQ(Navigator::withId(Routes::navigatorIdOfTab(tab)), nullptr);
        QCoro::waitFor(tabs->tapItem(tab));
        settle();
        EXPECT_EQ(Navigator::withId(Routes::navigatorIdOfTab(tab))->depth(), 1);
    }
}

TEST_F(RoutesTest, GuardedPushesWaitForTheSignInAndCarryTheirParameters) {
    showMainWindow();
    gate->answer = false;
    EXPECT_EQ(QCoro::waitFor(Routes::toOverTheWallNavigationPage({{"id", "37"}})), nullptr);
    EXPECT_EQ(Navigator::withId(3)->depth(), 1) << "a declined sign-in pushes nothing";

    gate->answer = true;
    QPointer<RouteRecord> portal = QCoro::waitFor(Routes::toOverTheWallNavigationPage({{"id", "37"}}));
    ASSERT_TRUE(portal);
    EXPECT_EQ(portal->name(), "/overTheWallNavigation?id=37");
    EXPECT_EQ(RouteParameters::value("id"), "37");
    EXPECT_EQ(Navigator::withId(3)->depth(), 2);

    ASSERT_NE(Routes::toNamed(Routes::community), nullptr);
    EXPECT_TRUE(RouteParameters::current().isEmpty()) << "a push without a query resets them";
    EXPECT_EQ(QCoro::waitFor(Routes::authToNamed(Routes::overTheWallNavigation, {{"id", "x1"}}))->name(),
              "/overTheWallNavigation?id=x1");
    EXPECT_EQ(RouteParameters::value("id"), "x1") << "a non-integer id stays a text for the page to judge";
    EXPECT_EQ(gate->requests, 3);
    EXPECT_EQ(Routes::toNamed("/noSuchPage"), nullptr);
    EXPECT_EQ(Navigator::withId(3)->currentRoute(), "/overTheWallNavigation?id=x1");
}

TEST_F(RoutesTest, MineHelpersWorkOnTheMineTabOnly) {
    showMainWindow();
    WinMainTabbarViewLogic *tabs = WinMainTabbarViewLogic::obtain();
    Routes::toSetDisallowedProcess();
    Routes::untilToMainPage();
    EXPECT_EQ(Navigator::withId(DesktopMineRoutes::kNavigatorId), nullptr) << "nothing while Mine is not shown";

    QCoro::waitFor(tabs->tapItem(2));
    settle();
    Navigator *mine = Navigator::withId(2);
    ASSERT_NE(mine, nullptr);
    Routes::untilToMainPage();
    EXPECT_EQ(mine->depth(), 1);
    Routes::toNamed(Routes::vpnSetting);
    Routes::toSetDisallowedProcess();
    Routes::toSetForcedProxyProcess();
    EXPECT_EQ(mine->currentRoute(), Routes::forcedProxyProcessPage);
    EXPECT_EQ(mine->depth(), 4);
    Routes::untilToMainPage();
    EXPECT_EQ(mine->depth(), 1);
    EXPECT_EQ(mine->currentRoute(), "/");
}

TEST_F(RoutesTest, PushesDuringATransitionLandInOrderAndOnce) {
    showMainWindow();
    NavigatorSettings::shared().transition = std::chrono::milliseconds(250);
    Navigator *home = Navigator::withId(3);
    ASSERT_NE(home, nullptr);
    Routes::toNamed(Routes::vpnSetting);
    EXPECT_TRUE(home->isTransitioning());
    EXPECT_EQ(Routes::toNamed(Routes::vpnSetting), nullptr) << "a double click while it slides in";
    Routes::toNamed(Routes::setLanguage);
    home->pop(QVariant());
    home->pop(QVariant());
    Routes::toNamed(Routes::setTheme);
    EXPECT_EQ(home->depth(), 2);
    EXPECT_EQ(home->currentRoute(), Routes::setTheme);
    ASSERT_TRUE(waitUntil([&] { return !home->isTransitioning(); }));
    settle();
    // The popped pages are gone: the navigator holds the two pages of its routes only.
    EXPECT_EQ(home->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 2);
    EXPECT_TRUE(home->currentPage()->isVisible());
    EXPECT_FALSE(home->routes().first()->page()->isVisible()) << "an opaque page hides the one below";
    NavigatorSettings::shared().transition = std::chrono::milliseconds::zero();
}

TEST_F(RoutesTest, AnEnteringPageIsInViewFromTheFirstFrame) {
    showMainWindow();
    NavigatorSettings::shared().transition = std::chrono::milliseconds(300);
    Navigator *home = Navigator::withId(3);
    ASSERT_NE(home, nullptr);
    QPointer<RouteRecord> record = Routes::toNamed(Routes::vpnSetting);
    ASSERT_TRUE(record);
    const QPointer<QWidget> page = record->page();
    // Before the animation timer's first step: the next frame drawn already shows some of it.
    EXPECT_GT(page->x(), 0);
    EXPECT_LT(page->x(), home->width());
    EXPECT_TRUE(home->isTransitioning());
    ASSERT_TRUE(waitUntil([&] { return !home->isTransitioning(); }));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->x(), 0);
    NavigatorSettings::shared().transition = std::chrono::milliseconds::zero();
}

TEST_F(RoutesTest, APoppedRouteGivesItsResult) {
    showMainWindow();
    Navigator *home = Navigator::withId(3);
    QPointer<RouteRecord> record = Routes::toNamed(Routes::overTheWallNavigationDisconnect);
    ASSERT_TRUE(record);
    QVariant result;
    bool done = false;
    auto waiting = [](QPointer<RouteRecord> r, QVariant *out, bool *finished) -> QCoro::Task<void> {
        *out = co_await RouteRecord::result(r);
        *finished = true;
    };
    auto task = waiting(record, &result, &done);
    home->pop(QVariantList{true});
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(result, QVariant(QVariantList{true}));
    home->pop(QVariant());
    EXPECT_EQ(home->depth(), 1) << "the root page is never popped";
}

TEST(Navigator, AWaitForAResultEndsWhenTheNavigatorGoes) {
    auto navigator = std::make_unique<Navigator>(
        991, [](const QString &path) -> std::optional<RouteEntry> { return RouteEntry{path, [] { return new QWidget; }}; },
        QStringLiteral("/root"), RouteTransition::Default);
    QPointer<RouteRecord> record = navigator->push(QStringLiteral("/child"));
    ASSERT_TRUE(record);
    auto waiting = [](QPointer<RouteRecord> r, QVariant *out, bool *finished) -> QCoro::Task<void> {
        *out = co_await RouteRecord::result(r);
        *finished = true;
    };
    QVariant result = 1;
    bool done = false;
    auto task = waiting(record, &result, &done);
    navigator.reset();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(result.isValid());
}

TEST_F(RoutesTest, TheRootNavigatorFallsBackToTheMainTable) {
    holdStartup();
    makeRoot();
    showWindow();
    EXPECT_EQ(root()->currentRoute(), Routes::splash);
    EXPECT_EQ(ShellState::currentRoute(), Routes::splash);
    ShellTabs::setLocator({});
    ASSERT_NE(Routes::toNamed(Routes::tvSelNode), nullptr) << "without a tab shell, the root navigator";
    EXPECT_EQ(root()->depth(), 2);
    EXPECT_TRUE(root()->routes().first()->page()->isVisible()) << "a page that is not opaque leaves the one below shown";
    root()->pop(QVariant());
    Routes::replaceMainPage();
    Routes::replaceMainPage();
    settle();
    EXPECT_EQ(root()->depth(), 1);
    EXPECT_EQ(ShellState::currentRoute(), Routes::winMainTabbarView);
    EXPECT_FALSE(ControllerRegistry::shared().isRegistered<OVSplashLogic>()) << "released with the splash route";
}
