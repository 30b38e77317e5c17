#pragma once

#include <QCoro/QCoroTask>

#include <memory>

#include "orvane/net_req/request_collaborators.h"
#include "orvane/utils/alert_presenter.h"
#include "orvane/utils/feedback.h"

namespace ov {

// What happens when the service says the session is no longer valid: the token is dropped,
// a running VPN is closed, the local session ends, and an alert leads to the sign-in sheet.
// One run at a time; replies that arrive meanwhile pass through untouched. Collaborators that
// are missing are skipped. UI thread only.
class SignOutPath {
public:
    struct Collaborators {
        std::shared_ptr<RequestSession> session;
        std::shared_ptr<SessionVpn> vpn;
        std::shared_ptr<SignInFlow> signIn;
        std::shared_ptr<AlertPresenter> alert;
        std::shared_ptr<Feedback> feedback;
    };

    // Starts a run unless one is in progress; completes once the alert is up. The run ends
    // when the alert has gone and the sign-in sheet after it has completed, or at once when a
    // step fails (the failure goes no further).
    QCoro::Task<void> run(Collaborators collaborators);

    bool isRunning() const { return *running_; }

private:
    std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
};

}  // namespace ov
