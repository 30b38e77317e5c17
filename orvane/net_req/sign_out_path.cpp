#include "orvane/net_req/sign_out_path.h"

#include <QDebug>

#include "orvane/generated/s.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/log.h"

namespace ov {

namespace {
// Runs when the alert has gone: the sign-in sheet, then the path is free again, whatever the
// sheet's outcome.
QCoro::Task<void> signInAfterAlert(std::shared_ptr<bool> running, std::shared_ptr<SignInFlow> signIn) {
    try {
        if (signIn) co_await signIn->login();
    } catch (...) {
        qCDebug(lcSession) << "sign-in after the ended session failed";
    }
    *running = false;
}
}  // namespace

QCoro::Task<void> SignOutPath::run(Collaborators c) {
    // Test and set with no suspension in between: simultaneous 401 replies start one run.
    if (*running_) co_return;
    *running_ = true;
    const std::shared_ptr<bool> running = running_;  // `this` may be gone after a suspension
    try {
        if (c.session) {
            c.session->clearToken();
            co_await c.session->saveUserInfo();
        }
        if (c.vpn && c.vpn->isSystemProxy()) startDetached(c.vpn->closeVPN(), "closing the VPN of the ended session");
        if (c.feedback) c.feedback->dismissLoading();
        if (c.signIn) co_await c.signIn->signOut(false);
        if (!c.alert) {
            startDetached(signInAfterAlert(running, c.signIn), "sign-in after the ended session");
            co_return;
        }
        const S &s = S::current();
        auto dismissed = std::make_shared<bool>(false);
        c.alert->show({.message = s.no_login_status(),
                       .title = s.common_tip(),
                       .showCancel = false,
                       .actionTitle = s.common_ok(),
                       .onDismiss = [running, signIn = c.signIn, dismissed] {
                           if (*dismissed) return;
                           *dismissed = true;
                           startDetached(signInAfterAlert(running, signIn), "sign-in after the ended session");
                       }});
    } catch (...) {
        qCDebug(lcSession) << "the sign-out of an ended session failed";
        *running = false;
    }
}

}  // namespace ov
