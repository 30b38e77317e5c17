/*
 * Builds the Setting page from a VPN card and a general card over one controller. Taps go to the
 * controller or open another page; the controller's list update makes the page refresh, and the
 * followers copy the state into the existing rows. The row for starting at login differs from the
 * others, since a refresh may also add or remove it. The title bar carries an invisible square
 * that reports a long press to the controller.
 */
#include "orvane/pages/account_setting/subpage/vpn_setting/vpn_setting_page.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include "engine/clock.h"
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
    }
    // A rebuild can delete the square in mid-hold. Ending the hold here gives a count that has
    // begun its onLongPressEnd, as long as the controller is still alive.
    ~HoldSquare() override { release(); }
    QSize sizeHint() const override { return {du(50), du(50)}; }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return;
        hold_.start(VPNSettingHoldTimings::shared().effectiveHoldDelay(), [this] {
            if (!logic_) return;
            holding_ = true;
            logic_->onLongPressStart();
        });
    }
    // The release of any button ends the hold, while only the left one can start it.
    void mouseReleaseEvent(QMouseEvent *) override { release(); }

private:
    void release() {
        // Stopping the timer first cancels a press shorter than the delay: holding_ is still false
        // then, and the controller hears nothing.
        hold_.stop();
        if (!holding_) return;
        // Cleared before the controller is told, so a second release, such as the destructor's
        // after the mouse's, does nothing.
        holding_ = false;
        if (logic_) logic_->onLongPressEnd();
    }

    QPointer<VPNSettingPageLogic> logic_;
    ClockTimer hold_;
    bool holding_ = false;
};

SwitchItemSettingOptions withHelp(const QString &text) {
    SwitchItemSettingOptions options;
    options.helpText = text;
    options.showMoreLines = true;
    return options;
}

}  // namespace

VPNSettingPage::VPNSettingPage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("vpnSettingPage"));
    logic_ = takePageController<VPNSettingPageLogic>(this);
    logic_->listen(this, VPNSettingPageLogic::kListUpdate, [this] { refresh(); });
    setBuilder([this] { return build(); });
    afterFirstFrame(logic_, [](VPNSettingPageLogic *logic) { startDetached(logic->onReady(), "Setting page"); });
}

QWidget *VPNSettingPage::build() {
    // Made directly and not through settingsContent(), because the setup functions add their cards
    // to it one after another. The 50 is the space below the last card, in place of the default
    // 16.
    auto *content = new SettingsContent(settingsTitleBar(S::current().mine_vpn_setting_title(), new HoldSquare(*logic_)), 50);
    content->add(settingsNote(S::current().vpn_setting_restart_alert(), QStringLiteral("restartNotice")));
    setupVpnSection(content);
    setupGeneralSection(content);
    return content;
}

void VPNSettingPage::setupVpnSection(SettingsContent *content) {
    const S &s = S::current();
    VPNSettingPageLogic *logic = logic_;
    // A reference and not a copy: switchRow() followers read these fields on later refreshes, so
    // they have to be the controller's own.
    const VPNSettingPageState &state = logic->state();
    SettingCard *card = settingCard({}, nullptr, QStringLiteral("vpnCard"));
    card->addRow(arrowSettingItemWidget([] { Routes::toNamed(Routes::advancedsetting); }, s.vpn_setting(), {},
                                        QStringLiteral("vpnSettingRow")));
    card->addRow(switchRow(state.backCNMode, [logic] { startDetached(logic->switchBackCNMode(), "China mode"); },
                           VPNSettingPageLogic::backCNTitleText(), QStringLiteral("backCNModeRow"),
                           withHelp(VPNSettingPageLogic::backCNHelpText())));
    // Each build starts without this row: an earlier one went with the old card, and
    // placeAutoStartRow must make a new one for this card.
    autoStart_ = nullptr;
    placeAutoStartRow(card);
    // Follows the card and not the row, because the row may not exist yet when the state changes.
    follow(card, [this](SettingCard *shown) { placeAutoStartRow(shown); });
    card->addRow(switchRow(state.awaysOn, [logic] { logic->switchAwaysOn(); }, s.always_connected(),
                           QStringLiteral("alwaysConnectedRow"), withHelp(s.always_connected_desc())));
    card->addRow(switchRow(state.blockAds, [logic] { logic->switchBlockads(); }, s.blockads(),
                           QStringLiteral("blockAdsRow"), {}));
    card->addRow(switchRow(state.closeAllConnections, [logic] { logic->switchCloseAllConnections(); },
                           s.close_all_connections(), QStringLiteral("closeAllConnectionsRow"), {}));
    // Decided at build time only: no follower adds or removes this row on a refresh.
    if (!OVSingBoxMacOS::shared().isStoreVersion()) {
        card->addRow(switchRow(state.btMode, [logic] { startDetached(logic->switchBtMode(), "BT downloads"); },
                               s.bt_proxy_download(), QStringLiteral("btModeRow"), {}));
    }
    content->add(card);
}

// Brings the row in line with the state: shown and present, its value is set; shown but absent, it
// is made and inserted; hidden but present, it is removed; hidden and absent, nothing happens.
void VPNSettingPage::placeAutoStartRow(SettingCard *card) {
    const VPNSettingPageState &state = logic_->state();
    if (state.showBootOption && autoStart_) {
        autoStart_->setValue(state.launchAtStartup);
    } else if (state.showBootOption) {
        VPNSettingPageLogic *logic = logic_;
        // Made without switchRow(), which would register one more follower: the card's follower
        // already sets this row's value.
        autoStart_ = switchItemSettingView(
            state.launchAtStartup, [logic] { startDetached(logic->switchBootEnable(), "launch at login"); },
            S::current().auto_start_on_boot(), withHelp(S::current().connect_vpn_after_app_start()),
            QStringLiteral("autoStartRow"));
        // Right below the China-mode row.
        QWidget *above = card->findChild<QWidget *>(QStringLiteral("backCNModeRow"), Qt::FindDirectChildrenOnly);
        // In the first pass the China-mode row is at index 1, so this one goes to index 2, the end
        // of the card so far. On a later refresh the same sum puts it between existing rows. Were
        // that row not found, indexOf would give -1 and this one would go to the top.
        card->insertRow(card->rows().indexOf(above) + 1, autoStart_);
    } else if (autoStart_) {
        card->removeRow(autoStart_);
        // Reset so that the option, when shown again, gets a new row and not a call on the removed
        // one.
        autoStart_ = nullptr;
    }
}

void VPNSettingPage::setupGeneralSection(SettingsContent *content) {
    const S &s = S::current();
    VPNSettingPageLogic *logic = logic_;
    const VPNSettingPageState &state = logic->state();
    ArrowSettingItemOptions language;
    // The language and theme subtitles have no follower: they are read during the build and change
    // with the next rebuild.
    language.subTitle = VPNSettingPageLogic::languageSubtitle();
    ArrowSettingItemOptions theme;
    theme.subTitle = VPNSettingPageLogic::subtitleForCurrentTheme();
    ArrowSettingItemOptions upgrade;
    upgrade.subTitle = state.versionText;
    upgrade.showArrow = false;
    upgrade.showRedPoint = state.needUpdate;
    ArrowSettingRow *checkUpdate =
        arrowSettingItemWidget([logic] { startDetached(logic->onCheckUpgrade(), "update check"); },
                               s.mineCheckForUpdatesDesktop(), upgrade, QStringLiteral("checkUpdateRow"));
    // An update check can change the version text and the red point while the page is open, so
    // both are copied again on each refresh, read through the reference to the controller's state.
    follow(checkUpdate, [&state](ArrowSettingRow *row) {
        row->setSubTitle(state.versionText);
        row->setRedPoint(state.needUpdate);
    });
    content->add(settingsSectionTitle(s.general_settings(), QStringLiteral("generalTitle")));
    content->add(settingCard(
        {arrowSettingItemWidget([] { Routes::toNamed(Routes::setLanguage); }, s.set_language(), language,
                                QStringLiteral("languageRow")),
         arrowSettingItemWidget([] { Routes::toNamed(Routes::setTheme); }, s.theme_switch(), theme,
                                QStringLiteral("themeRow")),
         checkUpdate},
        nullptr, QStringLiteral("generalCard")));
}

}  // namespace ov

#include "moc_vpn_setting_page.cpp"
