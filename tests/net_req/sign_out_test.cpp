#include <gtest/gtest.h>

#include "orvane/generated/s.h"
#include "tests/net_req/request_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

const QVariantMap kExpired{{"code", "401"}, {"msg", "session expired"}, {"data", QVariant()}};

struct SignedInFixture : RequestFixture {
    SignedInFixture() {
        session->tokenText = "old-token";
        session->user = "u1";
        host.answerWith(kExpired);
    }
    // Starts `count` requests at once and waits for all of them.
    QList<Outcome> concurrently(int count, const QString &path = "/app/customer/ovgetUserInfogo") {
        QList<Outcome> outs(count);
        std::vector<QCoro::Task<void>> runners;
        for (int i = 0; i < count; ++i) runners.push_back(capture(client.get(path), &outs[i]));
        waitUntil([&] { return std::all_of(outs.begin(), outs.end(), [](const Outcome &o) { return o.done; }); });
        return outs;
    }
};

}  // namespace

TEST(SignOutPath, SimultaneousExpiredRepliesRunItOnce) {
    SignedInFixture f;
    f.vpn->connected = true;
    const QList<Outcome> outs = f.concurrently(3);
    for (const Outcome &out : outs) {
        EXPECT_FALSE(out.error);
        ASSERT_TRUE(out.reply);
        EXPECT_EQ(out.reply->value("code"), "401");
    }
    EXPECT_TRUE(f.session->tokenText.isEmpty());
    EXPECT_EQ(f.session->saves, 1);
    EXPECT_EQ(f.vpn->closes, 1);
    EXPECT_EQ(f.signIn->signOuts, QList<bool>{false});
    EXPECT_GE(f.feedback->loadingDismissals, 1);
    EXPECT_TRUE(f.feedback->toasts.isEmpty());
    ASSERT_EQ(f.alert->shown.size(), 1);
    const AlertRequest &alert = f.alert->shown.first();
    EXPECT_EQ(alert.message, S::current().no_login_status());
    EXPECT_EQ(alert.title, S::current().common_tip());
    EXPECT_EQ(alert.rightBtnTitle, S::current().common_ok());
    EXPECT_FALSE(alert.showLeftBtn);
    EXPECT_EQ(f.signIn->logins, 0);  // the sheet waits for the alert
    EXPECT_TRUE(f.client.isSigningOut());

    // While it runs, further expired replies only come back.
    f.get("/app/a");
    EXPECT_EQ(f.alert->shown.size(), 1);

    f.alert->tapRightButton();
    EXPECT_EQ(f.signIn->logins, 1);
    EXPECT_TRUE(f.client.isSigningOut());  // until the sheet has completed
    ASSERT_TRUE(waitUntil([&] { return f.signIn->loginDone; }));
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
    f.alert->show({"Could not connect", "Tip", false, "OK", {}});  // another alert takes its place
    EXPECT_TRUE(waitUntil([&] { return !f.client.isSigningOut(); }));
    EXPECT_EQ(f.signIn->logins, 1);
    f.alert->tapRightButton();  // closing the other alert starts nothing more
    spin(20);
    EXPECT_EQ(f.signIn->logins, 1);
}

TEST(SignOutPath, ARepeatedDismissalOpensTheSheetOnce) {
    SignedInFixture f;
    f.get("/app/a");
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
    f.client.setAlert(nullptr);
    f.get("/app/a");
    EXPECT_TRUE(waitUntil([&] { return f.signIn->loginDone && !f.client.isSigningOut(); }));
    EXPECT_EQ(f.signIn->logins, 1);
}
