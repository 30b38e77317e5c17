/*
 * Shows two switches and keeps at least one of them on. A tap goes from the row to the controller,
 * which either refuses with a toast or stores the value, updates the view, tells the engine and
 * starts a configuration build. The page answers kListUpdate with a refresh, and its builder makes
 * the rows from the controller's current state.
 */
#include "orvane/pages/account_setting/subpage/windows_proxy_mode/windows_proxy_mode_page.h"

#include "orvane/generated/s.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/account_setting/subpage/page_controller.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {
const PageRegistration windowsProxyModeRegistration(QStringLiteral("/windowsProxyMode"),
                                                    [] { return new WindowsProxyModePage; });
}  // namespace

// Replaces the initial values of the state with those the engine holds, then has the page
// refreshed.
void WindowsProxyModePageLogic::onReady() {
    state_.tunMode = OVSingBox::shared().settings().windowsTunMode;
    state_.systemProxy = OVSingBox::shared().settings().windowsProxyMode;
    update({kListUpdate});
}

// Switching off is refused while the other mode is off. With tunMode true and systemProxy false, a
// tap gives value false, so the toast appears and neither state nor engine changes. Switching on
// always passes.
void WindowsProxyModePageLogic::switchWindowsTun() {
    const bool value = !state_.tunMode;
    if (!value && !state_.systemProxy) {
        OVToast::show(S::current().windows_tun_proxy_switch());
        return;
    }
    state_.tunMode = value;
    update({kListUpdate});
    OVSingBox::shared().setWindowsTunMode(value);
    // Started after the engine has the new mode and not awaited, so the handler returns before the
    // build is done.
    startDetached(OVUser::shared().generateSingboxConfig(), "configuration build");
}

// The mirror of switchWindowsTun: the two tests together keep both modes from being off at once,
// so a change to one has to be made in the other.
void WindowsProxyModePageLogic::switchWindowsProxy() {
    const bool value = !state_.systemProxy;
    if (!value && !state_.tunMode) {
        OVToast::show(S::current().windows_tun_proxy_switch());
        return;
    }
    state_.systemProxy = value;
    update({kListUpdate});
    OVSingBox::shared().setWindowsProxyMode(value);
    startDetached(OVUser::shared().generateSingboxConfig(), "configuration build");
}

WindowsProxyModePage::WindowsProxyModePage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("windowsProxyModePage"));
    logic_ = takePageController<WindowsProxyModePageLogic>(this);
    logic_->listen(this, WindowsProxyModePageLogic::kListUpdate, [this] { refresh(); });
    setBuilder([this] { return build(); });
    // Comes last, so that the listener and the builder are in place before onReady sends its
    // update.
    afterFirstFrame(logic_, [](WindowsProxyModePageLogic *logic) { logic->onReady(); });
}

// The rows get copies of the values, so a change shows through a rebuild. The callbacks capture
// the controller pointer and not the local state reference, because they run long after this
// function has returned.
QWidget *WindowsProxyModePage::build() {
    const S &s = S::current();
    WindowsProxyModePageLogic *logic = logic_;
    const WindowsProxyModePageState &state = logic->state();
    SwitchSettingRow *tun = switchRow(state.tunMode, [logic] { logic->switchWindowsTun(); }, s.tun_mode(),
                                      QStringLiteral("tunModeRow"), {});
    SwitchSettingRow *proxy = switchRow(state.systemProxy, [logic] { logic->switchWindowsProxy(); }, s.windows_proxy(),
                                        QStringLiteral("systemProxyRow"), {});
    return settingsContent(settingsTitleBar(s.proxy_mode()), {settingCard({tun, proxy})});
}

}  // namespace ov

#include "moc_windows_proxy_mode_page.cpp"
