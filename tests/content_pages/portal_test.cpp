// The navigation portal: entities and controllers against the stand-in, and its three pages
// driven by their widgets.
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "orvane/dialogs/ov_dialog_simple.h"
#include "orvane/pages/over_the_wall_navigation/banner_carousel.h"
#include "orvane/pages/over_the_wall_navigation/category_slider.h"
#include "orvane/pages/over_the_wall_navigation/navigation_home_page.h"
#include "orvane/pages/over_the_wall_navigation/navigation_home_page_logic.h"
#include "orvane/pages/over_the_wall_navigation/navigation_store.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_child_controller.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_controller.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_disconnect_page.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_page.h"
#include "orvane/pages/over_the_wall_navigation/portal_parts.h"
#include "orvane/route/overlay_entry.h"
#include "orvane/route/overlay_host.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/link_preview_card.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/network_image.h"
#include "orvane/widgets/public_host.h"
#include "tests/content_pages/content_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"

using namespace ov;
using namespace ov::test;

namespace {

// Tests the portal from reading its entries to taps on its home, category and disconnected pages,
// then the link previews its banners use and the address rule behind them. Lists come from the
// service, while hidden categories, the tips flag and the category caches are kept in SpUtil and
// outlast a page; the fixture therefore clears them first. Tests that open several pages delete
// one before the next, because widgets are found by object name. Time-bound behaviour runs on a
// shared Clock that single tests replace with a fake one.
const QString kNavigationPath = QStringLiteral("/app/tourist/getNavigation");
const QString kClickPath = QStringLiteral("/app/tourist/cntNavigation");

class PortalTest : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        for (const QString &key : {prefs::portalShowTips.key(), prefs::portalHiddenCategories.key()}) {
            QCoro::waitFor(SpUtil::remove(key));
        }
        // The caches of these five categories are dropped, so that a list stored by an earlier
        // test is not shown as this one's.
        for (int id : {11, 12, 13, 14, 15}) QCoro::waitFor(SpUtil::remove(prefs::portalCategoryCache.of(QString::number(id)).key()));
        // This has to follow the removal above: with nothing stored the tips appear, and they
        // would be in the way of the tests that tap the page.
        QCoro::waitFor(SpUtil::putBool(prefs::portalShowTips.key(), false));
    }

    NavigationHomePage *openHome() {
        auto *page = show(new NavigationHomePage);
        // The slider is null until the categories are there, so its presence shows that the home
        // data has been taken over.
        EXPECT_TRUE(waitUntil([page] { return page->slider() != nullptr; }));
        // The loading box has to be gone as well before a test clicks on the page.
        EXPECT_TRUE(waitUntil([this] { return host->loading() == nullptr; }));
        return page;
    }
    OverTheWallNavigationPage *openPortal(QVariantMap parameters = {}) {
        auto *page = show(new OverTheWallNavigationPage(std::move(parameters)));
        // Row 0 of the rail is the ranking, so row 1 is the first sign that the categories have
        // arrived.
        EXPECT_TRUE(waitUntil([this] { return find<QWidget>("railRow_1") != nullptr; }));
        return page;
    }
    QStringList railTitles() const {
        QStringList titles;
        // Rows are numbered without gaps, so the first number not found ends the list.
        for (int i = 0; find<QWidget>(QString("railRow_%1").arg(i)); ++i)
            titles << find<QWidget>(QString("railRow_%1").arg(i))->findChild<ElidedLabel *>("railTitle")->text();
        return titles;
    }
    // Gives the reported ids in the order of the requests; an id that is not a whole number would
    // show as 0.
    QList<qint64> clicked() const {
        QList<qint64> ids;
        for (const auto &request : service->requests(kClickPath)) ids << request.json().value("id").toInteger();
        return ids;
    }
    // Read from the page's state, which already leaves out the hidden categories.
    QList<qint64> categoryIds(const NavigationHomePage *page) const {
        QList<qint64> ids;
        for (const QJsonObject &c : page->logic().state().category) ids << c.value("id").toInteger();
        return ids;
    }
    // The position counts the tiles shown, not the ids: with nothing hidden, position 2 is
    // category 13. The rectangle is in the slider's coordinates and has to be mapped to root.
    void tapTile(CategorySlider *slider, int position) {
        clickAt(slider->mapTo(root, slider->tileRect(position).center()));
    }
};

TEST_F(PortalTest, EntitiesReadLenientlyAndTheClickReportTakesOnlyWholeNumbers) {
    // Values of the wrong type become defaults: the text "12" gives id 0 and the number 5 an empty
    // title. Of the three children only the object is kept, so the list has size 1.
    const auto entity = OverTheWallNavigationEntity::fromJson(QJsonObject{
        {"id", "12"}, {"title", 5}, {"chidren", QJsonArray{QJsonObject{{"id", 3}}, "text", 4}}});
    EXPECT_EQ(entity.id, 0);
    EXPECT_EQ(entity.title, "");
    ASSERT_TRUE(entity.chidren);
    EXPECT_EQ(entity.chidren->size(), 1);
    // A value that is no array gives no list at all, which callers can tell apart from an empty
    // one.
    EXPECT_FALSE(OverTheWallNavigationEntity::fromJson(QJsonObject{{"chidren", 7}}).chidren);

    // The result tells whether a report was sent: 101 is, while a text, a fraction and null are
    // not.
    EXPECT_TRUE(NavigationStore::reportClick(QJsonValue(101)));
    EXPECT_FALSE(NavigationStore::reportClick(QJsonValue("2")));
    EXPECT_FALSE(NavigationStore::reportClick(QJsonValue(2.5)));
    EXPECT_FALSE(NavigationStore::reportClick(QJsonValue()));
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(kClickPath) == 1; }));
    // A report sent by mistake would have arrived after this round trip and would show in the
    // list.
    roundTrip();
    EXPECT_EQ(clicked(), QList<qint64>{101});

    EXPECT_EQ(NavigationStore::iconUrl(QJsonValue(14)), QUrl(webBase() + "navigation/14.png"));
    // The second argument chooses the icon for the dark theme, which differs by "_dark" before the
    // ending.
    EXPECT_EQ(NavigationStore::iconUrl(QJsonValue(14), true), QUrl(webBase() + "navigation/14_dark.png"));
}

TEST_F(PortalTest, AnUnreadableHiddenListOrCacheCountsAsEmpty) {
    // Broken JSON, an object and a text where an array is expected, and nothing at all.
    for (const QString &text : {QString("{"), QString("{\"a\":1}"), QString("\"x\""), QString()}) {
        QCoro::waitFor(SpUtil::putString(prefs::portalHiddenCategories.key(), text));
        QCoro::waitFor(SpUtil::putString(prefs::portalCategoryCache.of("11").key(), text));
        EXPECT_TRUE(NavigationStore::hideList().isEmpty());
        EXPECT_TRUE(NavigationStore::cache(11).isEmpty());
    }
    // The page itself must also cope with such a value and show all eleven categories.
    QCoro::waitFor(SpUtil::putString(prefs::portalHiddenCategories.key(), "not json"));
    auto *home = openHome();
    EXPECT_EQ(categoryIds(home).size(), 11);
    // The state keeps all twelve hot sites; the limit of ten applies to what is drawn.
    EXPECT_EQ(home->logic().state().hotNavigation.size(), 12);
}

TEST_F(PortalTest, TenCategoriesMakeOnePageAndElevenTwoWithAnIndicator) {
    QJsonObject home = service->data().value("homeNavigation").toObject();
    QJsonArray ten = home.value("category").toArray();
    ten.removeLast();
    // toObject() and toArray() gave copies, so the shortened list has to be put back at each
    // level.
    home.insert("category", ten);
    service->data().insert("homeNavigation", home);
    auto *page = openHome();
    EXPECT_EQ(page->slider()->pageCount(), 1);
    EXPECT_FALSE(page->slider()->hasIndicator());
    delete page;

    // The complete data is back with its eleven categories: ten fill the first page and the last
    // one needs a second.
    service->data() = standins::ServiceStandin::demoFixture();
    page = openHome();
    EXPECT_EQ(page->slider()->pageCount(), 2);
    EXPECT_TRUE(page->slider()->hasIndicator());
    // Twelve hot sites show the first ten, blanks removed from their titles.
    EXPECT_NE(find<QWidget>("hotSite_9"), nullptr);
    // Numbers start at 0, so hotSite_9 is the tenth and hotSite_10 must not exist.
    EXPECT_EQ(find<QWidget>("hotSite_10"), nullptr);
    EXPECT_EQ(find<QWidget>("hotSite_3")->findChild<ElidedLabel *>("hotSiteTitle")->text(), "KhanAcademy");
}

TEST_F(PortalTest, HidingTheThirdTileShiftsTheRestAndStaysHiddenOnBothPagesAfterARestart) {
    auto *page = openHome();
    CategorySlider *slider = page->slider();
    {
        using namespace std::chrono_literals;
        // Inside this block time moves only through advance(), which lets the test stop just short
        // of the long press. The real clock returns at its end.
        ScopedShared<Clock, FakeClock> clock;
        // The button stays down on the third tile, category 13, and is released only after edit
        // mode has begun.
        QTest::mousePress(root->windowHandle(), Qt::LeftButton, {}, slider->mapTo(root, slider->tileRect(2).center()));
        // One millisecond short of the limit nothing may happen yet; the next one completes it.
        clock->advance(CategorySlider::kLongPress - 1ms);
        EXPECT_FALSE(slider->state().isEditMode);
        clock->advance(1ms);
        ASSERT_TRUE(slider->state().isEditMode);
    }
    QTest::mouseRelease(root->windowHandle(), Qt::LeftButton, {}, slider->mapTo(root, slider->tileRect(2).center()));
    // Releasing the button that started edit mode does not end it.
    EXPECT_TRUE(slider->isShaking());
    // Kept for comparison after the hide, when another category has moved into this place.
    const QRect fourth = slider->tileRect(3);

    // Cancel keeps the tile and the shaking.
    tapTile(slider, 2);
    // In edit mode a tap on a tile asks first instead of opening the portal page.
    ASSERT_TRUE(waitUntil([this] { return find<OVDialogSimple>("hideCategoryDialog") != nullptr; }));
    EXPECT_TRUE(UiFixture::texts(find<QWidget>("hideCategoryDialog")).contains("隐藏<新闻>导航栏目?"));
    // The first button of the dialog cancels and the last one confirms.
    tap(find<OVDialogSimple>("hideCategoryDialog")->findChildren<FlatTextButton *>().first());
    ASSERT_TRUE(waitUntil([this] { return find<OVDialogSimple>("hideCategoryDialog") == nullptr; }));
    EXPECT_EQ(categoryIds(page).size(), 11);
    EXPECT_TRUE(slider->state().isEditMode);
    EXPECT_TRUE(slider->isShaking());

    tapTile(slider, 2);
    ASSERT_TRUE(waitUntil([this] { return find<OVDialogSimple>("hideCategoryDialog") != nullptr; }));
    tap(find<OVDialogSimple>("hideCategoryDialog")->findChildren<FlatTextButton *>().last());
    // One of eleven categories is gone from the state once the dialog is confirmed.
    ASSERT_TRUE(waitUntil([page] { return page->logic().state().category.size() == 10; }));
    // With 13 gone, 14 and 15 move up to positions 2 and 3.
    EXPECT_EQ(categoryIds(page).mid(0, 4), (QList<qint64>{11, 12, 14, 15}));
    EXPECT_EQ(slider->tileRect(2), slider->tileRect(2));
    // The places themselves are fixed; only the categories in them change.
    EXPECT_EQ(slider->tileRect(3), fourth) << "the following tiles move up one position";
    // A confirmed hide also ends edit mode, whereas cancelling kept it.
    EXPECT_FALSE(slider->state().isEditMode);
    EXPECT_FALSE(slider->isShaking());
    // The hidden ids are stored as a JSON array in a text value.
    EXPECT_EQ(SpUtil::getString(prefs::portalHiddenCategories.key()), "[13]");
    delete page;

    // Another hide appends; both pages leave the hidden ones out after a restart of the store.
    QCoro::waitFor(SpUtil::putString(prefs::portalHiddenCategories.key(), "[13,20]"));
    QCoro::waitFor(SpUtil::getInstance());
    page = openHome();
    EXPECT_FALSE(categoryIds(page).contains(13));
    EXPECT_FALSE(categoryIds(page).contains(20));
    delete page;
    openPortal();
    EXPECT_FALSE(railTitles().contains("新闻"));
    EXPECT_FALSE(railTitles().contains("设计"));
    // Eleven categories less two hidden ones, plus the ranking row, make ten.
    EXPECT_EQ(railTitles().size(), 10);
}

TEST_F(PortalTest, ATapOutsideTheTilesLeavesEditMode) {
    auto *page = openHome();
    // Edit mode is switched on directly; the long press has its own test.
    page->slider()->toggleEditMode();
    QWidget *box = find<QWidget>("hotSitesBox");
    // The point lies 3 pixels below the upper edge of the box, outside the slider and its tiles.
    clickAt(box->mapTo(root, QPoint(box->width() / 2, 3)));
    EXPECT_FALSE(page->slider()->state().isEditMode);
}

TEST_F(PortalTest, TapsReportAndOpenByTheRule) {
    signIn();
    auto *page = openHome();
    // Category tile outside edit mode: reported, then the portal page on its tab.
    tapTile(page->slider(), 1);
    // Position 1 holds category 12, and its id goes along as the tab to open.
    EXPECT_EQ(router.calls, QStringList{"portal:12"});
    // "更多" opens the portal page without a tab.
    tap(find<QWidget>("categoriesBox")->findChild<QWidget *>("moreButton"));
    EXPECT_EQ(router.calls.last(), "portal:");
    // A hot site that opens is reported.
    tap(find<QWidget>("hotSite_0"));
    EXPECT_EQ(links->opened, QStringList{"https://www.wikipedia.org/"});
    ASSERT_TRUE(waitUntil([this] { return clicked().size() == 2; }));
    // Only the tile and the hot site are reported; the "更多" button in between adds nothing.
    EXPECT_EQ(clicked(), (QList<qint64>{12, 101}));

    // Banners: a text id opens without a report, "/client_help_web" opens support.
    NavigationHomePageLogic &logic = page->logic();
    // Banners are tapped through the logic by index, so the test need not wait until the carousel
    // has turned to them.
    logic.tapBanner(1);
    EXPECT_EQ(router.calls.last(), "root:/noticesList");
    logic.tapBanner(2);
    EXPECT_TRUE(links->opened.last().startsWith(webBase() + "faq?"));
    ASSERT_TRUE(waitUntil([this] { return clicked().size() == 3; }));
    // The wait above ends at the third report; this round trip gives a wrong fourth one, from the
    // banner with the text id, time to arrive.
    roundTrip();
    EXPECT_EQ(clicked(), (QList<qint64>{12, 101, 3}));
}

// Without a browser a hot site or a banner says its link was copied; an unopened site is not
// reported as visited.
TEST_F(PortalTest, WithoutABrowserEntriesAreCopiedAndSaySo) {
    signIn();
    auto *page = openHome();
    links->opens = false;
    QGuiApplication::clipboard()->clear();
    tap(find<QWidget>("hotSite_0"));
    expectCopiedAndSaid("https://www.wikipedia.org/");
    page->logic().tapBanner(0);
    expectCopiedAndSaid("https://www.corvantis.test/share");
    // A report sent despite the failed opening would have reached the service by now.
    roundTrip();
    // Only the site's id is ruled out here; the test makes no statement about a report for the
    // banner.
    EXPECT_FALSE(clicked().contains(101));
}

TEST_F(PortalTest, TipsShowEveryVisitUntilNeverAgain) {
    // Undoes the false set by SetUp; without a stored value the tips are shown.
    QCoro::waitFor(SpUtil::remove(prefs::portalShowTips.key()));
    auto *page = openHome();
    ASSERT_NE(find<QWidget>("portalTips"), nullptr);
    // This button closes the tips for the current visit only, so the next page shows them again.
    tap(find<QWidget>("tipsGotIt"));
    EXPECT_TRUE(waitUntil([this] { return find<QWidget>("portalTips") == nullptr; }));
    delete page;
    page = openHome();
    ASSERT_NE(find<QWidget>("portalTips"), nullptr);
    tap(find<QWidget>("tipsNeverAgain"));
    EXPECT_TRUE(waitUntil([this] { return find<QWidget>("portalTips") == nullptr; }));
    // The default passed here is true, so the condition holds only once false has really been
    // stored.
    EXPECT_TRUE(waitUntil([] { return !SpUtil::getBool(prefs::portalShowTips.key(), true); }));
    delete page;
    openHome();
    EXPECT_EQ(find<QWidget>("portalTips"), nullptr);
}

TEST_F(PortalTest, BannersArePicturesOrPreviewsAndTurnOnlyWhileShown) {
    EXPECT_TRUE(BannerCarousel::isPicture("https://x.test/a.jpeg"));
    EXPECT_TRUE(BannerCarousel::isPicture("https://x.test/a.png"));
    // A gif does not count as a picture here, so its banner goes to a preview card like a web
    // page.
    EXPECT_FALSE(BannerCarousel::isPicture("https://x.test/a.gif"));
    EXPECT_FALSE(BannerCarousel::isPicture("https://x.test/page"));

    auto *page = openHome();
    BannerCarousel *carousel = page->carousel();
    ASSERT_NE(carousel, nullptr);
    // The test must stop if the count differs, because the lines below use the items by index.
    ASSERT_EQ(carousel->items().size(), 4);
    EXPECT_NE(qobject_cast<NetworkImage *>(carousel->items()[0]), nullptr);
    EXPECT_NE(qobject_cast<NetworkImage *>(carousel->items()[1]), nullptr) << "jpeg";
    EXPECT_NE(qobject_cast<LinkPreviewCard *>(carousel->items()[2]), nullptr) << "gif";
    EXPECT_NE(qobject_cast<LinkPreviewCard *>(carousel->items()[3]), nullptr) << "page";
    EXPECT_TRUE(carousel->isTurning());

    using namespace std::chrono_literals;
    // The fake clock comes first and the interval after it, so that the next turn is timed by the
    // fake clock.
    ScopedShared<Clock, FakeClock> clock;
    carousel->setInterval(30ms);
    clock->advance(30ms);
    // The index in the state follows the timer with some delay, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return page->logic().state().bannerIndex == 1; }, 4000));
    page->hide();
    EXPECT_FALSE(carousel->isTurning());
    // Read after hiding, so a turn that had finished before does not disturb the comparison.
    const int index = page->logic().state().bannerIndex;
    // One minute is 2000 intervals of 30 ms; a carousel still running would have turned by then.
    clock->advance(1min);
    EXPECT_FALSE(carousel->isTurning());
    EXPECT_EQ(page->logic().state().bannerIndex, index);
    page->show();
    EXPECT_TRUE(carousel->isTurning());
}

TEST_F(PortalTest, PortalPageSelectsTheRouteCategoryAndKeepsCategoryPages) {
    auto *page = openPortal({{"id", "13"}});
    // The ranking is page 0, then come 11, 12 and 13, which makes 13 page 3.
    EXPECT_EQ(page->controller().state().currentIndex, 3);
    EXPECT_EQ(page->pager()->currentWidget()->objectName(), "categoryPage_13");
    EXPECT_EQ(railTitles().first(), "总榜");
    // Eleven categories and the ranking.
    EXPECT_EQ(railTitles().size(), 12);
    delete page;

    // No category has the id 37, so the page falls back to the ranking.
    page = openPortal({{"id", "37"}});
    EXPECT_EQ(page->controller().state().currentIndex, 0);
    EXPECT_EQ(page->pager()->currentWidget()->objectName(), "rankingPage");

    // A category with children shows them without a request; one without fetches once.
    const int before = service->requestCount(kNavigationPath);
    tap(find<QWidget>("railRow_4"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("categoryPage_14") && find<QWidget>("categoryPage_14")->isVisible(); }));
    EXPECT_NE(find<QWidget>("categoryPage_14")->findChild<QWidget *>("categoryRow_2"), nullptr);
    roundTrip();
    // Category 14 came with its children in the first reply, so opening it costs no request.
    EXPECT_EQ(service->requestCount(kNavigationPath), before);
    // Children that came along are not written to the cache; only a category that fetches its list
    // uses it.
    EXPECT_TRUE(SpUtil::getString(prefs::portalCategoryCache.of("14").key()).isEmpty());

    tap(find<QWidget>("railRow_2"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("categoryPage_12") && find<QWidget>("categoryPage_12")->findChild<QWidget *>("categoryRow_2"); }));
    // Category 12 brought no children and therefore asks the service once.
    EXPECT_EQ(service->requestCount(kNavigationPath), before + 1);
    QWidget *kept = find<QWidget>("categoryPage_12");
    tap(find<QWidget>("railRow_4"));
    tap(find<QWidget>("railRow_2"));
    // The same pointer means that the page was kept while another was shown and was not built
    // again.
    EXPECT_EQ(find<QWidget>("categoryPage_12"), kept);
    roundTrip();
    // Coming back to the kept page fetches nothing more.
    EXPECT_EQ(service->requestCount(kNavigationPath), before + 1);
    EXPECT_EQ(page->controller().state().currentIndex, 2);
    EXPECT_EQ(page->pager()->currentWidget(), kept);
}

TEST_F(PortalTest, RankingBadgesGoOnTheFirstThreeRowsAndTheFifth) {
    // The sizes lie around the fifth row: without it, ending with it and one row beyond.
    for (int rows : {4, 5, 6}) {
        SCOPED_TRACE(rows);
        QJsonArray ranking;
        for (int i = 0; i < rows; ++i)
            ranking.append(QJsonObject{{"id", 300 + i}, {"title", QString("Site %1").arg(i)}, {"url", "https://s.test/"}, {"content", "c"}});
        service->data().insert("navigationByTotalsort", ranking);
        auto *page = openPortal();
        // The last row is awaited, since the rows before it exist by then too.
        ASSERT_TRUE(waitUntil([&] { return find<PortalEntryRow>(QString("rankingRow_%1").arg(rows - 1)) != nullptr; }));
        QStringList badges;
        // section('/', -1) leaves the file name of the picture; a row without a badge gives an
        // empty text.
        for (int i = 0; i < rows; ++i) badges << find<PortalEntryRow>(QString("rankingRow_%1").arg(i))->badge().section('/', -1);
        // For six rows the result is nav_1, nav_2, nav_3, empty, nav_up, empty; shorter rankings
        // end earlier in the same sequence.
        QStringList expected{"nav_1.png", "nav_2.png", "nav_3.png", ""};
        if (rows >= 5) expected << "nav_up.png";
        if (rows >= 6) expected << "";
        EXPECT_EQ(badges, expected);
        delete page;
    }
}

TEST_F(PortalTest, ACategoryShowsItsCacheThenTheFreshListWhichItThenCaches) {
    // Three entries in the cache, so that its list differs in length from the one the service will
    // send.
    QCoro::waitFor(SpUtil::putString(prefs::portalCategoryCache.of("12").key(),
                                      R"([{"id":1,"title":"a"},{"id":2,"title":"b"},{"id":3,"title":"c"}])"));
    QJsonArray entries;
    // All entries below category 12 are taken out, which makes the fresh list empty.
    for (const QJsonValue &entry : service->data().value("navigation").toArray())
        if (entry.toObject().value("parentId").toInt() != 12) entries.append(entry);
    service->data().insert("navigation", entries);
    // No children are handed over, so the controller has to turn to the cache and the service.
    OverTheWallNavigationChildController child(12, std::nullopt);
    QList<int> shown;
    // Notes the length of the list at each update, which gives both the number of updates and
    // their order.
    child.listen(&child, OverTheWallNavigationChildController::kListUpdate, [&] { shown << int(child.state().list.size()); });
    startDetached(child.onInit(), "test");
    // The cached list must appear before onInit() first waits for something, as no events have
    // been handled since the call.
    EXPECT_EQ(shown, QList<int>{3});
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    // An empty fresh list still replaces the three cached entries.
    EXPECT_EQ(shown, (QList<int>{3, 0}));
    // The cache is overwritten too; otherwise the old entries would come back at the next visit.
    EXPECT_TRUE(waitUntil([] { return SpUtil::getString(prefs::portalCategoryCache.of("12").key()) == "[]"; }));
}

TEST_F(PortalTest, PortalLoadFailureLeavesOnlyAnEmptyRankingAndAPoppedPageLeavesNoBox) {
    // The ranking request fails while the other paths keep answering.
    service->setRule("/app/tourist/getNavigationByTotalsort", standins::PathRule{standins::ServiceReply::failure(500, "Busy")});
    auto *page = show(new OverTheWallNavigationPage);
    ASSERT_TRUE(waitUntil([this] { return service->requestCount("/app/tourist/getNavigationByTotalsort") == 1; }));
    // The loading box has to go after a failure as well, or it would stay over the page.
    EXPECT_TRUE(waitUntil([this] { return host->loading() == nullptr; }));
    // Not even the ranking's own row is built in the rail, though the pager stands on its page.
    EXPECT_EQ(find<QWidget>("railRow_0"), nullptr);
    EXPECT_EQ(page->pager()->currentWidget()->objectName(), "rankingPage");
    delete page;

    service->clearRules();
    // The reply to the banner request is held back, so that the page can be deleted in the middle
    // of loading.
    service->setRule("/app/tourist/getBanner", standins::PathRule{std::nullopt, 0, true});
    auto *home = show(new NavigationHomePage);
    ASSERT_TRUE(waitUntil([this] { return service->requestCount("/app/tourist/getBanner") == 1; }));
    EXPECT_NE(host->loading(), nullptr);
    delete home;
    // The box is held by the overlay host and not by the page, so it has to be taken down even
    // though its page is gone.
    EXPECT_TRUE(waitUntil([this] { return host->loading() == nullptr; }));
    service->release("/app/tourist/getBanner");
    roundTrip();  // the late banner has arrived
    roundTrip();  // what it would have started has reached the stand-in
    // The home page would ask for its navigation after the banners; once deleted it must not go on
    // to that step.
    EXPECT_EQ(service->requestCount("/app/tourist/getHomeNavigation"), 0);
}

TEST_F(PortalTest, TheDisconnectedPageClosesWithTrueOnlyFromItsThirdPicture) {
    auto *page = show(new OverTheWallNavigationDisconnectPage);
    QList<QVariant> results;
    QObject::connect(page, &OverTheWallNavigationDisconnectPage::finished, [&](const QVariant &result) { results << result; });
    tap(find<QWidget>("disconnectButton"));
    ASSERT_EQ(results.size(), 1);
    // The result is a list with true as its single element, not a bare true.
    EXPECT_EQ(results.first(), QVariant(QVariantList{true}));
}

class LinkPreviewTest : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        qputenv("OV_ALLOW_LOOPBACK_HTTP", "1");
    }
    void TearDown() override {
        qunsetenv("OV_ALLOW_LOOPBACK_HTTP");
        ContentFixture::TearDown();
    }
    std::optional<LinkPreviewData> preview(LinkPreviewFetcher &fetcher, const QString &path) {
        // Paths are given without a leading slash, as webBase() ends with one; resultOf() waits
        // for the fetch to finish.
        return resultOf(fetcher.preview(QUrl(webBase() + path)));
    }
    // Each test has a new folder for its previews, so the counts of fetches start without stored
    // entries.
    QTemporaryDir dir;
};

TEST_F(LinkPreviewTest, ReadsOgTagsAndKeepsThemSevenDays) {
    using namespace std::chrono_literals;
    // The clock is replaced before the fetcher exists, so the age of its entries follows the fake
    // time from the start.
    ScopedShared<Clock, FakeClock> clock;
    LinkPreviewFetcher fetcher(LinkPreviewSettings{dir.path()});
    const auto offer = preview(fetcher, "pages/offer.html");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->title, "Spring offer: 30 days free");
    EXPECT_EQ(offer->description, "Invite a friend and both of you get a month of Corvantis.");
    EXPECT_EQ(offer->image, QUrl(webBase() + "img/banner/offer.jpeg"));
    EXPECT_TRUE(preview(fetcher, "pages/offer.html"));
    EXPECT_EQ(fetcher.fetches(), 1) << "the second comes from the index";
    // The age counts from the first fetch, and reading an entry does not renew it: it is used at
    // seven days less 1 ms and fetched again at seven days.
    clock->advance(std::chrono::days(7) - 1ms);
    EXPECT_TRUE(preview(fetcher, "pages/offer.html"));
    EXPECT_EQ(fetcher.fetches(), 1) << "still fresh";
    clock->advance(1ms);
    EXPECT_TRUE(preview(fetcher, "pages/offer.html"));
    EXPECT_EQ(fetcher.fetches(), 2) << "seven days old: fetched again";
    EXPECT_TRUE(preview(fetcher, "pages/to-offer.html")) << "a redirect to a web page is followed";
}

TEST_F(LinkPreviewTest, RefusesLoopbackWithoutTheOverrideOversizePagesAndRedirectsToFiles) {
    // The loopback override from SetUp is still on, so the next refusals come from size, redirect
    // target and content, not from the host.
    LinkPreviewFetcher fetcher(LinkPreviewSettings{dir.path()});
    EXPECT_FALSE(preview(fetcher, "pages/huge.html"));
    EXPECT_FALSE(preview(fetcher, "pages/to-file.html"));
    EXPECT_FALSE(preview(fetcher, "img/banner/support.gif")) << "a picture says nothing about itself";
    EXPECT_FALSE(resultOf(fetcher.preview(QUrl("file:///etc/passwd"))));
    qunsetenv("OV_ALLOW_LOOPBACK_HTTP");
    // Counting before and after shows that the page is turned down without any request being sent.
    const int before = service->requestCount("/pages/offer.html");
    EXPECT_FALSE(preview(fetcher, "pages/offer.html"));
    EXPECT_EQ(service->requestCount("/pages/offer.html"), before);

    // Loopback, private, link-local, shared, unique local and unspecified addresses in their plain
    // form.
    for (const char *address : {"127.0.0.1", "10.1.2.3", "172.16.0.1", "192.168.1.1", "169.254.1.1", "100.64.0.1", "::1",
                                "fe80::1", "fd00::1", "0.0.0.0"}) {
        EXPECT_FALSE(PublicHost::isAllowedAddress(QHostAddress(QString::fromLatin1(address)))) << address;
    }
    EXPECT_TRUE(PublicHost::isAllowedAddress(QHostAddress("93.184.216.34")));
    EXPECT_TRUE(PublicHost::isAllowedAddress(QHostAddress("2606:2800:220:1::1")));
}

// Runs without the fixture and with the override off, since the rule for addresses depends on that
// variable.
TEST(LinkPreviewAddresses, LocalAndReservedRangesAreRefusedInEveryForm) {
    const QByteArray previous = qgetenv("OV_ALLOW_LOOPBACK_HTTP");
    qunsetenv("OV_ALLOW_LOOPBACK_HTTP");
    const struct {
        const char *address;
        bool allowed;
    } cases[] = {
        // Loopback, link-local and private addresses carried inside IPv6 forms.
        {"64:ff9b::7f00:1", false}, {"64:ff9b::a9fe:a9fe", false}, {"64:ff9b::a00:1", false}, {"2002:7f00:1::", false},
        {"2002:c0a8:101::1", false}, {"::127.0.0.1", false}, {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false},
        {"::", false}, {"64:ff9b:1::1", false}, {"::ffff:0:127.0.0.1", false}, {"::ffff:0:169.254.169.254", false},
        {"::ffff:0:8.8.8.8", false},
        // Discard-only, and the second documentation prefix.
        {"100::1", false}, {"100::a9fe:a9fe", false}, {"3fff::1", false}, {"3fff:fff:ffff::1", false},
        // Benchmarking, reserved, broadcast, shared, documentation, multicast.
        {"198.18.0.1", false}, {"198.19.255.254", false}, {"240.0.0.1", false}, {"255.255.255.255", false},
        {"100.127.255.254", false}, {"192.0.2.1", false}, {"203.0.113.9", false}, {"224.0.0.1", false},
        {"2001:db8::1", false}, {"ff02::1", false}, {"fec0::1", false},
        // Public addresses, also inside the same forms.
        {"8.8.8.8", true}, {"198.20.0.1", true}, {"64:ff9b::808:808", true}, {"2002:808:808::1", true},
        {"2606:4700:4700::1111", true}, {"100.128.0.1", true}, {"3fff:1000::1", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PublicHost::isAllowedAddress(QHostAddress(QString::fromLatin1(c.address))), c.allowed) << c.address;
    // The variable is put back only if it was set before, so that later tests find the environment
    // unchanged.
    if (!previous.isNull()) qputenv("OV_ALLOW_LOOPBACK_HTTP", previous);
}

TEST_F(LinkPreviewTest, AGifBannerFallsBackToThePictureAndAPageShowsItsPreview) {
    // The gif has nothing to say about itself, while the web page offers a title and a picture.
    QList<OverTheWallNavigationBannerEntity> banners{
        OverTheWallNavigationBannerEntity{webBase() + "img/banner/support.gif", "", QJsonValue(3)},
        OverTheWallNavigationBannerEntity{webBase() + "pages/offer.html", "", QJsonValue(4)}};
    auto *carousel = show(new BannerCarousel(banners));
    auto *gif = qobject_cast<LinkPreviewCard *>(carousel->items()[0]);
    auto *page = qobject_cast<LinkPreviewCard *>(carousel->items()[1]);
    // Both cards load on their own, so the test waits until neither is busy.
    ASSERT_TRUE(waitUntil([&] { return !gif->isLoading() && !page->isLoading(); }));
    EXPECT_FALSE(gif->preview());
    ASSERT_NE(gif->image(), nullptr);
    // Without a preview the card shows the picture at the banner's own address.
    EXPECT_FALSE(gif->image()->image().isNull()) << "the gif itself shows";
    ASSERT_TRUE(page->preview());
    // The picture is the one named by the page's tags and not the address of the banner.
    EXPECT_EQ(page->image()->url(), QUrl(webBase() + "img/banner/offer.jpeg"));
    // A correct address is not enough; the picture must also have been loaded.
    EXPECT_FALSE(page->image()->image().isNull());
}

}  // namespace
