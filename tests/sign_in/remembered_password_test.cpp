/*
 * Checks how RememberedPassword splits one sign-in between two places: the account goes to the
 * preferences and the password to a secret store, here one in memory. The tests drive it through
 * remember, password, forgetPassword and migrateLegacy, then look at both places directly. The
 * preferences are reached through static calls and outlive a test, so the fixture clears the three
 * keys involved before building a new store and a new object over it.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "orvane/pages/passport/remembered_password.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "tests/support/memory_secret_store.h"

namespace ov {
namespace {

class RememberedPasswordTest : public ::testing::Test {
protected:
    // Runs before each test, and the migration test also calls it by hand between its rows.
    void SetUp() override {
        QCoro::waitFor(SpUtil::getInstance());
        for (const QString &key : {prefs::rememberedAccount.key(), prefs::rememberedEncryptedPassword.key(), prefs::rememberedPlainPassword.key()}) {
            QCoro::waitFor(SpUtil::remove(key));
        }
        store = std::make_shared<test::MemorySecretStore>();
        // The object shares this store with the test, so a later change to reachable or secrets
        // takes effect without rebuilding it.
        remembered = std::make_unique<RememberedPassword>(store);
    }

    static void put(const QString &key, const QString &value) { QCoro::waitFor(SpUtil::putString(key, value)); }
    static bool has(const QString &key) { return SpUtil::getDynamic(key).isValid(); }

    std::shared_ptr<test::MemorySecretStore> store;
    std::unique_ptr<RememberedPassword> remembered;
};

TEST_F(RememberedPasswordTest, RememberKeepsThePasswordOnlyInTheSecretStore) {
    EXPECT_TRUE(QCoro::waitFor(remembered->remember(QStringLiteral("10001"), QStringLiteral("secret77"))));
    EXPECT_EQ(SpUtil::getString(prefs::rememberedAccount.key()), QStringLiteral("10001"));
    EXPECT_FALSE(has(prefs::rememberedEncryptedPassword.key()));
    EXPECT_EQ(store->secrets.value(QStringLiteral("10001")), QStringLiteral("secret77"));
    EXPECT_EQ(QCoro::waitFor(remembered->password()), QStringLiteral("secret77"));

    // One sign-in is remembered: another account replaces the first one's password.
    QCoro::waitFor(remembered->remember(QStringLiteral("b@c.com"), QStringLiteral("other99")));
    // Comparing the whole key list, not just looking up the new account, proves that the entry for
    // 10001 is gone.
    EXPECT_EQ(store->secrets.keys(), QStringList{QStringLiteral("b@c.com")});

    QCoro::waitFor(remembered->forgetPassword());
    EXPECT_TRUE(store->secrets.isEmpty());
    EXPECT_EQ(remembered->account(), QStringLiteral("b@c.com")) << "the account stays";
    EXPECT_TRUE(QCoro::waitFor(remembered->password()).isEmpty());
}

TEST_F(RememberedPasswordTest, WithoutASecretStoreOnlyTheAccountIsRemembered) {
    store->reachable = false;
    // False reports that the password was not kept, yet the account is still written.
    EXPECT_FALSE(QCoro::waitFor(remembered->remember(QStringLiteral("10001"), QStringLiteral("secret77"))));
    EXPECT_EQ(remembered->account(), QStringLiteral("10001"));
    EXPECT_FALSE(has(prefs::rememberedEncryptedPassword.key()));
    EXPECT_TRUE(QCoro::waitFor(remembered->password()).isEmpty());
}

TEST_F(RememberedPasswordTest, LegacyPasswordsMoveIntoTheSecretStore) {
    struct Case {
        const char *name;
        QString plain;
        QString enciphered;
        bool reachable;
        QString expected;
    } cases[] = {
        {"enciphered", {}, OVCommonUtils::oveEncryptStr(QStringLiteral("cipher77")), true, QStringLiteral("cipher77")},
        {"plain wins", QStringLiteral("plain777"), OVCommonUtils::oveEncryptStr(QStringLiteral("cipher77")), true,
         QStringLiteral("plain777")},
        {"undecipherable", {}, QStringLiteral("not-a-cipher-text"), true, {}},
        {"no secret store", {}, OVCommonUtils::oveEncryptStr(QStringLiteral("cipher77")), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the rows would leak into each other: the undecipherable row expects
        // no password but would find plain777, left by the row before it.
        SetUp();
        store->reachable = c.reachable;
        put(prefs::rememberedAccount.key(), QStringLiteral("10001"));
        if (!c.plain.isEmpty()) put(prefs::rememberedPlainPassword.key(), c.plain);
        put(prefs::rememberedEncryptedPassword.key(), c.enciphered);
        QCoro::waitFor(remembered->migrateLegacy());
        // Both old keys must go in every row, even where the password could not be deciphered or
        // stored.
        EXPECT_FALSE(has(prefs::rememberedPlainPassword.key()));
        EXPECT_FALSE(has(prefs::rememberedEncryptedPassword.key()));
        // The store is made reachable again before reading, so an empty password in the last row
        // means that nothing was saved, not that the store could not be asked.
        store->reachable = true;
        EXPECT_EQ(QCoro::waitFor(remembered->password()), c.expected);
        EXPECT_EQ(remembered->account(), QStringLiteral("10001"));
    }
}

TEST_F(RememberedPasswordTest, NothingToMigrateLeavesTheStoreAlone) {
    // Written straight into the store, so no old preference key exists and migrateLegacy must not
    // replace or erase this password.
    store->secrets.insert(QStringLiteral("10001"), QStringLiteral("kept7777"));
    put(prefs::rememberedAccount.key(), QStringLiteral("10001"));
    QCoro::waitFor(remembered->migrateLegacy());
    EXPECT_EQ(QCoro::waitFor(remembered->password()), QStringLiteral("kept7777"));
}

}  // namespace
}  // namespace ov
