#include <QJsonArray>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/net_req/ov_device_online_sync.h"
#include "orvane/utils/ov_common_utils.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/net_req/request_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The report on its real road: OVAllReq, the request client, the channel and the host's
// executor to the stand-in. Only the retry timer is fake.
class DeviceOnlineSyncHostTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        QCoro::waitFor(prefs::pendingDeviceOnOff.reset());
        sync.setTimer(time.makeTimer());
        sync.setSignedIn([] { return OVUser::shared().isLoggedIn(); });
        signIn();
    }

    QString onlineFlag() {
        for (const QJsonValue &d : service->account(kDemoUser).value("userDeviceDetailList").toArray())
            if (d.toObject().value("deviceId").toString() == deviceId) return d.toObject().value("online").toString();
        return {};
    }
    int reports() const { return service->requestCount(OVAllReq::kOnOffPath); }
    static QString pending() { return prefs::pendingDeviceOnOff.value(); }

    std::optional<OVBaseResponse> report(const QString &operation) {
        return resultOf(sync.report(operation));
    }

    DeviceScope device;
    QString deviceId = QCoro::waitFor(OVCommonUtils::shared().ovGetDevId());
    FakeClock time{5};  // a retry it fires answers within 5 ms
    OVDeviceOnlineSync sync;
};

}  // namespace

TEST_F(DeviceOnlineSyncHostTest, ADeliveredReportMarksTheDeviceAndClearsThePendingOperation) {
    // The demo account knows this device once it signed in with it.
    QJsonObject account = service->account(kDemoUser);
    QJsonArray devices = account.value("userDeviceDetailList").toArray();
    devices.append(QJsonObject{{"deviceId", deviceId}, {"online", "0"}});
    account.insert("userDeviceDetailList", devices);
    service->updateAccount(account);

    const auto on = report("on");
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->success());
    EXPECT_EQ(onlineFlag(), "1");
    EXPECT_EQ(pending(), "");
    report("off");
    EXPECT_EQ(onlineFlag(), "0");
}

TEST_F(DeviceOnlineSyncHostTest, ARefusedReportIsRetriedAndAnExpiredSessionCountsAsAReply) {
    standins::PathRule refuse;
    refuse.reply = standins::ServiceReply::failure(1200, "Too many devices online");
    refuse.times = 1;
    service->setRule(OVAllReq::kOnOffPath, refuse);
    EXPECT_FALSE(report("on"));
    EXPECT_EQ(pending(), "on");
    EXPECT_EQ(toasts->toasts, QStringList{"Too many devices online"});
    ASSERT_GT(time.pendingCount(), 0);
    EXPECT_EQ(time.nextDue(), std::chrono::seconds(3));

    // The retry meets an expired session that cannot be renewed: the service's 401 comes back as
    // a reply, so nothing stays pending.
    service->expireTokens();
    standins::PathRule noRenewal;
    noRenewal.reply = standins::ServiceReply::failure(1003, "Unknown user");
    service->setRule(QStringLiteral("/app/tourist/ovrefreshTokenrn"), noRenewal);
    time.advanceTo(std::chrono::seconds(3));
    ASSERT_TRUE(waitUntil([&] { return pending().isEmpty(); }, 3000));
    EXPECT_EQ(reports(), 2);
    EXPECT_EQ(time.pendingCount(), 0);
}

TEST_F(DeviceOnlineSyncHostTest, AnUnreachableServiceLeavesTheOperationPending) {
    stopService();
    EXPECT_FALSE(report("off"));
    EXPECT_EQ(pending(), "off");
    EXPECT_GT(time.pendingCount(), 0);
}
