/*
 * Tests the Search tab and the city picker that opens from it. The fixture fills a catalogue by
 * hand and sorts it before the window is shown, so group sizes and tile ids are known in advance.
 * Tests move the focus by key or straight to an id, then compare the logic's groups, the visible
 * widgets and the current node. The blur behind the picker is checked alone, on a small image.
 */
#include <QScrollArea>
#include <QScrollBar>

#include "orvane/TV/search/tv_search_page.h"
#include "orvane/TV/selnode/tv_sel_node_page.h"
#include "orvane/TV/widgets/tv_node_tile.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/utils/prefs.h"
#include "tests/tv/tv_fixture.h"

namespace ov::test {
namespace {

// Tests tell nodes apart by their ip, so each one gets its own, even if it is only a letter.
NodePtr searchNode(const QString &country, const QString &name, const QString &ip, const QString &city = {}) {
    auto n = std::make_shared<NodeModel>();
    n->country = country;
    n->countryName = name;
    n->ip = ip;
    n->city = city;
    return n;
}

// The Search tab over a catalogue of 26 countries, one per letter, three of them with "B", and
// one custom group.
class TvSearch : public TvFixture {
protected:
    void SetUp() override {
        TvFixture::SetUp();
        OVSingBox::shared().setIsCNTimeZone(false);
        // The stored list is removed before onInit() runs, so nodes left by an earlier run can't
        // join the catalogue.
        QCoro::waitFor(SpUtil::remove(prefs::tvBestNodeList.key()));
        catalogue = ControllerRegistry::shared().put(std::make_unique<TVSearchLogic>(std::make_shared<NoNodes>()));
        QCoro::waitFor(catalogue->onInit());
        NodeList best;
        for (char c = 'A'; c <= 'Z'; ++c) {
            // 'B' gives country "bx", name "Bland" and ip "B". With Belize and Bolivia below, the
            // letter B has three matches.
            const QString letter(QLatin1Char{c});
            best << searchNode(letter.toLower() + QStringLiteral("x"), letter + QStringLiteral("land"), letter);
        }
        best << searchNode("bz", "Belize", "bz") << searchNode("bo", "Bolivia", "bo");
        custom = searchNode("sg", "Singapore", "sg1");
        // A custom group with one node lists itself, so the tile and the row in its picker are the
        // same node.
        custom->subNodes = NodeList{custom};
        catalogue->customGroups << custom;
        *catalogue->allBestNodes = best;
        // Both pointers now share one list, so a later change to it is seen through either.
        // sortNodes() builds the groups from it and therefore comes after the filling.
        catalogue->bestNodes = catalogue->allBestNodes;
        catalogue->sortNodes();
        showTv();
        tvKey(Qt::Key_Right);
        ASSERT_EQ(focused(), "tab-1");
    }
    void TearDown() override {
        if (custom) custom->subNodes = NodeList{};  // the group holds itself: let it go
        TvFixture::TearDown();
    }

    // Finds an item by id among those that can take the focus now. One that exists but isn't
    // focusable counts as missing, and the result is null.
    TvFocusItem *item(const QString &id) const {
        for (TvFocusItem *i : window->findChildren<TvFocusItem *>()) {
            if (i->id == id && i->isFocusable()) return i;
        }
        return nullptr;
    }
    // Skips the way there by keys. The events are processed at once, so what follows from the
    // focus change is done before the next line of the test.
    void focusOn(const QString &id) {
        TvFocusItem *target = item(id);
        ASSERT_TRUE(target) << id.toStdString();
        target->requestFocus();
        QCoreApplication::processEvents();
    }

    // Supplies no nodes, stored or fetched, so that the hand-made catalogue is the whole content.
    struct NoNodes : NodeListRequests {
        QCoro::Task<std::optional<QList<NodeModel>>> storedNodes() override { co_return std::nullopt; }
        QCoro::Task<QList<NodeModel>> fetchNodes() override { co_return QList<NodeModel>(); }
    };

    TVSearchLogic *catalogue = nullptr;
    NodePtr custom;
};

TEST_F(TvSearch, LetterPadWrapsBetweenSpaceAndDelete) {
    focusOn("search-letter-0");
    // The pad has 28 keys, numbered 0 to 27, with space first and delete last. Left from space
    // wraps to delete, and Right from there wraps back.
    EXPECT_EQ(trace({Qt::Key_Left, Qt::Key_Right, Qt::Key_Right}),
              (QStringList{"search-letter-27", "search-letter-0", "search-letter-1"}));
    // Up leaves the pad for the tab bar, which gives back the selected tab.
    EXPECT_EQ(trace({Qt::Key_Up}), QStringList{"tab-1"});
}

TEST_F(TvSearch, ALetterFiltersToItsGroupAfterTheCustomOne) {
    // Space is key 0 and A is key 1, so B is key 2.
    focusOn("search-letter-2");
    tvKey(Qt::Key_Return);
    EXPECT_EQ(textOf("search-header"), "B");
    ASSERT_EQ(catalogue->groups.size(), 2);
    EXPECT_EQ(catalogue->groups[0].first, "__CUSTOM__");
    // Bland, Belize and Bolivia: the last tile has index 2, and no tile of C is left.
    EXPECT_EQ(catalogue->groups[1].second.size(), 3);
    EXPECT_TRUE(item("search-node-B-2"));
    EXPECT_FALSE(item("search-node-C-0"));
    // Down enters the content on its entry: the first tile of the first group.
    EXPECT_EQ(trace({Qt::Key_Down}), QStringList{"search-node-__CUSTOM__-0"});
    // The delete key clears the filter; the header says Search again.
    focusOn("search-letter-27");
    tvKey(Qt::Key_Return);
    EXPECT_EQ(textOf("search-header"), "Search");
    // 26 letters and the custom group.
    EXPECT_EQ(catalogue->groups.size(), 27);
}

TEST_F(TvSearch, NoMatchShowsOnlyTheNotFoundText) {
    // The custom group would be shown beside any letter, so it is removed first. "Q" still matches
    // Qland, which is why that node is taken out too and the search repeated.
    catalogue->customGroups.clear();
    catalogue->selectLetter(QStringLiteral("Q"));
    catalogue->allBestNodes->removeIf([](const NodePtr &n) { return n->ip() == "Q"; });
    catalogue->searchNodes();
    auto *notFound = find<QLabel>("search-not-found");
    ASSERT_TRUE(notFound);
    EXPECT_TRUE(notFound->isVisible());
    EXPECT_EQ(notFound->text(), "No matching servers found");
    EXPECT_FALSE(find<QScrollArea>("search-scroll")->isVisible());
    // With no items in the region, keys can't move the focus to a tile behind the text.
    EXPECT_TRUE(catalogue->contentRegion->items().isEmpty());
}

TEST_F(TvSearch, KeepsTheFocusedTileInViewAndJumpsToTheTopFromTheFirstRow) {
    QScrollBar *bar = catalogue->scrollArea->verticalScrollBar();
    // The content must be long enough for the offsets used below.
    ASSERT_GT(bar->maximum(), 200);
    QWidget *tile = item("search-node-T-0")->widget();
    const int top = tile->mapTo(window, QPoint()).y();  // at offset 0
    // With the tile at 1000, an offset of 700 puts it 300 below the window's top. The next check
    // also shows that the scroll bar did not clamp the value.
    bar->setValue(top - 300);
    ASSERT_EQ(tile->mapTo(window, QPoint()).y(), 300);
    catalogue->ensureFocusVisible(tile);
    // The tile was too high up, so the view moves back by 50 and the tile stands at 350: for a
    // tile at 1000 the offset goes from 700 to 650.
    EXPECT_EQ(bar->value(), top - 350);
    // Inside the band nothing moves.
    catalogue->ensureFocusVisible(tile);
    EXPECT_EQ(bar->value(), top - 350);

    bar->setValue(120);
    focusOn("search-node-__CUSTOM__-0");
    // Taking the focus may itself scroll the view, so the offset is set again.
    bar->setValue(120);
    // The first 14 characters are the prefix shared by the pad's keys; which key gets the focus is
    // left open.
    EXPECT_EQ(trace({Qt::Key_Up}).first().left(14), "search-letter-");
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(TvSearch, PickerRowsFollowTheCitiesInitialsAndBackClosesWithoutSwitching) {
    auto country = searchNode("cn", "China", "cn0");
    // Added as Shanghai, Beijing, Guangzhou, so the expected order B, G, S can't come from the
    // order of insertion.
    for (const auto &[ip, city] : {std::pair{"sh", u"上海"}, std::pair{"bj", u"北京"}, std::pair{"gz", u"广州"}}) {
        country->subNodes.modify([&](NodeList &children) {
            children << searchNode("cn", "China", QString::fromLatin1(ip), QString::fromUtf16(city));
        });
    }
    // A current node outside this country makes an unwanted switch visible at the end.
    ControllerRegistry::shared().find<VPNManager>()->setCurNode(*searchNode("jp", "Japan", "jp0"));
    TvSelNodeLogic::open(country);
    ASSERT_EQ(root()->currentRoute(), Routes::tvSelNode);
    ASSERT_TRUE(waitUntil([] { return focused() == "selnode-0"; }));
    QStringList cities;
    // Opening the picker sorts the country's own list, so the order is read from there.
    for (const NodePtr &n : std::as_const(country->subNodes())) cities << n->ip();
    EXPECT_EQ(cities, (QStringList{"bj", "gz", "sh"}));
    // The third Down finds no further row and stays on the last one.
    EXPECT_EQ(trace({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}), (QStringList{"selnode-1", "selnode-2", "selnode-2"}));
    EXPECT_TRUE(tvKey(Qt::Key_Escape));
    ASSERT_TRUE(waitUntil([&] { return root()->currentRoute() == Routes::tvMainPage; }));
    EXPECT_EQ(ControllerRegistry::shared().find<VPNManager>()->curNode().ip(), "jp0");
    // The shell has the focus again, where it was.
    EXPECT_TRUE(waitUntil([] { return focused() == "tab-1"; }));
}

TEST_F(TvSearch, SelectInThePickerSwitchesClosesAndReturnsHome) {
    focusOn("search-node-__CUSTOM__-0");
    tvKey(Qt::Key_Return);  // a custom group opens the picker even for one node
    ASSERT_EQ(root()->currentRoute(), Routes::tvSelNode);
    ASSERT_TRUE(waitUntil([] { return focused() == "selnode-0"; }));
    tvKey(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return root()->currentRoute() == Routes::tvMainPage; }));
    EXPECT_TRUE(waitUntil([&] { return home.starts == 1; }));  // off: the switch connects first
    // The custom group's own node was chosen, and the shell goes to the first tab instead of back
    // to Search.
    EXPECT_EQ(ControllerRegistry::shared().find<VPNManager>()->curNode().ip(), "sg1");
    EXPECT_TRUE(waitUntil([] { return focused() == "tab-0"; }));
    EXPECT_EQ(TVMainLogic::obtain()->currentIndex(), 0);
}

TEST(TvPickerBackdrop, BlurSpreadsAnEdgeOverSeveralPixels) {
    // The left half is black and the right half white, with the edge at x = 32.
    QImage sharp(64, 64, QImage::Format_RGB32);
    sharp.fill(Qt::black);
    for (int y = 0; y < 64; ++y) {
        for (int x = 32; x < 64; ++x) sharp.setPixel(x, y, qRgb(255, 255, 255));
    }
    const QImage soft = TvSelNodePage::blurred(sharp, 6);
    ASSERT_EQ(soft.size(), sharp.size());
    // Four pixels into the black half some white must have arrived, and the fourth white pixel
    // must have lost some. Thirty pixels away from the edge the image stays black, so the blur is
    // local. Red alone is enough, as the image is grey.
    EXPECT_GT(qRed(soft.pixel(28, 32)), 10);
    EXPECT_LT(qRed(soft.pixel(35, 32)), 245);
    EXPECT_LT(qRed(soft.pixel(2, 32)), 5);
}

}  // namespace
}  // namespace ov::test
