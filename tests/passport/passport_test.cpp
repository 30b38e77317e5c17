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
#include "orvane/pages/passport/singbox_config_generator.h"
#include "orvane/pages/passport/user_service.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/service_ui.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_service.h"
#include "tests/host/api_fixture.h"
#include "tests/net_req/request_fixture.h"

using namespace ov;
using namespace ov::test;
using standins::PathRule;
using standins::ServiceReply;

namespace {

const QString kDemoPassword = QStringLiteral("corvantis-demo");
// A second account, a guest who still has the default password, and a third.
const QString kGuestUser = QStringLiteral("80000002");
const QString kGuestPassword = QStringLiteral("corvantis-guest");
const QString kPlainUser = QStringLiteral("80000003");
const QString kPlainPassword = QStringLiteral("corvantis-plain");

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

struct CountingBuild : SingboxConfigGenerator {
    int builds = 0;
    QCoro::Task<bool> generateSingboxConfig() override {
        ++builds;
        co_return true;
    }
};

// The user record as stored, its token deciphered.
struct StoredRecord {
    QString token;
    QString userId;
    bool isSetPwd = false;
};
StoredRecord storedRecord() {
    // A save asked for now is written after any asked for before it.
    QCoro::waitFor(OVUser::shared().saveUserInfo());
    const QJsonObject record = QJsonDocument::fromJson(SpUtil::getString(prefs::userRecord.key()).toUtf8()).object();
    const QString token = record.value("token").toString();
    return {token.isEmpty() ? QString() : OVCommonUtils::ovDecryptStr(token), record.value("userId").toString(),
            record.value("isSetPwd").toBool()};
}

void resetUser() {
    OVUser &user = OVUser::shared();
    user.setToken(std::nullopt);
    user.setUserId(std::nullopt);
    user.setUserInfo(std::nullopt);
    user.setIsSetPwd(false);
    user.setSingboxConfigString(std::nullopt);
}

// The sign-in service on the request client, which sends through the real host to the stand-in.
struct PassportFixture : ApiFixture, RequestClientParts {
    DeviceScope device;
    std::shared_ptr<RecordingSheet> sheet = std::make_shared<RecordingSheet>();
    std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
    std::shared_ptr<CountingBuild> builds = std::make_shared<CountingBuild>();
    OVPassport passport;

    PassportFixture() : RequestClientParts({service.baseUrl()}) {
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(SpUtil::remove(prefs::userRecord.key()));
        resetUser();
        OrVaneChannel::install(&messenger);
        client.setSession(std::make_shared<OVUserRequestSession>(OVUser::shared()));
        OVUser::shared().setUserService(std::make_shared<ReqUserService>(client));
        OVUser::shared().setConfigGenerator(builds);
        passport.setRequests(&client);
        passport.setSheet(sheet);
        passport.setUi(ui);
        passport.setAlert(alert);
        passport.setSettleDelay(std::chrono::milliseconds(50));
        passport.setSignOutDelay(std::chrono::milliseconds(50));
        runToEnd(client.ovInitDio());
    }
    bool signIn(const QString &user, const QString &password) {
        return QCoro::waitFor(passport.loginWithUserAccountAndPwd(password, user));
    }

    ~PassportFixture() {
        // nothing to await: a sheet's settle and a sign-out's pause end at no event of their own;
        // they must end before the user service goes
        spin(30);
        OVUser::shared().setUserService(nullptr);
        OVUser::shared().setConfigGenerator(nullptr);
        resetUser();
        OrVaneChannel::install(nullptr);
    }
};

// A's sign-in waits on its account record, held by the service, while A signs out and B (the
// plain user) signs in; A's sign-in is what is returned, still under way.
std::shared_ptr<std::optional<bool>> signInAWhileBTakesOver(PassportFixture &f) {
    PathRule held;
    held.hold = true;
    held.times = 1;
    f.service.setRule(UserService::kUserInfoPath, held);
    auto signedInA = launch(f.passport.loginWithUserAccountAndPwd(kDemoPassword, ApiFixture::kUser));
    EXPECT_TRUE(waitUntil([&] { return f.service.requestCount(UserService::kUserInfoPath) == 1; }));
    QCoro::waitFor(f.passport.signOut(false));
    EXPECT_TRUE(f.signIn(kPlainUser, kPlainPassword));
    return signedInA;
}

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
    spin(150);  // nothing to await: checks that the first sheet's late settle changes nothing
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

// Account A's record, asked for by its sign-in, comes only after A signed out and B signed in:
// it is B's record that stays and is stored, and A's starts no configuration build.
TEST(Passport, AnAccountRecordThatComesAfterItsSessionEndedIsDropped) {
    PassportFixture f;
    auto signedInA = signInAWhileBTakesOver(f);
    const QString tokenB = OVUser::shared().token().value_or(QString());
    ASSERT_EQ(f.service.tokenOwner(tokenB), kPlainUser);
    ASSERT_EQ(OVUser::shared().userId(), kPlainUser);
    const int builds = f.builds->builds;
    Counter infos(EventKeys::kOVUserInfoChangedNotification);

    ASSERT_EQ(f.service.release(UserService::kUserInfoPath), 1);
    ASSERT_TRUE(waitUntil([&] { return signedInA->has_value(); }));
    EXPECT_EQ(OVUser::shared().token(), tokenB);
    EXPECT_EQ(OVUser::shared().userId(), kPlainUser);
    ASSERT_TRUE(OVUser::shared().userInfo());
    EXPECT_EQ(OVUser::shared().userInfo()->userName, kPlainUser);
    const StoredRecord stored = storedRecord();
    EXPECT_EQ(stored.token, tokenB);
    EXPECT_EQ(stored.userId, kPlainUser);
    EXPECT_EQ(f.builds->builds, builds);
    EXPECT_EQ(infos.count, 0);
}

// A's password check answers after B signed in: B, who has a password of its own, stays no
// guest, in memory and in the stored record.
TEST(Passport, APasswordCheckThatComesAfterItsSessionEndedIsDropped) {
    PassportFixture f;
    ASSERT_TRUE(f.signIn(kGuestUser, kGuestPassword));
    ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(UserService::kDefaultPwdPath) == 1; }));
    PathRule held;
    held.hold = true;
    held.times = 1;
    f.service.setRule(UserService::kDefaultPwdPath, held);
    auto checkedA = launch(OVUser::shared().fetchSetPassword());
    ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(UserService::kDefaultPwdPath) == 2; }));

    QCoro::waitFor(f.passport.signOut(false));
    ASSERT_TRUE(f.signIn(ApiFixture::kUser, kDemoPassword));
    ASSERT_TRUE(waitUntil([] { return OVUser::shared().isSetPwd(); })) << "B's own check";

    ASSERT_EQ(f.service.release(UserService::kDefaultPwdPath), 1);
    ASSERT_TRUE(waitUntil([&] { return *checkedA; }));
    EXPECT_TRUE(OVUser::shared().isSetPwd());
    EXPECT_FALSE(OVUser::shared().isTourists());
    const StoredRecord stored = storedRecord();
    EXPECT_TRUE(stored.isSetPwd);
    EXPECT_EQ(stored.userId, ApiFixture::kUser);
}

// The service refuses A's expired token and the host renews it, but the renewal comes back only
// after A signed out (and B signed in): it signs nobody in again and replaces no other token,
// and the repeated request's record is dropped. Within A's session it is taken, and the same
// request's record lands.
TEST(Passport, ATokenRenewalIsTakenOnlyByTheSessionWhoseTokenItReplaces) {
    enum class Then { StillSignedIn, SignedOut, SignedInAsB };
    const std::pair<const char *, Then> cases[] = {
        {"still signed in", Then::StillSignedIn},
        {"signed out", Then::SignedOut},
        {"signed in as B", Then::SignedInAsB},
    };
    for (const auto &[name, then] : cases) {
        SCOPED_TRACE(name);
        PassportFixture f;
        VPNService app;  // the App's answers to the host's calls
        app.receiveOVNativeMethodCall();
        ASSERT_TRUE(f.signIn(ApiFixture::kUser, kDemoPassword));
        const QString tokenA = OVUser::shared().token().value_or(QString());
        ASSERT_TRUE(waitUntil([] { return OVUser::shared().isSetPwd(); })) << "the sign-in's own password check";
        f.service.expireTokens();
        f.holdRenewal();
        auto refreshedA = launch(OVUser::shared().fetchUserInfo());
        ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(ApiFixture::kRenewalPath) == 1; }));

        QString tokenB;
        if (then != Then::StillSignedIn) QCoro::waitFor(f.passport.signOut(false));
        if (then == Then::SignedInAsB) {
            ASSERT_TRUE(f.signIn(kPlainUser, kPlainPassword));
            tokenB = OVUser::shared().token().value_or(QString());
        }
        // Only those present when an event is fired receive it.
        Counter infos(EventKeys::kOVUserInfoChangedNotification);
        ASSERT_EQ(f.service.release(ApiFixture::kRenewalPath), 1);
        ASSERT_TRUE(waitUntil([&] { return *refreshedA; }, 5000));
        const StoredRecord stored = storedRecord();
        switch (then) {
            case Then::StillSignedIn: {
                const QString renewed = OVUser::shared().token().value_or(QString());
                EXPECT_NE(renewed, tokenA);
                EXPECT_EQ(f.service.tokenOwner(renewed), ApiFixture::kUser);
                EXPECT_EQ(stored.token, renewed);
                // A renewal keeps the session: its request's record lands.
                EXPECT_TRUE(waitUntil([&] { return infos.count == 1; }));
                break;
            }
            case Then::SignedOut:
                EXPECT_FALSE(OVUser::shared().isLoggedIn());
                EXPECT_FALSE(OVUser::shared().userId().has_value());
                EXPECT_TRUE(stored.token.isEmpty());
                EXPECT_EQ(infos.count, 0);
                break;
            case Then::SignedInAsB:
                EXPECT_EQ(OVUser::shared().token(), tokenB);
                EXPECT_EQ(OVUser::shared().userId(), kPlainUser);
                EXPECT_EQ(stored.token, tokenB);
                EXPECT_EQ(stored.userId, kPlainUser);
                EXPECT_EQ(infos.count, 0);
                break;
        }
    }
}

// The service refuses A's expired token, the host renews it, and the repeated request is refused
// too. Within A's session that ends the session as any refusal does; after A signed out and B
// signed in, it leaves B alone.
TEST(Passport, ARefusalAfterATokenRenewalEndsOnlyTheSessionItWasSentIn) {
    const QString refusedPath = QStringLiteral("/app/customer/ovgetRewardInfogo");
    for (const bool signedInAsB : {false, true}) {
        SCOPED_TRACE(signedInAsB ? "signed in as B" : "still signed in");
        PassportFixture f;
        VPNService app;  // the App's answers to the host's calls
        app.receiveOVNativeMethodCall();
        ASSERT_TRUE(f.signIn(ApiFixture::kUser, kDemoPassword));
        ASSERT_TRUE(waitUntil([] { return OVUser::shared().isSetPwd(); })) << "the sign-in's own password check";
        f.service.expireTokens();
        f.holdRenewal();
        PathRule refused;
        refused.reply = ServiceReply::unauthorized();
        refused.times = 2;  // the request and its repetition with the renewed token
        f.service.setRule(refusedPath, refused);
        auto replyA = launch(f.client.get(refusedPath));
        ASSERT_TRUE(waitUntil([&] { return f.service.requestCount(ApiFixture::kRenewalPath) == 1; }));

        QString tokenB;
        if (signedInAsB) {
            QCoro::waitFor(f.passport.signOut(false));
            ASSERT_TRUE(f.signIn(kPlainUser, kPlainPassword));
            tokenB = OVUser::shared().token().value_or(QString());
        }
        ASSERT_EQ(f.service.release(ApiFixture::kRenewalPath), 1);
        ASSERT_TRUE(waitUntil([&] { return replyA->has_value(); }, 5000));
        ASSERT_TRUE(**replyA);
        EXPECT_EQ((**replyA)->value("code").toString(), "401");
        EXPECT_EQ(f.service.requestCount(refusedPath), 2);
        if (signedInAsB) {
            EXPECT_EQ(OVUser::shared().token(), tokenB);
            EXPECT_EQ(storedRecord().token, tokenB);
            EXPECT_TRUE(f.RequestClientParts::signIn->signOuts.isEmpty());
            EXPECT_TRUE(f.alert->shown.isEmpty());
        } else {
            EXPECT_FALSE(OVUser::shared().isLoggedIn());
            EXPECT_TRUE(storedRecord().token.isEmpty());
            EXPECT_EQ(f.RequestClientParts::signIn->signOuts, QList<bool>{false});
            ASSERT_EQ(f.alert->shown.size(), 1);
            EXPECT_EQ(f.alert->shown.first().message, S::current().no_login_status());
        }
    }
}

// A signs in through the sheet, but A's record comes only after A signed out and B signed in
// through the sheet: A's sign-in neither tells the pages of a sign-in nor closes a sheet again.
TEST(Passport, ASignInWhoseSessionEndedMeanwhileAnnouncesNothing) {
    PassportFixture f;
    auto outcome = launch(f.passport.login());
    auto signedInA = signInAWhileBTakesOver(f);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_TRUE(**outcome);
    ASSERT_EQ(f.sheet->closes, 1);
    Counter logins(EventKeys::kovPassportLoginStatusChanged);

    ASSERT_EQ(f.service.release(UserService::kUserInfoPath), 1);
    ASSERT_TRUE(waitUntil([&] { return signedInA->has_value(); }));
    ASSERT_TRUE(waitSettled());  // an event fired is delivered by then
    EXPECT_EQ(logins.count, 0);
    EXPECT_EQ(f.sheet->closes, 1);
    EXPECT_EQ(OVUser::shared().userId(), kPlainUser);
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
