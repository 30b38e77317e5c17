// The bind e-mail page and the set password and e-mail page against the stand-in.
#include <QLabel>
#include <QLineEdit>

#include "orvane/pages/account_setting/subpage/bind_email/bind_email_page_logic.h"
#include "orvane/pages/account_setting/subpage/bind_email/email_binding_mail.h"
#include "orvane/pages/account_setting/subpage/set_password_and_email/set_password_and_email_page_logic.h"
#include "orvane/pages/passport/widgets/ov_text_form_field.h"
#include "orvane/pages/passport/widgets/password_eye_button.h"
#include "tests/account_pages/account_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Covers two forms that end in a mail with a confirmation link: one binds or changes an address,
// the other sets a password and may add an address. Leaving an input or pressing Verify runs the
// checks; the second form also asks the service whether the address is free and keeps that verdict
// for each address. Verify there goes from the address check to the password request and then to
// the mail, and a failure on the way must leave the inputs filled and announce nothing. The
// address moves from pending to bound in the service's record when the link is followed, not when
// the mail is sent.
const QString kCheckPath = SetPasswordAndEmailPageLogic::kCheckEmailPath;
const QString kSetPath = SetPasswordAndEmailPageLogic::kSetPasswordPath;
const QString kBindPath = EmailBindingMail::kPath;
const QString kRefreshPath = QStringLiteral("/app/tourist/ovrefreshTokenrn");

class EmailPagesTest : public AccountFixture {
protected:
    void TearDown() override {
        // expireSessionOnce puts the passport on a shared object, where it would otherwise stay
        // for the next test.
        OVReqUtils::shared().setSignIn(nullptr);
        AccountFixture::TearDown();
    }

    // The Mine tab with `route` pushed on it.
    void openPage(const QString &route, const char *ready) {
        openMineTab();
        Routes::toNamed(route);
        // The name must belong to a widget of the page being opened, since finding it is what
        // tells that the page has been built.
        ASSERT_TRUE(waitUntil([this, ready] { return find<QWidget>(ready) != nullptr; }));
        ASSERT_TRUE(waitSettled());
    }

    OVTextFormField *field(const char *name) const { return find<OVTextFormField>(name); }
    // Types into the input; `leave` moves the focus away afterwards, as the user would.
    void type(const char *name, const QString &text, bool leave = true) {
        // The text is added to what the input already holds, so callers clear the input first when
        // they want to replace it. With `leave` false the focus stays, and the check is left to
        // whatever takes the focus next, such as a tap on Verify.
        QLineEdit *input = field(name)->lineEdit();
        input->setFocus();
        ASSERT_TRUE(waitUntil([input] { return input->hasFocus(); }));
        QTest::keyClicks(input, text);
        if (leave) input->clearFocus();
        // A check that leaving the input started ends before the next step: its loading box
        // would take the next tap.
        ASSERT_TRUE(waitSettled());
        ASSERT_TRUE(waitUntil([this] { return host->loading() == nullptr; }));
    }
    // Empty means that the input is not in its error state, even if it still holds an old message.
    QString errorOf(const char *name) const { return field(name)->isError() ? field(name)->errorText() : QString(); }
    QString textOf(const char *name) const { return field(name)->text(); }
    QString alertText() const { return texts(find<QWidget>("commonAlert")).join('|'); }
    QString sentQuery(const QString &path, int index = 0) const {
        // value() returns an empty request when the index is out of range, so a request that was
        // never sent reads as an empty address instead of crashing. Full decoding turns "%2B" back
        // into "+", which one of the addresses contains.
        return service->requests(path).value(index).query.queryItemValue("email", QUrl::FullyDecoded);
    }
    // The next "401" ends the session: the host's renewal is refused, and the request layer
    // runs its own sign-out.
    void expireSessionOnce() {
        // The deleter is empty because the passport is a shared object. This prepares just the
        // refused renewal; the caller adds the "401" on the path it tests.
        OVReqUtils::shared().setSignIn(std::shared_ptr<OVPassport>(&OVPassport::shared(), [](OVPassport *) {}));
        service->setRule(kRefreshPath, {standins::ServiceReply::failure(1003, "Unknown user"), 0, false, false, 1});
    }
    // Follows the link of the last binding mail, as the user would in the mail.
    void followMailLink(const QString &user) {
        const QString code = accountOf(user).value("pendingEmailCode").toString();
        // The code is there once a mail has been requested. A failure here ends the helper and not
        // the test, so the caller's check of the bound address is the one that follows.
        ASSERT_FALSE(code.isEmpty());
        QVariantMap query;
        query.insert("code", code);
        const auto reply = QCoro::waitFor(OVReqUtils::shared().get("/standin/confirmEmail", query));
        ASSERT_TRUE(reply.has_value());
    }
};

// ---- Bind e-mail page ----

TEST_F(EmailPagesTest, BindPageTitleFollowsWhetherTheAccountHasAnAddress) {
    const struct {
        QString user, title, heading;
    } cases[] = {{"80000003", "Bind Email", "Bind email and verify"},
                 {"80000001", "Change Email", "Change & Verify Email"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        resetUser();
        signInAs(c.user);
        openPage(Routes::bindEmail, "bindEmailVerify");
        // The title is waited for because it can change after the page has been built; the heading
        // is read once the title is right.
        ASSERT_TRUE(waitUntil([this, &c] { return find<QLabel>("pageTitle")->text() == c.title; }));
        EXPECT_EQ(find<QLabel>("bindEmailHeading")->text(), c.heading);
        // Both passes use the same object names, so the first page has to be gone before the
        // second is opened, or the lookups could find its title.
        delete navigator;
        ASSERT_TRUE(waitSettled());
    }
}

TEST_F(EmailPagesTest, BindPageChecksTheFormatWhenLeftAndOnVerify) {
    signInAs("80000003");
    openPage(Routes::bindEmail, "bindEmailVerify");
    // Verify on an untouched form: the empty address is marked without the input ever having been
    // left.
    tap(find<QWidget>("bindEmailVerify"));
    EXPECT_EQ(errorOf("bindEmailField"), "Email is not valid") << "empty";
    const struct {
        QString text;
        // The refused ones lack a dot in the domain, begin with a blank or end in a single letter.
        // A quoted local part may contain a blank, so the last one is valid.
        bool valid;
    } cases[] = {{"name", false},        {"name@example", false}, {" name@example.org", false},
                 {"a.b@mail.ex-ample.org", true}, {"name@example.o", false}, {"\"x y\"@example.org", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        field("bindEmailField")->setText("");
        type("bindEmailField", c.text);
        EXPECT_EQ(errorOf("bindEmailField"), c.valid ? "" : "Email is not valid");
    }
    type("bindEmailField", "x", false);  // the error shows again, the input keeps the focus
    // setText replaces the text while the input keeps the focus, so "name@example" has not been
    // judged yet when Verify is tapped.
    field("bindEmailField")->setText("name@example");
    tap(find<QWidget>("bindEmailVerify"));
    roundTrip();
    EXPECT_EQ(errorOf("bindEmailField"), "Email is not valid") << "Verify takes the focus, which checks";
    // Zero for the whole test: the valid addresses were merely left, not submitted, and the
    // invalid ones were stopped.
    EXPECT_EQ(service->requestCount(kBindPath), 0);
}

TEST_F(EmailPagesTest, BindPageMailsTheLinkAndTheLinkBindsTheAddress) {
    signInAs("80000003");
    openPage(Routes::bindEmail, "bindEmailVerify");
    // The plus sign has to reach the service as a plus and not as a blank, which the decoded query
    // below confirms.
    type("bindEmailField", "new+me@corvantis.test", false);
    tap(find<QWidget>("bindEmailVerify"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("alertRight") != nullptr; }));
    EXPECT_EQ(alertText(), "Tip|The email has been sent, please go to the mailbox to check");
    EXPECT_EQ(find<QWidget>("alertLeft"), nullptr) << "a single button";
    EXPECT_EQ(host->loading(), nullptr);
    ASSERT_EQ(service->requestCount(kBindPath), 1);
    EXPECT_EQ(sentQuery(kBindPath), "new+me@corvantis.test");
    tap(find<QWidget>("alertRight"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("commonAlert") == nullptr; }));
    EXPECT_EQ(currentRoute(), Routes::bindEmail) << "going back leaves the page open on the desktop";

    followMailLink("80000003");
    EXPECT_EQ(accountOf("80000003").value("email").toString(), "new+me@corvantis.test");
    // Following the link changed the service's record, not the user held here. The fetch brings
    // the new address over, and the page is then opened again to take its title from it.
    QCoro::waitFor(OVUser::shared().fetchUserInfo());
    delete navigator;
    openPage(Routes::bindEmail, "bindEmailVerify");
    EXPECT_TRUE(waitUntil([this] { return find<QLabel>("pageTitle")->text() == "Change Email"; }));
}

TEST_F(EmailPagesTest, BindPageShowsNothingDoneWhenTheMailIsNotSent) {
    signInAs("80000003");
    const QJsonObject expired{{"code", "401"}, {"msg", "Login expired, please sign in again"}, {"data", QJsonValue::Null}};
    const struct {
        const char *what;
        std::optional<standins::ServiceReply> reply;  // none: the service's own answer
        QString address;
    } cases[] = {
        {"refused", std::nullopt, "demo@corvantis.test"},
        {"text 200", standins::ServiceReply::json({{"code", "200"}, {"data", QJsonValue::Null}}), "a@corvantis.test"},
        {"401", standins::ServiceReply::json(expired), "b@corvantis.test"},
    };
    openPage(Routes::bindEmail, "bindEmailVerify");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reply) service->setRule(kBindPath, {*c.reply, 0, false, false, 1});
        // This case stands last in the table because it ends the session that the earlier ones
        // need.
        if (QString(c.what) == "401") expireSessionOnce();
        field("bindEmailField")->setText("");
        type("bindEmailField", c.address);
        // One page serves the three cases and the requests add up, so each case waits for one more
        // than before rather than for a fixed number.
        const int before = service->requestCount(kBindPath);
        tap(find<QWidget>("bindEmailVerify"));
        ASSERT_TRUE(waitUntil([this, before] { return service->requestCount(kBindPath) == before + 1; }));
        // The answer closes the loading box; an alert would come with it.
        ASSERT_TRUE(waitUntil([this] { return host->loading() == nullptr; }));
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(find<QWidget>("commonAlert"), nullptr) << "no \"mail sent\"";
        EXPECT_EQ(host->loading(), nullptr);
        EXPECT_EQ(textOf("bindEmailField"), c.address);
        EXPECT_EQ(currentRoute(), Routes::bindEmail);
    }
    EXPECT_TRUE(toasts->toasts.contains("This email is already in use")) << "the request layer shows the refusal";
    EXPECT_FALSE(OVUser::shared().isLoggedIn()) << "the expired session ended once";
    EXPECT_EQ(service->requestCount(OVPassport::kLogoutPath), 0);
    // None of the three answers may have left a pending address behind, whether the service
    // refused it or a rule answered in its place.
    EXPECT_TRUE(accountOf("80000003").value("pendingEmail").toString().isEmpty());

    // The last case signed the user out, so a new session is needed to try Verify again. The page
    // is still open and holds the address of that case.
    signInAs("80000003");
    service.reset();  // the service is down
    tap(find<QWidget>("bindEmailVerify"));
    // The box is first seen open and then closed. Waiting just for its absence would pass before
    // the request had started, and the checks below would prove nothing.
    ASSERT_TRUE(waitUntil([this] { return host->loading() != nullptr; }));  // the request is under way
    EXPECT_TRUE(waitUntil([this] { return host->loading() == nullptr; }, 5000));
    EXPECT_EQ(find<QWidget>("commonAlert"), nullptr);
    EXPECT_EQ(textOf("bindEmailField"), "b@corvantis.test");
}

// Change Email checks the address as sign-up does before anything is sent, whether the field
// still has the focus or not; a local part past 64 characters is no address.
TEST_F(EmailPagesTest, ChangePageSendsNothingForAnAddressSignUpRefuses) {
    signInAs("80000001");
    openPage(Routes::bindEmail, "bindEmailVerify");
    ASSERT_TRUE(waitUntil([this] { return find<QLabel>("pageTitle")->text() == "Change Email"; }));
    // The emoji takes two UTF-16 units, so the part before the "@" is 132 units long, far past the
    // limit of 64.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80") + QString(130, QLatin1Char('a')) + "@example.test";
    EXPECT_FALSE(OVPassport::isEmailAddress(emoji)) << "the sign-up check";
    // The two passes reach the check in different ways: first by leaving the input before Verify,
    // then with the focus still in it when Verify is tapped. Neither may let a request through.
    for (const bool leave : {true, false}) {
        SCOPED_TRACE(leave ? "left the field" : "still in the field");
        field("bindEmailField")->setText("");
        QLineEdit *input = field("bindEmailField")->lineEdit();
        input->setFocus();
        ASSERT_TRUE(waitUntil([input] { return input->hasFocus(); }));
        input->insert(emoji);  // pasted: keys would split the emoji's two halves
        if (leave) input->clearFocus();
        ASSERT_TRUE(waitSettled());
        tap(find<QWidget>("bindEmailVerify"));
        roundTrip();
        EXPECT_EQ(errorOf("bindEmailField"), "Email is not valid");
        EXPECT_EQ(service->requestCount(kBindPath), 0);
        EXPECT_EQ(find<QWidget>("commonAlert"), nullptr) << "no \"mail sent\"";
    }
    EXPECT_EQ(accountOf("80000001").value("pendingEmail").toString(), "");
}

// ---- Set password and e-mail page ----

TEST_F(EmailPagesTest, SetPageChecksEachAddressOnceAndARefusalSendsNothing) {
    signInAs("80000002");  // a guest without an address
    openPage(Routes::setPwdAndEmail, "setPwdVerify");
    type("setPwdPassword", "new-secret-1");
    type("setPwdAgain", "new-secret-1");
    // Leaving the input asks the service about the address, which is the first of the two checks
    // counted below. The refusal then blocks Verify without another question.
    type("setPwdEmail", "demo@corvantis.test");
    ASSERT_TRUE(waitUntil([this] { return errorOf("setPwdEmail") == "This email is already in use"; }));
    EXPECT_EQ(host->loading(), nullptr);
    tap(find<QWidget>("setPwdVerify"));
    roundTrip();
    EXPECT_EQ(service->requestCount(kSetPath), 0) << "a refused address sends nothing";

    field("setPwdEmail")->setText("");
    type("setPwdEmail", "other@corvantis.test");
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(kCheckPath) == 2; }));
    ASSERT_TRUE(waitUntil([this] { return errorOf("setPwdEmail").isEmpty(); }));
    field("setPwdEmail")->setText("");
    // The first address again, now with the focus kept, so Verify has to judge it. Its verdict
    // comes from the cache: the mark returns while the number of checks stays at 2.
    type("setPwdEmail", "demo@corvantis.test", false);
    tap(find<QWidget>("setPwdVerify"));
    roundTrip();
    EXPECT_EQ(errorOf("setPwdEmail"), "This email is already in use") << "the verdict is kept with its message";
    EXPECT_EQ(service->requestCount(kCheckPath), 2) << "an address is checked once";
    EXPECT_EQ(service->requestCount(kSetPath), 0);
    EXPECT_EQ(host->loading(), nullptr);
}

// The input's mark and Verify follow the address the input holds: a check of an earlier address
// that answers late marks nothing, and an earlier address's refusal does not hold Verify back.
TEST_F(EmailPagesTest, SetPageJudgesTheAddressTheInputHoldsNow) {
    signInAs("80000002");
    openPage(Routes::setPwdAndEmail, "setPwdVerify");
    type("setPwdPassword", "new-secret-1");
    type("setPwdAgain", "new-secret-1");
    service->setRule(kCheckPath, {std::nullopt, 0, true, false, 1});
    // type() waits at its end for the loading box to close, even when it keeps the focus. It must
    // therefore finish before the held check opens the box, so the focus is moved away by hand on
    // the next line.
    type("setPwdEmail", "demo@corvantis.test", false);
    field("setPwdEmail")->lineEdit()->clearFocus();  // its check is held
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(kCheckPath) == 1; }));
    pressKey(Qt::Key_Escape);  // the user closes the loading box and types another address
    ASSERT_TRUE(waitUntil([this] { return host->loading() == nullptr; }));
    field("setPwdEmail")->setText("");
    // Keeping the focus means that no check of this address has begun. The answer released next
    // can then belong to the earlier address alone, as the returned 1 confirms.
    type("setPwdEmail", "late@corvantis.test", false);
    ASSERT_EQ(service->release(kCheckPath), 1);
    // The state belongs to the page's controller, so the reference is good for as long as that
    // controller stays registered.
    const SetPasswordAndEmailPageState &state = ControllerRegistry::shared().find<SetPasswordAndEmailPageLogic>()->state();
    // A mark that must not appear cannot be waited for. The cache entry shows that the late answer
    // has been handled, so the empty error below is a real result and not an early look.
    ASSERT_TRUE(waitUntil([&] { return state.emailCheckCache.contains("demo@corvantis.test"); }));
    EXPECT_EQ(errorOf("setPwdEmail"), "") << "the refusal of the earlier address";

    field("setPwdEmail")->setText("");
    type("setPwdEmail", "demo@corvantis.test");
    EXPECT_EQ(errorOf("setPwdEmail"), "This email is already in use") << "the kept verdict";
    field("setPwdEmail")->setText("");
    // The input was marked for the earlier address a moment ago. Verify has to check the new one,
    // set the password and send the mail to it, without being stopped by the old verdict.
    type("setPwdEmail", "fresh@corvantis.test", false);  // still focused at Verify
    tap(find<QWidget>("setPwdVerify"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("alertRight") != nullptr; }, 8000));
    EXPECT_EQ(errorOf("setPwdEmail"), "");
    EXPECT_EQ(service->requestCount(kSetPath), 1);
    EXPECT_EQ(sentQuery(kBindPath), "fresh@corvantis.test");
    EXPECT_EQ(accountOf("80000002").value("pendingEmail").toString(), "fresh@corvantis.test");
}

TEST_F(EmailPagesTest, SetPageSendsNothingWhenTheCheckFailsAndAsksAgainNextTime) {
    signInAs("80000002");
    openPage(Routes::setPwdAndEmail, "setPwdVerify");
    type("setPwdPassword", "new-secret-1");
    type("setPwdAgain", "new-secret-1");
    type("setPwdEmail", "fresh@corvantis.test", false);  // still focused at Verify
    // The failure is set after typing and before Verify, so it meets the check that Verify causes.
    // It answers one check; the second tap gets the service's own answer.
    service->setRule(kCheckPath, {standins::ServiceReply::serverError(), 0, false, false, 1});
    tap(find<QWidget>("setPwdVerify"));
    ASSERT_TRUE(waitUntil([this] { return service->requestCount(kCheckPath) == 1; }));
    ASSERT_TRUE(waitUntil([this] { return host->loading() == nullptr; }));
    roundTrip();
    // Leaving the input and pressing Verify both call for a check of the same address, and a
    // single tap does both. They have to share one request.
    EXPECT_EQ(service->requestCount(kCheckPath), 1) << "one check, though Verify took the focus from the address";
    EXPECT_EQ(service->requestCount(kSetPath), 0);
    EXPECT_EQ(find<QWidget>("commonAlert"), nullptr);
    EXPECT_EQ(textOf("setPwdPassword"), "new-secret-1");
    EXPECT_EQ(textOf("setPwdEmail"), "fresh@corvantis.test");
    // Nothing is typed again: the kept inputs are enough for a second try, which asks about the
    // address once more because a failure is not stored as a verdict.
    tap(find<QWidget>("setPwdVerify"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("alertRight") != nullptr; }, 8000));
    EXPECT_EQ(service->requestCount(kCheckPath), 2) << "a failed check keeps no verdict";
    EXPECT_EQ(service->requestCount(kSetPath), 1);
}

TEST_F(EmailPagesTest, SetPageSetsThePasswordAndMailsTheLink) {
    signInAs("80000002");
    openPage(Routes::setPwdAndEmail, "setPwdVerify");
    type("setPwdPassword", "new-secret-1");
    type("setPwdAgain", "new-secret-1");
    type("setPwdEmail", "guest2@corvantis.test", false);  // still focused at Verify
    tap(find<QWidget>("setPwdVerify"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("alertRight") != nullptr; }, 8000));
    EXPECT_EQ(alertText(), "Tip|The email has been sent, please go to the mailbox to check");
    EXPECT_EQ(host->loading(), nullptr);
    EXPECT_EQ(service->requestCount(kCheckPath), 1);
    const QJsonObject body = service->requests(kSetPath).value(0).json();
    EXPECT_EQ(service->cipher().decipher(body.value("pwd").toString()), "new-secret-1");
    EXPECT_EQ(service->cipher().decipher(body.value("pwdAgain").toString()), "new-secret-1");
    EXPECT_EQ(sentQuery(kBindPath), "guest2@corvantis.test");
    EXPECT_EQ(accountOf("80000002").value("password").toString(), "new-secret-1");
    ASSERT_TRUE(waitUntil([] { return OVUser::shared().isSetPwd(); })) << "the account record is refreshed";
    tap(find<QWidget>("alertRight"));
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>("commonAlert") == nullptr; }));
    EXPECT_EQ(currentRoute(), Routes::setPwdAndEmail);
    // Until this point the address is merely pending. Following the link is what puts it in the
    // record.
    followMailLink("80000002");
    EXPECT_EQ(accountOf("80000002").value("email").toString(), "guest2@corvantis.test");
}

TEST_F(EmailPagesTest, SetPageWithoutAnAddressSetsThePasswordAloneAndToasts) {
    signInAs("80000002");
    openPage(Routes::setPwdAndEmail, "setPwdVerify");
    type("setPwdPassword", "new-secret-1");
    type("setPwdAgain", "new-secret-1");
    tap(find<QWidget>("setPwdVerify"));
    ASSERT_TRUE(waitUntil([this] { return shownToasts.take("Password set successfully"); }, 8000));
    // An empty address is allowed here and skips both the check and the mail, so the success is
    // told by a toast instead of the alert about the mailbox.
    EXPECT_EQ(service->requestCount(kCheckPath), 0);
    EXPECT_EQ(service->requestCount(kBindPath), 0);
    EXPECT_EQ(accountOf("80000002").value("password").toString(), "new-secret-1");
    EXPECT_EQ(host->loading(), nullptr);
    EXPECT_EQ(currentRoute(), Routes::setPwdAndEmail);
}

TEST_F(EmailPagesTest, SetPageRefusesBlanksAroundThePasswordAndEachEyeShowsOnlyItsOwnInput) {
    signInAs("80000002");
    openPage(Routes::setPwdAndEmail, "setPwdVerify");
    type("setPwdPassword", " new-secret ");
    EXPECT_EQ(errorOf("setPwdPassword"), "Password is invalid") << "sign-in trims, so it could never be used";
    // The two texts differ just by the blank at the end. They would match if both were trimmed, so
    // the mismatch shows that they are compared as typed.
    type("setPwdAgain", " new-secret");
    EXPECT_EQ(errorOf("setPwdAgain"), "Password Mismatch");
    EXPECT_NE(field("setPwdPassword")->effectiveBorderColor(), QColor(Qt::transparent)) << "red while in error";
    // The address input serves as the comparison: it is not in error, so its border stays
    // transparent.
    EXPECT_EQ(field("setPwdEmail")->effectiveBorderColor(), QColor(Qt::transparent));
    tap(find<QWidget>("setPwdVerify"));
    roundTrip();
    EXPECT_EQ(service->requestCount(kSetPath), 0);

    auto *eye = field("setPwdPassword")->findChild<PasswordEyeButton *>("passwordEye");
    auto *otherEye = field("setPwdAgain")->findChild<PasswordEyeButton *>("passwordEye");
    tap(eye);
    EXPECT_FALSE(field("setPwdPassword")->obscureText());
    // The icon changes with the input it belongs to: the closed eye goes with readable text and
    // the open one with hidden text. One tap must leave the other input and its icon as they were.
    EXPECT_EQ(eye->asset(), PasswordEyeButton::kEyeClose);
    EXPECT_TRUE(field("setPwdAgain")->obscureText());
    EXPECT_EQ(otherEye->asset(), PasswordEyeButton::kEyeOpen);

    // The limit holds for text set by the program as well as for keys: of 17 letters the last,
    // "q", is dropped.
    field("setPwdPassword")->setText("abcdefghijklmnopq");
    EXPECT_EQ(textOf("setPwdPassword"), "abcdefghijklmnop") << "at most 16 characters";
}

TEST_F(EmailPagesTest, SetPageShowsNothingDoneWhenThePasswordOrTheMailFails) {
    const QJsonObject expired{{"code", "401"}, {"msg", "Login expired, please sign in again"}, {"data", QJsonValue::Null}};
    const struct {
        const char *what;
        QString path;
        standins::ServiceReply reply;
        QString address;
    } cases[] = {
        {"password refused", kSetPath, standins::ServiceReply::failure(1006, "Password is invalid"), ""},
        {"text 200 from the mail", kBindPath, standins::ServiceReply::json({{"code", "200"}, {"data", QJsonValue::Null}}),
         "c@corvantis.test"},
        {"mail refused", kBindPath, standins::ServiceReply::failure(1007, "This email is already in use"), "d@corvantis.test"},
        {"401", kSetPath, standins::ServiceReply::json(expired), ""},
    };
    signInAs("80000002");
    openPage(Routes::setPwdAndEmail, "setPwdVerify");
    // Typed once for the whole table: the page must keep both passwords after every failure, so
    // each later case submits them again.
    type("setPwdPassword", "new-secret-1");
    type("setPwdAgain", "new-secret-1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        service->setRule(c.path, {c.reply, 0, false, false, 1});
        if (QString(c.what) == "401") expireSessionOnce();
        field("setPwdEmail")->setText("");
        // Without an address the input stays empty, and Verify goes straight to the password. With
        // one, type() returns after the address check has ended, so its loading box cannot take
        // the tap on Verify.
        if (!c.address.isEmpty()) type("setPwdEmail", c.address);
        const int before = service->requestCount(c.path);
        tap(find<QWidget>("setPwdVerify"));
        ASSERT_TRUE(waitUntil([&] { return service->requestCount(c.path) == before + 1; }, 8000));
        // The answer closes the loading box; an alert or a toast would come with it.
        ASSERT_TRUE(waitUntil([this] { return host->loading() == nullptr; }, 8000));
        ASSERT_TRUE(waitSettled());  // an alert or a toast comes with the answer that closed the box
        EXPECT_EQ(find<QWidget>("commonAlert"), nullptr);
        EXPECT_EQ(host->toast(), nullptr) << "no \"Password set successfully\"";
        EXPECT_EQ(host->loading(), nullptr);
        EXPECT_EQ(textOf("setPwdPassword"), "new-secret-1");
        EXPECT_EQ(textOf("setPwdEmail"), c.address);
        EXPECT_EQ(currentRoute(), Routes::setPwdAndEmail);
    }
    // The two cases with an address account for both mails; the refused password and the expired
    // session add none.
    EXPECT_EQ(service->requestCount(kBindPath), 2) << "the expired session mails nothing";
    EXPECT_FALSE(OVUser::shared().isLoggedIn());
    EXPECT_EQ(service->requestCount(OVPassport::kLogoutPath), 0) << "no second sign-out";

    signInAs("80000002");
    service.reset();  // the service is down
    tap(find<QWidget>("setPwdVerify"));
    // Seeing the box open first proves that Verify did start a request, so the wait for it to
    // close cannot pass too early. The user was signed in again above because the last case had
    // ended the session.
    ASSERT_TRUE(waitUntil([this] { return host->loading() != nullptr; }));  // the request is under way
    EXPECT_TRUE(waitUntil([this] { return host->loading() == nullptr; }, 5000));
    EXPECT_EQ(host->toast(), nullptr);
    EXPECT_EQ(textOf("setPwdPassword"), "new-secret-1");
}

}  // namespace
