#pragma once

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace ov {

// The service requests of the user record. The request client provides the real one: each
// sends its GET and answers the reply map (text keys), none when the host answered nothing,
// and raises the request client's errors.
class UserService {
public:
    static inline const QString kUserInfoPath = QStringLiteral("/app/customer/ovgetUserInfogo");
    static inline const QString kDefaultPwdPath = QStringLiteral("/app/customer/ovdefaultPwddd");

    virtual ~UserService() = default;

    // GET kUserInfoPath: "data" is the account record.
    virtual QCoro::Task<std::optional<QVariantMap>> getUserInfo() = 0;
    // GET kDefaultPwdPath: "data" is true while the account still has its default password.
    virtual QCoro::Task<std::optional<QVariantMap>> getDefaultPwd() = 0;
};

}  // namespace ov
