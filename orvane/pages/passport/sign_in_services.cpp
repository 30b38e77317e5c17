/*
 * Hands out the services that the sign-in pages share, choosing between a replacement set in the
 * struct and a default.
 */
#include "orvane/pages/passport/sign_in_services.h"

#include <QClipboard>
#include <QGuiApplication>

#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/remembered_password.h"
#include "orvane/utils/service_ui.h"
#include "orvane/widgets/common_alert_presenter.h"

namespace ov {

SignInServices &SignInServices::shared() {
    static SignInServices services;
    return services;
}

// The default is not stored, so setting passport back to nullptr returns to the process's
// instance.
OVPassport &SignInServices::passportRef() { return passport ? *passport : OVPassport::shared(); }

OVReqUtils &SignInServices::requestsRef() { return requests ? *requests : OVReqUtils::shared(); }

ServiceUi &SignInServices::uiRef() {
    // The default is made on first use and kept in ui, so later calls return the same object until
    // ui is replaced.
    if (!ui) ui = std::make_shared<WindowServiceUi>();
    return *ui;
}

AlertPresenter &SignInServices::alertRef() {
    if (!alert) alert = std::make_shared<CommonAlertPresenter>();
    return *alert;
}

RememberedPassword &SignInServices::rememberedRef() { return remembered ? *remembered : RememberedPassword::shared(); }

double SignInServices::keyboardInset() { return keyboard ? keyboard->bottomInset() : 0.0; }

void SignInServices::copy(const QString &text) {
    if (copyText) {
        copyText(text);
    } else if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

}  // namespace ov
