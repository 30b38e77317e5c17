/*
 * Copies the core's flag and the service base into the page state, flips the flag on request, and
 * filters the links the page may open.
 */
#include "orvane/pages/account_setting/subpage/app_setting/app_setting_page_logic.h"

#include <QUrl>

#include "orvane/net_req/ov_req_utils.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/utils/url_opener.h"

namespace ov {

void AppSettingPageLogic::onReady() {
    state_.uiEnable = OVSingBox::shared().settings().uiEnable;
    state_.baseUrlText = OVReqUtils::shared().baseUrl();
    update();
}

void AppSettingPageLogic::switchUI() {
    // The state flips and the views are told first, so the switch moves without waiting for the
    // core.
    state_.uiEnable = !state_.uiEnable;
    update();
    OVSingBox::shared().setUIEnable(state_.uiEnable);
}

bool AppSettingPageLogic::openLink(const QString &link) {
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return UrlOpener::openOrCopy(url);
}

}  // namespace ov

#include "moc_app_setting_page_logic.cpp"
