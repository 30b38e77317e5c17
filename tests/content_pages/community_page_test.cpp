// The community page against the stand-in, driven by its widgets.
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>

#include "orvane/generated/s.h"
#include "orvane/pages/community/community_model.h"
#include "orvane/pages/community/community_page.h"
#include "orvane/pages/community/community_page_logic.h"
#include "orvane/route/overlay_entry.h"
#include "orvane/route/overlay_host.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/network_image.h"
#include "tests/content_pages/content_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Taken from the page logic, so the reply rules and request counts below apply to the same path
// the page asks for.
const QString kPath = CommunityPageLogic::kPath;

// Pages become children of the fixture's root and are looked up there by object name, rows as
// communityRow_0 upwards. The page loads on opening, so a test that needs another reply sets its
// rule before showing the page.
class CommunityTest : public ContentFixture {
protected:
    // The service stand-in on loopback stands in for the public hosts of the pictures.
    void SetUp() override {
        ContentFixture::SetUp();
        qputenv("OV_ALLOW_LOOPBACK_HTTP", "1");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so the switch is taken back before another
        // fixture runs.
        qunsetenv("OV_ALLOW_LOOPBACK_HTTP");
        // The banner test loads other languages, while other tests compare English texts; the
        // reload keeps the outcome independent of test order.
        S::load(Locale{"en", std::nullopt, std::nullopt});
        ContentFixture::TearDown();
    }

    // Returns once the load has ended either way, in rows or in the empty view, and the loading
    // box is gone. The root owns the page; a test may delete it earlier. The checks are EXPECT
    // because gtest's ASSERT cannot be used in a function that returns a value.
    CommunityPage *openPage() {
        auto *page = show(new CommunityPage);
        EXPECT_TRUE(waitUntil([this] { return find<QWidget>("communityRow_0") || find<QWidget>("emptyView"); }));
        EXPECT_TRUE(waitUntil([this] { return host->loading() == nullptr; }));
        return page;
    }
    // The row must exist. An empty string means the row has no description label or an empty one.
    QString descOf(int row) const {
        auto *desc = find<QWidget>(QString("communityRow_%1").arg(row))->findChild<ElidedLabel *>("communityDesc");
        return desc ? desc->text() : QString();
    }
};

TEST_F(CommunityTest, RowsFollowTheServiceOrderWithLocalOrNetworkPictures) {
    openPage();
    const QStringList expected{"Telegram channel", "Follow us on X", "Discord server", "Video guides on YouTube",
                               "Facebook page", "Reddit community", "support@corvantis.test"};
    for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(descOf(i), expected[i]);
    // Rows count from 0, so seven texts fill rows 0 to 6 and a row 7 would be one too many.
    EXPECT_EQ(find<QWidget>("communityRow_7"), nullptr);

    // qobject_cast gives null for a widget of another class: row 0 shows its icon without a
    // NetworkImage, rows 4 and 5 load theirs over the network.
    EXPECT_EQ(qobject_cast<NetworkImage *>(find<QWidget>("communityRow_0")->findChild<QWidget *>("communityIcon")), nullptr);
    auto *facebook = qobject_cast<NetworkImage *>(find<QWidget>("communityRow_4")->findChild<QWidget *>("communityIcon"));
    auto *reddit = qobject_cast<NetworkImage *>(find<QWidget>("communityRow_5")->findChild<QWidget *>("communityIcon"));
    ASSERT_NE(facebook, nullptr);
    ASSERT_NE(reddit, nullptr);
    EXPECT_EQ(facebook->url(), QUrl(webBase() + "community/facebook.png"));
    // The picture and the failure flag are read only after both loads have ended, since the rows
    // can appear before their pictures.
    ASSERT_TRUE(waitUntil([&] { return !facebook->isLoading() && !reddit->isLoading(); }));
    EXPECT_FALSE(facebook->image().isNull());
    EXPECT_TRUE(reddit->hasFailed()) << "no such picture: the error icon shows";
    EXPECT_NE(find<QWidget>("communityRow_6")->findChild<QWidget *>("communityCopySign"), nullptr);
    EXPECT_NE(find<QWidget>("communityRow_0")->findChild<QWidget *>("communityArrowSign"), nullptr);
}

TEST_F(CommunityTest, TheEmailRowCopiesAndOtherRowsOpenOnlyWebLinks) {
    openPage();
    // Emptied first, so that the text found after the tap can only come from that tap.
    QGuiApplication::clipboard()->clear();
    tap(find<QWidget>("communityRow_6"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "support@corvantis.test");
    EXPECT_TRUE(waitUntil([this] { return shownToasts.take("Copied successfully"); }));
    EXPECT_TRUE(links->opened.isEmpty());

    tap(find<QWidget>("communityRow_0"));
    EXPECT_EQ(links->opened, QStringList{"https://t.me/corvantis"});

    // The logic is registered while its page is open, which is why the page is opened before this
    // lookup.
    CommunityPageLogic &logic = *ControllerRegistry::shared().find<CommunityPageLogic>();
    // Handed straight to the logic, past the rows: a script link, an in-app route and a missing
    // link. None may reach the opener, whose count stays at 1 from the Telegram tap, and the route
    // must not reach the router either.
    logic.tapChannel(CommunityModelData{"x", "x", "javascript:alert(1)"});
    logic.tapChannel(CommunityModelData{"x", "x", "/debugPage"});
    logic.tapChannel(CommunityModelData{"x", "x", std::nullopt});
    EXPECT_EQ(links->opened.size(), 1);
    EXPECT_TRUE(router.calls.isEmpty());
}

TEST_F(CommunityTest, WithoutABrowserAWebRowIsCopiedAndSaysSo) {
    openPage();
    // The recorder still notes the address but reports failure, so the link appears in the opened
    // list and is copied as well.
    links->opens = false;
    QGuiApplication::clipboard()->clear();
    tap(find<QWidget>("communityRow_0"));
    // This also closes the alert and clears the clipboard, so the clipboard cannot be checked
    // after it.
    expectCopiedAndSaid("https://t.me/corvantis");
    EXPECT_EQ(links->opened, QStringList{"https://t.me/corvantis"});
}

TEST_F(CommunityTest, ABadOrEmptyReplyShowsTheNoNetworkView) {
    // Replies that are valid JSON of the wrong shape, such as the code "200" as text, must end in
    // the same view as a broken body or a failed request.
    const std::pair<const char *, standins::ServiceReply> cases[] = {
        {"empty data", standins::ServiceReply::json({{"code", 200}, {"data", QJsonArray{}}})},
        {"text code", standins::ServiceReply::json({{"code", "200"}, {"data", QJsonArray{QJsonObject{{"desc", "x"}}}}})},
        {"channel of another kind", standins::ServiceReply::json({{"code", 200}, {"data", QJsonArray{"telegram"}}})},
        {"desc of another kind", standins::ServiceReply::json({{"code", 200}, {"data", QJsonArray{QJsonObject{{"desc", 5}}}}})},
        {"not JSON", standins::ServiceReply::malformed()},
        {"unsuccessful", standins::ServiceReply::failure(500, "Busy")},
    };
    for (const auto &[what, reply] : cases) {
        SCOPED_TRACE(what);
        service->setRule(kPath, standins::PathRule{reply});
        auto *page = openPage();
        ASSERT_NE(find<QWidget>("emptyView"), nullptr);
        EXPECT_EQ(find<QLabel>("emptyText")->text(), "No network available, please check network settings");
        EXPECT_EQ(find<QWidget>("communityRow_0"), nullptr);
        // Without this the next round would find the old page's empty view by name and pass before
        // its own reply arrived.
        delete page;
    }
}

TEST_F(CommunityTest, APagePoppedMidLoadLeavesNoBoxAndNoCrash) {
    // This rule holds the answers back until release() is called, which returns how many it let
    // go.
    service->setRule(kPath, standins::PathRule{std::nullopt, 0, true});
    auto *page = show(new CommunityPage);
    // The page is deleted only after its request has arrived, so that an answer is really
    // outstanding.
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(kPath) == 1; }));
    EXPECT_NE(host->loading(), nullptr);
    delete page;
    EXPECT_TRUE(waitUntil([this] { return host->loading() == nullptr; }));
    EXPECT_EQ(ControllerRegistry::shared().find<CommunityPageLogic>(), nullptr);
    EXPECT_EQ(service->release(kPath), 1);
    roundTrip();  // the late answer has arrived and found no page
}

TEST_F(CommunityTest, APoppedPageNeverClosesTheNextPagesBox) {
    service->setRule(kPath, standins::PathRule{std::nullopt, 0, true});
    auto *first = show(new CommunityPage);
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(kPath) == 1; }));
    // The first request stays held, so the second page brings the count to 2 and both answers are
    // pending together.
    delete first;
    auto *second = show(new CommunityPage);
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(kPath) == 2; }));
    // The box seen here belongs to the second page; removing the first must not have taken it
    // away.
    ASSERT_NE(host->loading(), nullptr);
    EXPECT_EQ(service->release(kPath), 2);
    EXPECT_TRUE(waitUntil([this] { return find<QWidget>("communityRow_0") != nullptr; }));
    delete second;
}

TEST_F(CommunityTest, BannerByLanguageAndIconAddresses) {
    const std::pair<Locale, QString> banners[] = {
        {Locale{"zh", std::nullopt, "CN"}, "assets/imgs/community/icon_community_desk_zh.png"},
        {Locale{"zh", "Hant", "HK"}, "assets/imgs/community/icon_community_desk_zh.png"},
        {Locale{"en", std::nullopt, std::nullopt}, "assets/imgs/community/icon_community_desk_en.png"},
        {Locale{"ja", std::nullopt, std::nullopt}, "assets/imgs/community/icon_community_desk_en.png"},
    };
    // The banner follows the language loaded at the time of the call: Chinese of either script
    // gets the zh picture, while Japanese falls back to the English one.
    for (const auto &[locale, banner] : banners) {
        S::load(locale);
        EXPECT_EQ(CommunityPageLogic::bannerAsset(), banner);
    }

    // The slash and question mark are percent-encoded, so an icon name from the service stays one
    // file name and cannot add a folder or a query.
    EXPECT_EQ(CommunityPageLogic::getNetworkImageUrl("a/b?c"), webBase() + "community/a%2Fb%3Fc.png");
    EXPECT_EQ(CommunityPageLogic::getNetworkImageUrl("facebook"), webBase() + "community/facebook.png");
    EXPECT_TRUE(CommunityPageLogic::hasLocalIcon("telegram"));
    EXPECT_FALSE(CommunityPageLogic::hasLocalIcon("facebook"));
    // A name that walks through folders to an existing icon is not accepted as a local one.
    EXPECT_FALSE(CommunityPageLogic::hasLocalIcon("../community/icon_community_telegram"));
    EXPECT_FALSE(CommunityPageLogic::hasLocalIcon(""));
}

TEST(CommunityModelTest, StrictKindsAndKeyOrder) {
    const auto model = CommunityModel::fromJson(QJsonObject{
        {"msg", "ok"}, {"code", 200}, {"data", QJsonArray{QJsonObject{{"link", "l"}, {"icon", "email"}, {"desc", "d"}}}}});
    ASSERT_TRUE(model);
    EXPECT_EQ(model->code, 200);
    ASSERT_TRUE(model->data);
    EXPECT_TRUE(model->data->first().isEmail());
    // Keys come out in alphabetical order, whatever order they were given in.
    EXPECT_EQ(model->toJson().toJson(), R"({"code":200,"data":[{"desc":"d","icon":"email","link":"l"}],"msg":"ok"})");
    // An unset code and msg are written as null, whereas unset data is left out.
    EXPECT_EQ(CommunityModel{}.toJson().toJson(), R"({"code":null,"msg":null})");

    QString error;
    // 200.5 is a JSON number but not a whole one, so it is refused rather than rounded. The error
    // argument is optional, as the next calls show.
    EXPECT_FALSE(CommunityModel::fromJson(QJsonObject{{"code", 200.5}}, &error));
    EXPECT_EQ(error, "code: expected a whole number");
    EXPECT_FALSE(CommunityModel::fromJson(QJsonObject{{"data", QJsonObject{}}}));
    EXPECT_FALSE(CommunityModel::fromJson(QJsonObject{{"msg", 1}}));
    // An explicit null is accepted like an absent key; only a value of the wrong kind fails.
    EXPECT_TRUE(CommunityModel::fromJson(QJsonObject{{"code", QJsonValue::Null}, {"data", QJsonValue::Null}}));
}

}  // namespace
