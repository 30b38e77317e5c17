// Renders the sign-in sheet's pages and the approval sheet offscreen (light and dark English,
// light simplified Chinese) into PNGs under <build>/gallery for review.
#include <QDir>
#include <QJsonArray>

#include "orvane/generated/s.h"
#include "orvane/pages/passport/scan_confirm/ov_scan_qrcode_utils.h"
#include "orvane/pages/passport/scan_login/scan_to_login_page.h"
#include "orvane/utils/ov_language_utils.h"
#include "tests/sign_in/sign_in_fixture.h"

using namespace ov;
using namespace ov::test;
using standins::PathRule;

namespace {

struct Look {
    bool dark;
    const char *language;
};

// The theme and the loaded strings are shared by the whole process, not owned by the fixture.
// SetUp() therefore chooses both before the fixture is built, and TearDown() puts both back.
class SignInGallery : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override {
        OVThemeManager::shared().changeTheme(GetParam().dark ? ThemeMode::dark : ThemeMode::light);
        S::load(OVLanguageUtils::transTagToLocale(QString::fromLatin1(GetParam().language)));
        f = std::make_unique<SignInFixture>();
    }
    void TearDown() override {
        // The fixture goes first, while the look it was built in still holds; the restore below
        // then meets none of its widgets.
        f.reset();
        OVThemeManager::shared().changeTheme(ThemeMode::system);
        S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("en")));
    }

    // Writes one picture per name and look: save("login") under Look{true, "en"} gives
    // sign_in_login_dark_en.png. A failed assertion here leaves only this function, so the test
    // goes on to its next step.
    void save(const QString &name) {
        // A picture taken during an animation would show a page half way in.
        ASSERT_TRUE(f->animationsEnded());
        QDir().mkpath(OV_GALLERY_DIR);
        const QString file = QStringLiteral(OV_GALLERY_DIR "/sign_in_%1_%2_%3.png")
                                 .arg(name, GetParam().dark ? "dark" : "light", QString::fromLatin1(GetParam().language));
        ASSERT_TRUE(f->root->grab().save(file)) << file.toStdString();
    }

    void openScanPage() {
        f->openSheet();
        f->click("loginScanLink");
        waitUntil([&] { return qobject_cast<ScanToLoginPage *>(f->currentPage()) != nullptr; });
    }
    // Looked up anew on each call, because the scan page is left and opened again within one test
    // and a kept pointer could outlive its page. The result can be null while the page is still
    // coming up.
    QrCodeArea *area() { return f->find<QrCodeArea>("qrCodeArea"); }

    std::unique_ptr<SignInFixture> f;
};

}  // namespace

TEST_P(SignInGallery, SignInPage) {
    // Remembered before the sheet opens, so that the page has a password to fill in; the wait
    // below ends once it stands in the field.
    QCoro::waitFor(f->remembered.remember(ApiFixture::kUser, kDemoPassword));
    f->openSheet();
    waitUntil([&] { return !f->field("loginPasswordField")->text().isEmpty(); });
    save("login");
    f->type("loginAccountField", QStringLiteral("not an id"));
    f->type("loginPasswordField", QStringLiteral("short"));
    f->leaveFields();
    save("login_marks");
}

TEST_P(SignInGallery, SignupPages) {
    f->openSheet(true);
    // The id comes from the service, and a picture taken earlier would show an empty label.
    waitUntil([&] { return !f->find<QLabel>("signupAccountId")->text().isEmpty(); });
    save("signup_new");
    f->click("passportNavBarIcon");
    waitUntil([&] { return !ShellState::isSignInSheetShown(); });
    // The shown flag alone is not enough: the first sheet must also have settled before a second
    // one is opened.
    ASSERT_TRUE(f->sheetSettled());
    f->signInAs(kGuest, kGuestPassword);
    waitUntil([&] { return OVUser::shared().isTourists(); });
    f->openSheet(true);
    // A guest sees its own account id here in place of a newly generated one.
    waitUntil([&] { return f->find<QLabel>("signupAccountId")->text() == kGuest; });
    f->type("signupEmailField", QStringLiteral("not-an-email"));
    f->leaveFields();
    save("signup_guest");
}

TEST_P(SignInGallery, QrCodeStates) {
    PathRule hold;
    // A held request reaches the service but gets no answer until release(), which keeps the page
    // in its waiting state for the picture.
    hold.hold = true;
    f->service.setRule(ScanToLoginPageLogic::kLinkPath, hold);
    openScanPage();
    waitUntil([&] { return f->service.requestCount(ScanToLoginPageLogic::kLinkPath) == 1; });
    save("qr_waiting");
    // The rule is cleared before the release, so later requests for a link are answered at once.
    f->service.clearRules();
    f->service.release(ScanToLoginPageLogic::kLinkPath);
    waitUntil([&] { return area() && area()->showsCode(); });
    save("qr_code");
    // The scripted status -1 makes the next code show its refresh overlay. It is set before the
    // scan page is opened again.
    f->service.data().insert("qrStatusScript", QJsonArray{-1});
    f->click("qrManualLink");
    ASSERT_TRUE(waitUntil([&] { return f->find<QWidget>("loginScanLink") != nullptr; }));
    ASSERT_TRUE(waitSettled());
    openScanPage();
    waitUntil([&] { return area() && area()->refreshOverlay()->isVisible(); });
    save("qr_expired");
    f->service.data().insert("qrStatusScript", QJsonArray{2});
    // With the user info held, sign-in cannot finish and close the sheet, so the confirmed overlay
    // stays up long enough to be pictured.
    f->service.setRule("/app/customer/ovgetUserInfogo", hold);
    QTest::mouseClick(area()->refreshOverlay(), Qt::LeftButton);
    waitUntil([&] { return area()->successOverlay()->isVisible(); });
    f->ui->open = 0;
    save("qr_confirmed");
    // Lets the held sign-in run to its end, so the test finishes with the sheet closed.
    f->service.clearRules();
    f->service.release("/app/customer/ovgetUserInfogo");
    waitUntil([&] { return !ShellState::isSignInSheetShown(); });
}

TEST_P(SignInGallery, ApprovalSheet) {
    ScanConfirmLoginModel model;
    model.deviceInfo = QStringLiteral("Android TV Box X3");
    model.deviceType = QStringLiteral("8");
    model.loginRequestId = QStringLiteral("gallery-1");
    model.systemVersion = QStringLiteral("12");
    model.action = QStringLiteral("qrcodeLogin");
    ASSERT_TRUE(OVScanQRCodeUtils::shared().show(model));
    save("approval");
    // Waits for the sheet to be gone before TearDown() destroys the fixture.
    QCoro::waitFor(OVScanQRCodeUtils::shared().dismiss());
}

INSTANTIATE_TEST_SUITE_P(Looks, SignInGallery,
                         ::testing::Values(Look{false, "en"}, Look{true, "en"}, Look{false, "zh-CN"}),
                         [](const ::testing::TestParamInfo<Look> &info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "light_zh-CN" becomes "light_zh_CN".
                             std::string name = std::string(info.param.dark ? "dark_" : "light_") + info.param.language;
                             for (char &c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });
