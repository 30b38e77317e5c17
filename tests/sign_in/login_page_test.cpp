/*
 * Drives the sign-in sheet through its named fields and buttons and checks what the user sees,
 * what is remembered and how many sign-in requests reach the test service. A test builds a
 * SignInFixture, opens the sheet and acts on it. The outcome from openSheet stays empty while the
 * sheet is open, then holds true after a sign-in or false after a plain close. Replies,
 * secret-store answers and page changes arrive through the event loop, so waitUntil comes before
 * the checks that depend on them.
 */
#include "tests/sign_in/sign_in_fixture.h"

#include <QClipboard>
#include <QLabel>

#include "orvane/generated/s.h"
#include "orvane/pages/passport/login/ov_login_page.h"
#include "orvane/pages/passport/signup/signup_page.h"
#include "orvane/pages/passport/widgets/passport_nav_bar.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/url_opener.h"
#include "orvane/net_req/ov_req_utils.h"

using namespace ov;
using namespace ov::test;
using standins::PathRule;
using standins::ServiceReply;

namespace {

// Looked up afresh on each call, as the controller lives only as long as the sheet; afterwards the
// result is null.
LoginPageLogic *loginLogic() { return ControllerRegistry::shared().find<LoginPageLogic>(); }

}  // namespace

// Without a browser Forgot Password puts its address on the clipboard and says so, over the sheet.
TEST(LoginPage, ForgotPasswordWithoutABrowserCopiesTheAddressAndSaysSo) {
    // Notes each address it is asked to open and reports failure, which sends the page down its
    // clipboard path.
    struct NoBrowser : UrlOpener {
        QList<QUrl> opened;
        bool openUrl(const QUrl &url) override {
            opened << url;
            return false;
        }
    };
    // The shared slot takes ownership below. This plain pointer stays good until the last line of
    // the test puts the previous opener back.
    auto *opener = new NoBrowser;
    std::unique_ptr<UrlOpener> previous = UrlOpener::replaceShared(std::unique_ptr<UrlOpener>(opener));
    SignInFixture f;
    QCoro::waitFor(OVLanguageUtils::shared().init());  // the link carries the language, as the app starts it
    f.openSheet();
    // Emptied first, so that text left from earlier cannot pass for the copied address.
    QGuiApplication::clipboard()->clear();
    f.click("loginForgetButton");
    ASSERT_TRUE(waitUntil([&] { return !opener->opened.isEmpty(); }));
    const QString address = OVReqUtils::webList().first() + "forgetPwd?lang=en";
    ASSERT_TRUE(waitUntil([&] { return f.root->findChild<QLabel *>("alertMessage") != nullptr; }));
    EXPECT_EQ(f.root->findChild<QLabel *>("alertMessage")->text(), S::current().link_open_failed_copied());
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.first().toString(), address);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_TRUE(ShellState::isSignInSheetShown()) << "the sheet stays";
    UrlOpener::replaceShared(std::move(previous));
}

TEST(LoginPage, BothFieldsEmptyMarksOnlyTheAccount) {
    SignInFixture f;
    f.openSheet();
    f.click("loginSignInButton");
    // Both fields are empty, yet only the account is marked, and the attempt ends before any
    // request is sent.
    EXPECT_TRUE(f.marked("loginAccountField"));
    EXPECT_EQ(f.field("loginAccountField")->errorText(), S::current().username_is_invalid());
    EXPECT_FALSE(f.marked("loginPasswordField"));
    EXPECT_EQ(f.service.requestCount(OVPassport::kLoginPath), 0);
}

// Signs in with blanks around the password, remembers it trimmed in the secret store, and on the
// next opening signs in again with what was remembered.
TEST(LoginPage, SignsInAndAgainWithTheRememberedPassword) {
    SignInFixture f;
    auto outcome = f.openSheet();
    f.type("loginAccountField", ApiFixture::kUser);
    // The blanks must be gone both from what the service checks and from what is stored: the
    // sign-in succeeds and the secret equals the bare password.
    f.type("loginPasswordField", " " + kDemoPassword + " ");
    f.click("loginSignInButton");
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_TRUE(**outcome);
    // The secret is written on its own time after the sign-in, so it needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return f.secrets->secrets.contains(ApiFixture::kUser); }));
    EXPECT_EQ(f.secrets->secrets.value(ApiFixture::kUser), kDemoPassword);
    EXPECT_EQ(SpUtil::getString(prefs::rememberedAccount.key()), ApiFixture::kUser);
    // The password must be in the secret store alone; the older preference entry stays absent.
    EXPECT_FALSE(SpUtil::getDynamic(prefs::rememberedEncryptedPassword.key()).isValid());
    ASSERT_TRUE(waitUntil([&] { return !ShellState::isSignInSheetShown(); }));

    // Signs the user out but leaves the remembered account and password, which the second half
    // needs. The first sheet must be fully gone before another is opened.
    SignInFixture::resetUser();
    ASSERT_TRUE(f.sheetSettled());
    auto again = f.openSheet();
    EXPECT_EQ(f.field("loginAccountField")->text(), ApiFixture::kUser);
    // The account is there as soon as the sheet opens, while the password comes later from the
    // secret store.
    ASSERT_TRUE(waitUntil([&] { return f.field("loginPasswordField")->text() == kDemoPassword; }));
    f.click("loginSignInButton");
    ASSERT_TRUE(waitUntil([&] { return again->has_value(); }));
    EXPECT_TRUE(**again);
    // One request for each sign-in: the second also went to the service and did not reuse the
    // first result.
    EXPECT_EQ(f.service.requestCount(OVPassport::kLoginPath), 2);
}

// Without a secret store the ticked box keeps only the account: the user is told so once, and
// not on the next sign-in.
// Without a secret store the ticked box keeps only the account: the user is told so once, and
// not on the next sign-in.
TEST(LoginPage, WithoutASecretStoreTheTickedBoxSaysOnceThatThePasswordWasNotKept) {
    const QString told = S::current().login_page_password_not_remembered();
    {
        SignInFixture f;
        f.secrets->reachable = false;
        // Both rounds share one fixture, so its list of toasts keeps growing. Round 0 adds the
        // message; a count of 1 after round 1 means it was not repeated.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            SignInFixture::resetUser();
            auto outcome = f.openSheet();
            EXPECT_TRUE(loginLogic()->state().isRememberPassword);
            f.type("loginAccountField", ApiFixture::kUser);
            f.type("loginPasswordField", kDemoPassword);
            f.click("loginSignInButton");
            ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
            EXPECT_TRUE(**outcome);
            // In round 0 this waits for the message to be recorded as told. In round 1 the flag is
            // already set and the wait ends at once.
            ASSERT_TRUE(waitUntil([] { return prefs::passwordNotKeptTold.value(); }));
            ASSERT_TRUE(waitUntil([&] { return !ShellState::isSignInSheetShown(); }));
            ASSERT_TRUE(f.sheetSettled());  // nothing more is said after it
            EXPECT_EQ(f.ui->toasts.count(told), 1);
            EXPECT_EQ(SpUtil::getString(prefs::rememberedAccount.key()), ApiFixture::kUser);
            EXPECT_TRUE(f.secrets->secrets.isEmpty());
        }
    }
    // With a store the password is kept and nothing is said.
    SignInFixture f;
    auto outcome = f.openSheet();
    f.type("loginAccountField", ApiFixture::kUser);
    f.type("loginPasswordField", kDemoPassword);
    f.click("loginSignInButton");
    ASSERT_TRUE(waitUntil([&] { return f.secrets->secrets.contains(ApiFixture::kUser); }));
    EXPECT_FALSE(f.ui->toasts.contains(told));
    // The rounds above left this flag set; here it must read false, as no message was needed.
    EXPECT_FALSE(prefs::passwordNotKeptTold.value());
}

TEST(LoginPage, UntickedBoxForgetsThePasswordEvenWhenTheSignInFails) {
    // One case for each result of the sign-in. The stored password must go in both, so forgetting
    // it cannot depend on success.
    struct Case {
        const char *name;
        QString password;
        bool signsIn;
    } cases[] = {{"fails", QStringLiteral("wrong-password"), false}, {"succeeds", kDemoPassword, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SignInFixture f;
        // Stores an account and a password beforehand. The page fills in the account from this,
        // which is why the test types only a password.
        QCoro::waitFor(f.remembered.remember(ApiFixture::kUser, QStringLiteral("old-password")));
        auto outcome = f.openSheet();
        // The box starts ticked, so one click on its row unticks it.
        f.click("loginRememberRow");
        EXPECT_FALSE(loginLogic()->state().isRememberPassword);
        f.type("loginPasswordField", c.password);
        f.click("loginSignInButton");
        ASSERT_TRUE(waitUntil([&] { return f.secrets->secrets.isEmpty(); }));
        EXPECT_EQ(SpUtil::getString(prefs::rememberedAccount.key()), ApiFixture::kUser) << "the account stays";
        EXPECT_EQ(OVUser::shared().isLoggedIn(), c.signsIn);
    }
}

TEST(LoginPage, EnterIsNotHeldBackByItsOwnFieldsCheck) {
    SignInFixture f;
    f.openSheet();
    // The password goes in first so that the account field is the last one used and Return is
    // pressed there, before its check on leaving has marked the bad text.
    f.type("loginPasswordField", kDemoPassword);
    f.type("loginAccountField", QStringLiteral("not an id"));
    QTest::keyClick(f.field("loginAccountField")->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(OVPassport::kLoginPath) == 1; }));
    EXPECT_TRUE(f.marked("loginAccountField")) << "the check ran after the attempt started";
    // Waits until the first attempt has ended with its alert, so that the next click is held back
    // by the mark and not by an attempt still running.
    ASSERT_TRUE(waitUntil([&] { return !f.alert->shown.isEmpty(); }));
    // A standing mark holds the next Sign In back.
    f.click("loginSignInButton");
    // Gives a request the time to reach the service; without it the count could still be 1 simply
    // because a second request was on its way.
    f.roundTrip();
    EXPECT_EQ(f.service.requestCount(OVPassport::kLoginPath), 1);
}

TEST(LoginPage, AccountAndPasswordRules) {
    const struct {
        const char *text;
        bool number;
    } numbers[] = {{"10001", true}, {"-1.5", true}, {"+7", true}, {".5", true}, {"3.", true}, {"1e5", false},
                   {"inf", false}, {"NaN", false}, {"0x10", false}, {"12\n", false}, {" 12", false}, {"", false}};
    for (const auto &c : numbers) EXPECT_EQ(LoginPageLogic::isNumber(QString::fromUtf8(c.text)), c.number) << c.text;

    SignInFixture f;
    f.openSheet();
    // These go in through the controller and not the field, so a trailing newline reaches the
    // check. All rows use one controller, so "80000001" also shows that the mark set by "1e5" is
    // lifted again.
    const struct {
        const char *account;
        bool mark;
    } accounts[] = {{"a@b.com", false}, {"a@b.com\n", true}, {"abcdefg\n", true}, {"1e5", true}, {"80000001", false}};
    LoginPageLogic *logic = loginLogic();
    for (const auto &c : accounts) {
        logic->setAccount(QString::fromUtf8(c.account));
        logic->checkUserName();
        EXPECT_EQ(logic->state().isAccountError, c.mark) << c.account;
    }
    // The field's clear button runs the check on the empty text, which lifts the mark.
    f.type("loginAccountField", QStringLiteral("bad id"));
    // Leaving the field is what runs its check; typing alone has not marked it.
    f.leaveFields();
    EXPECT_TRUE(f.marked("loginAccountField"));
    // The clear button needs the focus in its field before it appears, hence the wait before the
    // click.
    f.field("loginAccountField")->lineEdit()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return f.field("loginAccountField")->clearButton()->isVisible(); }));
    QTest::mouseClick(f.field("loginAccountField")->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(f.marked("loginAccountField"));

    f.type("loginPasswordField", QStringLiteral("short"));
    f.leaveFields();
    EXPECT_TRUE(f.marked("loginPasswordField"));
    f.type("loginPasswordField", QStringLiteral("abcdefghij0123456789"));
    // Twenty characters are typed and sixteen remain, the most the field holds.
    EXPECT_EQ(f.field("loginPasswordField")->text().size(), 16);
}

// A password kept by an older version in the clear fills the field once moved to the secret
// store; an undecipherable one is dropped and nothing is filled.
TEST(LoginPage, OlderRememberedPasswordsAreMovedOrDropped) {
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "readable" : "undecipherable");
        SignInFixture f;
        // Lays down the account and password as older preferences before the sheet opens, since
        // opening it starts the move.
        QCoro::waitFor(SpUtil::putString(prefs::rememberedAccount.key(), ApiFixture::kUser));
        QCoro::waitFor(SpUtil::putString(prefs::rememberedEncryptedPassword.key(),
                                         readable ? OVCommonUtils::oveEncryptStr(kDemoPassword) : QStringLiteral("garbage")));
        f.openSheet();
        // In both cases the old entry must disappear: once moved, or once found to be
        // undecipherable.
        ASSERT_TRUE(waitUntil([&] { return !SpUtil::getDynamic(prefs::rememberedEncryptedPassword.key()).isValid(); }));
        // A second read of the store answers after the page's own, which fills the fields.
        QCoro::waitFor(f.remembered.password());
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(f.field("loginAccountField")->text(), ApiFixture::kUser);
        EXPECT_EQ(f.field("loginPasswordField")->text(), readable ? kDemoPassword : QString());
        // The box stays ticked even when the old password had to be dropped.
        EXPECT_TRUE(loginLogic()->state().isRememberPassword);
    }
}

TEST(LoginPage, TypingBeforeTheSecretStoreAnswersKeepsTheTypedPassword) {
    SignInFixture f;
    QCoro::waitFor(f.remembered.remember(ApiFixture::kUser, kDemoPassword));
    // Set after the password is stored and before the sheet opens, so the page's own read is slow
    // and the typing below comes in ahead of its answer.
    f.secrets->readDelay = std::chrono::milliseconds(300);
    f.openSheet();
    f.type("loginPasswordField", QStringLiteral("typed-first"));
    // A second read of the slow store answers after the page's own: the typed text stays.
    QCoro::waitFor(f.remembered.password());
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(f.field("loginPasswordField")->text(), QStringLiteral("typed-first"));
}

TEST(LoginPage, TextCode200IsNoSignIn) {
    SignInFixture f;
    PathRule rule;
    // The code is the text "200" and not the number 200. Even with a success message and a token
    // beside it, it must not count as a sign-in.
    rule.reply = ServiceReply::json({{"code", "200"}, {"msg", "success"}, {"token", "abc"}});
    f.service.setRule(OVPassport::kLoginPath, rule);
    auto outcome = f.openSheet();
    f.type("loginAccountField", ApiFixture::kUser);
    f.type("loginPasswordField", kDemoPassword);
    f.click("loginSignInButton");
    // The alert shows that the reply has been handled, so the checks below do not merely run too
    // early.
    ASSERT_TRUE(waitUntil([&] { return !f.alert->shown.isEmpty(); }));
    EXPECT_FALSE(OVUser::shared().isLoggedIn());
    // Still empty, not false: the sheet was neither completed nor closed.
    EXPECT_FALSE(outcome->has_value());
    EXPECT_TRUE(ShellState::isSignInSheetShown());
}

// As root the bar closes the sheet; pushed from the sign-up page it goes back, and neither page
// is ever stacked twice.
TEST(LoginPage, SheetNavigationNeverStacksAPageTwice) {
    {
        SignInFixture f;
        auto outcome = f.openSheet();
        // The sign-in page is the first page of the sheet, so there is nothing to go back to and
        // the bar offers to close.
        EXPECT_EQ(f.find<PassportNavBar>("passportNavBar")->icon(), PassportNavBar::kCloseIcon);
        f.click("loginSignupLink");
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<SignupPage *>(f.currentPage()) != nullptr; }));
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(f.find<PassportNavBar>("passportNavBar")->icon(), PassportNavBar::kBackIcon);
        f.click("signupSigninLink");
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<OVLoginPage *>(f.currentPage()) != nullptr; }));
        // The link on the sign-up page returned to the sign-in page already below it. Pushing
        // another would make the count 2.
        EXPECT_EQ(f.pageCount(), 1);
        f.click("passportNavBarIcon");
        ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
        EXPECT_FALSE(**outcome);
    }
    {
        SignInFixture f;
        // Here the sheet opens on the sign-up page, so the sign-in page is the one pushed and its
        // bar shows the back icon.
        auto outcome = f.openSheet(true);
        ASSERT_NE(qobject_cast<SignupPage *>(f.currentPage()), nullptr);
        f.click("signupSigninLink");
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<OVLoginPage *>(f.currentPage()) != nullptr; }));
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(f.find<PassportNavBar>("passportNavBar")->icon(), PassportNavBar::kBackIcon);
        f.click("loginSignupLink");
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<SignupPage *>(f.currentPage()) != nullptr; }));
        // The mirror of the case above: the link returns to the first sign-up page and leaves one
        // page.
        EXPECT_EQ(f.pageCount(), 1);
        f.click("signupSigninLink");
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<OVLoginPage *>(f.currentPage()) != nullptr; }));
        ASSERT_TRUE(waitSettled());
        f.click("passportNavBarIcon");  // back to the sign-up page, not closed
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<SignupPage *>(f.currentPage()) != nullptr; }));
        // Empty means the sheet is still open; a close would have set it to false.
        EXPECT_FALSE(outcome->has_value());
    }
}

TEST(LoginPage, ControllersGoOnceTheSheetHasClosed) {
    SignInFixture f;
    auto outcome = f.openSheet();
    ASSERT_NE(loginLogic(), nullptr);
    f.click("passportNavBarIcon");
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    // Waited for separately, as the controller may be released only some time after the outcome is
    // set.
    ASSERT_TRUE(waitUntil([&] { return loginLogic() == nullptr; }));
}

TEST(LoginPage, TheKeyboardAloneSignsIn) {
    SignInFixture f;
    auto outcome = f.openSheet();
    // The account field has the focus as the sheet opens: no pointer is needed.
    OVTextFormField *account = f.field("loginAccountField");
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(waitUntil([&] { return account->inputHasFocus(); }, 1000));
    // The keys go to whichever widget has the focus, not to a field found by name, so a wrong
    // focus order makes the test fail. Tab must lead straight from the account to the password.
    QTest::keyClicks(QApplication::focusWidget(), ApiFixture::kUser);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return f.field("loginPasswordField")->inputHasFocus(); }, 1000));
    QTest::keyClicks(QApplication::focusWidget(), kDemoPassword);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }, 8000));
    EXPECT_TRUE(**outcome);
}

TEST(LoginPage, EscapeGoesBackAPageThenClosesTheSheet) {
    SignInFixture f;
    auto outcome = f.openSheet();
    f.click("loginSignupLink");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SignupPage *>(f.currentPage()) != nullptr; }));
    // The page pushed takes the keyboard too.
    ASSERT_TRUE(waitUntil([&] { return f.currentPage()->isAncestorOf(QApplication::focusWidget()); }, 1000));
    ASSERT_TRUE(waitSettled());  // the page's first frame
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<OVLoginPage *>(f.currentPage()) != nullptr; }));
    // The first Escape only went back one page; the outcome is still empty.
    EXPECT_FALSE(outcome->has_value());
    // The focus has to return to the uncovered page, because the second Escape is sent to the
    // focused widget.
    ASSERT_TRUE(waitUntil([&] { return f.field("loginAccountField")->inputHasFocus(); }, 1000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }, 3000));
    // Closing with Escape counts as leaving without a sign-in, like the close icon.
    EXPECT_FALSE(**outcome);
}
