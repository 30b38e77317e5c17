/*
 * Sends requests through OVReqUtils to a scripted host and checks the arguments and headers the
 * host recorded. A test sets the fake session, inputs, device or launch time first, then sends,
 * because the recorded call shows the state at that moment. The header tests follow the client
 * object through its stages: absent, a small fallback set, then the full set that ovInitDio()
 * builds. Authorization stands apart from those sets and depends on the session's token at the
 * request.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "tests/net_req/request_fixture.h"

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

// Compared as a list, so order counts as well as presence. A case's extra keys must follow these
// six: a GET with a query expects "queryParams" in seventh place.
const QStringList kBaseKeys = {"method", "baseUrl", "path", "headers", "userId", "timeout"};

// The launch time as the entry routine stores it, or nothing.
struct LaunchTimeScope {
    // Both waits block until the store is ready and the value is written, so a rebuild started
    // afterwards finds it.
    explicit LaunchTimeScope(const QString &stored) {
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(prefs::launchTime.set(stored));
    }
    // Takes the value out again, so that a later rebuild expecting no "peach" header does not find
    // this one.
    ~LaunchTimeScope() { QCoro::waitFor(prefs::launchTime.reset()); }
};

// version & milliseconds & device type & tag, deciphered from the stamp.
QRegularExpressionMatch readStamp(const QString &stamp) {
    // Anchored at both ends, with the device type allowed to be empty. For example
    // "1.2.3&1700000000123&2&aB3x" captures "1.2.3", "1700000000123", "2" and "aB3x".
    static const QRegularExpression shape("^([^&]+)&(\\d+)&([^&]*)&([A-Za-z0-9]{4})$");
    // A text of another shape gives a match without captures; captured(2) is then empty and reads
    // as 0.
    return shape.match(OVCommonUtils::ovDecryptStr(stamp));
}

}  // namespace

TEST(RequestArguments, TravelInOrderWithTheParameterMapsOnlyWhenNotEmpty) {
    struct Case {
        const char *name;
        // A function rather than a ready task, so that each case starts its request on the client
        // of its own fixture.
        std::function<QCoro::Task<std::optional<QVariantMap>>(OVReqUtils &)> send;
        QString method;
        int timeout;
        QStringList extraKeys;
        // 0 stands for no total limit expected; that the key is then absent is proved by the
        // comparison of the key list.
        int totalTimeout = 0;
    };
    const QVariantMap one{{"nodeIp", "1.2.3.4"}};
    // The time-out is 10000 ms unless the options give one, and options without a time-out keep
    // that default. The cast of 2500us cuts the fraction off, hence 2. An empty map adds no key,
    // just like a map not given.
    const Case cases[] = {
        {"get", [](OVReqUtils &c) { return c.get("/app/a"); }, "GET", 10000, {}},
        {"get with an empty query", [](OVReqUtils &c) { return c.get("/app/a", {}); }, "GET", 10000, {}},
        {"get with a query", [](OVReqUtils &c) { return c.get("/app/a", {{"parentId", 3}}); }, "GET", 10000, {"queryParams"}},
        {"post with one entry", [&](OVReqUtils &c) { return c.post("/app/b", one); }, "POST", 10000, {"bodyParams"}},
        {"post with an empty body and 2 s", [](OVReqUtils &c) { return c.post("/app/b", {}, RequestOptions{2s}); }, "POST", 2000, {}},
        {"post with options without a time-out", [&](OVReqUtils &c) { return c.post("/app/b", one, RequestOptions{}); }, "POST", 10000, {"bodyParams"}},
        {"put with 3000 ms", [&](OVReqUtils &c) { return c.put("/app/c", one, RequestOptions{3000ms}); }, "PUT", 3000, {"bodyParams"}},
        {"put with a fraction of a millisecond", [&](OVReqUtils &c) { return c.put("/app/c", one, RequestOptions{std::chrono::duration_cast<std::chrono::milliseconds>(2500us)}); }, "PUT", 2, {"bodyParams"}},
        {"get with a total limit", [](OVReqUtils &c) { return c.get("/app/a", {{"parentId", 3}}, RequestOptions{std::nullopt, 5s}); }, "GET", 10000, {"queryParams", "totalTimeout"}, 5000},
        {"put with both limits", [&](OVReqUtils &c) { return c.put("/app/c", one, RequestOptions{3000ms, 4000ms}); }, "PUT", 3000, {"bodyParams", "totalTimeout"}, 4000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case starts with an empty call list, which the count of exactly
        // one call relies on.
        RequestFixture f;
        const Outcome out = f.run(c.send(f.client));
        ASSERT_TRUE(out.reply.has_value());
        ASSERT_EQ(f.host.calls.size(), 1);
        const HostCall &call = f.host.calls.first();
        EXPECT_EQ(call.method, "apiRequest");
        // The order is read from the wire bytes, because a QVariantMap sorts its keys and would
        // hide it.
        EXPECT_EQ(keysOf(call.ordered), kBaseKeys + c.extraKeys);
        EXPECT_EQ(call.arguments.value("method"), c.method);
        EXPECT_EQ(call.arguments.value("baseUrl"), "https://api.test/");
        // The type has its own check because QVariant compares numbers by value: a 64-bit 10000
        // would equal an int 10000.
        EXPECT_EQ(call.arguments.value("timeout").typeId(), QMetaType::Int);
        EXPECT_EQ(call.arguments.value("timeout"), c.timeout);
        if (c.totalTimeout) {
            EXPECT_EQ(call.arguments.value("totalTimeout").typeId(), QMetaType::Int);
            EXPECT_EQ(call.arguments.value("totalTimeout"), c.totalTimeout);
        }
        if (c.extraKeys.contains("bodyParams")) {
            EXPECT_EQ(call.arguments.value("bodyParams"), one);
        }
    }
}

TEST(RequestArguments, QueryAndPathGoAsGiven) {
    RequestFixture f;
    f.get("/app/tourist/getNavigation", {{"parentId", 7}});
    const HostCall &call = f.host.calls.first();
    EXPECT_EQ(call.arguments.value("path"), "/app/tourist/getNavigation");
    const QVariant parentId = call.arguments.value("queryParams").toMap().value("parentId");
    EXPECT_EQ(parentId.typeId(), QMetaType::Int);
    EXPECT_EQ(parentId, 7);
}

TEST(RequestArguments, TheSessionDecidesAuthorizationAndUserId) {
    struct Case {
        const char *name;
        QString token, user;
        bool authorization;
    };
    // The token alone decides about Authorization, while the user id is sent as it is, even
    // without a token. The characters "/+=" in the token show that it travels unescaped.
    const Case cases[] = {
        {"signed out", "", "", false},
        {"signed in", "tok/en+=", "user-42", true},
        {"a user id without a token", "", "user-42", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RequestFixture f;
        f.session->tokenText = c.token;
        f.session->user = c.user;
        f.get("/app/a");
        const HostCall &call = f.host.calls.first();
        EXPECT_EQ(call.arguments.value("userId").typeId(), QMetaType::QString);
        EXPECT_EQ(call.arguments.value("userId"), c.user);
        EXPECT_EQ(call.headers().contains("Authorization"), c.authorization);
        if (c.authorization) {
            EXPECT_EQ(call.headers().value("Authorization"), c.token);  // no prefix
        }
    }
}

TEST(RequestArguments, WithoutASessionProviderNobodyIsSignedIn) {
    RequestFixture f;
    // The fixture's constructor installed a fake session, so it has to be taken out before the
    // request.
    f.client.setSession(nullptr);
    f.get("/app/a");
    EXPECT_EQ(f.host.calls.first().arguments.value("userId"), "");
    EXPECT_FALSE(f.host.calls.first().headers().contains("Authorization"));
}

TEST(RequestHeaders, BeforeAnyClientObjectOnlyAuthorizationTravels) {
    RequestFixture f;
    f.session->tokenText = "t1";
    f.get("/app/a");
    // Asks hasDio() and not dio(), since dio() yields a fallback object even when nothing was set
    // up before.
    EXPECT_FALSE(f.client.hasDio());
    EXPECT_EQ(f.host.calls.first().headerNames(), QStringList{"Authorization"});
}

TEST(RequestHeaders, SetBaseUrlBringsTheFallbackSet) {
    RequestFixture f;
    f.client.setBaseUrl("https://api2.test/");
    f.get("/app/a");
    const HostCall &call = f.host.calls.first();
    // The fake session has no token here, so Authorization does not follow the four names.
    EXPECT_EQ(call.headerNames(), (QStringList{"User-Agent", "orvane", "platform", "content-type"}));
    EXPECT_EQ(call.headers().value("User-Agent"), "Or Vane");
    EXPECT_EQ(call.headers().value("orvane"), "1");
    EXPECT_EQ(call.headers().value("platform"), "4");
    EXPECT_EQ(call.headers().value("content-type"), "application/json");
    EXPECT_EQ(call.arguments.value("baseUrl"), "https://api2.test/");
    EXPECT_EQ(f.client.dio().baseUrl, "https://api2.test/");
}

TEST(RequestHeaders, TheFallbackClientObjectFindsABase) {
    {
        RequestFixture f;
        EXPECT_EQ(f.client.baseUrl(), "https://api.test/");
        EXPECT_EQ(f.client.dio().baseUrl, "https://api.test/");
    }
    {
        // The empty list is passed explicitly because the default argument holds one URL. The
        // client then has no base of its own, yet the fallback object must still come with one.
        RequestFixture f(QStringList{});
        EXPECT_TRUE(f.client.baseUrl().isEmpty());
        const QString base = f.client.dio().baseUrl;
        EXPECT_TRUE(base.startsWith("https://")) << base.toStdString();
        EXPECT_TRUE(base.endsWith(":40443/")) << base.toStdString();
        EXPECT_EQ(f.client.dio().header("platform"), "4");
    }
}

TEST(RequestHeaders, TheRebuildMakesTheFullSetInItsOrder) {
    DeviceScope device;
    const QString launchMs = "1700000000123";
    // The launch time is stored enciphered, but the "peach" header carries the plain digits.
    LaunchTimeScope launch(OVCommonUtils::oveEncryptStr(launchMs));
    RequestFixture f;
    f.inputs->tag = "fr";
    f.inputs->dark = true;
    f.inputs->agent = "agent-7";
    f.session->tokenText = "tok";
    // The two readings enclose the rebuild and not the request, so the stamp must have been made
    // while the set was built.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // runToEnd() returns the task's exception, so a null pointer means that the rebuild did not
    // throw.
    ASSERT_FALSE(runToEnd(f.client.ovInitDio()));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    f.get("/app/a");

    const HostCall &call = f.host.calls.first();
    // The rebuild makes the first fourteen; Authorization is added for the request and therefore
    // comes last.
    EXPECT_EQ(call.headerNames(),
              (QStringList{"firebase_pntoken", "User-Agent", "version", "platform", "system-version", "Accept-Language",
                           "deviceId", "orvane", "isDarkMode", "virtual_machine", "quorvex", "peach", "adagent",
                           "content-type", "Authorization"}));
    const QVariantMap h = call.headers();
    for (auto it = h.constBegin(); it != h.constEnd(); ++it)
        EXPECT_EQ(it.value().typeId(), QMetaType::QString) << it.key().toStdString();
    EXPECT_EQ(h.value("firebase_pntoken"), "");
    EXPECT_EQ(h.value("User-Agent"), "Or Vane");
    EXPECT_EQ(h.value("version"), OVReqUtils::packageVersion());
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(h.value("version").toString()).hasMatch());
    // The fallback set says "4" here, which is how other tests tell the two sets apart.
    EXPECT_EQ(h.value("platform"), "2");
    // The fake device reports "12.4"; the header carries three parts, so ".0" is added.
    EXPECT_EQ(h.value("system-version"), "12.4.0");
    EXPECT_EQ(h.value("Accept-Language"), "fr");
    // The machine id itself is not sent, but an id derived from it.
    EXPECT_EQ(h.value("deviceId"), DeviceIdentity::appSpecificId(device.device->id));
    EXPECT_EQ(h.value("orvane"), "1");
    EXPECT_EQ(h.value("isDarkMode"), "true");
    EXPECT_EQ(h.value("virtual_machine"), "");
    EXPECT_EQ(h.value("peach"), launchMs);
    EXPECT_EQ(h.value("adagent"), "agent-7");
    EXPECT_EQ(h.value("content-type"), "application/json");
    EXPECT_EQ(h.value("Authorization"), "tok");

    const QRegularExpressionMatch stamp = readStamp(h.value("quorvex").toString());
    ASSERT_TRUE(stamp.hasMatch());
    EXPECT_EQ(stamp.captured(1), OVReqUtils::packageVersion());
    EXPECT_GE(stamp.captured(2).toLongLong(), before);
    EXPECT_LE(stamp.captured(2).toLongLong(), after);
    EXPECT_EQ(stamp.captured(3), "2");
}

TEST(RequestHeaders, MissingValuesLeaveTheirHeadersOut) {
    DeviceScope device;
    device.device->id.clear();  // no device id
    RequestFixture f;
    ASSERT_FALSE(runToEnd(f.client.ovInitDio()));
    f.get("/app/a");
    const HostCall &call = f.host.calls.first();
    const QStringList names = call.headerNames();
    EXPECT_FALSE(names.contains("deviceId"));
    EXPECT_FALSE(names.contains("peach"));
    EXPECT_FALSE(names.contains("adagent"));
    EXPECT_FALSE(names.contains("Authorization"));
    // The full set of fourteen less deviceId, peach and adagent. Authorization is not one of the
    // fourteen.
    EXPECT_EQ(names.size(), 11);
    EXPECT_EQ(call.headers().value("isDarkMode"), "false");
}

TEST(RequestHeaders, ALanguageChangeRebuildsWithANewTagStampAndBase) {
    ScopedShared<Clock, FakeClock> clock;  // the stamp's time
    DeviceScope device;
    RequestFixture f({"https://api.test/", "https://api2.test/"});
    ASSERT_FALSE(runToEnd(f.client.ovInitDio()));
    const QString firstStamp = f.client.dio().header("quorvex").toString();
    // Moves the base away from the first list entry, so that the rebuild's return to that entry
    // can be seen.
    f.client.setBaseUrl("https://api2.test/");
    EXPECT_EQ(f.client.dio().header("Accept-Language"), "en");  // setBaseUrl keeps the header set

    f.inputs->tag = "de";
    // Without this step both stamps could carry the same millisecond, and the comparison below
    // needs a strictly later one.
    clock->advance(5ms);
    ASSERT_FALSE(runToEnd(f.client.ovInitDio()));
    EXPECT_EQ(f.client.baseUrl(), "https://api.test/");
    EXPECT_EQ(f.client.dio().baseUrl, "https://api.test/");
    EXPECT_EQ(f.client.dio().header("Accept-Language"), "de");
    EXPECT_GT(readStamp(f.client.dio().header("quorvex").toString()).captured(2).toLongLong(),
              readStamp(firstStamp).captured(2).toLongLong());
    f.get("/app/a");
    EXPECT_EQ(f.host.calls.first().headers().value("Accept-Language"), "de");
    EXPECT_EQ(f.host.calls.first().arguments.value("baseUrl"), "https://api.test/");
}

TEST(RequestHeaders, AFailedRebuildKeepsThePreviousSet) {
    DeviceScope device;
    RequestFixture f;
    ASSERT_FALSE(runToEnd(f.client.ovInitDio()));
    // A copy, not a reference, so it still holds the old headers if a rebuild changes the object.
    const auto previous = f.client.dio().headers;
    // Makes a partly applied rebuild visible: Accept-Language would turn from "en" to "de" and
    // differ from the copy.
    f.inputs->tag = "de";

    {
        SCOPED_TRACE("launch time not deciphered");
        LaunchTimeScope launch("not a cipher text");
        EXPECT_TRUE(runToEnd(f.client.ovInitDio()));
        EXPECT_EQ(f.client.dio().headers, previous);
    }
    {
        SCOPED_TRACE("no header inputs");
        f.client.setHeaderInputs(nullptr);
        EXPECT_TRUE(runToEnd(f.client.ovInitDio()));
        EXPECT_EQ(f.client.dio().headers, previous);
        // Put back so that the next block fails because of its empty list and not because of
        // missing inputs.
        f.client.setHeaderInputs(f.inputs);
    }
    {
        SCOPED_TRACE("empty API list");
        ApiListScope empty({});
        // A base outside any list shows that the failed rebuild leaves the base alone as well as
        // the headers.
        f.client.setBaseUrl("https://kept.test/");
        EXPECT_TRUE(runToEnd(f.client.ovInitDio()));
        EXPECT_EQ(f.client.dio().headers, previous);
        EXPECT_EQ(f.client.baseUrl(), "https://kept.test/");
    }
}

TEST(RequestHeaders, AFailedFirstRebuildLeavesTheFallbackSet) {
    RequestFixture f;
    // Emptied after the fixture is made, whose client already took its base from the list. Being
    // declared later, this scope ends first and restores the fixture's list before the fixture
    // restores the earlier one.
    ApiListScope empty({});
    EXPECT_TRUE(runToEnd(f.client.ovInitDio()));
    // Must come before dio(), which would supply a fallback itself and hide that the failed
    // rebuild had left no object.
    ASSERT_TRUE(f.client.hasDio());
    EXPECT_EQ(f.client.dio().header("platform"), "4");
}
