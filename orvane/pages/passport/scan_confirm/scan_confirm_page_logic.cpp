/*
 * Translates a sign-in request into display state and carries out the user's answer. Setting the
 * request fills the state and notifies the page. Confirming posts the request id and closes the
 * sheet only when the service accepts, while going back closes it straight away. Both closings go
 * through the sheet's owner, which removes this controller, so code after a wait must not assume
 * the controller is still there.
 */
#include "orvane/pages/passport/scan_confirm/scan_confirm_page_logic.h"

#include <QPointer>

#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/passport/scan_confirm/ov_scan_qrcode_utils.h"
#include "orvane/pages/passport/sign_in_services.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/service_ui.h"

namespace ov {

void ScanConfirmPageLogic::setQrcodeModel(const ScanConfirmLoginModel &model) {
    confirmModel_ = model;
    static const struct {
        const char *type;
        const char *name;
        const char *icon;  // empty: unchanged
    } kDevices[] = {
        {"3", "Windows", "passport/desktop.svg"}, {"2", "MacOS", "passport/desktop.svg"},
        {"7", "Apple TV", "passport/tv.svg"},     {"8", "Android TV", "passport/tv.svg"},
        {"4", "Android", ""},                     {"1", "iOS", ""},
    };
    // The type is compared as text. With "3" the name becomes "Windows" and the icon the desktop
    // one; an unlisted or absent type changes neither.
    const QString type = model.deviceType.value_or(QString());
    for (const auto &device : kDevices) {
        if (type != QLatin1String(device.type)) continue;
        state_.deviceName = QString::fromLatin1(device.name);
        if (*device.icon) state_.deviceIcon = QString::fromLatin1(device.icon);
    }
    state_.deviceInfo = model.deviceInfo.value_or(QString());
    state_.systemVersion = model.systemVersion.value_or(QString());
    update({kStateId});
}

QCoro::Task<void> ScanConfirmPageLogic::confirmBtnTapped() {
    QPointer<ScanConfirmPageLogic> self(this);
    SignInServices &services = SignInServices::shared();
    ServiceUi &ui = services.uiRef();
    ui.showLoading(QString());
    const QVariantMap body{{QStringLiteral("loginRequestId"), confirmModel_.loginRequestId.value_or(QString())}};
    std::optional<QVariantMap> reply;
    try {
        reply = co_await services.requestsRef().post(kConfirmPath, body);
    } catch (const std::exception &) {
        ui.dismissLoading();
        co_return;
    }
    ui.dismissLoading();
    // The sheet may have been closed during the request, and from here on the answer concerns
    // nobody. The loading display is taken down before this check so that it cannot stay behind.
    if (!self) co_return;
    const QVariant code = reply ? reply->value(QStringLiteral("code")) : QVariant();
    // Only an integer 200 approves; the text "200" or a missing code does not.
    const bool approved = (code.typeId() == QMetaType::Int || code.typeId() == QMetaType::LongLong) && code.toLongLong() == 200;
    if (approved) {
        ui.showToast(S::current().qrcode_login_success());
        // Not awaited, because dismiss() ends by removing this controller.
        startDetached(OVScanQRCodeUtils::shared().dismiss(), "closing the approval sheet");
        co_return;
    }
    const QVariant msg = reply ? reply->value(QStringLiteral("msg")) : QVariant();
    if (msg.typeId() == QMetaType::QString) ui.showToast(msg.toString());
}

void ScanConfirmPageLogic::backBtnTapped() { startDetached(OVScanQRCodeUtils::shared().dismiss(), "closing the approval sheet"); }

}  // namespace ov

#include "moc_scan_confirm_page_logic.cpp"
