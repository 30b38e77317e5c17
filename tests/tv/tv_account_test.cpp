#include "orvane/TV/dialogs/tv_common_dialog.h"
#include "orvane/TV/options/account_controller.h"
#include "orvane/net_req/req_user_service.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user_request_session.h"
#include "orvane/pages/passport/passport_sheet.h"
#include "orvane/route/overlay_host.h"
#include "orvane/utils/service_ui.h"
#include "tests/host/api_fixture.h"
#include "tests/net_req/request_fixture.h"
#include "tests/support/passport_stand_ins.h"
#include "tests/tv/tv_fixture.h"

namespace ov::test {
namespace {

// The account panel of the TV layout with the sign-in service sending through the real host to
// the service stand-in.
class TvAccount : public TvFixture {
protected:
    struct Service : ApiFixture, RequestClientParts {
        DeviceScope device;
        Service() : RequestClientParts({service.baseUrl()}) {
            OrVaneChannel::install(&messenger);
            client.setSession(std::make_shared<OVUserRequestSession>(OVUser::shared()));
            OVUser::shared().setUserService(std::make_shared<ReqUserService>(client));
            runToEnd(client.ovInitDio());
        }
        ~Service() {
            // The detached work of the test ends while the channel and the user service exist.
            EXPECT_TRUE(waitSettled());
            // Comes after the settling, as work that was still running could have sent more
            // messages; only then are the user service and channel taken away.
            EXPECT_TRUE(waitDelivered(messenger));
            OVUser::shared().setUserService(nullptr);
            OrVaneChannel::install(nullptr);
        }
    };

    void SetUp() override {
        TvFixture::SetUp();
        api = std::make_unique<Service>();
        OVPassport &passport = OVPassport::shared();
        passport.setRequests(&api->client);
        passport.setSheet(sheet);
        passport.setUi(std::make_shared<QuietUi>());
        passport.setAlert(api->alert);
        passport.setSettleDelay(std::chrono::milliseconds(20));
        passport.setSignOutDelay(std::chrono::milliseconds(20));
        OVUser::shared().setToken(api->service.issueToken(ApiFixture::kUser));
        OVUser::shared().setUserId(ApiFixture::kUser);
        OVUserInfo info;
        info.userName = ApiFixture::kUser;
        OVUser::shared().setUserInfo(info);
    }
    // The passport was given a raw pointer to the client inside `api`, so it is cleared before
    // `api` is destroyed.
    void TearDown() override {
        TvFixture::TearDown();
        OVPassport::shared().setRequests(nullptr);
        OVPassport::shared().setSheet(nullptr);
        api.reset();
    }

    void openAccount() {
        showTv();
        trace({Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Right});
        ASSERT_EQ(focused(), "account-btn-0");
    }
    // The dialog opens with the focus on cancel, so Right is needed before Return to reach the
    // other button. Waiting for that focus first keeps the keys from landing on the panel behind
    // it.
    void confirm() {
        tvKey(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([] { return QApplication::focusWidget() &&
                                          QApplication::focusWidget()->objectName() == "tv-common-dialog-cancel"; }));
        tvKey(Qt::Key_Right);
        tvKey(Qt::Key_Return);
    }
    QStringList paths() const {
        QStringList out;
        for (const auto &request : api->service.requests()) {
            if (request.path.endsWith(OVPassport::kDestroyPath) || request.path.endsWith(OVPassport::kLogoutPath)) {
                // Keeps the last three path segments, so a path ending in
                // /app/customer/ovdeviceLogoutdt sent by POST becomes "POST
                // /app/customer/ovdeviceLogoutdt", whatever precedes it.
                out << QString::fromLatin1(request.method) + QStringLiteral(" /") + request.path.section('/', -3);
            }
        }
        return out;
    }

    std::unique_ptr<Service> api;
    std::shared_ptr<CountingSheet> sheet = std::make_shared<CountingSheet>();
};

TEST_F(TvAccount, DeleteAccountAsksTheServiceThenSignsOutAndOpensTheSignIn) {
    openAccount();
    confirm();
    // The sheet opens at the end of the flow, so both requests are on record by the time the paths
    // are compared.
    ASSERT_TRUE(waitUntil([&] { return sheet->shown == 1; }, 8000));
    EXPECT_EQ(paths(), (QStringList{"GET /app/customer/ovdestroyAccountdt", "POST /app/customer/ovdeviceLogoutdt"}));
    EXPECT_FALSE(OVUser::shared().isLoggedIn());
    // The panel follows the user record: no one signed in, an empty ID line.
    EXPECT_TRUE(waitUntil([&] { return textOf("account-id") == S::current().mineId(QString()); }));
}

TEST_F(TvAccount, NoAnswerToTheDeleteKeepsTheUserSignedIn) {
    standins::PathRule drop;
    drop.drop = true;
    api->service.setRule(OVPassport::kDestroyPath, drop);
    openAccount();
    confirm();
    // Seeing the request arrive first matters: before the delete starts there may be no loading
    // box either, and the wait for its closing would pass too early.
    ASSERT_TRUE(waitUntil([&] { return !paths().isEmpty(); }, 8000));
    // The delete has ended once its loading box has closed; a sign-out after it would have
    // reached the service before a later request's answer.
    ASSERT_NE(OverlayHost::current(), nullptr);
    ASSERT_TRUE(waitUntil([] { return OverlayHost::current()->loading() == nullptr; }, 8000));
    ASSERT_TRUE(waitSettled());
    ASSERT_TRUE(QCoro::waitFor(api->client.get(QStringLiteral("/app/tourist/ovapiCheckak"))).has_value());
    EXPECT_EQ(paths().filter(OVPassport::kLogoutPath), QStringList());
    EXPECT_EQ(paths().first(), "GET /app/customer/ovdestroyAccountdt");
    EXPECT_TRUE(OVUser::shared().isLoggedIn());
    EXPECT_EQ(sheet->shown, 0);
}

TEST_F(TvAccount, CancelChangesNothingAndSignOutAlwaysEndsOnTheSignIn) {
    openAccount();
    tvKey(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return QApplication::focusWidget() &&
                                      QApplication::focusWidget()->objectName() == "tv-common-dialog-cancel"; }));
    tvKey(Qt::Key_Return);
    // The focus coming back to the button shows that the dialog has gone, so the next key reaches
    // the panel.
    ASSERT_TRUE(waitUntil([] { return focused() == "account-btn-0"; }));
    EXPECT_TRUE(paths().isEmpty());
    EXPECT_TRUE(OVUser::shared().isLoggedIn());

    tvKey(Qt::Key_Down);
    ASSERT_EQ(focused(), "account-btn-1");
    confirm();
    ASSERT_TRUE(waitUntil([&] { return sheet->shown == 1; }, 8000));
    // Comparing the whole list also proves that the cancelled delete sent nothing in the meantime.
    EXPECT_EQ(paths(), QStringList{"POST /app/customer/ovdeviceLogoutdt"});
}

}  // namespace
}  // namespace ov::test
