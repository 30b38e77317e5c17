#include "orvane/route/sign_in_gate.h"

#include "orvane/pages/passport/ov_user.h"

namespace ov {

namespace {
// Without a sign-in sheet: passes only a session that exists already.
class SessionGate : public SignInGate {
public:
    QCoro::Task<bool> login() override { co_return OVUser::shared().isLoggedIn(); }
};

std::unique_ptr<SignInGate> &gate() {
    static std::unique_ptr<SignInGate> shared = std::make_unique<SessionGate>();
    return shared;
}
}  // namespace

SignInGate &SignInGate::shared() { return *gate(); }

std::unique_ptr<SignInGate> SignInGate::replaceShared(std::unique_ptr<SignInGate> next) {
    std::unique_ptr<SignInGate> previous = std::move(gate());
    gate() = next ? std::move(next) : std::make_unique<SessionGate>();
    return previous;
}

}  // namespace ov
