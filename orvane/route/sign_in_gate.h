#pragma once

#include <QCoro/QCoroTask>

#include <memory>

namespace ov {

// The sign-in that guarded navigation waits for: true once someone is signed in. The application's
// start installs the one that opens the sign-in sheet; until then only an existing session passes.
class SignInGate {
public:
    virtual ~SignInGate() = default;
    // True when signed in (at once, or after a successful sign-in); false when declined.
    virtual QCoro::Task<bool> login() = 0;

    static SignInGate &shared();
    // Installs `gate` and returns the previous one.
    static std::unique_ptr<SignInGate> replaceShared(std::unique_ptr<SignInGate> gate);
};

}  // namespace ov
