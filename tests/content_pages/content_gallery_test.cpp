// Renders the notifications, portal and community pages offscreen against the stand-in, in the
// light and dark themes and in Chinese, into PNGs under <build>/gallery/content for review.
#include <QDir>
#include <QPainter>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/community/community_page.h"
#include "orvane/pages/notices_list/notice_card.h"
#include "orvane/pages/notices_list/notices_list_page.h"
#include "orvane/pages/notices_list/notices_list_page_logic.h"
#include "orvane/pages/over_the_wall_navigation/banner_carousel.h"
#include "orvane/pages/over_the_wall_navigation/category_slider.h"
#include "orvane/pages/over_the_wall_navigation/navigation_home_page.h"
#include "orvane/pages/over_the_wall_navigation/navigation_home_page_logic.h"
#include "orvane/pages/over_the_wall_navigation/navigation_store.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_controller.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_disconnect_page.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_page.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/widgets/network_image.h"
#include "tests/content_pages/content_fixture.h"
#include "tests/support/gallery_rail_stub.h"

using namespace ov;
using namespace ov::test;

namespace {

// Saves pictures of the content pages, one run per look. The fixture sets theme and language, puts
// a stub rail at the left and signs in; each test then shows a page beside the rail, waits for a
// widget that proves the data has arrived, settles and grabs the whole root. The order of the
// values matters, because save() uses the value as an index into its file name endings. Theme and
// language are shared by the whole process, so TearDown sets them again for the tests that follow.
enum class Look { Light, Dark, Chinese };

class ContentGallery : public ContentFixture, public ::testing::WithParamInterface<Look> {
protected:
    static constexpr int kRail = 70;

    void SetUp() override {
        ContentFixture::SetUp();
        // Pictures on a loopback address are fetched only while this variable is set; TearDown
        // removes it again.
        qputenv("OV_ALLOW_LOOPBACK_HTTP", "1");
        // The Chinese look is drawn in the light theme, so only Dark picks the dark one.
        OVThemeManager::shared().changeTheme(GetParam() == Look::Dark ? ThemeMode::dark : ThemeMode::light);
        if (GetParam() == Look::Chinese) S::load(Locale{"zh", std::nullopt, "CN"});
        auto *rail = new RailStub(root);
        rail->setGeometry(0, 0, kRail, root->height());
        rail->show();
        // The registry outlives a test, so a controller left there would bring its old list into
        // this one.
        ControllerRegistry::shared().remove<NoticesListPageLogic>();
        signIn();
    }
    void TearDown() override {
        ControllerRegistry::shared().remove<NoticesListPageLogic>();
        qunsetenv("OV_ALLOW_LOOPBACK_HTTP");
        S::load(Locale{"en", std::nullopt, std::nullopt});
        OVThemeManager::shared().changeTheme(ThemeMode::system);
        ContentFixture::TearDown();
    }

    // The page becomes a child of root, which deletes it at the end unless the test has done so
    // before.
    template <typename Page>
    Page *showPage(Page *page) {
        page->setParent(root);
        // The page gets what the rail leaves: it starts at x = 70 and is 70 narrower than root.
        page->setGeometry(kRail, 0, root->width() - kRail, root->height());
        page->show();
        return page;
    }

    // Waits until no network picture on screen is loading.
    void settle() {
        waitUntil([this] {
            for (auto *image : root->findChildren<NetworkImage *>())
                if (image->isLoading()) return false;
            // A loading box still on screen would be grabbed together with the page.
            return host->loading() == nullptr;
        });
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(waitSettled());
    }

    void save(const QString &name) {
        const QString dir = QStringLiteral(OV_GALLERY_DIR "/content");
        QDir().mkpath(dir);
        const char *look[] = {"light", "dark", "zh"};
        // For example save("notices_list") in the Dark look writes content/notices_list_dark.png.
        const QString file = QStringLiteral("%1/%2_%3.png").arg(dir, name, look[int(GetParam())]);
        ASSERT_TRUE(root->grab().save(file)) << file.toStdString();
    }
};

TEST_P(ContentGallery, Notices) {
    auto *page = showPage(new NoticesListPage);
    ASSERT_TRUE(waitUntil([this] { return find<NoticeCard>("noticeCard_7") != nullptr; }));
    settle();
    save("notices_list");
    // The first page must go before the next wait, which ends only when noticeCard_7 no longer
    // exists.
    delete page;

    // Inserting under an existing key replaces its value, so the next page is served a list
    // without notices.
    service->data().insert("notices", QJsonObject{{"unread", false}, {"notice", QJsonArray{}}});
    page = showPage(new NoticesListPage);
    ASSERT_TRUE(waitUntil([this] { return find<NoticeCard>("noticeCard_7") == nullptr && find<QWidget>("emptyView"); }));
    settle();
    save("notices_empty");
}

TEST_P(ContentGallery, Community) {
    auto *page = showPage(new CommunityPage);
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("communityRow_0") != nullptr; }));
    settle();
    save("community_list");
    delete page;

    service->data().insert("community", QJsonArray{});
    page = showPage(new CommunityPage);
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("emptyView") != nullptr; }));
    settle();
    save("community_empty");
}

TEST_P(ContentGallery, Portal) {
    // The tips are forced on for the first picture, and the hidden list is dropped so that no
    // category is left out.
    QCoro::waitFor(SpUtil::putBool(prefs::portalShowTips.key(), true));
    QCoro::waitFor(SpUtil::remove(prefs::portalHiddenCategories.key()));
    auto *home = showPage(new NavigationHomePage);
    ASSERT_TRUE(waitUntil([home] { return home->slider() != nullptr; }));
    settle();
    save("portal_home_tips");
    home->logic().hideFirstNav();
    // With an hour between turns the banner stays the same through the pictures that follow.
    home->carousel()->setInterval(std::chrono::hours(1));
    settle();
    save("portal_home");
    home->slider()->toggleEditMode();
    settle();
    save("portal_home_edit");
    delete home;

    auto *portal = showPage(new OverTheWallNavigationPage({{"id", "14"}}));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("categoryPage_14") != nullptr; }));
    settle();
    save("portal_page_category");
    // Index 0 is the ranking; the categories come after it.
    portal->controller().scrollPage(0);
    settle();
    save("portal_page_ranking");
    delete portal;

    showPage(new OverTheWallNavigationDisconnectPage);
    settle();
    save("portal_disconnected");
}

// Three tests in three looks make nine runs; they save 2, 2 and 6 pictures per look, 30 in all.
INSTANTIATE_TEST_SUITE_P(Looks, ContentGallery, ::testing::Values(Look::Light, Look::Dark, Look::Chinese));

}  // namespace
