#pragma once

#include <QString>

#include "orvane/utils/ov_logic.h"

namespace ov {

// The function-setting page's values.
struct AppSettingPageState {
    bool uiEnable = false;
    QString baseUrlText;
};

// The function-setting (debug) page's controller: the core's web-interface flag, the service
// base in use and the links. Views follow every update. UI thread only.
class AppSettingPageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kWebUiLink = QStringLiteral("http://127.0.0.1:19827/ui");

    using OVLogic::OVLogic;

    AppSettingPageState &state() { return state_; }
    void onReady();
    void switchUI();
    // Opens `link` in the browser when it is a web address; anything else is ignored.
    static bool openLink(const QString &link);

private:
    AppSettingPageState state_;
};

}  // namespace ov
