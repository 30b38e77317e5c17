#pragma once

#include "orvane/utils/secret_store.h"

namespace ov {

// The Secret Service of the desktop session through QtKeychain. Never falls back to a file in
// the clear: without a secret service every operation fails.
class KeychainSecretStore : public SecretStore {
public:
    // `service` names the application's entries in the keyring.
    explicit KeychainSecretStore(QString service = QStringLiteral("Corvantis VPN"));

    QCoro::Task<std::optional<QString>> read(QString account) override;
    QCoro::Task<bool> write(QString account, QString secret) override;
    QCoro::Task<bool> remove(QString account) override;

private:
    QString service_;
};

}  // namespace ov
