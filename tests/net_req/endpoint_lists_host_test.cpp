#include <gtest/gtest.h>

#include "orvane/net_req/ov_req_service.h"
#include "tests/host/probe_fixture.h"
#include "tests/net_req/request_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The library's list service on the real host plugin, whose probe reaches service stand-ins
// over loopback http (allowed on both sides for the test).
struct ListsThroughHost : ProbeFixture {
    QStringList api = OVReqUtils::apiList();
    QStringList web = OVReqUtils::webList();
    QStringList direct = OVReqUtils::directList();
    OVReqUtils requests;
    OVReqService lists{requests};
    QStringList intervals;

    ListsThroughHost() {
        qputenv("OV_ALLOW_LOOPBACK_HTTP", "1");
        OrVaneChannel::install(&messenger);
        lists.setSpeedIntervalSink([this](const QString &i) { intervals << i; });
        // The VPN service's part: the host's background update is installed.
        appAnswer = [this](const engine::MethodCall &call, const engine::MethodResult &) {
            if (call.method == QLatin1String("apiListBackgroundUpdate")) lists.installBackgroundUpdate(call.arguments);
        };
    }
    ~ListsThroughHost() {
        settle();
        OrVaneChannel::install(nullptr);
        qunsetenv("OV_ALLOW_LOOPBACK_HTTP");
        OVReqUtils::setApiList(api);
        OVReqUtils::setWebList(web);
        OVReqUtils::setDirectList(direct);
    }
    void fetch() { ASSERT_FALSE(runToEnd(lists.ovGetAvailableApiAndWeb())); }
};

}  // namespace

TEST(ListsThroughHostTest, TheLibraryStartsWithTheListsTheHostTested) {
    ListsThroughHost f;
    auto &first = f.service();  // the base the build knows
    auto &slow = f.service();
    auto &fast = f.service();
    auto &site = f.service();
    slow.setRule(kApiCheckPath, slowRule(150));
    first.data().insert("endpointList", QJsonObject{{"api", QJsonArray{slow.apiBaseUrl(), fast.apiBaseUrl()}},
                                                    {"website", QJsonArray{site.baseUrl()}},
                                                    {"direct", QJsonArray{"direct.test"}},
                                                    {"speedInterval", "20"}});
    OVReqUtils::setApiList({first.apiBaseUrl()});
    OVReqUtils::setWebList({first.baseUrl()});
    OVReqUtils::setDirectList({});

    f.fetch();
    EXPECT_EQ(OVReqUtils::apiList(), (QStringList{fast.apiBaseUrl(), slow.apiBaseUrl()}));
    EXPECT_EQ(OVReqUtils::webList(), QStringList{site.baseUrl()});
    EXPECT_EQ(OVReqUtils::directList(), QStringList{"direct.test"});
    EXPECT_EQ(f.requests.baseUrl(), fast.apiBaseUrl());
    EXPECT_EQ(f.intervals, QStringList{"20"});
    EXPECT_EQ(OVReqUtils::imageUrl("icon/1.png"), site.baseUrl() + "icon/1.png");
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(f.updates().isEmpty());

    // The next start answers from the host's cache at once; its re-probe, with the fast base
    // now slow, reorders the lists through the background update.
    fast.setRule(kApiCheckPath, slowRule(300));
    f.fetch();
    ASSERT_TRUE(waitUntil([&] { return !f.updates().isEmpty(); }, 5000));
    EXPECT_EQ(OVReqUtils::apiList(), (QStringList{slow.apiBaseUrl(), fast.apiBaseUrl()}));
    EXPECT_EQ(f.requests.baseUrl(), slow.apiBaseUrl());
}
