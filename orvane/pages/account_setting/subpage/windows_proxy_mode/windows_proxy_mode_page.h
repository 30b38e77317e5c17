#pragma once

#include "orvane/pages/account_setting/subpage/settings_page_view.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The two proxy modes; both on at every launch.
struct WindowsProxyModePageState {
    bool tunMode = true;
    bool systemProxy = true;
};

// The proxy-mode page's controller: TUN mode and system proxy, at least one of them on. Views
// update on "list". UI thread only.
class WindowsProxyModePageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kListUpdate = QStringLiteral("list");

    using OVLogic::OVLogic;

    WindowsProxyModePageState &state() { return state_; }
    void onReady();
    void switchWindowsTun();
    void switchWindowsProxy();

private:
    WindowsProxyModePageState state_;
};

// The proxy-mode page ("/windowsProxyMode"), which no page opens.
class WindowsProxyModePage : public SettingsPageView {
    Q_OBJECT

public:
    explicit WindowsProxyModePage(QWidget *parent = nullptr);

    WindowsProxyModePageLogic &logic() const { return *logic_; }

private:
    QWidget *build();

    WindowsProxyModePageLogic *logic_;
};

}  // namespace ov
