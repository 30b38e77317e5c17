#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QTest>
#include <QJsonObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRegularExpression>

#include "tests/support/launch.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/req_user_service.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/ov_user_request_session.h"
#include "orvane/pages/passport/login/ov_login_page.h"
#include "orvane/pages/passport/overlay_passport_sheet.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/route/overlay_entry.h"
#include "orvane/route/overlay_host.h"
#include "orvane/route/shell_state.h"
#include "orvane/utils/prefs.h"
#include "orvane/widgets/app_back_button.h"
#include "orvane/pages/passport/passport_sheet.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/service_ui.h"
#include "orvane/utils/sp_util.h"
#include "tests/host/api_fixture.h"
#include "tests/net_req/request_fixture.h"

using namespace ov;
using namespace ov::test;
using standins::PathRule;
using standins::ServiceReply;

namespace {

const QString kDemoPassword = QStringLiteral("corvantis-demo");

struct RecordingSheet : PassportSheet {
    QList<bool> shown;  // registerPage of each
    int closes = 0;
    bool mountsAtOnce = true;
    bool mounted = false;
    std::function<void()> onClosed;

    void show(bool registerPage, std::function<void()> closed) override {
        shown << registerPage;
        if (onClosed) std::exchange(onClosed, nullptr)();  // replaced under the same tag
        mounted = mountsAtOnce;
        onClosed = std::move(closed);
    }
    void close() override {
        ++closes;
        mounted = false;
        if (onClosed) std::exchange(onClosed, nullptr)();
    }
    bool isMounted() const override { return mounted; }
};

struct RecordingUi : ServiceUi {
    QStringList log;
    int open = 0;  // loading boxes shown and not closed
    void showLoading(const QString &message) override {
        log << "loading:" + message;
        open = 1;
    }
    void dismissLoading() override {
        log << "dismiss";
        open = 0;
    }
    void showToast(const QString &text) override { log << "toast:" + text; }
    void showMainWindow() override {}
};

struct Counter {
    explicit Counter(QString event)
        : subscription(EventBus::shared().listen([this, event](const QString &fired) {
              if (fired == event) ++count;
          })) {}
    int count = 0;
    EventSubscription subscription;
};

void resetUser() {
    OVUser &user = OVUser::shared();
    user.setToken(std::nullopt);
    user.setUserId(std::nullopt);
    user.setUserInfo(std::nullopt);
    user.setSingboxConfigString(std::nullopt);
}

// The sign-in service on the request client, which sends through the real host to the stand-in.
struct PassportFixture : ApiFixture, RequestClientParts {
    DeviceScope device;
    std::shared_ptr<RecordingSheet> sheet = std::make_shared<RecordingSheet>();
    std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
    OVPassport passport;

    PassportFixture() : RequestClientParts({service.baseUrl()}) {
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(SpUtil::remove(prefs::userRecord.key()));
        resetUser();
        OrVaneChannel::install(&messenger);
        client.setSession(std::make_shared<OVUserRequestSession>(OVUser::shared()));
        OVUser::shared().setUserService(std::make_shared<ReqUserService>(client));
        passport.setRequests(&client);
        passport.setSheet(sheet);
        passport.setUi(ui);
        passport.setAlert(alert);
        passport.setSettleDelay(std::chrono::milliseconds(50));
        passport.setSignOutDelay(std::chrono::milliseconds(50));
        runToEnd(client.ovInitDio());
    }
    ~PassportFixture() {
        spin(30);
        OVUser::shared().setUserService(nullptr);
        resetUser();
        OrVaneChannel::install(nullptr);
    }
};

}  // namespace

TEST(Passport, PasswordSignInThroughTheSheetStoresTheTokenFiresOnceAndClosesTheSheet) {
    PassportFixture f;
    Counter logins(EventKeys::kovPassportLoginStatusChanged);
    auto outcome = launch(f.passport.login());
    ASSERT_EQ(f.sheet->shown, QList<bool>{false});
    EXPECT_TRUE(f.passport.isShowing());

    EXPECT_TRUE(QCoro::waitFor(f.passport.loginWithUserAccountAndPwd(kDemoPassword, ApiFixture::kUser)));
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_TRUE(**outcome);
    EXPECT_TRUE(OVUser::shared().isLoggedIn());
    EXPECT_EQ(f.service.tokenOwner(*OVUser::shared().token()), ApiFixture::kUser);
    EXPECT_FALSE(SpUtil::getString(prefs::userRecord.key()).isEmpty());
    EXPECT_EQ(logins.count, 1);
    EXPECT_EQ(f.sheet->closes, 1);
    EXPECT_FALSE(f.passport.isShowing());
    EXPECT_EQ(f.ui->log, (QStringList{"loading:" + S::current().logining(), "dismiss",
                                      "loading:" + S::current().init_ing_config(), "dismiss"}));

    // The password travels enciphered, and the device comes along.
    const QJsonObject body = f.service.requests(OVPassport::kLoginPath).first().json();
    EXPECT_NE(body.value("password").toString(), kDemoPassword);
    EXPECT_EQ(f.service.cipher().decipher(body.value("password").toString()), kDemoPassword);
    EXPECT_FALSE(body.value("deviceId").toString().isEmpty());
    EXPECT_EQ(body.value("username").toString(), ApiFixture::kUser);

    // Signed in now: login() answers at once, without a sheet.
    EXPECT_TRUE(QCoro::waitFor(f.passport.login()));
    EXPECT_EQ(f.sheet->shown.size(), 1);
}

TEST(Passport, SigningInWithTheCurrentAccountSendsNothing) {
    PassportFixture f;
    OVUser::shared().setUserId(ApiFixture::kUser);
    OVUserInfo info;
    info.email = QStringLiteral("demo@corvantis.example");
    OVUser::shared().setUserInfo(info);
    for (const QString &account : {ApiFixture::kUser, QStringLiteral("demo@corvantis.example")}) {
        EXPECT_FALSE(QCoro::waitFor(f.passport.loginWithUserAccountAndPwd(kDemoPassword, account))) << account.toStdString();
    }
    EXPECT_EQ(f.service.requestCount(OVPassport::kLoginPath), 0);
    EXPECT_EQ(f.ui->log, QStringList(2, "toast:" + S::current().already_login()));
}

// Replies that do not sign in: false, the loading box closed, and an alert only where the
// service said why or the service could not be reached.
TEST(Passport, SignInRepliesThatDoNotSignInLeaveNoLoadingBox) {
    struct Case {
        const char *name;
        std::optional<ServiceReply> reply;  // none: the service's own answer
        bool drop;
        QString password;
        QString alert;  // "" none
        bool retry;
    };
    const QList<Case> cases = {
        {"wrong password", std::nullopt, false, "wrong", "Incorrect account or password", false},
        {"200 without a token", ServiceReply::json({{"code", 200}, {"msg", "success"}}), false, kDemoPassword, "", false},
        {"refused without a message", ServiceReply::json({{"code", 1009}, {"msg", ""}}), false, kDemoPassword, "", false},
        {"unreachable", std::nullopt, true, kDemoPassword, "*", true},
    };
    for (const Case &c : cases) {
        PassportFixture f;
        Counter logins(EventKeys::kovPassportLoginStatusChanged);
        if (c.reply || c.drop) {
            PathRule rule;
            rule.reply = c.reply;
            rule.drop = c.drop;
            f.service.setRule(OVPassport::kLoginPath, rule);
        }
        EXPECT_FALSE(QCoro::waitFor(f.passport.loginWithUserAccountAndPwd(c.password, ApiFixture::kUser))) << c.name;
        EXPECT_EQ(f.ui->open, 0) << c.name;
        EXPECT_FALSE(OVUser::shared().isLoggedIn()) << c.name;
        EXPECT_EQ(logins.count, 0) << c.name;
        if (c.alert.isEmpty()) {
            EXPECT_TRUE(f.alert->shown.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(f.alert->shown.size(), 1) << c.name;
        const AlertRequest &shown = f.alert->shown.first();
        if (c.alert != "*") {
            EXPECT_EQ(shown.message, c.alert) << c.name;
        }
        EXPECT_EQ(shown.title, S::current().common_tip());
        EXPECT_EQ(shown.showCancel, c.retry) << c.name;
        EXPECT_EQ(shown.actionTitle, c.retry ? S::current().retry() : S::current().win_other_VPN_detected_confirm())
            << c.name;
        EXPECT_EQ(bool(shown.onAction), c.retry) << c.name;
    }
}

TEST(Passport, AClosedSheetAnswersFalseAfterItSettles) {
    PassportFixture f;
    auto outcome = launch(f.passport.login(true, false));
    EXPECT_EQ(f.sheet->shown, QList<bool>{true});
    // While it is open, another sheet is refused.
    EXPECT_FALSE(QCoro::waitFor(f.passport.login()));
    f.sheet->close();
    EXPECT_FALSE(outcome->has_value());
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_FALSE(**outcome);
    EXPECT_FALSE(f.passport.isShowing());
}

// Two sheets asked for before the first is on screen: the first caller is answered, not left
// waiting forever.
TEST(Passport, ASheetReplacedBeforeItWasMountedAnswersItsCallerFalse) {
    PassportFixture f;
    f.sheet->mountsAtOnce = false;
    auto first = launch(f.passport.login());
    auto second = launch(f.passport.login());
    ASSERT_TRUE(waitUntil([&] { return first->has_value(); }));
    EXPECT_FALSE(**first);
    EXPECT_FALSE(second->has_value());
    // The first sheet's late settle leaves the second one alone.
    spin(150);  // a fixed wait
    EXPECT_FALSE(second->has_value());
    EXPECT_TRUE(f.passport.isShowing());
    f.sheet->close();
    ASSERT_TRUE(waitUntil([&] { return second->has_value(); }));
    EXPECT_FALSE(**second);
}

TEST(Passport, RegistrationCarriesItsIntegrityFieldsOnlyInsideData) {
    PassportFixture f;
    Counter logins(EventKeys::kovPassportLoginStatusChanged);
    const QVariantMap fields{{"userName", "80000077"}, {"password", "new-secret-1"}, {"email", "new@corvantis.example"}};
    EXPECT_TRUE(QCoro::waitFor(f.passport.registerAccount(fields)));
    EXPECT_EQ(f.service.tokenOwner(OVUser::shared().token().value_or(QString())), "80000077");
    EXPECT_TRUE(waitUntil([&] { return logins.count == 1; }));
    EXPECT_EQ(f.ui->open, 0);

    const QJsonObject body = f.service.requests(OVPassport::kRegisterPath).first().json();
    for (const char *key : {"clientTime", "clientNonce", "clientSign"}) EXPECT_FALSE(body.contains(key)) << key;
    EXPECT_EQ(f.service.cipher().decipher(body.value("password").toString()), "new-secret-1");
    const QJsonObject inner =
        QJsonDocument::fromJson(f.service.cipher().decipher(body.value("data").toString()).value_or(QString()).toUtf8()).object();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(inner.value("clientSign").toString()).hasMatch());
    EXPECT_EQ(inner.value("userName"), "80000077");

    // The same name again is refused: false, and the box is closed.
    resetUser();
    EXPECT_FALSE(QCoro::waitFor(f.passport.registerAccount(fields)));
    EXPECT_EQ(f.ui->open, 0);
    EXPECT_FALSE(OVUser::shared().isLoggedIn());
}

TEST(Passport, AccountDeletionIsDoneOnlyWhenTheServiceConfirmsIt) {
    PassportFixture f;
    OVUser::shared().setToken(f.service.issueToken(ApiFixture::kUser));
    EXPECT_TRUE(QCoro::waitFor(f.passport.deleteAccount()));

    // An expired session comes back as a "401" reply, not as an error: not deleted.
    OVUser::shared().setToken(QStringLiteral("expired"));
    f.service.setRule(f.kRenewalPath, PathRule{ServiceReply::failure(1003, "no"), 0, false, false, -1});
    EXPECT_FALSE(QCoro::waitFor(f.passport.deleteAccount()));

    PathRule drop;
    drop.drop = true;
    f.service.setRule(OVPassport::kDestroyPath, drop);
    OVUser::shared().setToken(f.service.issueToken(ApiFixture::kUser));
    EXPECT_FALSE(QCoro::waitFor(f.passport.deleteAccount()));
}

TEST(Passport, SignOutEndsSignedOutWhetherOrNotTheServiceIsReached) {
    for (const bool reachable : {true, false}) {
        PassportFixture f;
        Counter logins(EventKeys::kovPassportLoginStatusChanged);
        Counter infos(EventKeys::kOVUserInfoChangedNotification);
        Counter closes(EventKeys::kvpnShouldCloseNotificationKey);
        const QString token = f.service.issueToken(ApiFixture::kUser);
        OVUser::shared().setToken(token);
        OVUser::shared().setUserId(ApiFixture::kUser);
        OVUser::shared().setSingboxConfigString(QStringLiteral("{}"));
        if (!reachable) {
            PathRule drop;
            drop.drop = true;
            f.service.setRule(OVPassport::kLogoutPath, drop);
        }
        QCoro::waitFor(f.passport.signOut(true));
        EXPECT_GE(f.service.requestCount(OVPassport::kLogoutPath), 1);
        EXPECT_FALSE(OVUser::shared().isLoggedIn());
        EXPECT_FALSE(OVUser::shared().userId().has_value());
        EXPECT_FALSE(QCoro::waitFor(OVUser::shared().config()).has_value());
        ASSERT_TRUE(waitUntil([&] { return logins.count == 1 && infos.count == 1 && closes.count == 1; }));
        if (reachable) {
            EXPECT_TRUE(f.service.tokenOwner(token).isEmpty());
        }
    }

    // Signed out already: nothing is sent, the events still come.
    PassportFixture f;
    Counter logins(EventKeys::kovPassportLoginStatusChanged);
    QCoro::waitFor(f.passport.signOut(true));
    EXPECT_EQ(f.service.requestCount(OVPassport::kLogoutPath), 0);
    EXPECT_TRUE(waitUntil([&] { return logins.count == 1; }));
}

// The real sheet over a window: it slides up on its own navigator, counts as the sign-in sheet
// while open, and its back button closes it, which answers the caller false.
TEST(PassportSheetOverlay, TheSheetSlidesUpAndItsBackButtonClosesIt) {
    OverlaySettings saved = OverlaySettings::shared();
    OverlaySettings::shared() = {.fade = std::chrono::milliseconds::zero(),
                                 .toastShown = std::chrono::milliseconds(60)};
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        OVThemeManager::shared().changeTheme(mode);
        QWidget root;
        root.resize(551, 600);
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        OverlayHost::install(&root);
        OVPassport passport;
        passport.setSettleDelay(std::chrono::milliseconds(20));
        auto outcome = launch(passport.login(false, true));
        ASSERT_TRUE(ShellState::isSignInSheetShown());
        auto *sheet = root.findChild<PassportSheetView *>();
        ASSERT_NE(sheet, nullptr);
        const int startY = sheet->mapTo(&root, QPoint()).y();
        EXPECT_GT(startY, 0) << "it starts below its place";
        // A slow build draws few frames of the slide, so the end of the slide is awaited, not timed.
        const QPointer<QPropertyAnimation> slide =
            sheet->findChild<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(slide, nullptr);
        EXPECT_TRUE(waitUntil([&] { return slide.isNull() || slide->state() == QAbstractAnimation::Stopped; }, 3000))
            << "the slide ends";
        EXPECT_EQ(sheet->mapTo(&root, QPoint()).y(), 0);
        ASSERT_NE(root.findChild<OVLoginPage *>(), nullptr);
        const QString file = QDir::temp().filePath(mode == ThemeMode::dark ? "passport_sheet_dark.png" : "passport_sheet_light.png");
        EXPECT_TRUE(root.grab().save(file));

        auto *back = sheet->findChild<QWidget *>("passportNavBarIcon");
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
        EXPECT_FALSE(**outcome);
        EXPECT_FALSE(ShellState::isSignInSheetShown());
    }
    OverlaySettings::shared() = saved;
    OVThemeManager::shared().changeTheme(ThemeMode::system);
    ShellState::setSignInSheetProbe({});
}
