// What each catalogue operation hands to the host: method, path, time-out and parameters.
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/net_req/request_fixture.h"

#include <functional>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/net_req/request_error.h"

using namespace ov;
using namespace ov::test;

namespace {

// Runs catalogue operations against a scripted host and compares the call each one makes with a
// written-out expectation. A row's lambda drives its coroutine to the end, and the test then reads
// the recorded call back from the host. The other two tests cover the edges: a missing device id,
// which must stop a call before it leaves, and a null answer, which some operations refuse and
// others pass on.
struct Sent {
    const char *operation;
    std::function<std::exception_ptr()> run;  // runs the operation to its end
    QString method;
    QString path;
    int timeout;
    // Empty means the key must be absent from the call, which is stricter than an empty map being
    // sent.
    std::optional<QVariantMap> query;
    std::optional<QVariantMap> body;
};

// The shared request client on a scripted host that answers every call with an empty success.
struct CatalogueArguments : ::testing::Test {
    // Members are built anew for each test, so recorded calls and a changed device id or host
    // answer don't carry over.
    ApiListScope apiList{{QStringLiteral("https://api.test/")}};
    ScriptedHost host;
    DeviceScope device;
    // The request client is shared by the whole program, so its base address is set again before
    // each test.
    void SetUp() override { OVReqUtils::shared().setBaseUrl(QStringLiteral("https://api.test/")); }
};

}  // namespace

TEST_F(CatalogueArguments, EachOperationSendsItsMethodPathTimeoutAndParameters) {
    // Read before the table because the ovSwitchOn and ovSwitchOff rows expect this id in their
    // bodies. With an empty id those two would send nothing and their rows could not hold.
    const QString deviceId = QCoro::waitFor(OVCommonUtils::shared().ovGetDevId());
    ASSERT_FALSE(deviceId.isEmpty());
    // ovGetNotices has two rows: without an argument no query may appear, with page 1 the query is
    // exactly that map. The invite code keeps its leading space, so trimming it on the way would
    // fail the row.
    const std::vector<Sent> table = {
        {"ovGetVersionInfo", [] { return failureOf(OVAllReq::ovGetVersionInfo()); },
         "GET", "/app/tourist/ovneedUpdatene", 10000, {}, {}},
        {"ovPopNotice", [] { return failureOf(OVAllReq::ovPopNotice()); },
         "GET", "/app/customer/ovgetPopNoticege", 10000, {}, {}},
        {"ovGetNodes", [] { return failureOf(OVAllReq::ovGetNodes()); },
         "GET", "/app/customer/ovgetNodesgs", 10000, {}, {}},
        {"ovGetColNodes", [] { return failureOf(OVAllReq::ovGetColNodes()); },
         "GET", "/app/customer/ovgetDiyNodesgs", 10000, {}, {}},
        {"ovSwitchOn", [] { return failureOf(OVAllReq::ovSwitchOn()); },
         "PUT", "/app/customer/ovOnOffof", 2000, {}, QVariantMap{{"deviceId", deviceId}, {"operation", "on"}}},
        {"ovSwitchOff", [] { return failureOf(OVAllReq::ovSwitchOff()); },
         "PUT", "/app/customer/ovOnOffof", 3000, {}, QVariantMap{{"deviceId", deviceId}, {"operation", "off"}}},
        {"ovGetUrgentNotice", [] { return failureOf(OVAllReq::ovGetUrgentNotice()); },
         "GET", "/app/customer/ovgetUrgentNoticege", 10000, {}, {}},
        {"ovGetNotices()", [] { return failureOf(OVAllReq::ovGetNotices()); },
         "GET", "/app/customer/ovgetNormalNoticege", 10000, {}, {}},
        {"ovGetNotices(page)", [] { return failureOf(OVAllReq::ovGetNotices({{"page", 1}})); },
         "GET", "/app/customer/ovgetNormalNoticege", 10000, QVariantMap{{"page", 1}}, {}},
        {"getHomeNavigation", [] { return failureOf(OVAllReq::getHomeNavigation()); },
         "GET", "/app/tourist/getHomeNavigation", 10000, {}, {}},
        {"getOverTheWallNavigationBanner", [] { return failureOf(OVAllReq::getOverTheWallNavigationBanner()); },
         "GET", "/app/tourist/getBanner", 10000, {}, {}},
        {"ovGetRewardInfo", [] { return failureOf(OVAllReq::ovGetRewardInfo()); },
         "GET", "/app/customer/ovgetRewardInfogo", 10000, {}, {}},
        {"getOverTheWallNavigationList", [] { return failureOf(OVAllReq::getOverTheWallNavigationList(0)); },
         "GET", "/app/tourist/getNavigation", 10000, QVariantMap{{"parentId", qint64(0)}}, {}},
        {"getNavigationByTotalsort", [] { return failureOf(OVAllReq::getNavigationByTotalsort()); },
         "GET", "/app/tourist/getNavigationByTotalsort", 10000, {}, {}},
        {"ovReportNodeSwitch", [] { return failureOf(OVAllReq::ovReportNodeSwitch("1.2.3.4_ss_8388")); },
         "POST", "/app/tourist/ovNodeSwitchns", 10000, {}, QVariantMap{{"nodeIp", "1.2.3.4_ss_8388"}}},
        {"overTheWallNavigationClick", [] { return failureOf(OVAllReq::overTheWallNavigationClick(37)); },
         "POST", "/app/tourist/cntNavigation", 30000, {}, QVariantMap{{"id", qint64(37)}}},
        {"ovColNode", [] { return failureOf(OVAllReq::ovColNode({{"nodesIp", "a,b"}})); },
         "POST", "/app/customer/ovdiyNodesds", 10000, {}, QVariantMap{{"nodesIp", "a,b"}}},
        {"ovFillInviteCode", [] { return failureOf(OVAllReq::ovFillInviteCode(" 80000002")); },
         "POST", "/app/customer/ovfillInviteCodefe", 10000, {}, QVariantMap{{"inviteCode", " 80000002"}}},
    };
    for (const Sent &sent : table) {
        SCOPED_TRACE(sent.operation);
        // Emptied per row so that the count below covers this operation alone.
        host.calls.clear();
        // The returned failure is dropped: the row checks what was sent, not how the operation
        // took the empty success.
        sent.run();
        // Stops the test unless there is exactly one call, since the next line indexes the first.
        ASSERT_EQ(host.calls.size(), 1);
        const QVariantMap &a = host.calls[0].arguments;
        EXPECT_EQ(host.calls[0].method, "apiRequest");
        EXPECT_EQ(a.value("method"), sent.method);
        EXPECT_EQ(a.value("path"), sent.path);
        EXPECT_EQ(a.value("timeout"), sent.timeout);
        // Compares presence in both directions, so a stray query fails a row that expects none.
        // For getHomeNavigation both sides must be false.
        EXPECT_EQ(a.contains("queryParams"), sent.query.has_value());
        if (sent.query) {
            EXPECT_EQ(a.value("queryParams").toMap(), *sent.query);
        }
        EXPECT_EQ(a.contains("bodyParams"), sent.body.has_value());
        if (sent.body) {
            EXPECT_EQ(a.value("bodyParams").toMap(), *sent.body);
        }
    }
}

TEST_F(CatalogueArguments, DeviceReportWithoutADeviceIdSendsNothing) {
    // Clears the id on the device the fixture set up, before either operation reads it.
    device.device->id.clear();
    EXPECT_TRUE(isA<ReplyTypeError>(failureOf(OVAllReq::ovSwitchOn())));
    EXPECT_TRUE(isA<ReplyTypeError>(failureOf(OVAllReq::ovSwitchOff())));
    // Shows that the error came before the host was asked, not from its answer.
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(CatalogueArguments, ModelOperationsNeedAReplyWhilePassThroughsGiveNull) {
    // Replaces the fixture's empty success for all the calls below.
    host.answerWith(QVariant());  // the host answered nothing
    EXPECT_TRUE(isA<ReplyTypeError>(failureOf(OVAllReq::ovGetVersionInfo())));
    EXPECT_TRUE(isA<ReplyTypeError>(failureOf(OVAllReq::ovGetRewardInfo())));
    // The device id is left in place here, so this error stems from the null reply, though its
    // type matches the one for a missing id.
    EXPECT_TRUE(isA<ReplyTypeError>(failureOf(OVAllReq::ovSwitchOn())));
    // From here on a null reply is a valid outcome: the operation finishes and its result is
    // empty.
    EXPECT_FALSE(resultOf(OVAllReq::ovGetNotices()));
    EXPECT_FALSE(resultOf(OVAllReq::getHomeNavigation()).isValid());
    EXPECT_FALSE(resultOf(OVAllReq::overTheWallNavigationClick(1)));
}
