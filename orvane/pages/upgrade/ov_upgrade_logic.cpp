/*
 * Drives the About page: it supplies the running version, runs a manual update check and opens the
 * legal pages. The check is handed to UpgradeService, and its outcome becomes a dialog, a toast or
 * nothing further. Legal links are composed from the web base and pass through one function that
 * drops empty or invalid ones.
 */
#include "orvane/pages/upgrade/ov_upgrade_logic.h"

#include <QPointer>
#include <QUrl>

#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/request_error.h"
#include "orvane/pages/upgrade/update_dialog.h"
#include "orvane/pages/upgrade/upgrade_service.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/url_opener.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

void OVUpgradeLogic::initial() {
    // Fill the state before update(): the page's listener reads state.version when it is called.
    state.version = OVReqUtils::packageVersion();
    update();
}

QCoro::Task<void> OVUpgradeLogic::onCheckUpgrade() {
    // The controller can be destroyed while the check is suspended, so it is tested through this
    // pointer after the wait.
    QPointer<OVUpgradeLogic> self(this);
    try {
        const std::optional<OVVersionInfo> info = co_await UpgradeService::shared().checkUpgrade(true, true);
        if (!self) co_return;
        if (!info || info->update != true) NoUpgradeDialog::show();
    } catch (const OVUnSuccessException &) {
        // The request layer has shown the service's message.
    } catch (...) {
        if (self) OVToast::show(S::current().networkErrorMsg());
    }
}

QString OVUpgradeLogic::legalLink(const QString &page) {
    const std::optional<QString> web = OVReqUtils::firstWeb();
    if (!web) return QString();
    // No slash is inserted, so the base has to end with one. With page "privacyPolicy" and
    // language "en" the base is followed by "privacyPolicy?lang=en".
    return *web + page + QStringLiteral("?lang=") + OVLanguageUtils::shared().currentLanguage();
}

void OVUpgradeLogic::onPrivacyAgreement() { openURL(legalLink(QStringLiteral("privacyPolicy"))); }

void OVUpgradeLogic::onTermsOfService() { openURL(legalLink(QStringLiteral("terms-of-service"))); }

void OVUpgradeLogic::openURL(const QString &link) {
    if (link.isEmpty()) return;
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid()) UrlOpener::openOrCopy(url);
}

}  // namespace ov

#include "moc_ov_upgrade_logic.cpp"
