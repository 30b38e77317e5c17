#include "tests/app_start/started_app.h"
#include "tests/app_start/route_walk.h"

#include "orvane/route/page_registry.h"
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
        spin(20);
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
    spin(50);
    EXPECT_EQ(app->root()->currentRoute(), Routes::tvMainPage);
}
