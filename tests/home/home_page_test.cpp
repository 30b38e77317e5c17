// The home page driven offscreen over a home controller on fake services.
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "orvane/app/shell_collaborators.h"
#include "orvane/generated/s.h"
#include "orvane/pages/home/home_connect_button.h"
#include "orvane/pages/home/home_page.h"
#include "orvane/pages/home/home_server_card.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/upgrade/update_dialog.h"
#include "orvane/route/shell_tabs.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/prefs.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/fade_effect.h"
#include "orvane/widgets/html_body.h"
#include "orvane/widgets/marquee_text.h"
#include "tests/home/home_fixture.h"
#include "tests/widgets/ui_fixture.h"

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

// Navigation lands in one list in call order, tab pages as short words and toNamed() as the bare
// route. A test compares the whole list, so {"nodes"} also proves that nothing else was opened.
struct RecordingTabs : ShellTabs {
    QStringList calls;
    void toDesktopHomePage() override { calls << "home"; }
    void toDesktopNodesPage() override { calls << "nodes"; }
    void toDesktopProfilePage() override { calls << "profile"; }
    void toDesktopNoticePage() override { calls << "notices"; }
    void toNamed(const QString &route) override { calls << route; }
    int selectedIndex() const override { return 0; }
};

struct CountingCollaborators : ShellCollaborators {
    int favourites = 0;
    void refreshFavouriteNodes() override { ++favourites; }
};

// Notes which widgets paint while the page rests.
class PaintLog : public QObject {
public:
    // Keyed by object name, or by class name for a widget without one, so unnamed widgets of one
    // class share a count. A missing key reads as 0 through value().
    QHash<QString, int> paints;
    QRegion outside;  // painted area of the marquee beyond its own rectangle
    // While this is null no watched object equals it, so outside stays empty whatever is painted.
    QObject *marquee = nullptr;

protected:
    // The log is installed on qApp, where it sees an event before its receiver does. Returning
    // false passes the event on, so logging doesn't change what is painted.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            const QString name = watched->objectName();
            ++paints[name.isEmpty() ? QString::fromLatin1(watched->metaObject()->className()) : name];
            if (watched == marquee) {
                const auto *widget = static_cast<QWidget *>(watched);
                // The region is in the widget's own coordinates, as is rect(). For a 200 by 20
                // marquee, a repaint of 210 by 20 from its corner leaves a strip 10 wide here.
                outside += static_cast<QPaintEvent *>(event)->region().subtracted(widget->rect());
            }
        }
        return false;
    }
};

// countryName gets the city too, so a title taken from either field reads the same. The type keeps
// its default; the test of free nodes sets it to "1" itself.
NodeModel node(const QString &ip, const QString &city, const QString &country) {
    NodeModel n;
    n.ip = ip;
    n.city = city;
    n.country = country;
    n.countryName = city;
    n.countryImg = QStringLiteral("assets/country_flag/SMODE.png");
    return n;
}

// The registry, the tabs locator, the collaborators, the user and the node list are shared by the
// whole process. SetUp() therefore puts known values in place before a page exists, and TearDown()
// clears or restores them so that the next test doesn't inherit them.
class HomePageTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(SpUtil::remove(prefs::connected.key()));
        // The page isn't handed its controller, so a leftover one has to leave the registry before
        // the one on this test's fake services goes in.
        ControllerRegistry::shared().remove<HomePageLogic>();
        logic = ControllerRegistry::shared().put(std::make_unique<HomePageLogic>(fx.services()));
        ShellTabs::setLocator([this] { return &tabs; });
        auto owned = std::make_unique<CountingCollaborators>();
        // The pointer is taken before ownership moves to the shared holder. It stays good until
        // TearDown() puts the previous collaborators back.
        collaborators = owned.get();
        previous = ShellCollaborators::replaceShared(std::move(owned));
        manager().setCurNode(NodeModel());
        nodes().setAllNodes({});
    }
    // The page goes first, while its controller is still registered. The services are then checked
    // for unfinished work before that controller is removed. Deleting a null page does nothing,
    // which serves tests that never call show().
    void TearDown() override {
        delete page;
        // Objects given to deleteLater() wait for the event loop, which doesn't run here. Sending
        // these events by hand removes them before the shared state goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(fx.idle());
        ControllerRegistry::shared().remove<HomePageLogic>();
        // The locator captured this fixture, so it must not outlive it.
        ShellTabs::setLocator({});
        ShellCollaborators::replaceShared(std::move(previous));
        OVUser::shared().setUserInfo(std::nullopt);
        manager().setCurNode(NodeModel());
        nodes().setAllNodes({});
        UiFixture::TearDown();
    }

    // The page spans x 70 to 551 under root. Before a second call the old page must be deleted, as
    // find() could otherwise return a widget of the same name from it.
    HomePage *show() {
        page = new HomePage(root);
        page->setGeometry(70, 0, 481, 600);
        page->show();
        return page;
    }
    // The page shown with its urgent notice scrolling for a moment.
    MarqueeText *showScrollingNotice() {
        show();
        logic->state().showUrgentNotice = true;
        logic->state().urgentNotice = "Maintenance tonight";
        logic->update();
        auto *marquee = find<MarqueeText>("homeUrgentText");
        // Scrolling once the page with its notice is drawn; what that frame queued runs too.
        PaintLog drawn;
        qApp->installEventFilter(&drawn);
        // The offset follows the clock and can pass 0 before anything is drawn, so a paint of the
        // text is awaited as well.
        EXPECT_TRUE(waitUntil([&] { return drawn.paints.value("homeUrgentText") > 0 && marquee->isRunning() && marquee->offset() > 0; }));
        qApp->removeEventFilter(&drawn);
        // A repaint still queued here would be counted by the log a test installs next, which may
        // expect the text alone to paint.
        QCoreApplication::sendPostedEvents();
        return marquee;
    }
    static VPNManager &manager() { return NodeListLogic::shared().vpnManager(); }
    static NodeListLogic &nodes() { return NodeListLogic::shared(); }
    template <typename W = QWidget>
    W *find(const QString &name) const {
        // The search goes through all descendants of root and gives null when the name is missing
        // or the widget isn't a W. Callers use the result unchecked, so a renamed widget crashes
        // the test instead of failing a check.
        return root->findChild<W *>(name);
    }
    QString stateText() const { return find<QLabel>("homeConnectText")->text(); }
    void tapToggle() {
        auto *button = find<HomeConnectButton>("homeConnectButton");
        // thumbRect() is in the button's coordinates, and mapTo() turns its centre into a point of
        // root.
        clickAt(button->mapTo(root, button->thumbRect().center()));
    }

    HomeFixture fx;
    // Owned by the registry and dangling once TearDown() has removed it.
    HomePageLogic *logic = nullptr;
    HomePage *page = nullptr;
    RecordingTabs tabs;
    CountingCollaborators *collaborators = nullptr;
    std::unique_ptr<ShellCollaborators> previous;
};

// A paint device that keeps the texts drawn on it, as the painter hands them to the engine.
class TextRecorder : public QPaintDevice {
public:
    QStringList texts;
    QPaintEngine *paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return 551;
        case PdmHeight: return 600;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        // The scaled form carries the ratio multiplied by devicePixelRatioFScale(), so the bare
        // scale stands for a ratio of 1, in line with the case above.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    // AllFeatures makes QPainter pass its calls on rather than emulate parts of them, so text
    // arrives here as text. begin() and end() return true because a painter doesn't become active
    // on an engine that refuses.
    struct Engine : QPaintEngine {
        TextRecorder *owner;
        explicit Engine(TextRecorder *recorder) : QPaintEngine(AllFeatures), owner(recorder) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { owner->texts << item.text(); }
        Type type() const override { return User; }
    };
    // paintEngine() is const but has to return a pointer the painter can change, hence mutable.
    mutable Engine engine_{this};
};

}  // namespace

TEST_F(HomePageTest, TheToggleConnectsOnceHowEverOftenItIsTapped) {
    *fx.startOpen = false;  // the connection stays in progress until the thumb has been seen
    show();
    EXPECT_EQ(stateText(), "TAP TO CONNECT");
    EXPECT_EQ(find<QLabel>("homeTitle")->text(), "Corvantis VPN");
    auto *button = find<HomeConnectButton>("homeConnectButton");
    tapToggle();
    EXPECT_EQ(stateText(), "CONNECTING...");
    // These twenty taps fall in the connecting state, and none may reach the switch. The proof is
    // that switchState() still holds and that fx.starts is 1 at the end, not 21.
    for (int i = 0; i < 20; ++i) tapToggle();
    EXPECT_TRUE(logic->state().switchState());
    // The thumb runs from 0.0, off, to 1.0, on. Its slide ends while the connection is still held
    // back, which shows that the gradient waits for the connection and not for the thumb.
    ASSERT_TRUE(waitUntil([&] { return button->thumbPosition() >= 1.0; }));
    EXPECT_EQ(stateText(), "CONNECTING...");
    EXPECT_FALSE(button->showsGradient()) << "not while connecting";
    *fx.startOpen = true;
    ASSERT_TRUE(waitUntil([&] { return stateText() == "CONNECTED"; }));
    EXPECT_EQ(fx.starts, 1);
    EXPECT_TRUE(button->showsGradient());
    EXPECT_EQ(page->backgroundAsset(), "assets/imgs/win_home_bg_on.png");

    tapToggle();
    EXPECT_EQ(stateText(), "DISCONNECTING...");
    EXPECT_FALSE(button->isOn());
    // The mirror of the taps above: were this one accepted, the switch would go on again. Instead
    // it stays off, and a single close is counted.
    tapToggle();
    EXPECT_FALSE(logic->state().switchState()) << "ignored while disconnecting";
    ASSERT_TRUE(waitUntil([&] { return stateText() == "TAP TO CONNECT" && !logic->isBusy(); }));
    EXPECT_EQ(fx.closes, 1);
    ASSERT_TRUE(waitUntil([&] { return button->thumbPosition() <= 0.0; }));
    EXPECT_EQ(page->backgroundAsset(), "assets/imgs/win_home_bg_off.png");
}

// Both drags start at the same point. 20 pixels to the right is too short and sends the thumb back
// to 0.0 without a start, while 120 pixels connects once.
TEST_F(HomePageTest, ADragToTheOtherSideConnectsAndAShortDragSnapsBack) {
    show();
    auto *button = find<HomeConnectButton>("homeConnectButton");
    const QPoint from = button->mapTo(root, button->thumbRect().center());
    QTest::mousePress(root->windowHandle(), Qt::LeftButton, {}, from);
    QTest::mouseMove(root->windowHandle(), from + QPoint(20, 0));
    QTest::mouseRelease(root->windowHandle(), Qt::LeftButton, {}, from + QPoint(20, 0));
    // The result of the wait is dropped on purpose. If it times out, the checks below fail and
    // print the real values.
    waitUntil([&] { return button->thumbPosition() == 0.0; });
    EXPECT_EQ(fx.starts, 0);
    EXPECT_EQ(button->thumbPosition(), 0.0);
    QTest::mousePress(root->windowHandle(), Qt::LeftButton, {}, from);
    // Twelve moves of 10 pixels, as a hand would make them. The thumb is back at 0.0 by now, so
    // the press at from lands on it again.
    for (int dx = 10; dx <= 120; dx += 10) QTest::mouseMove(root->windowHandle(), from + QPoint(dx, 0));
    QTest::mouseRelease(root->windowHandle(), Qt::LeftButton, {}, from + QPoint(120, 0));
    ASSERT_TRUE(waitUntil([&] { return stateText() == "CONNECTED"; }));
    EXPECT_EQ(fx.starts, 1);
}

// Two reasons to refuse, each met by a tap and by a drag. Without a network the tip appears and no
// sign-in opens; signed out with a network, sign-in opens once and there is no tip. Either way the
// switch, the text and the knob must end where they began.
TEST_F(HomePageTest, ARefusedConnectLeavesTheKnobOnStart) {
    struct Case {
        const char *name;
        bool network;
        bool signedIn;
        bool drag;  // else a tap
    };
    const Case cases[] = {
        {"no network, tap", false, true, false},
        {"no network, drag", false, true, true},
        {"signed out, tap", true, false, false},
        {"signed out, drag", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx.network = c.network;
        fx.signedIn = c.signedIn;
        fx.toasts.clear();
        fx.signInOpened = 0;
        // Each case gets a new page, so its knob starts at rest, but the controller stays the
        // same. A switch left on by one case would therefore show in the next.
        delete page;
        show();
        auto *button = find<HomeConnectButton>("homeConnectButton");
        if (c.drag) {
            const QPoint from = button->mapTo(root, button->thumbRect().center());
            QTest::mousePress(root->windowHandle(), Qt::LeftButton, {}, from);
            for (int dx = 10; dx <= 120; dx += 10) QTest::mouseMove(root->windowHandle(), from + QPoint(dx, 0));
            QTest::mouseRelease(root->windowHandle(), Qt::LeftButton, {}, from + QPoint(120, 0));
        } else {
            tapToggle();
        }
        EXPECT_EQ(fx.toasts, c.network ? QStringList() : QStringList{S::current().no_network_tips()});
        EXPECT_EQ(fx.signInOpened, c.signedIn ? 0 : 1);
        EXPECT_FALSE(logic->state().switchState());
        EXPECT_EQ(stateText(), "TAP TO CONNECT");
        // The knob shows what the page holds, without anything else redrawing it.
        EXPECT_FALSE(button->isOn()) << "the knob reads STOP";
        EXPECT_TRUE(waitUntil([&] { return button->thumbPosition() <= 0.0; }));
        // Longer than a slide: the knob must not move afterwards.
        spin(int(HomeConnectButton::kSlide.count()) + 50);  // nothing to await: checks the knob stays
        EXPECT_EQ(button->thumbPosition(), 0.0);
        EXPECT_FALSE(button->isOn());
        EXPECT_EQ(fx.starts, 0);
    }
}

TEST_F(HomePageTest, AStoredNodeMissingFromTheListGivesWayToTheSmartNode) {
    manager().setCurNode(node("1.2.3.4", "Tokyo", "jp"));
    show();
    auto *card = find<HomeServerCard>("homeServerCard");
    EXPECT_EQ(card->title(), "Tokyo") << "the list is not loaded yet: shown unchanged";
    EXPECT_EQ(manager().curNode().ip(), "1.2.3.4");

    nodes().setAllNodes({node("1.2.3.4", "Tokyo", "jp"), node("5.6.7.8", "Osaka", "jp")});
    manager().update();
    EXPECT_EQ(card->title(), "Tokyo");

    nodes().setAllNodes({node("5.6.7.8", "Osaka", "jp")});
    manager().update();
    EXPECT_EQ(card->title(), "Auto-select Server");
    EXPECT_EQ(find<ElidedLabel>("serverTitle")->text(), "Auto-select Server");
    EXPECT_EQ(manager().curNode().ip(), "") << "the smart node is stored";
}

TEST_F(HomePageTest, FeatureIconsAreDistinctAndAbsentOnFreeNodes) {
    NodeModel paid = node("1.2.3.4", "Tokyo", "jp");
    paid.functionTypeImgs = QStringList{"https://w/icon/n.png", "https://w/icon/s.png", "https://w/icon/n.png"};
    // Duplicates go and the order of first sight stays: n, s, n becomes n, s.
    EXPECT_EQ(HomeServerCard::featureIconsOf(paid), (QStringList{"https://w/icon/n.png", "https://w/icon/s.png"}));
    NodeModel free = paid;
    // The copy keeps its three images, so the empty result comes from the type alone.
    free.type = "1";
    EXPECT_TRUE(HomeServerCard::featureIconsOf(free).isEmpty());
    manager().setCurNode(free);
    show();
    EXPECT_TRUE(find<HomeServerCard>("homeServerCard")->featureIcons().isEmpty());
    EXPECT_FALSE(find("serverFeatures")->isVisible());
}

TEST_F(HomePageTest, ATapOnTheCardRefreshesTheFavouritesAndOpensTheNodeList) {
    show();
    auto *card = find<HomeServerCard>("homeServerCard");
    clickAt(card->mapTo(root, card->rect().center()));
    EXPECT_EQ(collaborators->favourites, 1);
    // Comparing the whole list shows that one tap navigates once and goes nowhere else.
    EXPECT_EQ(tabs.calls, QStringList{"nodes"});
}

// The user info asks for the banner throughout this test. The urgent bar merely covers that wish:
// once the notice is cleared the banner returns, without the user info being set again.
TEST_F(HomePageTest, TheUrgentBarHidesTheInviteBannerAndScrollsOnlyWhileShown) {
    OVUserInfo info;
    info.bannerClosed = false;
    OVUser::shared().setUserInfo(info);
    show();
    auto *banner = find("homeInviteBanner");
    auto *bar = find("homeUrgentBar");
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(bar->isVisible());

    logic->state().showUrgentNotice = true;
    logic->state().urgentNotice = "Maintenance tonight";
    logic->update();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(banner->isVisible());
    auto *marquee = find<MarqueeText>("homeUrgentText");
    EXPECT_EQ(marquee->text(), "Maintenance tonight");
    EXPECT_TRUE(marquee->isRunning());
    const double before = marquee->offset();
    waitUntil([&] { return marquee->offset() > before; });
    EXPECT_GT(marquee->offset(), before);

    // 50 pixels a second, by the clock, however many frames the machine manages.
    QElapsedTimer clock;
    const double from = marquee->offset();
    clock.start();
    spin(300);  // nothing to await: the time the notice is measured over
    // The offset wraps at period(), so a plain difference could be negative. With a period of 200,
    // going from 195 to 10 gives 10 - 195 + 200 = 15, and going from 25 to 40 gives 215, which
    // fmod brings to 15 too. This needs less than one period to pass in between.
    const double moved = std::fmod(marquee->offset() - from + marquee->period(), double(marquee->period()));
    // 300 ms at 50 pixels a second is 15 pixels. The tolerance of 1.5 pixels equals 30 ms of
    // scrolling.
    EXPECT_NEAR(moved, clock.elapsed() * MarqueeText::kPixelsPerSecond / 1000.0, 1.5);

    page->hide();
    // The event loop doesn't turn between hide() and this check, so the marquee has to stop within
    // hide() itself, and likewise start again within show().
    EXPECT_FALSE(marquee->isRunning()) << "no frames while hidden";
    page->show();
    EXPECT_TRUE(marquee->isRunning());

    logic->state().showUrgentNotice = false;
    logic->state().urgentNotice.clear();
    logic->update();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(banner->isVisible());
}

// A fading page is drawn into the fade's picture: a frame of the notice would draw the whole
// page again. The notice rests while its page fades and goes on by the clock afterwards.
TEST_F(HomePageTest, TheScrollingNoticeDrawsNoFramesWhileAFadeRunsInItsWindow) {
    MarqueeText *marquee = showScrollingNotice();
    QWidget elsewhere;  // another window
    elsewhere.resize(100, 100);
    elsewhere.show();
    // This overlay is a sibling of the page. A marquee that looked for a fade among its own
    // ancestors alone would pass the first case and miss this one.
    auto *overlay = new QWidget(root);  // over the page, not around it
    overlay->setGeometry(root->rect());
    overlay->hide();

    const std::pair<const char *, QWidget *> cases[] = {{"its page", page}, {"an overlay over it", overlay}};
    for (const auto &[what, faded] : cases) {
        SCOPED_TRACE(what);
        faded->show();
        auto *fade = new FadeEffect(faded);
        fade->setOpacity(0.5);
        {
            // The page is drawn once into the fade's picture as the fade starts.
            PaintLog start;
            qApp->installEventFilter(&start);
            faded->setGraphicsEffect(fade);
            // The key has to be built as PaintLog builds it. The overlay has no object name, so it
            // is counted under "QWidget".
            const QString name = faded->objectName().isEmpty() ? QString::fromLatin1(faded->metaObject()->className())
                                                               : faded->objectName();
            waitUntil([&] { return start.paints.value(name) > 0; });
            qApp->removeEventFilter(&start);
            EXPECT_GT(start.paints.value(name), 0);
        }
        // A fresh log starts after that first drawing, since the notice is drawn along with the
        // page there and would spoil the count of zero.
        PaintLog log;
        log.marquee = marquee;
        qApp->installEventFilter(&log);
        const double before = marquee->offset();
        spin(4 * int(MarqueeText::kFrame.count()));  // nothing to await: checks that no frame is drawn
        EXPECT_EQ(log.paints.value("homeUrgentText"), 0) << "no frames under the fade";
        EXPECT_TRUE(marquee->isRunning());
        // Not equal rather than greater, as the offset may have wrapped meanwhile.
        EXPECT_NE(marquee->offset(), before) << "the clock runs on";

        // The effect stays installed at full opacity, so frames must resume on the opacity alone
        // and not on the effect's removal.
        fade->setOpacity(1.0);  // the fade is over
        // A single paint could be the redraw caused by the change of opacity; a second one shows
        // that the scrolling goes on.
        waitUntil([&] { return log.paints.value("homeUrgentText") >= 2; });
        qApp->removeEventFilter(&log);
        EXPECT_GE(log.paints.value("homeUrgentText"), 2) << "frames again once the fade is over";
        // The widget owns its effect and deletes it here, so fade must not be used after this
        // line.
        faded->setGraphicsEffect(nullptr);
    }
    overlay->hide();

    // A fade in another window leaves the notice scrolling.
    auto *away = new FadeEffect(&elsewhere);
    away->setOpacity(0.5);
    elsewhere.setGraphicsEffect(away);
    PaintLog log;
    log.marquee = marquee;
    qApp->installEventFilter(&log);
    waitUntil([&] { return log.paints.value("homeUrgentText") >= 2; });
    qApp->removeEventFilter(&log);
    EXPECT_GE(log.paints.value("homeUrgentText"), 2);
}

TEST_F(HomePageTest, TheScrollingNoticeRepaintsOnlyItselfAndRestsWhileTheWindowIsMinimised) {
    MarqueeText *marquee = showScrollingNotice();

    PaintLog log;
    log.marquee = marquee;
    qApp->installEventFilter(&log);
    const double before = marquee->offset();
    waitUntil([&] { return log.paints.value("homeUrgentText") >= 3; });
    qApp->removeEventFilter(&log);
    EXPECT_GT(marquee->offset(), before);
    EXPECT_GE(log.paints.value("homeUrgentText"), 3);
    // With the marquee's own count taken out, whatever remains is a widget that was repainted
    // needlessly.
    log.paints.remove("homeUrgentText");
    EXPECT_TRUE(log.paints.isEmpty()) << "a step repaints only the text: " << log.paints.keys().join(", ").toStdString();
    EXPECT_TRUE(log.outside.isEmpty());

    root->showMinimized();
    EXPECT_FALSE(marquee->isRunning()) << "no frames while minimised";
    const double rested = marquee->offset();
    spin(100);  // nothing to await: checks that the notice rests
    // Here the offset itself stands still, unlike under a fade, where just the drawing stops and
    // the offset runs on.
    EXPECT_EQ(marquee->offset(), rested);
    root->showNormal();
    EXPECT_TRUE(marquee->isRunning());
    // One pixel is 20 ms of scrolling. Had the clock run on through the 100 ms of rest, the offset
    // would be about 5 pixels further.
    EXPECT_NEAR(marquee->offset(), rested, 1.0) << "scrolls on from where it stood";
    waitUntil([&] { return marquee->offset() != rested; });
    EXPECT_NE(marquee->offset(), rested);
}

TEST_F(HomePageTest, TheInviteBannerOpensTheReferralPage) {
    OVUserInfo info;
    info.bannerClosed = false;
    OVUser::shared().setUserInfo(info);
    show();
    auto *banner = find("homeInviteBanner");
    clickAt(banner->mapTo(root, banner->rect().center()));
    EXPECT_EQ(tabs.calls, QStringList{"/share"});
    info.bannerClosed = true;
    OVUser::shared().setUserInfo(info);
    // The changed user info is followed by an update of the controller before the banner is read.
    logic->update();
    EXPECT_FALSE(banner->isVisible());
}

// START and STOP show whole on the knob in every language, at the size the home page gives it.
TEST(HomeConnectKnob, ShowsItsWholeLabelInEveryLanguage) {
    const struct {
        Locale locale;
        bool longLanguage;
    } languages[] = {
        {{"en", std::nullopt, std::nullopt}, false}, {{"de", std::nullopt, std::nullopt}, true},
        {{"es", std::nullopt, std::nullopt}, true},  {{"fr", std::nullopt, std::nullopt}, true},
        {{"ja", std::nullopt, std::nullopt}, false}, {{"ko", std::nullopt, std::nullopt}, false},
        {{"ru", std::nullopt, std::nullopt}, true},  {{"zh", std::nullopt, "CN"}, false},
        {{"zh", "Hant", "HK"}, false},
    };
    for (const auto &language : languages) {
        S::load(language.locale);
        for (const bool on : {false, true}) {
            const QString label = on ? S::current().stop() : S::current().start();
            SCOPED_TRACE(label.toStdString());
            HomeConnectButton knob([](bool) {});
            knob.setLongLanguage(language.longLanguage);
            knob.setOn(on);
            knob.resize(knob.sizeHint());
            TextRecorder drawn;
            QPainter painter(&drawn);
            knob.render(&painter);
            painter.end();
            // The painter may split a label into several text items, so the pieces are joined
            // first. A label cut short with an ellipsis would not equal the full one.
            EXPECT_EQ(drawn.texts.join(QString()), label);
        }
    }
    // The loaded language is shared by the process, and other tests compare English texts such as
    // "TAP TO CONNECT".
    S::load(Locale{"en", std::nullopt, std::nullopt});
}

// The release notes are read off the UI thread and may come in after the dialog was placed: the
// dialog then grows to hold them, and the buttons stay below them, whether or not Later is offered.
TEST_F(HomePageTest, TheUpdateDialogHoldsItsReleaseNotesWhenTheyComeInAfterItWasPlaced) {
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced" : "optional");
        DialogUpgradePresenter presenter;
        auto close = presenter.showUpdateDialog(updateWithNotes(forced));
        QWidget *dialog = nullptr;
        HtmlBodyView *notes = nullptr;
        // Both widgets are looked up anew in each round, because the dialog may not exist yet, and
        // the notes are asked about reading only once they are found.
        ASSERT_TRUE(waitUntil([&] {
            dialog = root->findChild<QWidget *>(QStringLiteral("updateDialog"));
            notes = dialog ? dialog->findChild<HtmlBodyView *>(QStringLiteral("updateNotes")) : nullptr;
            return notes && !notes->isReading();
        }));
        auto *box = dialog->findChild<QWidget *>(QStringLiteral("updateNotesBox"));
        auto *update = dialog->findChild<QWidget *>(QStringLiteral("updateNow"));
        // Placed again once the notes are in: the whole text shows and the button follows it.
        ASSERT_TRUE(waitUntil([&] {
            // One pixel is allowed for rounding. The position checks need the box and the button
            // to have the dialog as their parent, since geometry() is relative to the parent
            // widget.
            return box->height() >= notes->heightForWidth(box->width()) - 1 &&
                   box->geometry().bottom() < update->geometry().top() &&
                   dialog->rect().contains(update->geometry());
        })) << "notes " << notes->heightForWidth(box->width()) << " box " << box->height() << " box bottom "
            << box->geometry().bottom() << " button top " << update->geometry().top() << " dialog height "
            << dialog->height();
        close();
        // The old dialog has to be gone before the next round, or findChild() could return it
        // under the same name.
        ASSERT_TRUE(updateDialogGone(root));
    }
}
