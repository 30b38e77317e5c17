#include "tests/app_start/started_app.h"
#include "tests/app_start/route_walk.h"
#include "tests/app_start/hostile_texts.h"
#include "tests/support/live_heap.h"
#include "tests/widgets/toast_log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSet>

#include "orvane/desktop/win_main_right_page.h"
#include "orvane/desktop/win_main_tabbar_view_logic.h"
#include "orvane/desktop/win_main_tabbar_view_page.h"
#include "orvane/desktop/win_tab_item.h"
#include "orvane/generated/composite_message_lookup.h"
#include "orvane/generated/message_lookup.h"
#include "orvane/generated/s.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/over_the_wall_navigation/banner_carousel.h"
#include "orvane/pages/over_the_wall_navigation/category_slider.h"
#include "orvane/pages/over_the_wall_navigation/navigation_home_page.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_controller.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_disconnect_page.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_page.h"
#include "orvane/pages/upgrade/upgrade_service.h"
#include "orvane/net_req/ov_all_req.h"
#include "orvane/route/app_router.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/placeholder_page.h"
#include "orvane/route/route_parameters.h"
#include "orvane/route/shell_tabs.h"
#include "orvane/route/tv_routes.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/outside_text.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/html_body.h"
#include "orvane/widgets/marquee_text.h"
#include "orvane/widgets/network_image.h"

using namespace ov;
using namespace ov::test;

namespace {

// One start of the desktop application for the whole program.
class DesktopApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app = new StartedApp;
        ASSERT_EQ(app->started, 0);
        ASSERT_TRUE(app->reached(Routes::winMainTabbarView));
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }

    void SetUp() override { ASSERT_FALSE(OVUser::shared().isLoggedIn()); }
    // Signed out, on the Home tab, as the next test expects.
    void TearDown() override {
        if (app->sheet()) app->dismissSheet();
        app->signOut();
        clickTab(0);
    }

    static WinMainTabbarViewPage *mainWindow() {
        return qobject_cast<WinMainTabbarViewPage *>(app->root()->currentPage());
    }
    static int selectedTab() { return mainWindow()->logic()->selectedIndex(); }
    static Navigator *tabNavigator() { return mainWindow()->rightPane()->navigator(); }
    // A tab left behind ends its navigator and pages, as the event loop of the application does.
    static void clickTab(int index) {
        QTest::mouseClick(mainWindow()->item(index), Qt::LeftButton);
        // Selected, or the sign-in sheet asked for first.
        EXPECT_TRUE(waitUntil([index] { return selectedTab() == index || app->sheet(); })) << index;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <typename T = QWidget>
    static T *onTab(const QString &name) {
        QWidget *page = tabNavigator() ? tabNavigator()->currentPage() : nullptr;
        return page ? page->findChild<T *>(name) : nullptr;
    }
    static void clickOnTab(const QString &name) {
        auto *widget = onTab(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    static inline StartedApp *app = nullptr;
};

// How long a step may take on the wall clock before it counts as frozen: what a step may cost
// the UI thread is bounded by its processor time, which a busy machine does not stretch.
constexpr int kFreezeGuardMs = 60000;
// The UI thread's processor time a step or a turn may take: the sanitized build on a busy machine
// spends over a second on an ordinary sign-in's busiest turn, while what these texts did before
// they were bounded took tens of seconds or ended the process.
constexpr qint64 kUiCpuBudgetMs = 3000;

// Where a guarded place leads once signed in.
struct Destination {
    int tab;
    QString route;  // on that tab's navigator
};

}  // namespace

// Runs first, before any sign-in: a new user, signed out, finds the service's areas and
// countries under Mode And Locations.
TEST_F(DesktopApp, ANewSignedOutUserSeesTheServicesLocations) {
    ASSERT_EQ(app->service.requestCount(OVPassport::kLoginPath), 0) << "someone signed in before";
    clickTab(1);
    const NodeListState &state = NodeListLogic::shared().state();
    ASSERT_TRUE(waitUntil([&] { return !state.countryList().isEmpty(); }));
    EXPECT_FALSE(state.areaList().isEmpty());
    EXPECT_GE(app->service.requestCount(OVAllReq::kNodesPath), 1);
    auto *list = onTab<QListView>(QStringLiteral("nodeList"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(waitUntil([&] { return list->model()->rowCount() > state.areaList().size(); }));
}

// Every guarded place of the main window, tapped while signed out: the sign-in sheet opens and
// nothing else happens; once signed in on the sheet, the place opens.
TEST_F(DesktopApp, SignedOutGuardedPlacesOpenTheSheetAndGoOnAfterTheSignIn) {
    const struct Case {
        const char *name;
        std::function<void()> before;  // reaches the place
        std::function<void()> tap;
        Destination destination;
    } cases[] = {
        {"Notifications in the rail", [] {}, [] { clickTab(3); }, {3, QStringLiteral("/")}},
        {"Mine, Account Setting", [] { clickTab(2); }, [] { clickOnTab(QStringLiteral("mineCardAccount")); },
         {2, Routes::accountSetting}},
        {"the portal's category", [] {},
         [] { AppRouter::locate()->toOverTheWallNavigationPage({{QStringLiteral("id"), QStringLiteral("1")}}); },
         {0, Routes::overTheWallNavigation + QStringLiteral("?id=1")}},
    };
    const int signIns = app->service.requestCount(OVPassport::kLoginPath);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const int tabBefore = selectedTab();
        const QString routeBefore = tabNavigator()->currentRoute();
        c.tap();
        ASSERT_TRUE(app->sheetShown());
        EXPECT_EQ(selectedTab(), tabBefore);
        EXPECT_EQ(tabNavigator()->currentRoute(), routeBefore);

        app->signInOnSheet();
        EXPECT_TRUE(waitUntil([&] {
            return selectedTab() == c.destination.tab && tabNavigator()->currentRoute() == c.destination.route;
        }));
        EXPECT_EQ(app->service.requestCount(OVPassport::kLoginPath), signIns + (&c - cases) + 1);
        app->signOut();
        clickTab(0);
    }
}

TEST_F(DesktopApp, ADeclinedSignInOpensNothing) {
    const int signIns = app->service.requestCount(OVPassport::kLoginPath);
    clickTab(3);
    ASSERT_TRUE(app->sheetShown());
    app->dismissSheet();
    EXPECT_EQ(selectedTab(), 0);

    // The China Mode switch of the VPN settings.
    clickTab(2);
    ASSERT_NE(ShellTabs::locate(), nullptr);
    ShellTabs::locate()->toNamed(Routes::vpnSetting);
    ASSERT_TRUE(waitUntil([] { return tabNavigator()->currentRoute() == Routes::vpnSetting; }));
    QWidget *row = onTab(QStringLiteral("backCNModeRow"));
    ASSERT_NE(row, nullptr);
    QWidget *toggle = row->findChild<QWidget *>(QStringLiteral("settingSwitch"));
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    ASSERT_TRUE(app->sheetShown());
    app->dismissSheet();
    EXPECT_EQ(tabNavigator()->currentRoute(), Routes::vpnSetting);
    EXPECT_EQ(app->service.requestCount(OVPassport::kLoginPath), signIns);
}

// The globe of the home page opens the portal's home; a category opens the portal on it (the
// route's "id" selects its tab), and the pictures page builds.
TEST_F(DesktopApp, PortalRoutesOpenTheirPagesAndTheCategoryOfTheRoute) {
    QCoro::waitFor(OVPassport::shared().loginWithUserAccountAndPwd(StartedApp::kPassword, StartedApp::kUser, false));
    ASSERT_TRUE(OVUser::shared().isLoggedIn());
    ShellTabs::locate()->toNamed(Routes::overTheWallNavigationHome);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<NavigationHomePage *>(tabNavigator()->currentPage()) != nullptr; }));

    AppRouter::locate()->toOverTheWallNavigationPage({});
    OverTheWallNavigationPage *portal = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        portal = qobject_cast<OverTheWallNavigationPage *>(tabNavigator()->currentPage());
        return portal && portal->controller().state().tabs.size() > 1;
    }));
    EXPECT_EQ(portal->controller().state().currentIndex, 0);
    const qint64 wanted = portal->controller().state().tabs.at(1).id;
    tabNavigator()->pop();
    ASSERT_TRUE(waitUntil([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return qobject_cast<NavigationHomePage *>(tabNavigator()->currentPage()) != nullptr;
    }));

    AppRouter::locate()->toOverTheWallNavigationPage({{QStringLiteral("id"), QString::number(wanted)}});
    ASSERT_TRUE(waitUntil([&] {
        portal = qobject_cast<OverTheWallNavigationPage *>(tabNavigator()->currentPage());
        return portal && portal->controller().state().tabs.size() > 1;
    }));
    EXPECT_EQ(RouteParameters::value(QStringLiteral("id")), QString::number(wanted));
    EXPECT_TRUE(waitUntil([&] { return portal->controller().state().currentIndex == 1; }));

    ShellTabs::locate()->toNamed(Routes::overTheWallNavigationDisconnect);
    EXPECT_TRUE(waitUntil(
        [] { return qobject_cast<OverTheWallNavigationDisconnectPage *>(tabNavigator()->currentPage()) != nullptr; }));
    EXPECT_TRUE(RouteParameters::current().isEmpty());
}

namespace {

// The fixed texts of the catalogue in force, by key.
std::vector<QString> fixedTexts() {
    std::vector<QString> texts(l10n::kMessageKeyCount);
    const l10n::MessageLookup *catalogue = l10n::CompositeMessageLookup::shared().currentCatalogue();
    for (std::size_t i = 0; catalogue && i < texts.size(); ++i) {
        const l10n::Message *m = catalogue->find(static_cast<l10n::MessageKey>(i));
        if (m && m->kind == l10n::MessageKind::Fixed) texts[i] = QString::fromStdU16String(std::u16string(m->text));
    }
    return texts;
}

// Every text `root` shows through its labels, buttons and the rail's hover label.
QStringList textsUnder(QWidget *root) {
    QStringList texts;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(w)) texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(w)) texts << button->text();
        if (auto *label = qobject_cast<ElidedLabel *>(w)) texts << label->text();
        if (auto *hover = qobject_cast<WinHoverLabel *>(w)) texts << hover->title();
    }
    texts.removeAll(QString());
    return texts;
}

}  // namespace

// Setting → Language → Deutsch: the page underneath (the Mine page) and the rail's hover title
// read German at once, before any page is opened again.
TEST_F(DesktopApp, ALanguageChangeRetextsThePagesUnderneathAndTheRailAtOnce) {
    const std::vector<QString> english = fixedTexts();
    clickTab(2);
    ASSERT_TRUE(waitUntil([] { return onTab(QStringLiteral("mineCardAccount")) != nullptr; }));
    QWidget *mine = tabNavigator()->currentPage();
    ASSERT_TRUE(textsUnder(mine).contains(S::current().mineAccountSettingDesktop()));
    mainWindow()->logic()->setHoveredIndex(2);
    ShellTabs::locate()->toNamed(Routes::setLanguage);
    ASSERT_TRUE(waitUntil([] { return onTab(QStringLiteral("language_de")) != nullptr; }));
    clickOnTab(QStringLiteral("language_de"));
    ASSERT_TRUE(waitUntil([] { return OVLanguageUtils::shared().currentLanguage() == QLatin1String("de"); }));

    const std::vector<QString> german = fixedTexts();
    QSet<QString> englishOnly;
    for (std::size_t i = 0; i < english.size(); ++i) {
        if (!english[i].isEmpty() && !german[i].isEmpty() && english[i] != german[i]) englishOnly.insert(english[i]);
    }
    ASSERT_FALSE(englishOnly.isEmpty());
    // Retexted once the pages have followed the language's event.
    waitUntil([&] {
        const QStringList now = textsUnder(mine) + textsUnder(mainWindow());
        return now.contains(S::current().mineAccountSettingDesktop()) &&
               std::none_of(now.begin(), now.end(), [&](const QString &text) { return englishOnly.contains(text); });
    });
    const QStringList mineTexts = textsUnder(mine);
    EXPECT_TRUE(mineTexts.contains(S::current().mineAccountSettingDesktop()));
    QStringList shown = mineTexts + textsUnder(mainWindow());
    for (const QString &text : shown) EXPECT_FALSE(englishOnly.contains(text)) << text.toStdString();
    // The tray's menu too.
    QMenu *tray = nullptr;
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName() == QLatin1String("trayMenu")) tray = qobject_cast<QMenu *>(w);
    }
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(waitUntil([&] { return tray->actions().first()->text() == S::current().console(); }));
    for (QAction *action : tray->actions()) EXPECT_FALSE(englishOnly.contains(action->text())) << action->text().toStdString();
    auto *hover = mainWindow()->findChild<WinHoverLabel *>();
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(hover->title(), S::current().tab_title_2());

    mainWindow()->logic()->setHoveredIndex(WinMainTabbarViewLogic::kNoHover);
    clickOnTab(QStringLiteral("language_en"));
    ASSERT_TRUE(waitUntil([] { return OVLanguageUtils::shared().currentLanguage() == QLatin1String("en"); }));
    EXPECT_TRUE(waitUntil([&] { return textsUnder(mine).contains(S::current().mineAccountSettingDesktop()); }));
}

// Every name of the main table, the root list, the TV list and the four tab lists builds its own
// page, never the placeholder. Last: a second main window built here takes the tabs' navigator
// ids while it lives.
TEST_F(DesktopApp, EveryRouteNameBuildsItsOwnPage) {
    QList<RouteEntry> entries = Routes::routers();
    entries << Routes::desktopRouters() << TvRoutes::routers() << DesktopHomeRoutes::routers()
            << DesktopNodeListRoutes::routers() << DesktopMineRoutes::routers() << DesktopNoticeListRoutes::routers();
    expectEveryRouteBuildsItsOwnPage(entries);
    ASSERT_TRUE(waitSettled());  // a route change would have run by now
    EXPECT_EQ(app->root()->currentRoute(), Routes::winMainTabbarView);
}

// Every text the service sends carries markup. On every tab, on every page the Mine tab can open,
// in a toast with a message the service sent back and in the update dialog, each is shown as
// written: no label reads it as markup, no body keeps its looks and nothing is fetched from where
// it points.
TEST_F(DesktopApp, OutsideTextsAreShownAsWrittenOnEveryPage) {
    HostileTexts hostile;
    const QJsonObject kept = app->service.data();
    app->service.data() = hostile.applied(kept).toObject();
    QCoro::waitFor(OVPassport::shared().loginWithUserAccountAndPwd(StartedApp::kPassword, StartedApp::kUser, false));
    ASSERT_TRUE(OVUser::shared().isLoggedIn());

    QMap<QString, int> shown;
    for (int tab : {0, 1, 2, 3}) {
        clickTab(tab);
        app->settle();
        shown[QStringLiteral("tab %1").arg(tab)] = hostile.expectShownAsWritten();
    }
    clickTab(2);
    Navigator *mineTab = Navigator::withId(DesktopMineRoutes::kNavigatorId);
    ASSERT_NE(mineTab, nullptr);
    const QSet<QString> shells{Routes::splash, Routes::privacy, Routes::mainTabbarView, Routes::tvMainPage,
                               Routes::winMainTabbarView, Routes::tvSelNode};
    for (const RouteEntry &entry : Routes::routers()) {
        if (shells.contains(entry.name)) continue;
        SCOPED_TRACE(entry.name.toStdString());
        DesktopMineRoutes::toNamed(entry.name);
        app->settle();
        shown[entry.name] = hostile.expectShownAsWritten();
        while (mineTab->canPop()) mineTab->pop();
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QWidget *page = mineTab->currentPage();
            return page && page->isVisible();
        }));
    }

    // A message the service sends back.
    app->service.setRule(OVAllReq::kNoticesPath,
                         {standins::ServiceReply::failure(1234, QStringLiteral("Refused") + hostile.marker()), 0, false,
                          false, 1});
    // The toast is looked at as it comes up: it may be gone by the loop's next turn.
    ToastLog toasts;
    toasts.onShown = [&](QWidget *) { shown[QStringLiteral("toast")] += hostile.expectShownAsWritten(); };
    clickTab(3);
    ASSERT_TRUE(waitUntil([&] { return toasts.take(QStringLiteral("Refused")); }));
    toasts.onShown = {};

    // The update dialog with its notes.
    QJsonObject version = app->service.data().value("version").toObject();
    version.insert("update", true);
    version.insert("details", QStringLiteral("<p>Faster</p>") + hostile.marker());
    app->service.data().insert("version", version);
    auto checked = launch(UpgradeService::shared().checkUpgrade(false, true));
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = app->window->findChild<QWidget *>(QStringLiteral("updateDialog"));
        return dialog != nullptr;
    }));
    auto *notes = dialog->findChild<HtmlBodyView *>(QStringLiteral("updateNotes"));
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !notes->isReading() && !notes->document()->isEmpty(); }));
    shown[QStringLiteral("update dialog")] = hostile.expectShownAsWritten();
    auto *later = dialog->findChild<QWidget *>(QStringLiteral("updateLater"));
    ASSERT_NE(later, nullptr);
    QTest::mouseClick(later, Qt::LeftButton, {}, later->rect().center());
    EXPECT_TRUE(waitUntil([&] { return checked->has_value(); }));

    for (const QString &place : {QStringLiteral("tab 2"), QStringLiteral("tab 3"), Routes::deviceManage,
                                 Routes::noticesList, Routes::overTheWallNavigation, Routes::community,
                                 QStringLiteral("toast"), QStringLiteral("update dialog")}) {
        EXPECT_GT(shown.value(place), 0) << place.toStdString() << " shows no outside text";
    }
    spin(300);  // nothing to await: checks that no outside address is visited
    EXPECT_EQ(hostile.visits(), 0);
    app->service.clearRules();
    app->service.data() = kept;
    app->settle();
}

// Markup nested thousands of levels deep or megabytes long in the update dialog's notes (the
// check runs at every start, signed out) and in a notice's body: each is shown within a second
// of the UI thread's work, cut to what a screen shows, while the UI thread keeps turning.
TEST_F(DesktopApp, NestedAndOversizedMarkupIsShownBoundedWithoutHoldingTheUiThread) {
    const QJsonObject kept = app->service.data();
    app->service.data().insert("popNotice", QJsonValue());
    UiGapMeter gaps(app->service);
    qint64 longestGap = 0;
    qint64 longestGapCpu = 0;
    // Waits until the view called `name` inside `in` shows the markup, then measures the step
    // since the meter restarted and checks what the view holds is bounded.
    const auto shownBounded = [&](const QObject *in, const QString &name) {
        HtmlBodyView *view = nullptr;
        if (!waitUntil([&] {
                view = in->findChild<HtmlBodyView *>(name);
                return view && !view->isReading() && view->document()->toPlainText().startsWith(QStringLiteral("Top"));
            }, kFreezeGuardMs)) {
            return false;
        }
        EXPECT_LT(gaps.cpuMs(), kUiCpuBudgetMs) << "ms of the UI thread's processor time";
        longestGap = std::max(longestGap, gaps.longestMs());
        longestGapCpu = std::max(longestGapCpu, gaps.longestCpuMs());
        HostileTexts::expectBounded(*view->document());
        return true;
    };
    for (const auto &[name, markup] : HostileTexts::markupCases()) {
        SCOPED_TRACE(std::string("update dialog, ") + name);
        QJsonObject version = kept.value("version").toObject();
        version.insert("update", true);
        version.insert("details", markup);
        app->service.data().insert("version", version);
        gaps.restart();
        auto checked = launch(UpgradeService::shared().checkUpgrade(false, true));
        ASSERT_TRUE(shownBounded(app->window, QStringLiteral("updateNotes")));
        auto *later = app->window->findChild<QWidget *>(QStringLiteral("updateLater"));
        ASSERT_NE(later, nullptr);
        QTest::mouseClick(later, Qt::LeftButton, {}, later->rect().center());
        ASSERT_TRUE(waitUntil([&] { return checked->has_value(); }, kFreezeGuardMs));
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return app->window->findChild<QWidget *>(QStringLiteral("updateDialog")) == nullptr;
        }));
    }
    app->service.data() = kept;

    QCoro::waitFor(OVPassport::shared().loginWithUserAccountAndPwd(StartedApp::kPassword, StartedApp::kUser, false));
    ASSERT_TRUE(OVUser::shared().isLoggedIn());
    for (const auto &[name, markup] : HostileTexts::markupCases()) {
        SCOPED_TRACE(std::string("notice, ") + name);
        QJsonObject notices = kept.value("notices").toObject();
        QJsonObject notice = notices.value("notice").toArray().first().toObject();
        notice.insert("noticeContent", markup);
        notices.insert("notice", QJsonArray{notice});
        app->service.data().insert("notices", notices);
        app->service.data().insert("popNotice", QJsonValue());
        clickTab(0);
        gaps.restart();
        clickTab(3);
        ASSERT_TRUE(shownBounded(mainWindow(), QStringLiteral("noticeBody")));
    }
    EXPECT_LT(longestGapCpu, kUiCpuBudgetMs) << "ms of processor time between two turns of the UI thread";
    std::printf("[  figures ] nested and oversized markup: longest UI gap %lld ms (%lld ms of its processor time), "
                "peak resident %lld MiB\n",
                static_cast<long long>(longestGap), static_cast<long long>(longestGapCpu),
                static_cast<long long>(residentMiB().second));
    app->service.data() = kept;
    app->settle();
}

// Every picture the service names goes through the one fetch path, which refuses this machine's
// addresses: the pop-up notice's, the nodes' flags and signs, the portal's banners.
TEST_F(DesktopApp, PicturesTheServiceNamesAreNeverFetchedFromThisMachine) {
    // A notice an earlier sign-in left open is closed first: one notice is shown at a time.
    for (QWidget *close : app->window->findChildren<QWidget *>(QStringLiteral("noticeClose"))) {
        if (close->isVisible()) QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    }
    app->settle();
    HostileTexts hostile;
    const QJsonObject kept = app->service.data();
    app->service.data() = hostile.withPicturesHere(kept);
    QCoro::waitFor(OVPassport::shared().loginWithUserAccountAndPwd(StartedApp::kPassword, StartedApp::kUser, false));
    ASSERT_TRUE(OVUser::shared().isLoggedIn());

    NetworkImage *picture = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (NetworkImage *image : app->window->findChildren<NetworkImage *>(QStringLiteral("noticeImage")))
            if (image->url() == QUrl(hostile.here("pop.png"))) picture = image;
        return picture != nullptr;
    }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !picture->isLoading(); }, 15000));
    EXPECT_TRUE(picture->hasFailed());
    auto *close = app->window->findChild<QWidget *>(QStringLiteral("noticeClose"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    app->settle();
    for (int tab : {1, 0}) {
        clickTab(tab);
        app->settle();
    }
    AppRouter::locate()->toOverTheWallNavigationPage({});
    app->settle();
    spin(300);  // nothing to await: checks that nothing reaches this machine
    EXPECT_EQ(hostile.visits(), 0);
    while (tabNavigator()->canPop()) tabNavigator()->pop();
    app->service.data() = kept;
    app->settle();
}

// Texts of two million characters wherever the service fills one (the urgent notice, a notice's
// title and body, device and node names): each is kept at a length a screen shows, the scrolling
// notice draws no more than its window, and memory stays bounded.
TEST_F(DesktopApp, HugeServiceTextsAreCutAndKeepMemoryBounded) {
    const QJsonObject kept = app->service.data();
    const QString huge = QStringLiteral("Huge ") + QString(2000000, u'x');
    QJsonObject data = kept;
    data.insert("urgentNotice", huge);
    QJsonObject notices = data.value("notices").toObject();
    QJsonObject notice = notices.value("notice").toArray().first().toObject();
    notice.insert("noticeTitle", huge);
    notice.insert("noticeContent", huge);
    notices.insert("notice", QJsonArray{notice});
    data.insert("notices", notices);
    QJsonArray nodes = data.value("nodes").toArray();
    QJsonObject node = nodes.first().toObject();
    node.insert("city", huge);
    node.insert("countryName", huge);
    nodes[0] = node;
    data.insert("nodes", nodes);
    QJsonArray accounts = data.value("accounts").toArray();
    QJsonObject account = accounts.first().toObject();
    QJsonArray devices = account.value("userDeviceDetailList").toArray();
    QJsonObject device = devices.first().toObject();
    device.insert("deviceInfo", huge);
    device.insert("deviceDiyName", huge);
    devices[0] = device;
    account.insert("userDeviceDetailList", devices);
    accounts[0] = account;
    data.insert("accounts", accounts);
    app->service.data() = data;

    const qint64 before = liveHeapBytes();
    UiGapMeter gaps(app->service);
    QCoro::waitFor(OVPassport::shared().loginWithUserAccountAndPwd(StartedApp::kPassword, StartedApp::kUser, false));
    ASSERT_TRUE(OVUser::shared().isLoggedIn());
    MarqueeText *urgent = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        urgent = mainWindow()->findChild<MarqueeText *>(QStringLiteral("homeUrgentText"));
        return urgent && urgent->isVisible() && urgent->text().startsWith(QStringLiteral("Huge"));
    }, kFreezeGuardMs));
    EXPECT_LE(urgent->text().size(), ServiceTextLimits::kLine);
    const double from = urgent->offset();
    ASSERT_TRUE(waitUntil([&] { return urgent->offset() > from + 10; }, kFreezeGuardMs));
    for (int tab : {1, 2, 3}) {
        clickTab(tab);
        app->settle();
    }
    DesktopMineRoutes::toNamed(Routes::deviceManage);
    app->settle();

    qint64 longest = 0;
    for (QWidget *widget : QApplication::allWidgets()) {
        QString text;
        if (auto *label = qobject_cast<QLabel *>(widget)) text = label->text();
        if (auto *elided = qobject_cast<ElidedLabel *>(widget)) text = elided->text();
        if (auto *body = qobject_cast<HtmlBodyView *>(widget)) text = body->document()->toPlainText();
        if (text.contains(QStringLiteral("Huge"))) longest = std::max(longest, qint64(text.size()));
    }
    EXPECT_GT(longest, 0) << "the texts are on screen";
    EXPECT_LE(longest, MarkupLimits().text + 1);
    const qint64 grown = (liveHeapBytes() - before) / (1024 * 1024);
    EXPECT_LT(grown, 100) << "MiB more in use";
    EXPECT_LT(gaps.longestCpuMs(), kUiCpuBudgetMs) << "ms of processor time between two turns of the UI thread";
    std::printf("[  figures ] huge texts: %lld MiB more in use, resident at most %lld MiB, longest UI gap %lld ms "
                "(%lld ms of its processor time)\n",
                static_cast<long long>(grown), static_cast<long long>(residentMiB().second),
                static_cast<long long>(gaps.longestMs()), static_cast<long long>(gaps.longestCpuMs()));
    app->service.data() = kept;
    app->settle();
}
