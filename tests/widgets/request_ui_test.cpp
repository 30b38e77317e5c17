/*
 * Runs the request client against scripted replies and checks what the user sees as a result. A
 * 401 reply opens the sign-out alert and keeps the client in its signing-out state until that
 * alert is gone, while a 500 reply closes the loading box and toasts the reply's message. The last
 * case leaves the client out and calls the alert presenter directly, with no window open.
 */
#include "orvane/generated/s.h"
#include "orvane/widgets/common_alert_presenter.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/overlay_feedback.h"
#include "tests/net_req/request_fixture.h"
#include "tests/widgets/ui_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The request client on a scripted host, with the real toast, loading box and alert.
class RequestUiTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        requests = std::make_unique<RequestFixture>();
        requests->client.setFeedback(std::make_shared<OverlayFeedback>());
        requests->client.setAlert(std::make_shared<CommonAlertPresenter>());
    }
    void TearDown() override {
        // Reverse order of SetUp: the client goes while the window fixture its feedback and alert
        // were set up on still stands.
        requests.reset();
        UiFixture::TearDown();
    }
    // Only prepares the state, a token and a 401 reply; nothing shows until a test calls get().
    void expireSession() {
        requests->session->tokenText = "t";
        requests->host.answerWith(QVariantMap{{"code", "401"}, {"msg", "expired"}, {"data", QVariant()}});
    }
    // Looked up by tag on each call, so it gives null once no dialog carries the tag.
    QWidget *alert() const {
        OverlayEntry *entry = host->dialog(CommonAlertWidget::kDialogTag);
        return entry ? entry->content() : nullptr;
    }

    std::unique_ptr<RequestFixture> requests;
};

}  // namespace

TEST_F(RequestUiTest, AnEndedSessionShowsTheAlertWhoseButtonLeadsToSignIn) {
    expireSession();
    requests->get("/app/a");
    ASSERT_NE(alert(), nullptr);
    const S &s = S::current();
    EXPECT_EQ(alert()->findChild<QLabel *>("alertTitle")->text(), s.common_tip());
    EXPECT_EQ(alert()->findChild<QLabel *>("alertMessage")->text(), s.no_login_status());
    EXPECT_EQ(alert()->findChild<FlatTextButton *>("alertLeft"), nullptr);
    FlatTextButton *ok = alert()->findChild<FlatTextButton *>("alertRight");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), s.common_ok());
    EXPECT_TRUE(requests->client.isSigningOut());

    // clickAt gets a point in root's coordinates, so the button's centre is mapped there first.
    clickAt(ok->mapTo(root, ok->rect().center()));
    EXPECT_TRUE(waitUntil([&] { return !requests->client.isSigningOut(); }));
    EXPECT_EQ(requests->signIn->logins, 1);
}

TEST_F(RequestUiTest, AnotherAlertInItsPlaceFreesTheSignOutPath) {
    expireSession();
    requests->get("/app/a");
    ASSERT_TRUE(requests->client.isSigningOut());
    // No button is pressed here: losing its place must be enough to end the first alert's
    // sign-out.
    CommonAlertWidget::show("Could not connect", "Tip");
    EXPECT_TRUE(waitUntil([&] { return !requests->client.isSigningOut(); }));
    requests->get("/app/a");  // the next expired reply runs the path again
    EXPECT_TRUE(requests->client.isSigningOut());
}

TEST_F(RequestUiTest, AnUnsuccessfulReplyClosesTheLoadingBoxAndToastsItsMessage) {
    OVLoading::show();
    ASSERT_NE(host->loading(), nullptr);
    requests->host.answerWith(QVariantMap{{"code", "500"}, {"msg", "Server busy"}});
    EXPECT_TRUE(requests->get("/app/a").errorAs<OVUnSuccessException>());
    EXPECT_TRUE(waitUntil([&] { return host->loading() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !shownToasts.shown().isEmpty(); }));
    // Comparing the whole list also rules out a second toast.
    EXPECT_EQ(shownToasts.shown(), QStringList{"Server busy"});
}

TEST(CommonAlertPresenter, WithoutAWindowTheAlertCountsAsDismissed) {
    ASSERT_EQ(OverlayHost::current(), nullptr);
    int dismissed = 0;
    CommonAlertPresenter().show(
        {.message = "m", .title = "t", .showCancel = false, .actionTitle = "OK", .onDismiss = [&] { ++dismissed; }});
    // Read straight after show(), so onDismiss must have run before it returned, and only once.
    EXPECT_EQ(dismissed, 1);
}
