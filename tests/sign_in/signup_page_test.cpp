#include "tests/sign_in/sign_in_fixture.h"

#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/passport/signup/signup_page.h"
#include "orvane/utils/prefs.h"

using namespace ov;
using namespace ov::test;
using standins::PathRule;
using standins::ServiceReply;

namespace {

// Gives an empty string both when the label does not exist and when it has no id yet, so a wait
// can poll it while the page is still opening.
QString accountIdShown(SignInFixture &f) {
    auto *label = f.find<QLabel>("signupAccountId");
    return label ? label->text() : QString();
}

}  // namespace

TEST(SignupPage, NewUserRegistersWithTheIdTheServiceGaveAndIsRemembered) {
    SignInFixture f;
    auto outcome = f.openSheet(true);
    ASSERT_TRUE(waitUntil([&] { return !accountIdShown(f).isEmpty(); }));
    // Read now, because the page is gone once registration has closed the sheet.
    const QString id = accountIdShown(f);
    EXPECT_NE(f.find<QWidget>("signupInviteField"), nullptr);
    // The blanks on both sides are deliberate: a new user's password is trimmed, so the service
    // must receive "newpass123".
    f.type("signupPasswordField", QStringLiteral(" newpass123 "));
    f.type("signupConfirmField", QStringLiteral(" newpass123 "));
    f.type("signupInviteField", ApiFixture::kUser);
    f.leaveFields();
    // Leaving the invite field sends its check; waiting for that request keeps it apart from the
    // registration that follows.
    ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(SignupPageLogic::kCheckInviteCodePath) == 1; }));
    f.click("signupButton");
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    // The outcome is a pointer to an optional: the first star reaches the optional, the second the
    // result it holds.
    EXPECT_TRUE(**outcome);

    const QJsonObject body = f.service.requests(OVPassport::kRegisterPath).first().json();
    EXPECT_EQ(body.value("userName").toString(), id);
    // The password travels enciphered, so it is deciphered with the service's own cipher before it
    // is compared.
    EXPECT_EQ(f.service.cipher().decipher(body.value("password").toString()), QStringLiteral("newpass123"));
    EXPECT_EQ(body.value("inviteCode").toString(), ApiFixture::kUser);
    // An e-mail left blank is absent from the request, not sent as an empty string.
    EXPECT_FALSE(body.contains("email"));
    // Registration also signs the user in: the current token belongs to the new id.
    EXPECT_EQ(f.service.tokenOwner(*OVUser::shared().token()), id);
    // The password lands in the secret store some time after the sheet has closed, hence the wait;
    // the account name is kept in the preferences.
    ASSERT_TRUE(waitUntil([&] { return f.secrets->secrets.value(id) == QStringLiteral("newpass123"); }));
    EXPECT_EQ(SpUtil::getString(prefs::rememberedAccount.key()), id);
}

// Runs the guest form twice, since an e-mail changes how it ends: without one a toast appears and
// the sheet closes, with one an alert appears and the sheet stays until its action runs. Either
// way the password goes to the set-password path and nothing is registered.
TEST(SignupPage, GuestSetsThePasswordOfItsOwnAccount) {
    struct Case {
        const char *name;
        QString email;
        bool alert;  // else the toast
    } cases[] = {{"without e-mail", {}, false}, {"with e-mail", QStringLiteral("new-guest@corvantis.test"), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SignInFixture f;
        f.signInAs(kGuest, kGuestPassword);
        // The guest must be signed in before the sheet opens, as the page then shows the guest's
        // id and has no invite field.
        ASSERT_TRUE(waitUntil([&] { return OVUser::shared().isTourists(); }));
        f.openSheet(true);
        ASSERT_TRUE(waitUntil([&] { return accountIdShown(f) == kGuest; }));
        EXPECT_EQ(f.find<QWidget>("signupInviteField"), nullptr);
        f.type("signupPasswordField", QStringLiteral("guestpass1"));
        f.type("signupConfirmField", QStringLiteral("guestpass1"));
        if (!c.email.isEmpty()) f.type("signupEmailField", c.email);
        f.leaveFields();
        // The address's check that leaving started has ended.
        ASSERT_TRUE(waitSettled());
        // Any loading box from the e-mail check must be closed before the button is clicked.
        ASSERT_TRUE(waitUntil([&] { return f.ui->open == 0; }));
        f.click("signupButton");
        ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(SignupPageLogic::kSetPasswordPath) == 1; }));
        const QJsonObject body = f.service.requests(SignupPageLogic::kSetPasswordPath).first().json();
        EXPECT_EQ(f.service.cipher().decipher(body.value("pwd").toString()), QStringLiteral("guestpass1"));
        EXPECT_EQ(f.service.requestCount(OVPassport::kRegisterPath), 0);
        if (c.alert) {
            ASSERT_TRUE(waitUntil([&] { return f.alert->current.has_value(); }));
            EXPECT_EQ(f.alert->current->message, S::current().bind_email_page_bind_email_alert_content());
            EXPECT_TRUE(f.ui->toasts.isEmpty());
            EXPECT_TRUE(ShellState::isSignInSheetShown());
            // A copy, so that its onAction can still be called after the tap, whatever the tap
            // does to the current alert.
            const AlertRequest shown = *f.alert->current;
            f.alert->tapActionButton();
            shown.onAction();
        } else {
            ASSERT_TRUE(waitUntil([&] { return !f.ui->toasts.isEmpty(); }));
            EXPECT_EQ(f.ui->toasts, QStringList{S::current().password_set_success()});
        }
        ASSERT_TRUE(waitUntil([&] { return !ShellState::isSignInSheetShown(); }));
        EXPECT_EQ(f.service.account(kGuest).value("password").toString(), QStringLiteral("guestpass1"));
        EXPECT_EQ(f.ui->open, 0) << "no loading box left";
    }
}

// Sign-in trims the password, so a guest's with blanks around it is refused before it is sent;
// a "401" to the request ends there, without the success toast.
TEST(SignupPage, GuestPasswordWithBlanksOrAnUnauthorisedReplySetsNothing) {
    SignInFixture f;
    f.signInAs(kGuest, kGuestPassword);
    ASSERT_TRUE(waitUntil([&] { return OVUser::shared().isTourists(); }));
    f.openSheet(true);
    // One leading blank is enough for the refusal. A new user's password with blanks is trimmed
    // instead.
    f.type("signupPasswordField", QStringLiteral(" guestpass1"));
    f.type("signupConfirmField", QStringLiteral(" guestpass1"));
    f.leaveFields();
    f.click("signupButton");
    // Gives a request sent by mistake the time to arrive, so that the zero count below means
    // something.
    f.roundTrip();
    EXPECT_TRUE(f.marked("signupPasswordField"));
    EXPECT_EQ(f.field("signupPasswordField")->errorText(), S::current().password_is_invalid());
    EXPECT_EQ(f.service.requestCount(SignupPageLogic::kSetPasswordPath), 0);

    PathRule unauthorised;
    unauthorised.reply = ServiceReply::unauthorized();
    // Set only now, after the refused attempt, so the count of one below belongs to the valid
    // password alone.
    f.service.setRule(SignupPageLogic::kSetPasswordPath, unauthorised);
    f.type("signupPasswordField", QStringLiteral("guestpass1"));
    f.type("signupConfirmField", QStringLiteral("guestpass1"));
    f.leaveFields();
    f.click("signupButton");
    ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(SignupPageLogic::kSetPasswordPath) == 1; }));
    // The answer comes after a token renewal and a repeated request: a loaded machine takes its time.
    EXPECT_TRUE(waitUntil([&] { return f.ui->open == 0; }));
    ASSERT_TRUE(waitSettled());  // the toast would come with the answer that closed the box
    EXPECT_FALSE(f.ui->toasts.contains(S::current().password_set_success()));
}

// Takes one e-mail field through its three states: malformed, taken, and taken again from the kept
// answer. After that it shows that the taken address stops an otherwise valid form.
TEST(SignupPage, EachEmailIsCheckedOnceAndATakenOneBlocksSignUp) {
    SignInFixture f;
    f.openSheet(true);
    ASSERT_TRUE(waitUntil([&] { return !accountIdShown(f).isEmpty(); }));
    f.type("signupEmailField", QStringLiteral("not-an-email"));
    f.leaveFields();
    EXPECT_EQ(f.field("signupEmailField")->errorText(), S::current().signup_page_email_is_invalid());
    // A malformed address is refused on the page itself, without asking the service.
    EXPECT_EQ(f.service.requestCount(SignupPageLogic::kCheckEmailPath), 0);

    f.type("signupEmailField", QStringLiteral("demo@corvantis.test"));
    f.leaveFields();
    ASSERT_TRUE(waitUntil([&] { return f.field("signupEmailField")->errorText() == QStringLiteral("This email is already in use"); }));
    EXPECT_TRUE(f.marked("signupEmailField"));
    f.type("signupEmailField", QStringLiteral("demo@corvantis.test"));
    f.leaveFields();
    f.roundTrip();
    EXPECT_EQ(f.service.requestCount(SignupPageLogic::kCheckEmailPath), 1) << "the kept answer decides";

    // Both passwords are valid and equal, which leaves the taken address as the one reason for the
    // button to send nothing.
    f.type("signupPasswordField", QStringLiteral("newpass123"));
    f.type("signupConfirmField", QStringLiteral("newpass123"));
    f.leaveFields();
    f.click("signupButton");
    f.roundTrip();
    EXPECT_EQ(f.service.requestCount(OVPassport::kRegisterPath), 0);

    // "different1" is a well-formed password, so the error can only come from the comparison with
    // "newpass123".
    f.type("signupConfirmField", QStringLiteral("different1"));
    f.leaveFields();
    EXPECT_EQ(f.field("signupConfirmField")->errorText(), S::current().signup_page_password_mismatch());
    EXPECT_TRUE(f.marked("signupConfirmField"));
}

TEST(SignupPage, WithoutAnIdAfterTheRetryNothingIsSent) {
    SignInFixture f;
    PathRule down;
    down.reply = ServiceReply::serverError();
    // The rule stands before the sheet opens, so the page's first request for an id fails as well.
    f.service.setRule(SignupPageLogic::kGenRandomUserPath, down);
    f.openSheet(true);
    ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(SignupPageLogic::kGenRandomUserPath) >= 1; }));
    f.type("signupPasswordField", QStringLiteral("newpass123"));
    f.type("signupConfirmField", QStringLiteral("newpass123"));
    f.leaveFields();
    f.click("signupButton");
    ASSERT_TRUE(waitUntil([&] { return f.ui->toasts.contains(S::current().networkErrorMsg()); }));
    // One request comes from opening the page and another from the retry. The bound is a minimum,
    // so further attempts do not fail the test.
    EXPECT_GE(f.service.requestCount(SignupPageLogic::kGenRandomUserPath), 2);
    EXPECT_EQ(f.service.requestCount(OVPassport::kRegisterPath), 0);
    EXPECT_EQ(f.ui->open, 0);
}

TEST(SignupPage, EmptyFormMarksThePasswordAndCopyShowsCopied) {
    SignInFixture f;
    f.openSheet(true);
    ASSERT_TRUE(waitUntil([&] { return !accountIdShown(f).isEmpty(); }));
    f.click("signupButton");
    EXPECT_TRUE(f.marked("signupPasswordField"));
    // Only the first empty field is marked; the confirmation is not blamed while there is no
    // password to confirm.
    EXPECT_FALSE(f.marked("signupConfirmField"));
    f.click("signupCopyButton");
    EXPECT_EQ(f.copied, accountIdShown(f));
    EXPECT_TRUE(f.ui->toasts.contains(S::current().copied()));
}

// The sign-up form scrolls with the app's thin bar in the theme's colours, never the toolkit's
// own light bar with arrow buttons; a theme change restyles it.
TEST(SignupPage, TheScrollBarIsThinAndFollowsTheTheme) {
    SignInFixture f;
    f.openSheet(true);
    auto *page = qobject_cast<SignupPage *>(f.currentPage());
    ASSERT_NE(page, nullptr);
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        OVThemeManager::shared().changeTheme(mode);
        // The new style is applied after changeTheme() returns, so the bar is measured only once
        // the page has settled.
        ASSERT_TRUE(waitSettled());  // restyled
        SCOPED_TRACE(mode == ThemeMode::dark ? "dark" : "light");
        ASSERT_TRUE(bar->isVisible());
        EXPECT_LE(bar->width(), 8) << "no arrow buttons";
        // The track is see-through: at its bottom (the handle is at the top) the page shows.
        const QImage picture = page->grab().toImage();
        // The middle of the bar, three pixels above its lower end, turned from the bar's
        // coordinates into the page's.
        const QPoint track = bar->mapTo(page, QPoint(bar->width() / 2, bar->height() - 3));
        // The picture is in device pixels and the point in logical ones: at a ratio of 2, the
        // point (390, 500) is read at (780, 1000).
        EXPECT_EQ(QColor(picture.pixel(track * picture.devicePixelRatio())).name(),
                  OVThemeManager::shared().tokens().color_bg_1().name());
    }
    // The theme outlives this fixture, so a fixed one is left for the tests that follow.
    OVThemeManager::shared().changeTheme(ThemeMode::light);
}
