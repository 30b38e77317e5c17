/*
 * Checks what the session layer tells the rest of the app: whether the community entry still
 * counts as new, what listeners get when the user record changes, and when the referral offer
 * shows. The community tests use a fresh OvConfigs, whose first read takes the stored preference
 * and caches it, so the order of reading and marking decides the result. The event test uses the
 * shared user and the bus, which delivers on a later turn of the event loop, so its checks come
 * after waitSettled().
 */
#include <QJsonObject>

#include "orvane/configs/ov_configs.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/ov_events_util.h"
#include "orvane/utils/prefs.h"
#include "session_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

class CommunityFlagTest : public ::testing::Test {
protected:
    void SetUp() override { resetToDefaults(); }
    OvConfigs configs;  // a fresh process-wide cache for each test
};

}  // namespace

TEST_F(CommunityFlagTest, FreshInstallIsNewUntilOpenedOnce) {
    EventCounter read(EventKeys::keyCommunityRead);
    EXPECT_TRUE(QCoro::waitFor(configs.getNewCommunity()));
    configs.newCommunity();
    EXPECT_FALSE(QCoro::waitFor(configs.getNewCommunity()));
    // The preference is written in the background, so the test polls until the key exists. An
    // invalid QVariant means it was never stored, which differs from a stored false.
    ASSERT_TRUE(waitUntil([] { return SpUtil::getDynamic(prefs::communityUnread.key()).isValid(); }));
    EXPECT_EQ(SpUtil::getDynamic(prefs::communityUnread.key()), QVariant(false));
    configs.newCommunity();
    EXPECT_TRUE(waitSettled());
    EXPECT_EQ(read.count, 1) << "the second call fires nothing";
}

// newCommunity() acts only once getNewCommunity() has loaded the flag. Called first, it neither
// stores false nor fires, and the next read still gives the default, true.
TEST_F(CommunityFlagTest, MarkingBeforeAnyReadChangesNothing) {
    EventCounter read(EventKeys::keyCommunityRead);
    configs.newCommunity();
    EXPECT_TRUE(waitSettled());
    EXPECT_EQ(read.count, 0);
    EXPECT_FALSE(SpUtil::getDynamic(prefs::communityUnread.key()).isValid());
    EXPECT_TRUE(QCoro::waitFor(configs.getNewCommunity()));
}

TEST_F(CommunityFlagTest, StoredFalseIsReadOnceAndKept) {
    QCoro::waitFor(SpUtil::putBool(prefs::communityUnread.key(), false));
    EXPECT_FALSE(QCoro::waitFor(configs.getNewCommunity()));
    QCoro::waitFor(SpUtil::putBool(prefs::communityUnread.key(), true));
    EXPECT_FALSE(QCoro::waitFor(configs.getNewCommunity())) << "the cached value holds for the process";
}

TEST(OVEventsUtil, CallbackGetsTheRecordAsItIsAtDelivery) {
    OVUser &user = OVUser::shared();
    QList<UserInfoEvent> seen;
    auto subscription = OVEventsUtil::onUserInfoChanged([&](const UserInfoEvent &event) { seen << event; });

    user.setToken("guest-token");
    user.setIsSetPwd(false);
    user.setUserInfo(OVUserInfo::fromJson(QJsonObject{{"userName", "10001"}}));
    EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);  // ignored
    EventBus::shared().fire(EventKeys::kOVUserInfoChangedNotification);
    EXPECT_TRUE(waitSettled());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].isLoggedIn);
    EXPECT_TRUE(seen[0].isTourists);
    EXPECT_EQ(seen[0].userInfo->userName, QString("10001"));

    // Sign-out clears the record before announcing it.
    EventBus::shared().fire(EventKeys::kOVUserInfoChangedNotification);
    // The event is already queued, but the loop has not run since. The callback therefore sees the
    // cleared fields, which shows that its data is built at delivery and not at fire().
    user.setToken(std::nullopt);
    user.setUserInfo(std::nullopt);
    user.setUserId(std::nullopt);
    EXPECT_TRUE(waitSettled());
    ASSERT_EQ(seen.size(), 2);
    EXPECT_FALSE(seen[1].isLoggedIn);
    EXPECT_FALSE(seen[1].isTourists);
    EXPECT_FALSE(seen[1].userInfo.has_value());

    subscription.cancel();
    EventBus::shared().fire(EventKeys::kOVUserInfoChangedNotification);
    EXPECT_TRUE(waitSettled());
    EXPECT_EQ(seen.size(), 2);
}

TEST(OVUserAsSignedInAccount, ReferralOfferFollowsTheAccountRecord) {
    OVUser user;
    EXPECT_FALSE(OVCommonUtils::showInviteCommissionActivity(user));
    // This record has no bannerClosed at all. Only an explicit false shows the offer; both a
    // missing value and true hide it.
    user.setUserInfo(OVUserInfo::fromJson(QJsonObject{{"userName", "1"}}));
    EXPECT_FALSE(OVCommonUtils::showInviteCommissionActivity(user)) << "a missing value is not false";
    user.setUserInfo(OVUserInfo::fromJson(QJsonObject{{"bannerClosed", false}}));
    EXPECT_TRUE(OVCommonUtils::showInviteCommissionActivity(user));
    user.setUserInfo(OVUserInfo::fromJson(QJsonObject{{"bannerClosed", true}}));
    EXPECT_FALSE(OVCommonUtils::showInviteCommissionActivity(user));
}
