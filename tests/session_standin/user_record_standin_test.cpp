#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

#include <gtest/gtest.h>

#include "host/api_request_executor.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/user_service.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/preference_store.h"
#include "orvane/utils/prefs.h"
#include "standins/service/service_standin.h"
#include "tests/session/session_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The two user requests as the request client sends them, performed by the host's executor
// against the stand-in: the session token as "Authorization"; a successful or "401" reply comes
// back as a map, any other code is raised.
class HostUserService : public UserService {
public:
    // Borrows the user, which must outlive this object's requests. The token is read at each
    // request, so one set after construction is still used.
    HostUserService(QString baseUrl, const OVUser *user) : baseUrl_(std::move(baseUrl)), user_(user) {}

    QCoro::Task<std::optional<QVariantMap>> getUserInfo() override { return get(kUserInfoPath); }
    QCoro::Task<std::optional<QVariantMap>> getDefaultPwd() override { return get(kDefaultPwdPath); }

private:
    // Takes the path by value, so the coroutine keeps its own copy while the request is under way.
    QCoro::Task<std::optional<QVariantMap>> get(QString path) {
        host::ApiRequestExecutor::Headers headers;
        // The token is dereferenced only behind the login check; without a login the request goes
        // out with no such header.
        if (user_->isLoggedIn()) headers.insert(QStringLiteral("Authorization"), *user_->token());
        auto reply = co_await executor_.performAPIRequest(QStringLiteral("GET"),
                                                          host::ApiRequestExecutor::joinUrl(baseUrl_, path),
                                                          std::nullopt, std::nullopt, headers,
                                                          std::chrono::milliseconds(5000));
        if (reply) {
            // Compared as text, so a code sent as the number 200 or as the string "200" counts
            // alike. A reply without a code gives an empty text and is raised; no reply at all
            // skips the check and is returned as it is.
            const QString code = reply->value(QStringLiteral("code")).toString();
            if (code != "0" && code != "200" && code != "401") throw std::runtime_error("unsuccessful reply");
        }
        co_return reply;
    }

    host::ApiRequestExecutor executor_;
    QString baseUrl_;
    const OVUser *user_;
};

const QString kDemoUser = QStringLiteral("80000001");
const QString kGuestUser = QStringLiteral("80000002");
// The device that the demo account's data names "Office laptop".
const QString kDemoMac = QStringLiteral("6E2B4C1A-0D3F-4B7E-9A51-2C8D7F0E3B14");

class UserRecordStandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetToDefaults();
        // Must come before the service is built, because the service keeps the base address it is
        // given and does not ask for it again.
        ASSERT_NE(standin.start(), 0);
        service = std::make_shared<HostUserService>(standin.baseUrl(), &user);
        user.setUserService(service);
    }
    // The record's detached saves end once every change is on disk.
    void TearDown() override { EXPECT_TRUE(QCoro::waitFor(PreferenceStore::shared().file().waitSaved())); }

    standins::ServiceStandin standin;
    OVUser user;
    std::shared_ptr<HostUserService> service;
};

}  // namespace

TEST_F(UserRecordStandinTest, RestoredDemoAccountIsRefreshedFromTheService) {
    {
        // Leaves a token and a user id in storage but no user info. The scope ends this object, so
        // the record under test has just the stored data to start from.
        OVUser previous;
        previous.setToken(standin.issueToken(kDemoUser));
        previous.setUserId(kDemoUser);
        QCoro::waitFor(previous.saveUserInfo());
    }
    // Created after the save above, so it counts only events from the load onwards.
    EventCounter changed(EventKeys::kOVUserInfoChangedNotification);
    QCoro::waitFor(user.loadLocalUserInfo());
    EXPECT_TRUE(user.isLoggedIn());
    EXPECT_FALSE(user.userInfo().has_value()) << "nothing has come back yet";

    ASSERT_TRUE(waitUntil([&] { return changed.count == 2; }));
    ASSERT_TRUE(user.userInfo());
    EXPECT_EQ(user.userId(), kDemoUser);
    EXPECT_EQ(user.userInfo()->email, QString("demo@corvantis.test"));
    EXPECT_EQ(user.userInfo()->uid, QString("1000001")) << "the service's enciphered uid deciphers with our key";
    EXPECT_EQ(user.userInfo()->userDeviceDetailList->size(), 2);
    EXPECT_TRUE(waitUntil([&] { return standin.requestCount(UserService::kDefaultPwdPath) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return user.isSetPwd(); }));
    EXPECT_FALSE(user.isTourists());
    EXPECT_EQ(user.getLocalDeviceDiyName(kDemoMac), QString("Office laptop"));

    // Parses the stored text anew on each call, which lets the wait below poll it until the
    // detached save has landed.
    const auto storedRecord = [] { return QJsonDocument::fromJson(SpUtil::getString(prefs::userRecord.key()).toUtf8()).object(); };
    ASSERT_TRUE(waitUntil([&] { return !storedRecord()["userInfo"].toObject().isEmpty(); })) << "the refreshed record is stored";
    EXPECT_TRUE(waitSettled());
    const QJsonObject stored = storedRecord();
    EXPECT_EQ(stored["userId"].toString(), kDemoUser);
    // The uid is present in the record in memory but is left out of what is stored.
    EXPECT_FALSE(stored["userInfo"].toObject().contains("uid"));
    // Checked a second time after settling, so a late third event would fail the test.
    EXPECT_EQ(changed.count, 2);
}

TEST_F(UserRecordStandinTest, GuestSignInIsATourist) {
    // Returns with the user info already in place, while the password check may still be running.
    QCoro::waitFor(user.loginSuccess(standin.issueToken(kGuestUser)));
    ASSERT_TRUE(user.userInfo());
    EXPECT_EQ(user.userId(), kGuestUser);
    ASSERT_TRUE(waitUntil([&] { return standin.requestCount(UserService::kDefaultPwdPath) == 1; }));
    spin(30);  // nothing to await: the service's answer leaves the flag as it was
    EXPECT_FALSE(user.isSetPwd());
    EXPECT_TRUE(user.isTourists());
}

TEST_F(UserRecordStandinTest, ExpiredSessionKeepsTheRecordAndAnnouncesNothing) {
    QCoro::waitFor(user.loginSuccess(standin.issueToken(kDemoUser)));
    ASSERT_EQ(user.userId(), kDemoUser);
    ASSERT_TRUE(waitUntil([&] { return user.isSetPwd(); })) << "the sign-in's password check ends with the valid token";
    standin.expireTokens();
    // Starts counting after the sign-in, whose own events would otherwise spoil the expected zero.
    EventCounter changed(EventKeys::kOVUserInfoChangedNotification);
    QCoro::waitFor(user.fetchUserInfo());
    // A count of zero proves something only after this wait, since a late event would be missed
    // without it.
    EXPECT_TRUE(waitSettled());
    EXPECT_EQ(user.userId(), kDemoUser);
    EXPECT_EQ(user.userInfo()->userName, kDemoUser);
    EXPECT_TRUE(user.isSetPwd());
    EXPECT_EQ(changed.count, 0);
}
