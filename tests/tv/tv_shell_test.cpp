/*
 * Presses remote-control keys on the TV main page and checks where the focus lands, which page
 * shows and what the labels read. Each test calls showTv() and then sends keys with tvKey() or
 * trace(); the focus is compared by object name, such as "tab-0" or "home-connect". Tests that
 * need stored nodes write them to SpUtil before showTv(). The selected tab and the state of the
 * bar are read from the TVMainLogic that the page shares.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include "orvane/TV/home/tv_home_connect_button.h"
#include "orvane/TV/main/tv_main_page.h"
#include "orvane/TV/main/tv_tab.h"
#include "orvane/TV/widgets/tv_node_tile.h"
#include "orvane/route/tv_routes.h"
#include "orvane/utils/prefs.h"
#include "tests/tv/tv_fixture.h"

namespace ov::test {
namespace {

using TvShell = TvFixture;

// Searches the whole widget tree under the window, so it gives null while no main page is in it;
// call it after showTv().
TVMainPage *shell(QWidget *window) { return window->findChild<TVMainPage *>(); }

TEST_F(TvShell, RootNavigatorCarriesTheShellAndThePicker) {
    EXPECT_EQ(TvRoutes::rootRoute(Routes::tvMainPage)->name, Routes::tvMainPage);
    const std::optional<RouteEntry> picker = TvRoutes::rootRoute(Routes::tvSelNode);
    // An assert, because the checks below read through the optional.
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->transition, RouteTransition::Fade);
    EXPECT_FALSE(picker->opaque);
    EXPECT_TRUE(picker->fullscreenDialog);
    showTv();
    EXPECT_TRUE(TvRoutes::isActive());
    EXPECT_EQ(focused(), "tab-0");
}

TEST_F(TvShell, ArrowsMoveAlongTheTabsAndDownIntoHome) {
    showTv();
    // trace() gives the focused name after each key, so five keys give five names.
    EXPECT_EQ(trace({Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Down}),
              (QStringList{"tab-1", "tab-2", "tab-1", "tab-0", "home-connect"}));
    // Up from the page's top returns to the selected tab, and the bar grows back.
    EXPECT_FALSE(TVMainLogic::obtain()->isTabBarActive());
    EXPECT_EQ(trace({Qt::Key_Up}), QStringList{"tab-0"});
    EXPECT_TRUE(TVMainLogic::obtain()->isTabBarActive());
}

TEST_F(TvShell, MovingAlongTheBarShowsEachPageOnTheWay) {
    showTv();
    QStackedWidget *pages = shell(window)->pages();
    QList<int> shown;
    // Connected after showTv(), so the page shown at the start is not in the list. A bar that
    // jumped straight to the last tab would give {2} instead of {1, 2}, which the final index
    // alone could not tell.
    QObject::connect(pages, &QStackedWidget::currentChanged, [&](int index) { shown << index; });
    tvKey(Qt::Key_Right);
    tvKey(Qt::Key_Right);
    EXPECT_EQ(shown, (QList<int>{1, 2}));
    EXPECT_EQ(TVMainLogic::obtain()->currentIndex(), 2);
}

TEST_F(TvShell, EdgesBackAndSelectOnTheBarChangeNothing) {
    showTv();
    EXPECT_EQ(trace({Qt::Key_Left}), QStringList{"tab-0"});
    EXPECT_FALSE(tvKey(Qt::Key_Escape));  // the shell has no back handler
    EXPECT_EQ(focused(), "tab-0");
    tvKey(Qt::Key_Return);
    EXPECT_EQ(focused(), "tab-0");
    EXPECT_EQ(TVMainLogic::obtain()->currentIndex(), 0);
    // Two tabs lie to the right of tab-0, so the third Right stays on tab-2 and does not wrap
    // round.
    EXPECT_EQ(trace({Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}), (QStringList{"tab-1", "tab-2", "tab-2"}));
    EXPECT_EQ(trace({Qt::Key_Menu}), QStringList{"tab-2"});
}

TEST_F(TvShell, DownOnOptionsEntersTheMenuAndUpLeavesForTheTab) {
    showTv();
    EXPECT_EQ(trace({Qt::Key_Right, Qt::Key_Right, Qt::Key_Down}), (QStringList{"tab-1", "tab-2", "option-left-0"}));
    // Up walks back through the items first; just the Up pressed on option-left-0 leaves the menu,
    // and it returns to tab-2, the tab the menu was entered from.
    EXPECT_EQ(trace({Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}),
              (QStringList{"option-left-1", "option-left-2", "option-left-1", "option-left-0", "tab-2"}));
}

TEST_F(TvShell, DownFromHomeAlwaysLandsOnTheConnectToggle) {
    // waitFor blocks until the write is done, so the page built next finds both nodes.
    QCoro::waitFor(SpUtil::putString(prefs::tvBestNodeList.key(),
                                     QStringLiteral(R"([{"country":"jp","countryName":"Japan","ip":"1.1.1.1","port":443},)"
                                                    R"({"country":"us","countryName":"United States","ip":"2.2.2.2","port":443}])")));
    showTv();
    // The last Down comes after home-node-1 had the focus, yet it lands on the toggle: the page
    // does not go back to the tile used before.
    EXPECT_EQ(trace({Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}),
              (QStringList{"home-connect", "home-node-0", "home-node-1", "home-connect", "tab-0", "home-connect"}));
}

TEST_F(TvShell, ServersTilesAreMadeAsTheyScrollIntoView) {
    QJsonArray stored;
    // Forty nodes are far more than the row can show, so the tile count tells tiles made on demand
    // from tiles made all at once.
    for (int i = 0; i < 40; ++i) {
        stored.append(QJsonObject{{"country", "jp"}, {"countryName", QStringLiteral("Japan %1").arg(i)},
                                  {"ip", QStringLiteral("10.0.0.%1").arg(i)}, {"port", 443}});
    }
    QCoro::waitFor(SpUtil::putString(prefs::tvBestNodeList.key(),
                                     QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact))));
    showTv();
    auto *row = find<QScrollArea>("home-servers-row");
    ASSERT_TRUE(row);
    // Counts the tiles that exist at the moment of the call, in view or not.
    auto tiles = [&] { return int(row->widget()->findChildren<TvNodeTile *>().size()); };
    const int first = tiles();
    EXPECT_GE(first, 6);  // what a 1280 wide row shows, and a neighbour past its end
    EXPECT_LT(first, 10);
    tvKey(Qt::Key_Down);
    tvKey(Qt::Key_Down);
    // The two Downs reach the toggle and then home-node-0, so twelve Rights end on home-node-12.
    for (int i = 0; i < 12; ++i) tvKey(Qt::Key_Right);
    // The focus never ran out of tiles; the row scrolled and made only what came into view.
    EXPECT_EQ(focused(), "home-node-12");
    EXPECT_GT(row->horizontalScrollBar()->value(), 0);
    EXPECT_GT(tiles(), first);
    // The way to home-node-12 passes thirteen tiles, 0 to 12; under 20 leaves room for a few after
    // it and fails if all forty were made.
    EXPECT_LT(tiles(), 20);
    auto *focusedTile = find<TvNodeTile>("home-node-12");
    ASSERT_TRUE(focusedTile);
    EXPECT_TRUE(focusedTile->isVisible());
}

TEST_F(TvShell, SelectOnTheToggleConnectsAndTheStateFollowsTheLanguage) {
    showTv();
    tvKey(Qt::Key_Down);
    ASSERT_EQ(focused(), "home-connect");
    tvKey(Qt::Key_Return);
    // Both conditions stand in one wait, since the label may change later than the start is
    // counted.
    ASSERT_TRUE(waitUntil([&] { return home.starts == 1 && textOf("home-state") == "CONNECTED"; }));
    auto *toggle = window->findChild<TVHomeConnectButton *>();
    EXPECT_TRUE(toggle->value());
    EXPECT_EQ(toggle->knobText(), "STOP");
    S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("zh-CN")));
    // Loading swaps the strings; the event is what tells the widgets already on screen to read
    // them again.
    EventBus::shared().fire(EventKeys::klocalLanguageStoreKey);
    ASSERT_TRUE(waitUntil([&] { return textOf("home-state") == S::current().home_connected(); }));
    // The wait above would also pass if the strings had stayed English, so this shows that the
    // text really changed.
    EXPECT_NE(textOf("home-state"), "CONNECTED");
    EXPECT_EQ(window->findChild<TvTab *>("tab-1")->title(), S::current().tv_tab_search());
    // Back to English, because the last check compares with an English text. No event is fired
    // here: the label gets its new text when the second Return closes the connection.
    S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("en")));
    tvKey(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return home.closes == 1 && textOf("home-state") == "TAP TO CONNECT"; }));
}

}  // namespace
}  // namespace ov::test
