// The change-password page against the stand-in.
#include <QLineEdit>

#include "orvane/pages/account_setting/subpage/change_password/change_password_page.h"
#include "orvane/pages/account_setting/subpage/change_password/change_password_page_logic.h"
#include "orvane/pages/passport/remembered_password.h"
#include "orvane/pages/passport/widgets/ov_text_form_field.h"
#include "orvane/utils/prefs.h"
#include "tests/account_pages/account_fixture.h"
#include "tests/support/memory_secret_store.h"

using namespace ov;
using namespace ov::test;

namespace {

class ChangePasswordTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        RememberedPassword::shared().setStore(secrets);
        // The preferences can outlive a test, and two tests judge by whether this key is set, so a
        // value left by an earlier one has to go first.
        QCoro::waitFor(SpUtil::remove(prefs::rememberedAccount.key()));
    }
    void TearDown() override {
        // The expired-session test installs this hook on a shared object. It is cleared before the
        // base class takes down the state the hook works on.
        OVReqUtils::shared().setSignIn(nullptr);
        AccountFixture::TearDown();
        RememberedPassword::shared().setStore(nullptr);
    }

    // The Mine tab with the page pushed on it.
    void openPage() {
        openMineTab();
        Routes::toNamed(Routes::changePassword);
        // A failed ASSERT leaves this helper but not the test that called it, so a missing page
        // also shows up as later failures in the test.
        ASSERT_TRUE(waitUntil([this] { return find<QWidget>("changePasswordVerify") != nullptr; }));
        ASSERT_TRUE(waitSettled());
    }

    OVTextFormField *field(const char *name) const { return find<OVTextFormField>(name); }
    // Types into the input and moves the focus away, as the user would.
    void type(const char *name, const QString &text) {
        QLineEdit *input = field(name)->lineEdit();
        input->setFocus();
        // The wait matters for the checks on leaving: an input that never got the focus cannot
        // lose it. An empty text is a valid argument and just enters and leaves the input, which
        // judges it again unchanged.
        ASSERT_TRUE(waitUntil([input] { return input->hasFocus(); }));
        QTest::keyClicks(input, text);
        input->clearFocus();
        ASSERT_TRUE(waitSettled());
    }
    // The text counts only while the input is in its error state, so an empty result means "not
    // marked", whatever message the input may still hold.
    QString errorOf(const char *name) const { return field(name)->isError() ? field(name)->errorText() : QString(); }
    void verify() { tap(find<QWidget>("changePasswordVerify")); }

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

TEST_F(ChangePasswordTest, AnEmptyFormMarksOnlyTheCurrentPassword) {
    signInAs("80000001");
    openPage();
    verify();
    EXPECT_EQ(errorOf("changePasswordCurrent"), "Password is invalid");
    // The two other inputs are just as empty, yet stay unmarked, and the form sends nothing.
    EXPECT_EQ(errorOf("changePasswordNew"), "");
    EXPECT_EQ(errorOf("changePasswordAgain"), "");
    EXPECT_EQ(service->requestCount(ChangePasswordPageLogic::kPath), 0);
}

TEST_F(ChangePasswordTest, ChecksOnLeavingAnInputBlanksSeventeenthCharacterAndMismatch) {
    signInAs("80000001");
    openPage();
    type("changePasswordNew", "abcdef");
    EXPECT_EQ(errorOf("changePasswordNew"), "Password is invalid");
    field("changePasswordNew")->setText("");
    type("changePasswordNew", " abcdefg ");
    EXPECT_EQ(errorOf("changePasswordNew"), "Password is invalid") << "sign-in trims, so blanks are refused";
    field("changePasswordNew")->setText("");
    // Seventeen letters are typed and sixteen stay: the final "q" is dropped and the text ends in
    // "p".
    type("changePasswordNew", "abcdefghijklmnopq");
    EXPECT_EQ(field("changePasswordNew")->text(), "abcdefghijklmnop");
    EXPECT_EQ(errorOf("changePasswordNew"), "");
    // Same length as the new password and different in the last letter alone, "X" against "p", so
    // the mark comes from the comparison and not from the length.
    type("changePasswordAgain", "abcdefghijklmnoX");
    EXPECT_EQ(errorOf("changePasswordAgain"), "Password Mismatch");
    field("changePasswordAgain")->setText("abcdefghijklmnop");
    // The second input was corrected by setText, which leaves no input. Entering and leaving the
    // first one without typing shows that its check also judges the pair again.
    type("changePasswordNew", "");
    EXPECT_EQ(errorOf("changePasswordAgain"), "") << "cleared when they match again";

    type("changePasswordCurrent", "corvantis-demo");
    // The short text is set without keys, so the focus is moved in and out by hand to run the
    // check that marks it.
    field("changePasswordNew")->setText("abcdef");
    field("changePasswordNew")->lineEdit()->setFocus();
    field("changePasswordNew")->lineEdit()->clearFocus();
    ASSERT_TRUE(waitSettled());
    verify();
    roundTrip();
    EXPECT_EQ(service->requestCount(ChangePasswordPageLogic::kPath), 0) << "a marked input sends nothing";
}

TEST_F(ChangePasswordTest, ASuccessChangesThePasswordRemembersItAndSignsInAgain) {
    // A second session of the same account, opened before the change. Its token must still have an
    // owner afterwards, because the box for signing out everywhere is unticked.
    const QString otherSession = service->issueToken("80000001", "other-device");
    signInAs("80000001");
    openPage();
    type("changePasswordCurrent", "corvantis-demo");
    type("changePasswordNew", "new-secret-1");
    type("changePasswordAgain", "new-secret-1");
    tap(find<QWidget>("changePasswordLogoutAll"));  // unticked: other devices stay signed in
    verify();
    ASSERT_TRUE(waitUntil([this] { return !sheet->shown.isEmpty(); }, 8000)) << "the sign-in sheet opens";
    // Taking the first request relies on the wait above: the sheet follows the service's answer,
    // so the request has been recorded by then.
    const standins::ServiceRequest sent = service->requests(ChangePasswordPageLogic::kPath).first();
    const QJsonObject body = sent.json();
    EXPECT_EQ(service->cipher().decipher(body.value("oldPwd").toString()), "corvantis-demo");
    EXPECT_EQ(service->cipher().decipher(body.value("newPwd").toString()), "new-secret-1");
    EXPECT_EQ(service->cipher().decipher(body.value("newPwdAgain").toString()), "new-secret-1");
    EXPECT_EQ(body.value("offline"), QJsonValue(false));
    EXPECT_EQ(accountOf("80000001").value("password").toString(), "new-secret-1");
    EXPECT_EQ(service->tokenOwner(otherSession), "80000001");
    EXPECT_EQ(SpUtil::getString(prefs::rememberedAccount.key()), "80000001");
    EXPECT_EQ(secrets->secrets.value("80000001"), "new-secret-1");
    EXPECT_TRUE(SpUtil::getString(prefs::rememberedEncryptedPassword.key()).isEmpty()) << "never in the preference file";
    EXPECT_FALSE(OVUser::shared().isLoggedIn());
    EXPECT_EQ(currentRoute(), "/");
}

TEST_F(ChangePasswordTest, ATextCodeChangesButRemembersNothingAndAnExpiredSessionReportsNothing) {
    signInAs("80000001");
    openPage();
    type("changePasswordCurrent", "corvantis-demo");
    type("changePasswordNew", "new-secret-1");
    type("changePasswordAgain", "new-secret-1");
    // The code is the text "200" and not a number. The flow still goes on to the sign-in sheet,
    // but neither the secret store nor the preferences may hold anything afterwards.
    service->setRule(ChangePasswordPageLogic::kPath,
                     {standins::ServiceReply::json({{"code", "200"}, {"data", QJsonValue::Null}}), 0, false, false, 1});
    verify();
    ASSERT_TRUE(waitUntil([this] { return !sheet->shown.isEmpty(); }, 8000));
    EXPECT_TRUE(secrets->secrets.isEmpty());
    EXPECT_TRUE(SpUtil::getString(prefs::rememberedAccount.key()).isEmpty());

    // An expired session: the request layer signs out once; the page reports no change.
    resetUser();
    // The first half already showed the sheet. Without clearing the list, the wait for the ended
    // session's sheet would pass at once and the final count of 1 would be wrong.
    sheet->shown.clear();
    signInAs("80000001");
    // The deleter does nothing because the passport is a shared object that this pointer does not
    // own; releasing the pointer must not destroy it.
    OVReqUtils::shared().setSignIn(std::shared_ptr<OVPassport>(&OVPassport::shared(), [](OVPassport *) {}));
    delete navigator;
    openPage();
    type("changePasswordCurrent", "corvantis-demo");
    type("changePasswordNew", "new-secret-2");
    type("changePasswordAgain", "new-secret-2");
    // The log starts afresh so that the sign-out count of 0 below covers the expired session
    // alone.
    service->clearRequests();
    // The service's "401", and the host's renewal of the session refused: the session is over.
    const QJsonObject expired{{"code", "401"}, {"msg", "Login expired, please sign in again"}, {"data", QJsonValue::Null}};
    service->setRule(ChangePasswordPageLogic::kPath, {standins::ServiceReply::json(expired), 0, false, false, 1});
    service->setRule("/app/tourist/ovrefreshTokenrn",
                     {standins::ServiceReply::failure(1003, "Unknown user"), 0, false, false, 1});
    verify();
    ASSERT_TRUE(waitUntil([] { return !OVUser::shared().isLoggedIn(); }));
    ASSERT_TRUE(waitUntil([this] { return !sheet->shown.isEmpty(); }));  // the ended session's sign-in
    sheetSettled();
    roundTrip();  // a second sign-out would have reached the stand-in
    EXPECT_EQ(service->requestCount(OVPassport::kLogoutPath), 0) << "no second sign-out";
    EXPECT_EQ(sheet->shown.size(), 1) << "only the expired-session alert's own sign-in";
    EXPECT_EQ(host->toast(), nullptr) << "no \"Password set successfully\"";
    EXPECT_EQ(host->loading(), nullptr);
    // A successful change ends at "/", so staying on this route is one more sign that the page did
    // not treat the expired session as a success.
    EXPECT_EQ(currentRoute(), Routes::changePassword);
}

}  // namespace
