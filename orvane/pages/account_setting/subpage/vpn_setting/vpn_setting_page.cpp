#include "orvane/pages/account_setting/subpage/vpn_setting/vpn_setting_page.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "orvane/generated/s.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/pages/account_setting/subpage/page_controller.h"
#include "orvane/pages/account_setting/subpage/vpn_setting/vpn_setting_page_logic.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/page_parts.h"

namespace ov {

namespace {

const PageRegistration vpnSettingRegistration(QStringLiteral("/vpnSetting"), [] { return new VPNSettingPage; });

// The transparent square of the title bar: held past the platform's press-and-hold interval it
// starts the controller's count; released, it ends it.
class HoldSquare : public QWidget {
public:
    explicit HoldSquare(VPNSettingPageLogic &logic) : logic_(&logic) {
        setObjectName(QStringLiteral("debugEntrySquare"));
        setFixedSize(du(50), du(50));
        hold_.setSingleShot(true);
        QObject::connect(&hold_, &QTimer::timeout, this, [this] {
            if (!logic_) return;
            holding_ = true;
            logic_->onLongPressStart();
        });
    }
    ~HoldSquare() override { release(); }
    QSize sizeHint() const override { return {du(50), du(50)}; }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return;
        hold_.start(VPNSettingHoldTimings::shared().effectiveHoldDelay());
    }
    void mouseReleaseEvent(QMouseEvent *) override { release(); }

private:
    void release() {
        hold_.stop();
        if (!holding_) return;
        holding_ = false;
        if (logic_) logic_->onLongPressEnd();
    }

    QPointer<VPNSettingPageLogic> logic_;
    QTimer hold_;
    bool holding_ = false;
};

QWidget *named(QWidget *row, const QString &name) {
    row->setObjectName(name);
    return row;
}

}  // namespace

VPNSettingPage::VPNSettingPage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("vpnSettingPage"));
    logic_ = takePageController<VPNSettingPageLogic>(this);
    logic_->listen(this, VPNSettingPageLogic::kListUpdate, [this] { rebuild(); });
    setBuilder([this] { return build(); });
    afterFirstFrame(logic_, [](VPNSettingPageLogic *logic) { startDetached(logic->onReady(), "Setting page"); });
}

QWidget *VPNSettingPage::build() {
    const S &s = S::current();
    VPNSettingPageLogic *logic = logic_;
    const VPNSettingPageState &state = logic->state();
    auto help = [](const QString &text) {
        SwitchItemSettingOptions options;
        options.helpText = text;
        options.showMoreLines = true;
        return options;
    };

    QList<QWidget *> vpnRows;
    vpnRows << named(arrowSettingItemWidget([] { Routes::toNamed(Routes::advancedsetting); }, s.vpn_setting()),
                     QStringLiteral("vpnSettingRow"));
    vpnRows << named(switchItemSettingView(
                         state.backCNMode, [logic] { startDetached(logic->switchBackCNMode(), "China mode"); },
                         VPNSettingPageLogic::backCNTitleText(), help(VPNSettingPageLogic::backCNHelpText())),
                     QStringLiteral("backCNModeRow"));
    if (state.showBootOption) {
        vpnRows << named(switchItemSettingView(
                             state.launchAtStartup, [logic] { startDetached(logic->switchBootEnable(), "launch at login"); },
                             s.auto_start_on_boot(), help(s.connect_vpn_after_app_start())),
                         QStringLiteral("autoStartRow"));
    }
    vpnRows << named(switchItemSettingView(state.awaysOn, [logic] { logic->switchAwaysOn(); }, s.always_connected(),
                                           help(s.always_connected_desc())),
                     QStringLiteral("alwaysConnectedRow"));
    vpnRows << named(switchItemSettingView(state.blockAds, [logic] { logic->switchBlockads(); }, s.blockads()),
                     QStringLiteral("blockAdsRow"));
    vpnRows << named(switchItemSettingView(state.closeAllConnections, [logic] { logic->switchCloseAllConnections(); },
                                           s.close_all_connections()),
                     QStringLiteral("closeAllConnectionsRow"));
    if (!OVSingBoxMacOS::shared().isStoreVersion()) {
        vpnRows << named(switchItemSettingView(
                             state.btMode, [logic] { startDetached(logic->switchBtMode(), "BT downloads"); },
                             s.bt_proxy_download()),
                         QStringLiteral("btModeRow"));
    }

    ArrowSettingItemOptions language;
    language.subTitle = VPNSettingPageLogic::languageSubtitle();
    ArrowSettingItemOptions theme;
    theme.subTitle = VPNSettingPageLogic::subtitleForCurrentTheme();
    ArrowSettingItemOptions upgrade;
    upgrade.subTitle = state.versionText;
    upgrade.showArrow = false;
    upgrade.showRedPoint = state.needUpdate;
    const QList<QWidget *> generalRows{
        named(arrowSettingItemWidget([] { Routes::toNamed(Routes::setLanguage); }, s.set_language(), language),
              QStringLiteral("languageRow")),
        named(arrowSettingItemWidget([] { Routes::toNamed(Routes::setTheme); }, s.theme_switch(), theme),
              QStringLiteral("themeRow")),
        named(arrowSettingItemWidget([logic] { startDetached(logic->onCheckUpgrade(), "update check"); },
                                     s.mineCheckForUpdatesDesktop(), upgrade),
              QStringLiteral("checkUpdateRow")),
    };

    return settingsContent(settingsTitleBar(s.mine_vpn_setting_title(), new HoldSquare(*logic)),
                           {settingsNote(s.vpn_setting_restart_alert(), QStringLiteral("restartNotice")),
                            named(settingCard(vpnRows), QStringLiteral("vpnCard")),
                            settingsSectionTitle(s.general_settings(), QStringLiteral("generalTitle")),
                            named(settingCard(generalRows), QStringLiteral("generalCard"))},
                           50);
}

}  // namespace ov
