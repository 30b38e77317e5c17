#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace ov {

// What the request client needs from the parts above it. Each is provided by its owner (the
// user record, the VPN service, the sign-in service, language and theme) and faked in tests.

// The signed-in session as the request client sees it.
class RequestSession {
public:
    virtual ~RequestSession() = default;
    // The session token, sent as "Authorization"; empty while nobody is signed in.
    virtual QString token() const = 0;
    // Which session the token belongs to: a new number at each sign-in and sign-out, the same
    // across a renewal of the token.
    virtual quint64 number() const = 0;
    // The signed-in user's id; empty when there is none.
    virtual QString userId() const = 0;
    // Forgets the token; the rest of the record stays.
    virtual void clearToken() = 0;
    // Stores the record; completes when it is stored.
    virtual QCoro::Task<void> saveUserInfo() = 0;
};

// The VPN as the sign-out path sees it.
class SessionVpn {
public:
    virtual ~SessionVpn() = default;
    // The stored connected flag.
    virtual bool isSystemProxy() const = 0;
    // Disconnects; completes when the tunnel is down.
    virtual QCoro::Task<void> closeVPN() = 0;
};

// The sign-in service as the sign-out path sees it.
class SignInFlow {
public:
    virtual ~SignInFlow() = default;
    // Ends the local session; with `callApi` false nothing is sent to the service.
    virtual QCoro::Task<void> signOut(bool callApi) = 0;
    // Opens the sign-in sheet unless signed in; true when a session exists afterwards.
    virtual QCoro::Task<bool> login() = 0;
};

// The values of the request headers that other parts own.
class HeaderInputs {
public:
    virtual ~HeaderInputs() = default;
    // The current language tag ("en", "zh-CN", "zh-Hant-HK", ...).
    virtual QString languageTag() const = 0;
    // True while the dark appearance is in force.
    virtual bool isDarkMode() const = 0;
    // The engine layer's advertising-agent text; empty when there is none.
    virtual QString adagent() const = 0;
};

}  // namespace ov
