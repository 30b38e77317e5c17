/*
 * Drives the node list page by clicks, keys, scrolling and changes to the shared state, then
 * checks the rows it shows, what it asked of the scripted services and which pixels it painted. A
 * test usually groups a list with load(), prepares expansion, favourites or sign-in, and only then
 * calls open(), so the page starts from that state. Rows are found by kind and name again for each
 * click, since opening a group inserts rows and shifts the indexes below it. The scrolling tests
 * compare the window with a fresh full paint and measure how much each step repainted.
 */
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>

#include "orvane/pages/node_list/node_row_delegate.h"
#include "orvane/utils/ov_language_utils.h"
#include "page_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

using Kind = NodeRow::Kind;

// The area of every paint `widget` gets.
class PaintedArea : public QObject {
public:
    // The filter sees a paint event before the widget handles it, so an area above zero means that
    // a paint has begun, not that it has ended.
    explicit PaintedArea(QWidget *widget) { widget->installEventFilter(this); }
    qint64 area = 0;

protected:
    // The rectangles of a region do not overlap, so their sum is the exact area asked for: a band
    // 481 wide and 37 high adds 17797. Returning false lets the widget paint as usual.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region()) area += qint64(rect.width()) * rect.height();
        }
        return false;
    }
};

// What the window shows of `widget` now, and what a full paint of it draws.
QImage shown(QWidget *widget) {
    // Read from the screen, so pixels that a scroll moved without repainting are included. The
    // position is relative to the window because that is what grabWindow() expects, and the format
    // matches drawn() since images of different formats compare unequal.
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
// grab() makes the widget paint itself anew, which also passes through a PaintedArea installed on
// it.
QImage drawn(QWidget *widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Without load() nothing has been grouped, so only the rows that need no list can appear.
TEST_F(NodeListPageTest, BeforeAnyListOnlyTheHeadersSmartRowAndFavouritesShow) {
    open();
    EXPECT_EQ(count(Kind::AutomaticHeader), 1);
    EXPECT_EQ(count(Kind::AllHeader), 1);
    EXPECT_EQ(count(Kind::Smart), 1);
    EXPECT_EQ(count(Kind::FavouritesHeader), 1);
    EXPECT_EQ(count(Kind::CustomizedHeader), 0);
    EXPECT_EQ(count(Kind::Area), 0);
}

TEST_F(NodeListPageTest, AreasCountriesAndNodesOpenInPinyinOrder) {
    load();
    open();
    ASSERT_EQ(count(Kind::Area), 3);
    // bei(美) < ou < ya
    EXPECT_GT(find(Kind::Area, QString::fromUtf8("欧洲")), find(Kind::Area, QString::fromUtf8("北美")));
    EXPECT_EQ(count(Kind::Country), 0);

    click(find(Kind::Area, QString::fromUtf8("亚洲")));
    EXPECT_EQ(count(Kind::Country), 2);
    // ri < xiang
    EXPECT_LT(find(Kind::Country, QString::fromUtf8("日本")), find(Kind::Country, QString::fromUtf8("香港")));
    click(find(Kind::Country, QString::fromUtf8("日本")));
    EXPECT_EQ(count(Kind::City), 2);
    // The initials decide: "db" for 大阪 sorts before "dj" for 东京.
    EXPECT_LT(find(Kind::City, QString::fromUtf8("大阪 01")), find(Kind::City, QString::fromUtf8("东京 01")));
    EXPECT_TRUE(live->state().testedGroups.contains("JP"));

    // A click on a node makes it current and shows the Home tab.
    click(find(Kind::City, QString::fromUtf8("东京 01")));
    EXPECT_EQ(manager.curNode().ip(), "1.2.3.4_trojan_443");
    EXPECT_EQ(services->homeTabShown, 1);
}

TEST_F(NodeListPageTest, NoLatencyButtonWhileDisconnected) {
    load();
    // Asia must be open for its two country rows to exist; with the favourites header they make
    // the three buttons expected below.
    live->state().areaExpanded[QString::fromUtf8("亚洲")] = true;
    requests->favouriteAnswers = {QList<NodeModel>{node("欧洲", "DE", "德国", "法兰克福 01", "5.6.7.8_vless_8443")}};
    QCoro::waitFor(live->getcolNodes());
    open();
    EXPECT_EQ(page->latencyButtonCount(), 0);

    manager.setIsConnected(true);
    // The result is not checked here, so that on a timeout the expectation below reports the
    // actual count.
    waitUntil([&] { return page->latencyButtonCount() == 3; });
    EXPECT_EQ(page->latencyButtonCount(), 3) << "the favourites header and two countries";

    // The button tests its group while connected.
    QCoro::waitFor(prefs::connected.set(true));
    const int japan = find(Kind::Country, QString::fromUtf8("日本"));
    const auto button = page->delegate().latencyButton(rows().rowAt(japan), page->listView()->rowRect(japan));
    ASSERT_TRUE(button);
    // click() takes a point relative to the row, while the button's box is in view coordinates.
    // With a row top of 200 and a button centre at y 230, the click goes to y 30.
    click(japan, (button->box().center() - page->listView()->rowRect(japan).topLeft()).toPoint());
    EXPECT_EQ(services->latencyRuns.size(), 1);
    EXPECT_EQ(count(Kind::City), 0) << "the button does not open the country";
}

TEST_F(NodeListPageTest, SignedOutTapsOpenTheSignInSheetButFavouritesAndFreeNodesWork) {
    load();
    live->state().areaExpanded[QString::fromUtf8("北美")] = true;
    // Opened through the state, because a tap could not open it once signed out and the node row
    // tapped below would not exist.
    live->state().countryExpanded["US"] = true;
    services->signedIn = false;
    open();
    click(find(Kind::Area, QString::fromUtf8("亚洲")));
    EXPECT_EQ(services->signInsOpened, 1);
    click(find(Kind::Smart));
    EXPECT_EQ(services->signInsOpened, 2);
    click(find(Kind::CustomizedHeader));
    EXPECT_EQ(services->signInsOpened, 3);
    click(find(Kind::City, QString::fromUtf8("洛杉矶 01")));
    EXPECT_EQ(services->signInsOpened, 4);
    // The one country is the US opened beforehand; the refused tap on Asia added none.
    EXPECT_EQ(count(Kind::Country), 1);
    EXPECT_TRUE(manager.curNode().ip().isEmpty());

    // The scripted requests hold no favourites answer, so the opened section shows its empty row,
    // and the sign-in count stays at four.
    click(find(Kind::FavouritesHeader));
    EXPECT_EQ(count(Kind::FavouritesEmpty), 1);
    EXPECT_EQ(services->signInsOpened, 4);
}

TEST_F(NodeListPageTest, AFreeNodeSwitchesWithoutSignIn) {
    // A free node is in no country group; its row shows only among favourites.
    load();
    services->signedIn = false;
    requests->favouriteAnswers = {QList<NodeModel>{node("北美", "US", "美国", "免费 美国", "9.9.9.2_ss_8388", "1")}};
    QCoro::waitFor(live->getcolNodes());
    live->state().favoritesExpanded = true;
    open();
    click(find(Kind::Favourite));
    EXPECT_EQ(manager.curNode().ip(), "9.9.9.2_ss_8388");
    EXPECT_EQ(services->signInsOpened, 0);
}

TEST_F(NodeListPageTest, CustomizedServicesShowTheirCountriesOrTheContactPanel) {
    load();
    open();
    click(find(Kind::CustomizedHeader));
    EXPECT_EQ(count(Kind::Country), 1);
    // Regular and customized countries share one row kind, so the flag tells them apart. All areas
    // are closed here, which leaves the customized country as the only match.
    EXPECT_TRUE(rows().rowAt(find(Kind::Country)).custom);
    EXPECT_TRUE(live->state().testedGroups.contains("customized"));

    // The new list has no customized node while the section stays open, so the contact panel takes
    // the place of its countries.
    load(QList<NodeModel>{pageNodes().first()});
    waitUntil([&] { return count(Kind::CustomEmpty) == 1; });
    EXPECT_EQ(count(Kind::CustomEmpty), 1);
    click(find(Kind::CustomEmpty));
    EXPECT_EQ(services->supportOpened, 1);
}

TEST_F(NodeListPageTest, UnstarringAFavouriteSlidesItOutThenSavesTheSet) {
    load();
    requests->favouriteAnswers = {QList<NodeModel>{node("欧洲", "DE", "德国", "法兰克福 01", "5.6.7.8_vless_8443"),
                                                    node("欧洲", "GB", "英国", "伦敦 01", "5.6.7.9_vless_8443")}};
    QCoro::waitFor(live->getcolNodes());
    live->state().favoritesExpanded = true;
    open();
    ASSERT_EQ(count(Kind::Favourite), 2);
    const int row = find(Kind::Favourite, QString::fromUtf8("法兰克福 01"));
    page->tapRow(row, NodeRowHit::Star);
    // Catches the slide while it is under way; its progress is kept by node address. The check
    // that nothing is saved yet has a meaning only at this moment.
    waitUntil([&] { return page->context().slideOut.value("5.6.7.8_vless_8443") > 0.0; });
    EXPECT_GT(page->context().slideOut.value("5.6.7.8_vless_8443"), 0.0);
    EXPECT_TRUE(requests->saved.isEmpty()) << "saved only once the slide ends";
    ASSERT_TRUE(waitUntil([&] { return !requests->saved.isEmpty(); }, 2000));
    // One save holds the whole remaining set, not the address that was removed.
    EXPECT_EQ(requests->saved, QStringList{"5.6.7.9_vless_8443"});
    waitUntil([&] { return count(Kind::Favourite) == 1; });
    EXPECT_EQ(count(Kind::Favourite), 1);
}

TEST_F(NodeListPageTest, AnUnstarStillSavesWhenThePageGoesMidSlide) {
    load();
    requests->favouriteAnswers = {QList<NodeModel>{node("欧洲", "DE", "德国", "法兰克福 01", "5.6.7.8_vless_8443")}};
    QCoro::waitFor(live->getcolNodes());
    live->state().favoritesExpanded = true;
    open();
    page->tapRow(find(Kind::Favourite), NodeRowHit::Star);
    // The page goes right after the tap, before its slide can finish, so the save must not depend
    // on the animation reaching its end.
    delete page;
    page = nullptr;
    waitUntil([&] { return !requests->saved.isEmpty(); });
    EXPECT_EQ(requests->saved, QStringList{""});
}

TEST_F(NodeListPageTest, KeysScrollTheListAndThePlaceSurvivesANewPage) {
    openLongList();
    QScrollBar *bar = page->listView()->verticalScrollBar();
    // Leaves room for the steps to 300 and 400 without being cut off at the end, and for End to
    // move the list further.
    ASSERT_GT(bar->maximum(), 600);
    EXPECT_FALSE(page->stripShadowed());
    QTest::keyClick(page, Qt::Key_PageDown);
    ASSERT_TRUE(waitUntil([&] { return bar->value() == 300; }, 1000));
    QTest::keyClick(page, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return bar->value() == 400; }, 1000));
    EXPECT_TRUE(page->stripShadowed());
    QTest::keyClick(page, Qt::Key_End);
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }, 1000));
    // Kept in a local because the bar is deleted with its page; the new page has to restore this
    // place from state held elsewhere.
    const int end = bar->value();

    // Leaving the tab and coming back: the same place, with the shadow.
    delete page;
    page = nullptr;
    open();
    ASSERT_TRUE(waitUntil([&] { return page->listView()->verticalScrollBar()->value() == end; }, 1000));
    EXPECT_TRUE(page->stripShadowed());
    QTest::keyClick(page, Qt::Key_Home);
    ASSERT_TRUE(waitUntil([&] { return page->listView()->verticalScrollBar()->value() == 0; }, 1000));
}

// A scroll step moves the pixels already on screen and paints only the band it uncovers, the
// pinned headers and the strip's shadow; the window still shows what a full paint draws.
TEST_F(NodeListPageTest, AScrollStepPaintsLittleAndShowsWhatAFullPaintDraws) {
    openLongList();
    QWidget *viewport = page->listView()->viewport();
    QScrollBar *bar = page->listView()->verticalScrollBar();
    const qint64 whole = qint64(viewport->width()) * viewport->height();
    PaintedArea painted(viewport);
    // setValue() stops at the maximum, so the loop ends even when the last step is shorter than
    // 37. With a maximum of 600 it takes 17 steps.
    for (int step = 1; bar->value() < bar->maximum(); ++step) {
        // Without the reset, the full paint made by the previous step's comparison would count
        // towards this step.
        painted.area = 0;
        bar->setValue(bar->value() + 37);
        // Every paint of the step; the comparison below paints the whole view itself.
        waitUntil([&] { return painted.area > 0; });
        // Delivers paints still queued after the first one, so the limit below is tested against
        // the whole cost of the step.
        QCoreApplication::sendPostedEvents();
        EXPECT_LT(painted.area, whole * 6 / 10) << "step " << step;
        ASSERT_EQ(shown(viewport), drawn(viewport)) << "step " << step;
    }
    EXPECT_TRUE(page->stripShadowed());
    painted.area = 0;
    bar->setValue(0);
    // A jump to the top has no limit on its painted area. The area is tested first, so drawn()
    // cannot supply the awaited paint itself.
    waitUntil([&] { return painted.area > 0 && shown(viewport) == drawn(viewport); });
    EXPECT_FALSE(page->stripShadowed());
    EXPECT_EQ(shown(viewport), drawn(viewport)) << "the shadow is gone at the top";
}

TEST_F(NodeListPageTest, PinnedHeadersStackOnceScrolledTo) {
    openLongList();
    NodeListView *view = page->listView();
    const int top = view->pinnedHeight();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    waitUntil([&] { return view->pinnedHeight() > top; });
    EXPECT_GT(view->pinnedHeight(), top) << "the second header stacks under the first";
    // For a pinned row, rowRect() gives the place where it is drawn now, not where scrolling would
    // have carried it.
    EXPECT_EQ(view->rowRect(find(Kind::AutomaticHeader)).top(), 0);
    EXPECT_EQ(view->rowAt(QPoint(100, 5)), find(Kind::AutomaticHeader)) << "a tap there hits the header";
}

// Scrolled on, the rows meet the pinned headers: the divider strip between the sections scrolls
// away with them instead of staying as an empty band under the first header.
TEST_F(NodeListPageTest, NoEmptyBandUnderThePinnedHeaders) {
    openLongList();
    NodeListView *view = page->listView();
    QScrollBar *bar = view->verticalScrollBar();
    // Taken from the delegate, so the test follows a change of the row height. With a header of 60
    // and the strip at 260, the bar moves by 260 - 40 = 220 and the strip ends at 40, behind the
    // header.
    const int header = NodeRowDelegate::heightOf(Kind::AutomaticHeader);
    PaintedArea painted(view->viewport());
    // The strip's own place 20 above the first header's bottom.
    bar->setValue(bar->value() + view->visualRect(rows().index(find(Kind::Strip))).top() - (header - 20));
    waitUntil([&] { return painted.area > 0; });
    const int both = header + NodeRowDelegate::heightOf(Kind::AllHeader);
    EXPECT_EQ(view->rowAt(QPoint(100, header + 2)), find(Kind::AllHeader)) << "no band under the header";
    // A height equal to the sum of both headers leaves no room for a gap between them.
    EXPECT_EQ(view->pinnedHeight(), both);
    painted.area = 0;
    bar->setValue(bar->maximum());
    waitUntil([&] { return painted.area > 0; });
    EXPECT_EQ(view->pinnedHeight(), both) << "the two headers touch";
    EXPECT_EQ(view->rowAt(QPoint(100, header + 2)), find(Kind::AllHeader));
}

TEST_F(NodeListPageTest, AShownRowRepaintsWhenItsNodesIconChangesAndAHiddenHeadStillAnimates) {
    openLongList();
    QSignalSpy repaints(&rows(), &QAbstractItemModel::dataChanged);
    // Collects the rows changed since the last call and clears the spy, so each check sees only
    // its own change. A set is used because a row may be reported more than once.
    const auto repainted = [&repaints] {
        QSet<int> rowsRepainted;
        for (const QList<QVariant> &change : repaints) {
            EXPECT_EQ(change.at(0).toModelIndex().row(), change.at(1).toModelIndex().row()) << "just its row";
            rowsRepainted.insert(change.at(0).toModelIndex().row());
        }
        repaints.clear();
        return rowsRepainted;
    };
    // The first node also heads its country and area: each row showing it repaints.
    const int first = find(Kind::City);
    rows().rowAt(first).node->delayImg = QStringLiteral("new_node_list/net_signal_bad.svg");
    // Three rows share one node object: a country or area is headed by one of its own members.
    EXPECT_EQ(repainted(), (QSet<int>{find(Kind::Area), find(Kind::Country), first}));

    // A row scrolled into view later repaints too.
    PaintedArea painted(page->listView()->viewport());
    page->listView()->scrollToBottom();
    waitUntil([&] { return painted.area > 0; });
    // The row before the last one; the assertion below makes sure that it is a node.
    const int last = int(rows().rowCount()) - 2;
    ASSERT_EQ(rows().rowAt(last).kind, Kind::City);
    rows().rowAt(last).node->countryImg = QStringLiteral("assets/country_flag/KR.png");
    EXPECT_EQ(repainted(), QSet<int>{last});

    // The country head is scrolled away, yet its test runs the animation.
    QSignalSpy testing(&rows(), &NodeRowsModel::testingChanged);
    // find() looks in the model and not in the view, so it also reaches a row that is scrolled out
    // of sight.
    rows().rowAt(find(Kind::Country)).node->isTesting = true;
    EXPECT_EQ(testing.size(), 1);
}

}  // namespace

TEST_F(NodeListPageTest, LanguageSwitchesRebuildTheRowsOverTheSameNodes) {
    load();
    open();
    click(find(Kind::Area, QString::fromUtf8("亚洲")));
    click(find(Kind::Country, QString::fromUtf8("日本")));
    // Holds shared pointers, which keeps the old nodes alive. A new node therefore cannot reuse an
    // old address and pass the pointer comparison below.
    const NodeList before = live->allNodes();
    const NodeList countries = live->state().countryList();
    const qsizetype shownRows = rows().rowCount();
    OVLanguageUtils &language = OVLanguageUtils::shared();
    // The language object is shared by the whole process, so the rebuild replaced here with an
    // empty one is put back at the end.
    language.setHeaderRebuild([]() -> QCoro::Task<void> { co_return; });
    // English comes last, so later tests find the language they expect.
    for (const char *tag : {"de", "fr", "en"}) {
        SCOPED_TRACE(tag);
        QCoro::waitFor(language.ovChangeLocale(OVLanguageUtils::transTagToLocale(QString::fromLatin1(tag))));
        ASSERT_TRUE(waitSettled());  // the rebuild the change posted
        // The node store is neither copied nor grown: the same node objects, grouped as before.
        ASSERT_EQ(live->allNodes().size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i) EXPECT_EQ(live->allNodes()[i].get(), before[i].get());
        EXPECT_EQ(live->state().countryList(), countries);
        EXPECT_EQ(rows().rowCount(), shownRows);
        // Finding the city also shows that its area and country stayed open through the rebuild.
        EXPECT_GE(find(Kind::City, QString::fromUtf8("东京 01")), 0);
    }
    language.setHeaderRebuild([] { return OVReqUtils::shared().ovInitDio(); });
}
