#pragma once

#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/passport/user_service.h"

namespace ov {

// The user record's service requests, sent through the request client.
class ReqUserService : public UserService {
public:
    explicit ReqUserService(OVReqUtils &client) : client_(client) {}

    QCoro::Task<std::optional<QVariantMap>> getUserInfo() override { return client_.get(kUserInfoPath); }
    QCoro::Task<std::optional<QVariantMap>> getDefaultPwd() override { return client_.get(kDefaultPwdPath); }

private:
    OVReqUtils &client_;
};

}  // namespace ov
