/*
 * Splits a remembered sign-in in two: the account name goes to the preferences, the password to
 * the secret store with that name as its key. Reading and forgetting look the name up first and
 * stop when it is empty, as no password can be found without it. Migration writes under the same
 * name, so the account must already be in the preferences when it runs.
 */
#include "orvane/pages/passport/remembered_password.h"

#include "orvane/utils/keychain_secret_store.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/string_cipher.h"

namespace ov {

RememberedPassword &RememberedPassword::shared() {
    static RememberedPassword instance;
    return instance;
}

RememberedPassword::RememberedPassword(std::shared_ptr<SecretStore> store) : store_(std::move(store)) {}

void RememberedPassword::setStore(std::shared_ptr<SecretStore> store) { store_ = std::move(store); }

std::shared_ptr<SecretStore> RememberedPassword::store() {
    // Made on first use; setting a null store brings the keychain back at the next operation.
    if (!store_) store_ = std::make_shared<KeychainSecretStore>();
    return store_;
}

QCoro::Task<void> RememberedPassword::migrateLegacy() {
    const QString plain = prefs::rememberedPlainPassword.value();
    const QString enciphered = prefs::rememberedEncryptedPassword.value();
    if (plain.isEmpty() && enciphered.isEmpty()) co_return;
    // The older plain key wins: it was moved over the enciphered one at every start.
    QString password = plain;
    if (password.isEmpty()) {
        try {
            password = OVCommonUtils::ovDecryptStr(enciphered);
        } catch (const StringCipherError &) {
            password.clear();
        }
    }
    const QString remembered = account();
    const std::shared_ptr<SecretStore> keep = store();
    if (!password.isEmpty() && !remembered.isEmpty()) co_await keep->write(remembered, password);
    // The old keys go only after the write has finished, so a run cut off during it can still
    // migrate them later.
    co_await prefs::rememberedPlainPassword.reset();
    co_await prefs::rememberedEncryptedPassword.reset();
}

QString RememberedPassword::account() const { return prefs::rememberedAccount.value(); }

QCoro::Task<QString> RememberedPassword::password() {
    const QString remembered = account();
    if (remembered.isEmpty()) co_return QString();
    const std::shared_ptr<SecretStore> keep = store();
    const std::optional<QString> secret = co_await keep->read(remembered);
    co_return secret.value_or(QString());
}

QCoro::Task<bool> RememberedPassword::remember(QString account, QString password) {
    const std::shared_ptr<SecretStore> keep = store();
    const QString previous = this->account();
    // Must come before the name is overwritten, as the old name is the key to the old password.
    // Going from "a" to "b" removes the entry of "a"; remembering "a" again skips this.
    if (!previous.isEmpty() && previous != account) co_await keep->remove(previous);
    co_await prefs::rememberedAccount.set(account);
    if (account.isEmpty()) co_return false;
    co_return co_await keep->write(account, password);
}

QCoro::Task<void> RememberedPassword::forgetPassword() {
    const QString remembered = account();
    if (remembered.isEmpty()) co_return;
    const std::shared_ptr<SecretStore> keep = store();
    co_await keep->remove(remembered);
}

}  // namespace ov
