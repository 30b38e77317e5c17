/*
 * Answers requests from a scripted host with code 401 and checks the sign-out path this sets off
 * in the request client. The path clears the token and saves the record, closes the VPN if
 * connected, calls signOut(false) and shows one alert, whose dismissal opens the sign-in sheet.
 * isSigningOut() holds until the sheet has completed or a step has failed, and expired replies
 * that arrive meanwhile start nothing. The last test leaves the client out and checks the session
 * adapter directly on a user record.
 */
#include <gtest/gtest.h>

#include "orvane/generated/s.h"
#include "orvane/pages/passport/ov_user_request_session.h"
#include "tests/net_req/request_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

const QVariantMap kExpired{{"code", "401"}, {"msg", "session expired"}, {"data", QVariant()}};

// Starts with a token to lose and a host that answers every request with the expired reply until a
// test sets another answer.
struct SignedInFixture : RequestFixture {
    SignedInFixture() {
        session->tokenText = "old-token";
        session->user = "u1";
        host.answerWith(kExpired);
    }
};

}  // namespace

TEST(SignOutPath, SimultaneousExpiredRepliesRunItOnce) {
    SignedInFixture f;
    f.vpn->connected = true;
    // All three are started before any is waited for. The path stays open until its alert is
    // dismissed, so the later replies find it running, yet each caller still gets its own reply.
    const QList<Outcome> outs = f.concurrently(3, "/app/customer/ovgetUserInfogo");
    for (const Outcome &out : outs) {
        EXPECT_FALSE(out.error);
        ASSERT_TRUE(out.reply);
        EXPECT_EQ(out.reply->value("code"), "401");
    }
    EXPECT_TRUE(f.session->tokenText.isEmpty());
    EXPECT_EQ(f.session->saves, 1);
    EXPECT_EQ(f.vpn->closes, 1);
    // Comparing the whole list checks the count and the argument together: one call, with callApi
    // false.
    EXPECT_EQ(f.signIn->signOuts, QList<bool>{false});
    EXPECT_GE(f.feedback->loadingDismissals, 1);
    EXPECT_TRUE(f.feedback->toasts.isEmpty());
    ASSERT_EQ(f.alert->shown.size(), 1);
    const AlertRequest &alert = f.alert->shown.first();
    EXPECT_EQ(alert.message, S::current().no_login_status());
    EXPECT_EQ(alert.title, S::current().common_tip());
    EXPECT_EQ(alert.actionTitle, S::current().common_ok());
    EXPECT_FALSE(alert.showCancel);
    EXPECT_EQ(f.signIn->logins, 0);  // the sheet waits for the alert
    EXPECT_TRUE(f.client.isSigningOut());

    // While it runs, further expired replies only come back.
    f.get("/app/a");
    EXPECT_EQ(f.alert->shown.size(), 1);

    f.alert->tapActionButton();
    // The dismissal runs login() up to its first suspension within the tap, so the count is
    // already 1 here, while loginDone follows about 5 ms later.
    EXPECT_EQ(f.signIn->logins, 1);
    EXPECT_TRUE(f.client.isSigningOut());  // until the sheet has completed
    ASSERT_TRUE(waitUntil([&] { return f.signIn->loginDone; }));
    // The fake sets loginDone before the client resumes, so the release of the path needs a wait
    // of its own.
    EXPECT_TRUE(waitUntil([&] { return !f.client.isSigningOut(); }));

    // Free again: the next expired reply runs the path anew.
    f.get("/app/a");
    EXPECT_EQ(f.alert->shown.size(), 2);
}

TEST(SignOutPath, ADisconnectedVpnIsLeftAlone) {
    SignedInFixture f;
    f.get("/app/a");
    EXPECT_EQ(f.vpn->closes, 0);
    EXPECT_EQ(f.alert->shown.size(), 1);
}

TEST(SignOutPath, AReplacedAlertStillFreesThePath) {
    SignedInFixture f;
    f.get("/app/a");
    ASSERT_TRUE(f.client.isSigningOut());
    // Another alert takes its place.
    f.alert->show({.message = "Could not connect", .title = "Tip", .showCancel = false, .actionTitle = "OK"});
    EXPECT_TRUE(waitUntil([&] { return !f.client.isSigningOut(); }));
    EXPECT_EQ(f.signIn->logins, 1);
    // Closing the other alert starts nothing more; a sign-in it started would have begun in the tap.
    f.alert->tapActionButton();
    EXPECT_EQ(f.signIn->logins, 1);
}

TEST(SignOutPath, ARepeatedDismissalOpensTheSheetOnce) {
    SignedInFixture f;
    f.get("/app/a");
    // The callback is copied and called directly, because the fake alert forgets its current
    // request on a tap and would not call it twice.
    const auto onDismiss = f.alert->shown.first().onDismiss;
    onDismiss();
    onDismiss();
    EXPECT_TRUE(waitUntil([&] { return !f.client.isSigningOut(); }));
    EXPECT_EQ(f.signIn->logins, 1);
}

TEST(SignOutPath, AFailingStepFreesThePathAndGoesNoFurther) {
    SignedInFixture f;
    f.session->failSave = true;
    const Outcome out = f.get("/app/a");
    // The exception from the save stays inside the path: the caller gets the 401 reply as if the
    // save had worked.
    EXPECT_FALSE(out.error);
    ASSERT_TRUE(out.reply);
    EXPECT_FALSE(f.client.isSigningOut());
    EXPECT_TRUE(f.alert->shown.isEmpty());
    EXPECT_TRUE(f.signIn->signOuts.isEmpty());

    f.session->failSave = false;
    f.get("/app/a");
    EXPECT_EQ(f.alert->shown.size(), 1);
}

TEST(SignOutPath, ComesBeforeTheSignInExemption) {
    SignedInFixture f;
    const Outcome out = f.get("/app/tourist/ovdeviceLogindn");
    ASSERT_TRUE(out.reply);
    EXPECT_EQ(f.alert->shown.size(), 1);
}

TEST(SignOutPath, WithoutAnAlertTheSheetFollowsAtOnce) {
    SignedInFixture f;
    // With no presenter there is no dismissal to wait for.
    f.client.setAlert(nullptr);
    f.get("/app/a");
    EXPECT_TRUE(waitUntil([&] { return f.signIn->loginDone && !f.client.isSigningOut(); }));
    EXPECT_EQ(f.signIn->logins, 1);
}

// A refusal of the session a request was sent with says nothing of one begun since it left.
TEST(SignOutPath, ARefusalOfAnEarlierSessionLeavesTheNewOneAlone) {
    struct Case {
        const char *what;
        QString sentWith;
    } const cases[] = {{"sent signed out", ""}, {"sent with a session since replaced", "old-token"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SignedInFixture f;
        f.session->tokenText = c.sentWith;
        // This runs before the reply is sent, so the token and the session number (0 to 1) change
        // between the request leaving and its refusal arriving.
        f.host.answer = [&f](const HostCall &) {
            f.session->tokenText = "new-token";  // a sign-in completes while the request is out
            ++f.session->session;
            return engine::MethodResponse::success(kExpired);
        };
        const Outcome out = f.get("/app/a");
        ASSERT_TRUE(out.reply);
        EXPECT_EQ(out.reply->value("code"), "401");
        EXPECT_EQ(f.session->tokenText, "new-token");
        EXPECT_EQ(f.session->saves, 0);
        EXPECT_TRUE(f.alert->shown.isEmpty());
        EXPECT_TRUE(f.signIn->signOuts.isEmpty());
        EXPECT_FALSE(f.client.isSigningOut());
    }
}

TEST(OVUserRequestSession, ClearingTheTokenKeepsTheRestOfTheRecord) {
    OVUser user;
    OVUserRequestSession session(user);
    EXPECT_EQ(session.token(), "");
    EXPECT_EQ(session.userId(), "");
    user.setToken(QString("t1"));
    user.setUserId(QString("u1"));
    // The values were set after the adapter was built, so it reads the record at each call and
    // keeps no copy.
    EXPECT_EQ(session.token(), "t1");
    EXPECT_EQ(session.userId(), "u1");
    session.clearToken();
    // Clearing leaves the record without a token, which the adapter reports as an empty string.
    EXPECT_FALSE(user.token().has_value());
    EXPECT_EQ(user.userId(), "u1");
}
