/*
 * Lays out and paints the main window's rail beside the right pane, and ties window, tray and
 * connection events together. Controller updates, theme changes and bus events end in
 * rebuildRail() or placeHoverLabel(). Connection events copy the current proxy flag into the VPN
 * manager and the tray, while tray choices go back out as bus events or window calls. A close
 * request hides the window when there is a tray to bring it back from, and minimizes it otherwise.
 */
#include "orvane/desktop/win_main_tabbar_view_page.h"

#include <QPainter>

#include "orvane/app/app_window.h"
#include "orvane/app/vpn_lifecycle.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/desktop/desktop_tray.h"
#include "orvane/desktop/win_main_right_page.h"
#include "orvane/desktop/win_main_tabbar_view_logic.h"
#include "orvane/desktop/win_tab_item.h"
#include "orvane/pages/home/home_page.h"
#include "orvane/route/main_page_queue.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/widgets/fade_effect.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_theme_svg.h"

namespace ov {

namespace {

// The constructor of this static registers the route; the factory makes a new page without a
// parent each time it runs.
const PageRegistration winMainTabbarViewRegistration(QStringLiteral("/winMainTabbarView"),
                                                     [] { return new WinMainTabbarViewPage; });

const QString kReflashMainScreen = QStringLiteral("reflashMainScreen");
const QString kMarkLight = QStringLiteral("new_splash/splash.svg");
const QString kMarkDark = QStringLiteral("new_splash/splash_dark.svg");
constexpr int kMarkSide = 30;
constexpr int kMarkTop = 14;
constexpr int kItemsTop = 52;
constexpr int kBottomMargin = 16;

// Without a channel the request is dropped. "regular" is sent when the window is shown or focused,
// "accessory" when it is hidden to the tray.
void sendActivationPolicy(const QString &policy) {
    if (std::optional<engine::MethodChannel> channel = OrVaneChannel::shared()) {
        channel->invokeMethod(QStringLiteral("setActivationPolicy"), policy);
    }
}

}  // namespace

// Sizes and pixel ratio are read from `window`, so it needs its final size by the time of this
// call for the prepared pictures to fit the first frame.
void WinMainTabbarViewPage::prepareFirstFrame(const QWidget &window) {
    const qreal ratio = window.devicePixelRatioF();
    HomePage::prepareBackground(homePageSize(window), ratio);
    // The rail as the start shows it: Home selected.
    WinTabItem::prepareIcons(WinMainTabbarViewState().selectedIndex, ratio);
    (void)OVAssets::prepare(OVThemeSvg::themedPath(kMarkLight, kMarkDark), QSizeF(kMarkSide, kMarkSide), ratio);
    // The main page fades in over the whole window.
    FadeEffect::preparePicture(window.size(), window.devicePixelRatioF());
}

QSize WinMainTabbarViewPage::homePageSize(const QWidget &window) {
    // The same arithmetic as the right pane's geometry in layoutRail(); the two must change
    // together, or the background is prepared for a size that is not shown.
    return QSize(window.width() - kRailWidth, window.height());
}

WinMainTabbarViewPage::WinMainTabbarViewPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("winMainTabbarViewPage"));
    logic_ = WinMainTabbarViewLogic::obtain();
    right_ = new WinMainRightPage(this);
    mark_ = new OVThemeSvg(kMarkLight, kMarkDark, kMarkSide, this);
    // The loop counter becomes the item's rail index, so items_[i] is item i; the layout and the
    // hover label rely on that.
    for (int i = 0; i < WinMainTabbarViewLogic::kItemCount; ++i) items_.append(new WinTabItem(i, logic_, this));
    hover_ = new WinHoverLabel(this);
    hover_->hide();
    tray_ = new DesktopTray(this);

    logic_->listen(this, WinMainTabbarViewLogic::kRailId, [this] { rebuildRail(); });
    logic_->listen(this, WinMainTabbarViewLogic::kHoverId, [this] { placeHoverLabel(); });
    // Rebuilding covers the items alone. The repaint is needed as well, because this widget paints
    // the rail's background and edge itself from the theme's tokens.
    OVThemeManager::shared().watch(this, [this] {
        rebuildRail();
        update();
    });
    connect(tray_, &DesktopTray::itemClicked, this, &WinMainTabbarViewPage::onTrayItem);
    connect(tray_, &DesktopTray::iconClicked, this, &WinMainTabbarViewPage::showWindow);
    // Null when there is no window manager; the page then works without close and focus handling.
    // Otherwise a close request ends in onCloseRequested(), which does not quit: quitting from the
    // tray goes through exitApp().
    if (engine::WindowManager *window = AppWindow::manager()) {
        window->setPreventClose(true);
        connect(window, &engine::WindowManager::closeRequested, this, &WinMainTabbarViewPage::onCloseRequested);
        connect(window, &engine::WindowManager::focused, this, [] { sendActivationPolicy(QStringLiteral("regular")); });
    }
    subscriptions_.push_back(EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::kOVUserInfoChangedNotification || event == kReflashMainScreen ||
            event == EventKeys::kovPassportLoginStatusChanged) {
            rebuildRail();
        } else if (event == EventKeys::kvpnStatusChangedNotificationKey ||
                   event == EventKeys::kvpnShouldOpenNotificationKey ||
                   event == EventKeys::kvpnShouldCloseNotificationKey) {
            // Which of the three events came makes no difference, as the handler reads the flag
            // afresh, whether a change was reported or only asked for.
            onConnectionEvent();
        } else if (event == EventKeys::klocalLanguageStoreKey) {
            // The tray alone is redone here, since the controller listens for the same event and
            // refreshes the rail through kRailId.
            updateTray();
        }
    }));
}

void WinMainTabbarViewPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Show events come again when a hidden window is brought back, but the queue must hear of the
    // page only once.
    if (shown_) return;
    shown_ = true;
    MainPageQueue::pageShown(this);
    // The status-area icon waits for answers from the session bus and the X server, which is busy
    // taking in the frames before: the page comes in first.
    MainPageQueue::add(this, [this] { updateTray(); });
}

int WinMainTabbarViewPage::hoverLabelTop(int index) const {
    // The last item sits at the bottom of the rail: its label stays beside it.
    if (index == WinMainTabbarViewLogic::kMobileDownloadIndex) {
        // This item moves with the window's height, so its label is centred on the item's real
        // position: a centre at 700 and a label 30 high give a top of 685.
        return items_[index]->geometry().center().y() - hover_->height() / 2;
    }
    // The pitch is the one layoutRail() uses, so labels keep step with items: index 2 lies two
    // pitches below kLabelTop.
    return kLabelTop + kItemPitch * index;
}

void WinMainTabbarViewPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutRail();
}

void WinMainTabbarViewPage::layoutRail() {
    right_->setGeometry(kRailWidth, 0, width() - kRailWidth, height());
    mark_->setGeometry((kRailWidth - kMarkSide) / 2, kMarkTop, kMarkSide, kMarkSide);
    const int x = (kRailWidth - WinTabItem::kSide) / 2;
    // Items 0 to 3 are stacked from the top at a fixed pitch; the download item is anchored to the
    // bottom edge instead.
    for (int i = 0; i < WinMainTabbarViewLogic::kMobileDownloadIndex; ++i) {
        items_[i]->move(x, kItemsTop + kItemPitch * i);
    }
    items_.last()->move(x, height() - kBottomMargin - WinTabItem::kSide);
    // Comes after the moves, because the bottom item's label is placed from that item's geometry.
    placeHoverLabel();
}

void WinMainTabbarViewPage::rebuildRail() {
    for (WinTabItem *item : std::as_const(items_)) item->rebuild();
}

void WinMainTabbarViewPage::placeHoverLabel() {
    // A missing controller counts as no hover: kNoHover is -100, which fails the range check below
    // and hides the label.
    const int index = logic_ ? logic_->hoveredIndex() : WinMainTabbarViewLogic::kNoHover;
    if (index < 0 || index >= items_.size()) {
        hover_->hide();
        return;
    }
    // The title goes in before the move, because hoverLabelTop() reads the label's height for the
    // bottom item.
    hover_->setTitle(logic_->titles().value(index));
    hover_->move(kLabelX, hoverLabelTop(index));
    hover_->show();
    // Raised above its sibling widgets, so that neither the right pane nor a rail item covers it.
    hover_->raise();
}

void WinMainTabbarViewPage::paintEvent(QPaintEvent *) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, kRailWidth, height()), tokens.color_bg_7());
    // The edge line takes the rail's last pixel column; the right pane starts one column further
    // on and leaves it visible.
    painter.fillRect(QRect(kRailWidth - 1, 0, 1, height()), tokens.color_border_2());
}

void WinMainTabbarViewPage::updateTray() { tray_->show(VpnLifecycle::shared().isSystemProxy()); }

void WinMainTabbarViewPage::onConnectionEvent() {
    const bool connected = VpnLifecycle::shared().isSystemProxy();
    // find() registers nothing: with no VPN manager in the registry, only the tray is updated.
    if (auto *manager = ControllerRegistry::shared().find<VPNManager>()) {
        // The flag is set before update(), so listeners that read it while being notified see the
        // new state.
        manager->setIsConnected(connected);
        manager->update();
    }
    updateTray();
}

void WinMainTabbarViewPage::onTrayItem(const QString &key) {
    if (key == DesktopTray::kConsole) {
        showWindow();
    } else if (key == DesktopTray::kVpnSwitch) {
        // The flag is read now: the label may be older than the state.
        EventBus::shared().fire(VpnLifecycle::shared().isSystemProxy() ? EventKeys::kvpnShouldCloseNotificationKey
                                                                      : EventKeys::kvpnShouldOpenNotificationKey);
    } else if (key == DesktopTray::kExitApp) {
        startDetached(exitApp(), "quit from the tray");
    }
}

QCoro::Task<void> WinMainTabbarViewPage::exitApp() {
    // The request to close the connection goes out before the exit starts, and only while the flag
    // is set; no reply to it is awaited here.
    if (VpnLifecycle::shared().isSystemProxy()) EventBus::shared().fire(EventKeys::kvpnShouldCloseNotificationKey);
    co_await VpnLifecycle::shared().ovExitApp();
}

void WinMainTabbarViewPage::showWindow() {
    // Takes back the "accessory" policy sent when the window was hidden.
    sendActivationPolicy(QStringLiteral("regular"));
    if (engine::WindowManager *window = AppWindow::manager()) {
        // Shown first, since a hidden window cannot take the focus.
        window->show();
        window->focus();
    }
}

void WinMainTabbarViewPage::onCloseRequested() {
    engine::WindowManager *window = AppWindow::manager();
    if (!window) return;
    if (!DesktopTray::isAvailable()) {
        // Without a tray a hidden window could not be brought back.
        window->minimize();
        return;
    }
    // Hiding leaves this page and its tray icon alive, so a click on the icon or the console item
    // can bring the window back through showWindow().
    window->hide();
    sendActivationPolicy(QStringLiteral("accessory"));
}

}  // namespace ov

#include "moc_win_main_tabbar_view_page.cpp"
