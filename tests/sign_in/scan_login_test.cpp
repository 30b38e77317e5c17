#include "tests/sign_in/sign_in_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include "orvane/generated/s.h"
#include "orvane/pages/passport/login/ov_login_page.h"
#include "orvane/pages/passport/scan_login/scan_to_login_page.h"
#include "orvane/widgets/qr_code.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"

using namespace ov;
using namespace ov::test;
using standins::PathRule;
using standins::ServiceReply;

namespace {

ScanToLoginPageLogic *scanLogic() { return ControllerRegistry::shared().find<ScanToLoginPageLogic>(); }

// Opens the sheet and goes to the QR-code page.
std::shared_ptr<std::optional<bool>> openScanPage(SignInFixture &f) {
    auto outcome = f.openSheet();
    f.click("loginScanLink");
    waitUntil([&] { return qobject_cast<ScanToLoginPage *>(f.currentPage()) != nullptr; });
    return outcome;
}

QrCodeArea *area(SignInFixture &f) { return f.find<QrCodeArea>("qrCodeArea"); }

void script(SignInFixture &f, const QJsonArray &statuses) { f.service.data().insert("qrStatusScript", statuses); }

}  // namespace

TEST(ScanLogin, WaitsUntilApprovedThenSignsIn) {
    SignInFixture f;
    script(f, {0, 0, 2});
    auto outcome = openScanPage(f);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_TRUE(**outcome);
    EXPECT_EQ(f.service.requestCount(ScanToLoginPageLogic::kStatusPath), 3);
    EXPECT_TRUE(OVUser::shared().isLoggedIn());

    // The link request describes this device.
    const QJsonObject body = f.service.requests(ScanToLoginPageLogic::kLinkPath).first().json();
    EXPECT_EQ(body.value("action").toString(), QStringLiteral("qrcodeLogin"));
    EXPECT_EQ(body.value("baseUrl").toString(), f.client.baseUrl());
    EXPECT_FALSE(body.value("deviceId").toString().isEmpty());
}

// A signed-in device approves the code through the service; the page signs in with the token
// of the account that approved.
TEST(ScanLogin, AnApprovalFromAnotherDeviceSignsInToItsAccount) {
    SignInFixture f;
    auto outcome = openScanPage(f);
    ASSERT_TRUE(waitUntil([&] { return scanLogic() && !scanLogic()->loginRequestId().isEmpty(); }));
    EXPECT_TRUE(area(f)->showsCode());
    ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(ScanToLoginPageLogic::kStatusPath) >= 2; }));
    const QString token = f.service.issueToken(ApiFixture::kUser);
    const auto approval = f.call("apiRequest", f.request("POST", "/app/customer/confirmQRCodeLogin",
                                                          {{"headers", QVariantMap{{"Authorization", token}}},
                                                           {"bodyParams", QVariantMap{{"loginRequestId", scanLogic()->loginRequestId()}}}}));
    ASSERT_TRUE(approval.has_value());
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_TRUE(**outcome);
    EXPECT_EQ(f.service.tokenOwner(*OVUser::shared().token()), ApiFixture::kUser);
}

TEST(ScanLogin, AnExpiredCodeOffersARefreshThatStartsANewChain) {
    SignInFixture f;
    script(f, {-1});
    openScanPage(f);
    ASSERT_TRUE(waitUntil([&] { return area(f) && area(f)->refreshOverlay()->isVisible(); }));
    const QString first = scanLogic()->loginRequestId();
    EXPECT_EQ(f.service.requestCount(ScanToLoginPageLogic::kStatusPath), 1);
    script(f, {});
    QTest::mouseClick(area(f)->refreshOverlay(), Qt::LeftButton);
    EXPECT_FALSE(area(f)->refreshOverlay()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(ScanToLoginPageLogic::kStatusPath) >= 3; }));
    const QString second = scanLogic()->loginRequestId();
    EXPECT_NE(second, first);
    const auto statuses = f.service.requests(ScanToLoginPageLogic::kStatusPath);
    EXPECT_EQ(statuses.last().query.queryItemValue("loginRequestId"), second);
    EXPECT_EQ(f.service.requestCount(ScanToLoginPageLogic::kLinkPath), 2);
}

TEST(ScanLogin, ClosingWhileAQuestionIsOutSendsNoFurtherOne) {
    ScopedShared<Clock, FakeClock> clock;  // the page's polls wait on it
    LogCapture log;
    SignInFixture f;
    PathRule hold;
    hold.hold = true;
    hold.times = 1;
    f.service.setRule(ScanToLoginPageLogic::kStatusPath, hold);
    openScanPage(f);
    ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(ScanToLoginPageLogic::kStatusPath) == 1; }));
    f.click("qrManualLink");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<OVLoginPage *>(f.currentPage()) != nullptr; }));
    f.service.release(ScanToLoginPageLogic::kStatusPath);
    f.roundTrip();  // the late answer has arrived
    clock->advance(std::chrono::minutes(1));  // a poll would have fallen due
    f.roundTrip();  // and its question arrived
    // A busy machine can hold the question past its time limit (real time); the host then asks
    // the same question again after a pause on the clock. Such a repeat is the host's, not the page's.
    const auto repeats = [&] {
        int n = 0;
        for (const LogCapture::Line &line : log.containing("performAPIRequest retry"))
            if (line.text.contains(ScanToLoginPageLogic::kStatusPath)) ++n;
        return n;
    };
    const auto pageQuestions = [&] { return f.service.requestCount(ScanToLoginPageLogic::kStatusPath) - repeats(); };
    waitUntil([&] { return pageQuestions() > 0; });  // a repeat announced has arrived
    EXPECT_EQ(pageQuestions(), 1);
}

// An approval whose answer arrives after the page went still signs the client in.
TEST(ScanLogin, AnApprovalOnItsWayWhenThePageCloses) {
    SignInFixture f;
    script(f, {2});
    PathRule hold;
    hold.hold = true;
    hold.times = 1;
    f.service.setRule(ScanToLoginPageLogic::kStatusPath, hold);
    auto outcome = openScanPage(f);
    ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(ScanToLoginPageLogic::kStatusPath) == 1; }));
    f.click("qrManualLink");
    ASSERT_TRUE(waitUntil([&] { return scanLogic() == nullptr; }));
    f.service.release(ScanToLoginPageLogic::kStatusPath);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_TRUE(**outcome);
    EXPECT_TRUE(OVUser::shared().isLoggedIn());
}

TEST(ScanLogin, UnusableRepliesEndInAToastAndNoSecondChain) {
    struct Case {
        const char *name;
        QString path;
        ServiceReply reply;
        bool refresh;  // the refresh overlay offers a new code
    } cases[] = {
        {"text 200", ScanToLoginPageLogic::kLinkPath,
         ServiceReply::json({{"code", "200"}, {"data", QJsonObject{{"loginQRCodeLink", "corvantis://login?loginRequestId=a1"}}}}), true},
        {"no request id", ScanToLoginPageLogic::kLinkPath,
         ServiceReply::json({{"code", 200}, {"data", QJsonObject{{"loginQRCodeLink", "corvantis://login?x=1"}}}}), true},
        {"no status", ScanToLoginPageLogic::kStatusPath, ServiceReply::json({{"code", 200}, {"data", QJsonObject{}}}), false},
        {"approved without token", ScanToLoginPageLogic::kStatusPath,
         ServiceReply::json({{"code", 200}, {"data", QJsonObject{{"statusCode", 2}}}}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedShared<Clock, FakeClock> clock;  // the page's polls wait on it
        SignInFixture f;
        PathRule rule;
        rule.reply = c.reply;
        f.service.setRule(c.path, rule);
        openScanPage(f);
        ASSERT_TRUE(waitUntil([&] { return f.ui->toasts.contains(S::current().networkErrorMsg()); }));
        clock->advance(std::chrono::minutes(1));  // a poll would have fallen due
        f.roundTrip();                            // and its question arrived
        EXPECT_EQ(f.ui->toasts.size(), 1);
        EXPECT_LE(f.service.requestCount(ScanToLoginPageLogic::kStatusPath), 1);
        EXPECT_EQ(area(f)->refreshOverlay()->isVisible(), c.refresh);
        EXPECT_FALSE(area(f)->successOverlay()->isVisible());
        EXPECT_FALSE(OVUser::shared().isLoggedIn());
    }
}

// A status question that fails ends the chain with the refresh overlay, so the user can go on.
TEST(ScanLogin, AFailedQuestionOffersARefresh) {
    ScopedShared<Clock, FakeClock> clock;  // the host's retry pauses and the page's polls wait on it
    SignInFixture f;
    PathRule drop;
    drop.drop = true;
    f.service.setRule(ScanToLoginPageLogic::kStatusPath, drop);
    openScanPage(f);
    ASSERT_TRUE(clock->runUntil([&] { return area(f) && area(f)->refreshOverlay()->isVisible(); }, 8000));
    const int asked = f.service.requestCount(ScanToLoginPageLogic::kStatusPath);
    clock->advance(std::chrono::minutes(1));  // a poll would have fallen due
    f.roundTrip();                            // and its question arrived
    EXPECT_EQ(f.service.requestCount(ScanToLoginPageLogic::kStatusPath), asked);
}

TEST(QrCode, EncodesLinksAndRefusesOnesTooLong) {
    const auto code = QrCode::encode(QStringLiteral("corvantis://login?action=qrcodeLogin&loginRequestId=abc"));
    ASSERT_TRUE(code.has_value());
    EXPECT_GE(code->size, 21);
    // A finder pattern's corner module is dark, the separator beside it light.
    EXPECT_TRUE(code->isDark(0, 0));
    EXPECT_FALSE(code->isDark(7, 0));
    EXPECT_FALSE(QrCode::encode(QString(5000, QLatin1Char('a'))).has_value());
    EXPECT_FALSE(QrCode::encode(QString()).has_value());
}
