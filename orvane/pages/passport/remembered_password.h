#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace ov {

class SecretStore;

// The sign-in remembered for the next opening of the sign-in page: the account in the
// preference store, its password in the desktop's secret store under the account's name. One
// password is remembered at a time. Without a secret store only the account is remembered.
// UI thread only; the preference store must be open.
class RememberedPassword {
public:
    // Preference keys: the account, and two places where older versions kept the password.

    // The process's instance, on the desktop's keyring unless a store was set.
    static RememberedPassword &shared();
    // An instance on `store` (tests).
    explicit RememberedPassword(std::shared_ptr<SecretStore> store = {});

    void setStore(std::shared_ptr<SecretStore> store);

    // Moves a password that an older version kept in the preference store (in the clear or
    // enciphered) into the secret store under the remembered account, and removes both keys.
    // A value that cannot be deciphered, no remembered account or no reachable secret store:
    // nothing is remembered, the keys are removed all the same.
    QCoro::Task<void> migrateLegacy();
    // The remembered account; empty when none.
    QString account() const;
    // The password remembered for account(); empty when none or the store cannot be reached.
    QCoro::Task<QString> password();
    // Remembers `account` with `password`, as given, replacing the remembered sign-in. False
    // when the password could not be kept (the account is remembered all the same).
    QCoro::Task<bool> remember(QString account, QString password);
    // Forgets the remembered password; the account stays.
    QCoro::Task<void> forgetPassword();

private:
    // Kept by each operation for its whole run: a store replaced meanwhile stays alive.
    std::shared_ptr<SecretStore> store();

    std::shared_ptr<SecretStore> store_;
};

}  // namespace ov
