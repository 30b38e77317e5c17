/*
 * Forwards to an OVUser held by reference, which must outlive this object; nothing is cached, so a
 * call sees the record as it stands then, and an absent token or user id comes out as an empty
 * string.
 */
#pragma once

#include "orvane/net_req/request_collaborators.h"
#include "orvane/pages/passport/ov_user.h"

namespace ov {

// The signed-in user record as the request client's session.
class OVUserRequestSession : public RequestSession {
public:
    explicit OVUserRequestSession(OVUser &user) : user_(user) {}

    QString token() const override { return user_.token().value_or(QString()); }
    quint64 number() const override { return user_.session(); }
    QString userId() const override { return user_.userId().value_or(QString()); }
    void clearToken() override { user_.setToken(std::nullopt); }
    QCoro::Task<void> saveUserInfo() override { return user_.saveUserInfo(); }

private:
    OVUser &user_;
};

}  // namespace ov
