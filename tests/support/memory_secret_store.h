#pragma once

#include <QMap>
#include <QString>

#include <QCoro/QCoroTimer>

#include <chrono>

#include "orvane/utils/secret_store.h"

namespace ov::test {

// A secret store in memory. `reachable` false behaves as a desktop without a secret service;
// `readDelay` lets a test type before a read answers.
class MemorySecretStore : public SecretStore {
public:
    QMap<QString, QString> secrets;
    bool reachable = true;
    std::chrono::milliseconds readDelay{0};
    int reads = 0;

    QCoro::Task<std::optional<QString>> read(QString account) override {
        ++reads;
        if (readDelay.count() > 0) co_await QCoro::sleepFor(readDelay);
        if (!reachable) co_return std::nullopt;
        co_return secrets.value(account);
    }
    QCoro::Task<bool> write(QString account, QString secret) override {
        if (!reachable) co_return false;
        secrets.insert(account, secret);
        co_return true;
    }
    QCoro::Task<bool> remove(QString account) override {
        if (!reachable) co_return false;
        secrets.remove(account);
        co_return true;
    }
};

}  // namespace ov::test
