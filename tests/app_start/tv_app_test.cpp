#include "tests/app_start/started_app.h"
#include "tests/app_start/route_walk.h"
#include "tests/app_start/hostile_texts.h"

#include "orvane/TV/main/tv_main_logic.h"
#include "orvane/TV/options/option_controller.h"
#include "orvane/TV/search/tv_search_logic.h"
#include "orvane/TV/selnode/tv_sel_node_logic.h"
#include "orvane/net_req/ov_all_req.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/route/page_registry.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/route/placeholder_page.h"
#include "orvane/route/tv_routes.h"
#include "orvane/utils/controller_registry.h"

using namespace ov;
using namespace ov::test;

namespace {

// One start of the TV layout for the whole program.
class TvApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app = new StartedApp({QStringLiteral("--tv")});
        ASSERT_EQ(app->started, 0);
        ASSERT_TRUE(app->reached(Routes::tvMainPage));
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    void TearDown() override {
        if (app->sheet()) app->dismissSheet();
        app->signOut();
        while (app->root()->currentRoute() != Routes::tvMainPage && app->root()->canPop()) app->root()->pop();
        ASSERT_TRUE(waitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QWidget *page = app->root()->currentPage();
            return app->root()->currentRoute() == Routes::tvMainPage && page && page->isVisible();
        }));
    }

    static inline StartedApp *app = nullptr;
};

}  // namespace

// Guarded navigation of the TV layout meets the sign-in sheet; after the sign-in the page opens,
// after a declined one nothing does.
TEST_F(TvApp, GuardedPagesOpenTheSignInSheetAndFollowItsOutcome) {
    ASSERT_FALSE(OVUser::shared().isLoggedIn());
    auto declined = launch(Routes::authToNamed(Routes::share));
    ASSERT_TRUE(app->sheetShown());
    app->dismissSheet();
    ASSERT_TRUE(waitUntil([&] { return declined->has_value(); }));
    EXPECT_TRUE(declined->value().isNull());
    EXPECT_EQ(app->root()->currentRoute(), Routes::tvMainPage);

    auto opened = launch(Routes::authToNamed(Routes::share));
    app->signInOnSheet();
    ASSERT_TRUE(waitUntil([&] { return opened->has_value(); }));
    EXPECT_FALSE(opened->value().isNull());
    EXPECT_EQ(app->root()->currentRoute(), Routes::share);
    EXPECT_EQ(app->service.requestCount(OVPassport::kLoginPath), 1);
}

TEST_F(TvApp, EveryNameOfTheTvListBuildsItsOwnPage) {
    expectEveryRouteBuildsItsOwnPage(TvRoutes::routers());
    ASSERT_TRUE(waitSettled());  // a route change would have run by now
    EXPECT_EQ(app->root()->currentRoute(), Routes::tvMainPage);
}

// Every text the service sends carries markup. On the three tabs, the five option panels and the
// node picker, each is shown as written: no label reads it as markup and nothing is fetched from
// where it points.
TEST_F(TvApp, OutsideTextsAreShownAsWrittenOnEveryPage) {
    HostileTexts hostile;
    const QJsonObject kept = app->service.data();
    app->service.data() = hostile.applied(kept).toObject();
    QCoro::waitFor(OVPassport::shared().loginWithUserAccountAndPwd(StartedApp::kPassword, StartedApp::kUser, false));
    ASSERT_TRUE(OVUser::shared().isLoggedIn());

    QMap<QString, int> shown;
    for (int tab = 0; tab < TVMainLogic::kTabCount; ++tab) {
        TVMainLogic::obtain()->selectTab(tab);
        app->settle();
        shown[QStringLiteral("tab %1").arg(tab)] = hostile.expectShownAsWritten();
    }
    for (int panel = 0; panel < OptionController::kEntries; ++panel) {
        OptionController::obtain()->refreshLeft(panel);
        app->settle();
        shown[QStringLiteral("option %1").arg(panel)] = hostile.expectShownAsWritten();
    }
    TVMainLogic::obtain()->selectTab(1);
    QCoro::waitFor(TVSearchLogic::obtain()->getNodes());
    NodePtr country;
    ASSERT_TRUE(waitUntil([&] {
        for (const TVSearchLogic::Group &group : std::as_const(TVSearchLogic::obtain()->groups)) {
            for (const NodePtr &node : group.second) {
                if (!node->subNodes().isEmpty() && node->countryName().contains(hostile.marker())) country = node;
            }
        }
        return country != nullptr;
    }));
    TvSelNodeLogic::open(country);
    ASSERT_TRUE(app->reached(Routes::tvSelNode));
    app->settle();
    ASSERT_TRUE(waitUntil([&] {
        auto *title = app->window->findChild<QLabel *>(QStringLiteral("selnode-title"));
        return title && title->isVisible() && !title->text().isEmpty();
    }));
    shown[QStringLiteral("node picker")] = hostile.expectShownAsWritten();
    app->root()->pop();
    TVMainLogic::obtain()->selectTab(0);

    for (const char *place : {"option 0", "node picker"}) {
        EXPECT_GT(shown.value(QLatin1String(place)), 0) << place << " shows no outside text";
    }
    spin(300);  // nothing to await: checks that no outside address is visited
    EXPECT_EQ(hostile.visits(), 0);
    app->service.data() = kept;
    app->settle();
}

// A node list that arrives after the TV main page went (another page took the root's place) reads
// nothing the main page left behind; the main page that comes back has a list of its own, on its
// own manager.
TEST_F(TvApp, ANodeListArrivingAfterTheMainPageWentReadsNothingOfIt) {
    QCoro::waitFor(OVPassport::shared().loginWithUserAccountAndPwd(StartedApp::kPassword, StartedApp::kUser, false));
    ASSERT_TRUE(OVUser::shared().isLoggedIn());
    app->settle();
    QPointer<VPNManager> first(ControllerRegistry::shared().find<VPNManager>());
    ASSERT_FALSE(first.isNull());
    QPointer<NodeListLogic> list(&NodeListLogic::shared());
    EXPECT_EQ(&list->vpnManager(), first.data());

    const int asked = app->service.requestCount(OVAllReq::kNodesPath);
    app->service.setRule(OVAllReq::kNodesPath, {std::nullopt, 0, true, false, -1});
    auto loaded = std::make_shared<bool>(false);
    [](QCoro::Task<void> task, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await std::move(task);
        *done = true;
    }(list->getNodes(), loaded);
    ASSERT_TRUE(waitUntil([&] { return app->service.requestCount(OVAllReq::kNodesPath) > asked; }));
    app->root()->pushReplacement(Routes::privacy);
    // The event loop of the application deletes what the page left behind.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.isNull();
    }));
    app->service.clearRules();
    app->service.release(OVAllReq::kNodesPath);
    ASSERT_TRUE(waitUntil([&] { return *loaded; }));
    app->settle();

    Routes::replaceMainPage();
    ASSERT_TRUE(app->reached(Routes::tvMainPage));
    app->settle();
    VPNManager *now = ControllerRegistry::shared().find<VPNManager>();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(&NodeListLogic::shared().vpnManager(), now);
    EXPECT_EQ(NodeListLogic::shared().vpnManager().curNode().ip(), now->curNode().ip());
}
