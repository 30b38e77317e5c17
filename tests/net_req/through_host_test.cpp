#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>

#include "orvane/net_req/req_user_service.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/ov_user_request_session.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "tests/host/api_fixture.h"
#include "tests/net_req/request_fixture.h"
#include "tests/support/test_util.h"

using namespace ov;
using namespace ov::test;
using standins::PathRule;
using standins::ServiceReply;

namespace {

const QString kVersionPath = QStringLiteral("/app/tourist/ovneedUpdatene");
const QString kUserInfoPath = QStringLiteral("/app/customer/ovgetUserInfogo");
const QString kRefreshPath = QStringLiteral("/app/tourist/ovrefreshTokenrn");

// Only the reply is set; the other fields of the rule keep their defaults.
PathRule answer(ServiceReply reply) {
    PathRule rule;
    rule.reply = std::move(reply);
    return rule;
}

// The library's request client on the real host plugin, which sends to the stand-in.
struct ThroughHost : ApiFixture, RequestClientParts {
    // The order of the bases matters: ApiFixture is built first, so the service already has its
    // URL when the client takes it as the first API list entry. The channel is installed last, on
    // the messenger that ApiFixture owns.
    ThroughHost() : RequestClientParts({service.baseUrl()}) { OrVaneChannel::install(&messenger); }
    // A destructor body runs before the bases go, so the channel is detached while the messenger
    // still exists.
    ~ThroughHost() { OrVaneChannel::install(nullptr); }

    void signInAsDemoUser() {
        // The service issues the token itself, so it recognises it until expireTokens() is called.
        session->tokenText = service.issueToken(kUser);
        session->user = kUser;
    }
};

}  // namespace

TEST(ThroughHost, ARequestReachesTheServiceAndComesBackDecoded) {
    // Declared before the fixture, so the fake device is in place for ovInitDio() and outlives the
    // client.
    DeviceScope device;
    ThroughHost f;
    f.inputs->tag = "zh-Hant-HK";
    // runToEnd() returns the exception of the task, so a null result means that nothing was
    // thrown.
    ASSERT_FALSE(runToEnd(f.client.ovInitDio()));
    const Outcome out = f.get(kVersionPath);
    ASSERT_FALSE(out.error);
    ASSERT_TRUE(out.reply);
    EXPECT_EQ(out.reply->value("code"), 200);
    const QVariantMap expected = f.service.data().value("version").toObject().toVariantMap();
    EXPECT_EQ(out.reply->value("data").toMap(), expected);

    ASSERT_EQ(f.service.requestCount(kVersionPath), 1);
    const standins::ServiceRequest seen = f.service.requests(kVersionPath).first();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.header("User-Agent"), "Or Vane");
    EXPECT_EQ(seen.header("orvane"), "1");
    EXPECT_EQ(seen.header("platform"), "2");
    EXPECT_EQ(seen.header("version"), OVReqUtils::packageVersion().toUtf8());
    // The fake device reports "12.4"; the header carries three parts, so a zero is added.
    EXPECT_EQ(seen.header("system-version"), "12.4.0");
    EXPECT_EQ(seen.header("Accept-Language"), "zh-Hant-HK");
    EXPECT_EQ(seen.header("isDarkMode"), "false");
    EXPECT_EQ(seen.header("deviceId"), DeviceIdentity::appSpecificId(device.device->id).toUtf8());
    // The count is checked beside the value, since a header sent twice could still read correctly.
    EXPECT_EQ(seen.headerCount("content-type"), 1);
    EXPECT_EQ(seen.header("content-type"), "application/json");
    // Nobody is signed in: with an empty token the header is left out, not sent empty.
    EXPECT_EQ(seen.headerCount("Authorization"), 0);

    // The service reads the stamp with its own copy of the key.
    const auto stamp = f.service.cipher().decipher(QString::fromUtf8(seen.header("quorvex")));
    ASSERT_TRUE(stamp);
    // With version 1.2.3 a matching stamp would be "1.2.3&1700000000000&2&aB3x". The version is
    // escaped because its dots would otherwise match any character.
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(OVReqUtils::packageVersion()) + "&\\d{13}&2&[A-Za-z0-9]{4}$")
                    .match(*stamp)
                    .hasMatch())
        << stamp->toStdString();
}

TEST(ThroughHost, SessionQueryAndBodyArriveAsSent) {
    ThroughHost f;
    f.signInAsDemoUser();
    const Outcome info = f.get(kUserInfoPath);
    ASSERT_TRUE(info.reply) << (info.error ? "error" : "none");
    EXPECT_EQ(info.reply->value("data").toMap().value("userName"), ApiFixture::kUser);
    // The token is sent bare, with no scheme word in front of it.
    EXPECT_EQ(f.service.requests(kUserInfoPath).first().header("Authorization"), f.session->tokenText.toUtf8());

    f.get("/app/customer/ovgetNormalNoticege", {{"page", 2}});
    // The number 2 arrives as text, as query values do.
    EXPECT_EQ(f.service.requests("/app/customer/ovgetNormalNoticege").first().query.queryItemValue("page"), "2");

    // A failed password sign-in comes back to its page, without a toast.
    const Outcome login = f.run(f.client.post("/app/tourist/ovdeviceLogindn", {{"username", ApiFixture::kUser}, {"password", "wrong"}}));
    ASSERT_TRUE(login.reply);
    EXPECT_EQ(login.reply->value("code"), 1001);
    EXPECT_EQ(f.service.requests("/app/tourist/ovdeviceLogindn").first().json().value("username").toString(), ApiFixture::kUser);
    EXPECT_TRUE(f.feedback->toasts.isEmpty());
}

TEST(ThroughHost, AnHtmlBadGatewayIsAParseFailure) {
    ThroughHost f;
    f.service.setRule(kVersionPath, answer(ServiceReply::malformed()));
    const Outcome out = f.get(kVersionPath);
    const auto error = out.errorAs<OVUnSuccessException>();
    // errorAs() gives nothing for an exception of another type, so this also checks that a parse
    // failure is an OVUnSuccessException, as a service error code is.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Response parsing failed");
    EXPECT_EQ(f.feedback->toasts, QStringList{"Response parsing failed"});
}

TEST(ThroughHost, AnUnreachableServiceIsAConnectionError) {
    ThroughHost f;
    // The base is changed after construction, so the request still passes through the host and
    // fails only when it tries to connect.
    f.client.setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(freeLocalPort()));
    const Outcome out = f.get(kVersionPath);
    const auto error = out.errorAs<RequestError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RequestError::Kind::Connection);
    EXPECT_TRUE(f.feedback->toasts.isEmpty());
    // The loading indicator is taken down although the failure shows no toast.
    EXPECT_EQ(f.feedback->loadingDismissals, 1);
}

TEST(ThroughHost, TheSameMessageWithinThreeSecondsIsToastedOnce) {
    // Made before the fixture and destroyed after it, so the client lives wholly on the fake
    // clock.
    ScopedShared<Clock, FakeClock> clock;  // the toast memory's repeat window runs on it
    ThroughHost f;
    f.service.setRule(kVersionPath, answer(ServiceReply::failure(500, "Server busy")));
    EXPECT_TRUE(f.get(kVersionPath).errorAs<OVUnSuccessException>());
    // A full 3000 ms pass and the repeat is still held back, so the window includes its end. Only
    // the toast is suppressed: both requests throw.
    clock->advance(std::chrono::milliseconds(3000));
    EXPECT_TRUE(f.get(kVersionPath).errorAs<OVUnSuccessException>());
    EXPECT_EQ(f.feedback->toasts, QStringList{"Server busy"});
}

TEST(ThroughHost, QuietCodesAndEmptyMessagesAreNotToasted) {
    ThroughHost f;
    f.service.setRule(kVersionPath, answer(ServiceReply::failure(913, "quiet")));
    // The caller still receives the message of a quiet code; just the toast is left out.
    EXPECT_EQ(f.get(kVersionPath).errorAs<OVUnSuccessException>()->message(), "quiet");
    // Code 500 was toasted in the test above, so here it is the empty message that keeps it
    // silent.
    f.service.setRule(kVersionPath, answer(ServiceReply::failure(500, "")));
    EXPECT_TRUE(f.get(kVersionPath).errorAs<OVUnSuccessException>());
    EXPECT_TRUE(f.feedback->toasts.isEmpty());
}

TEST(ThroughHost, AnExpiredSessionRenewedByTheHostIsInvisible) {
    ThroughHost f;
    f.signInAsDemoUser();
    f.service.expireTokens();
    // Holding the renewal keeps the token expired until all five requests are waiting on it.
    // Otherwise an early renewal could finish first and later requests would have nothing to join.
    f.holdRenewal();
    const QList<Outcome> outs =
        f.concurrently(5, kUserInfoPath, [&] { EXPECT_TRUE(f.releaseRenewalOnceJoinedBy(5)); });
    for (const Outcome &out : outs) {
        ASSERT_TRUE(out.reply);
        EXPECT_EQ(out.reply->value("code"), 200);
    }
    // Five refused requests share one refresh call, and the app hears of it once.
    EXPECT_EQ(f.service.requestCount(kRefreshPath), 1);
    EXPECT_EQ(f.appMethods(), QStringList{"onTokenRefreshed"});
    EXPECT_TRUE(f.alert->shown.isEmpty());
    EXPECT_FALSE(f.client.isSigningOut());
}

TEST(ThroughHost, AnExpiredSessionTheHostCannotRenewSignsOutOnce) {
    ThroughHost f;
    f.signInAsDemoUser();
    f.vpn->connected = true;
    f.service.expireTokens();
    f.service.setRule(kRefreshPath, answer(ServiceReply::failure(1003, "Unknown user")));
    const QList<Outcome> outs = f.concurrently(3, kUserInfoPath);
    for (const Outcome &out : outs) {
        ASSERT_TRUE(out.reply);
        EXPECT_EQ(out.reply->value("code"), 401);
    }
    // One refused renewal answers for all three requests, and the three 401 replies then run one
    // sign-out.
    EXPECT_EQ(f.service.requestCount(kRefreshPath), 1);
    EXPECT_EQ(f.alert->shown.size(), 1);
    EXPECT_EQ(f.vpn->closes, 1);
    EXPECT_EQ(f.signIn->signOuts, QList<bool>{false});
    EXPECT_TRUE(f.session->tokenText.isEmpty());
    EXPECT_TRUE(f.feedback->toasts.isEmpty());
}

TEST(ThroughHost, TheUserRecordRefreshesOverTheWholeRoad) {
    QCoro::waitFor(SpUtil::getInstance());
    ThroughHost f;
    OVUser user;
    user.setToken(f.service.issueToken(ApiFixture::kUser));
    user.setUserService(std::make_shared<ReqUserService>(f.client));
    // Replaces the fake session, so the Authorization header now comes from the user record
    // itself.
    f.client.setSession(std::make_shared<OVUserRequestSession>(user));
    QCoro::waitFor(user.fetchUserInfo());
    ASSERT_TRUE(user.userInfo());
    EXPECT_EQ(user.userInfo()->userName, ApiFixture::kUser);
    // The test never sets the id, so it can only have come from the fetched reply.
    EXPECT_EQ(user.userId(), ApiFixture::kUser);
    EXPECT_EQ(f.service.requests(kUserInfoPath).first().header("Authorization"), user.token()->toUtf8());
    // The password check and the saves it started finish before the record goes away.
    EXPECT_TRUE(waitUntil([&] { return user.isSetPwd(); }));
    QCoro::waitFor(user.saveUserInfo());  // a save round ends after those started before it
    // Removes the stored record so that later tests do not start with this user.
    QCoro::waitFor(SpUtil::remove(prefs::userRecord.key()));
}

TEST(ThroughHost, NoTokenReachesTheLog) {
    // Capturing starts before the fixture exists, so its setup is covered too.
    LogCapture log;
    ThroughHost f;
    f.signInAsDemoUser();
    const QString token = f.session->tokenText;
    f.service.expireTokens();
    f.service.setRule(kRefreshPath, answer(ServiceReply::failure(1003, "Unknown user")));
    f.get(kUserInfoPath);
    f.client.setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(freeLocalPort()));
    // The refused renewal signed the user out and cleared the token. Without putting it back, the
    // second request would carry none and the connection failure would prove nothing about the
    // log.
    f.session->tokenText = token;
    f.get(kUserInfoPath);
    EXPECT_FALSE(log.all().contains(token));
    EXPECT_FALSE(log.all().contains("Authorization"));
}
