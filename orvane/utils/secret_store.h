#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace ov {

// The desktop's store of secrets, one secret per account name. Every operation answers; none
// raises. Tests replace it with an in-memory store.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret under `account`: an empty text when there is none, nothing when the store
    // cannot be reached.
    virtual QCoro::Task<std::optional<QString>> read(QString account) = 0;
    // False when the store cannot be reached or refused the write.
    virtual QCoro::Task<bool> write(QString account, QString secret) = 0;
    // True when no secret remains under `account`.
    virtual QCoro::Task<bool> remove(QString account) = 0;
};

}  // namespace ov
