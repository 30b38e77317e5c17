/*
 * Runs the sign-in sheet and the account requests behind it. A login call opens the sheet and
 * waits on a shared pending outcome, while the sheet's pages send a password sign-in or a
 * registration through this same object. Both hand their token to ovloginSuccess, which gives it
 * to OVUser, announces the change, answers the waiting caller with true and closes the sheet. A
 * sheet that closes without that is answered with false by settle, after a short delay. Since the
 * object can be destroyed during a wait, the coroutines that still need it afterwards hold a
 * QPointer to it and test that first.
 */
#include "orvane/pages/passport/ov_passport.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>


#include "engine/clock.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_base_response.h"
#include "orvane/net_req/ov_req_service.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/passport/login/device_login_model.h"
#include "orvane/pages/passport/login/login_page_logic.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/scan_login/scan_to_login_page_logic.h"
#include "orvane/pages/passport/sign_in_services.h"
#include "orvane/pages/passport/signup/signup_page_logic.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/pages/passport/overlay_passport_sheet.h"
#include "orvane/utils/alert_presenter.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/service_ui.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/wake_signal.h"
#include "orvane/widgets/common_alert_presenter.h"

namespace ov {

// The outcome a sheet's caller waits for; settled once.
struct OVPassport::Pending {
    std::shared_ptr<WakeSignal> wake = std::make_shared<WakeSignal>();
    bool result = false;

    // The first answer wins: after a sign-in has completed it with true, the false that settle
    // sends later changes nothing. The result is written before the signal fires, because the
    // waiter reads it on waking.
    void complete(bool value) {
        if (wake->isFired()) return;
        result = value;
        wake->fire();
    }
};

namespace {

// Takes text only: a number such as 123 gives an empty string here, where a plain toString() would
// give "123".
QString textOf(const QVariantMap &map, const QString &key) {
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Shows the loading box while the endpoint lists are tested again.
QCoro::Task<void> reprobeEndpoints(std::shared_ptr<ServiceUi> ui) {
    // The coroutine holds its own share of `ui`, so the box can still be taken down if the service
    // is destroyed during the probe.
    ui->showLoading(QString());
    co_await OVReqService::shared().ovGetAvailableApiAndWeb();
    ui->dismissLoading();
}

}  // namespace

// Made on first use and never deleted, so its destructor does not run while other statics are
// being torn down at exit.
OVPassport &OVPassport::shared() {
    static OVPassport *passport = new OVPassport();
    return *passport;
}

OVPassport::OVPassport() = default;

// The registration is cleared only if it is still this object's, as another service may have
// opened a sheet since. A waiting login() caller gets false instead of waiting forever.
OVPassport::~OVPassport() {
    if (SignInServices::shared().passport == this) SignInServices::shared().passport = nullptr;
    if (pending_) pending_->complete(false);
}

OVReqUtils &OVPassport::requests() const { return requests_ ? *requests_ : OVReqUtils::shared(); }

// The default is made on first use, so a replacement given through setSheet before that keeps the
// real sheet from being built. ui() and alert() work the same way.
PassportSheet &OVPassport::sheet() {
    if (!sheet_) sheet_ = std::make_shared<OverlayPassportSheet>();
    return *sheet_;
}

ServiceUi &OVPassport::ui() {
    if (!ui_) ui_ = std::make_shared<WindowServiceUi>();
    return *ui_;
}

AlertPresenter &OVPassport::alert() {
    if (!alert_) alert_ = std::make_shared<CommonAlertPresenter>();
    return *alert_;
}

bool OVPassport::isEmailAddress(const QString &text) {
    // Anchored at the very end: "$" alone would also match before a final line feed. "\s" takes
    // the Unicode spaces too.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(
            R"re((([^<>()[\]\\.,;:\s@\"]+(\.[^<>()[\]\\.,;:\s@\"]+)*)|(\".+\"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,})))re")),
        QRegularExpression::UseUnicodePropertiesOption);
    // Mail systems take at most 64 characters before the "@" and 254 in all.
    constexpr qsizetype kMaxLocalPart = 64;
    constexpr qsizetype kMaxAddress = 254;
    if (text.size() > kMaxAddress || text.lastIndexOf(QLatin1Char('@')) > kMaxLocalPart) return false;
    return pattern.match(text).hasMatch();
}

// Signs the text "deviceId:time:nonce" with an MD5 digest in hex. The time and nonce strings
// returned are the very ones that were hashed; formatting either of them anew could make the
// digest disagree with its fields.
QVariantMap OVPassport::integrityFields(const QString &deviceId) {
    const QString time = QString::number(Clock::shared().sinceEpoch().count());
    QByteArray nonce(16, Qt::Uninitialized);
    // fillRange counts in 32-bit words, so 16 bytes are 4 of them. The buffer starts
    // uninitialised, so its size must stay a multiple of 4 to be filled to the end. In hex it
    // becomes 32 characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), nonce.size() / 4);
    const QString nonceText = QString::fromLatin1(nonce.toHex());
    const QByteArray signed_ = (deviceId + QLatin1Char(':') + time + QLatin1Char(':') + nonceText).toUtf8();
    return {{QStringLiteral("clientTime"), time},
            {QStringLiteral("clientNonce"), nonceText},
            {QStringLiteral("clientSign"), QString::fromLatin1(QCryptographicHash::hash(signed_, QCryptographicHash::Md5).toHex())}};
}

// Static, with its own share of the outcome: it touches nothing of the service, so the answer
// still arrives when the destructor is what completes it.
QCoro::Task<bool> OVPassport::waitPending(std::shared_ptr<Pending> pending) {
    co_await WakeSignal::wait(pending->wake);
    co_return pending->result;
}

QCoro::Task<bool> OVPassport::login(bool registerPage, bool switchAccount) {
    // Asking for the sign-up page or for another account opens the sheet even when a session
    // exists.
    if (OVUser::shared().isLoggedIn() && !registerPage && !switchAccount) co_return true;
    // Both conditions are needed: showing_ stays set until settle runs, so a sheet that has
    // already gone does not block a new one during that delay.
    if (showing_ && sheet().isMounted()) co_return false;
    showing_ = true;
    // A caller still waiting on an earlier sheet gets its answer instead of waiting forever.
    if (pending_) pending_->complete(false);
    // The local share is what this call waits on, because the member may be replaced by a later
    // login() or reset by settle before the wait is over.
    auto pending = std::make_shared<Pending>();
    pending_ = pending;
    const quint64 id = ++sheetId_;
    QPointer<OVPassport> self(this);
    // The sheet's pages close it and sign in through the service that opened it.
    SignInServices::shared().passport = this;
    // The callback carries the id of its own sheet, so that settle can tell a late call from a
    // current one.
    sheet().show(registerPage, [self, id] {
        if (!self) return;
        Clock::shared().schedule(self->settleDelay_, self.data(), [self, id] {
            if (self) self->settle(id);
        });
    });
    co_return co_await waitPending(pending);
}

// Clears up after a closed sheet. If sheet 1 closes and sheet 2 opens within the delay, settle(1)
// finds sheetId_ at 2 and returns, leaving the new sheet's controllers and caller alone.
void OVPassport::settle(quint64 sheetId) {
    // A sheet opened since then owns the flag and the pending outcome.
    if (sheetId != sheetId_) return;
    showing_ = false;
    ControllerRegistry &registry = ControllerRegistry::shared();
    registry.remove<LoginPageLogic>();
    registry.remove<SignupPageLogic>();
    registry.remove<ScanToLoginPageLogic>();
    // This is the answer for a sheet closed without a sign-in; after a successful one the outcome
    // is already fixed and the call does nothing.
    if (pending_) pending_->complete(false);
    pending_.reset();
}

// Clears the flag before closing, so a login() made while the sheet is still mounted is not
// refused. It does not answer the waiting caller itself; settle does that unless a sign-in has
// done so already.
QCoro::Task<void> OVPassport::dismiss() {
    showing_ = false;
    sheet().close();
    co_return;
}

// Never raises: a failed takeover ends here with the sheet still open. It can be told from a
// success only by the missing event and the pending outcome left unanswered.
QCoro::Task<void> OVPassport::ovloginSuccess(QString token, bool showDialog) {
    QPointer<OVPassport> self(this);
    OVUser &user = OVUser::shared();
    if (showDialog) ui().showLoading(S::current().init_ing_config());
    quint64 session = 0;
    try {
        // A task runs at once up to its first wait: by then it has taken the token, and the
        // session is this sign-in's.
        auto signingIn = user.loginSuccess(token);
        session = user.session();
        co_await signingIn;
    } catch (const std::exception &) {
        // The sheet stays open: the user can try again.
        if (self && showDialog) ui().dismissLoading();
        co_return;
    }
    if (!self) co_return;
    // Signed out or in again meanwhile: neither the pages nor a sheet hear of this sign-in.
    if (user.session() != session) {
        if (showDialog) ui().dismissLoading();
        co_return;
    }
    EventBus::shared().fire(EventKeys::kovPassportLoginStatusChanged);
    if (showDialog) ui().dismissLoading();
    // The outcome must be true before the sheet closes, because closing leads to settle, which
    // answers false to a caller not yet answered.
    if (pending_) pending_->complete(true);
    co_await dismiss();
}

// Leaves "deviceId" out when there is none, rather than sending it empty. Password sign-in goes on
// without it, while registration stops.
QCoro::Task<QVariantMap> OVPassport::deviceFields() {
    const OVCommonUtils::DeviceRecord record = co_await OVCommonUtils::shared().ovGetDeviceRecord();
    const QVariantMap &device = record.info;
    const QString &deviceId = record.id;
    QVariantMap fields{{QStringLiteral("deviceInfo"), device.value(QStringLiteral("deviceInfo")).toString()},
                       {QStringLiteral("deviceType"), device.value(QStringLiteral("deviceType")).toString()}};
    if (!deviceId.isEmpty()) fields.insert(QStringLiteral("deviceId"), deviceId);
    co_return fields;
}

QCoro::Task<bool> OVPassport::loginWithUserAccountAndPwd(QString password, QString account, bool showLoading) {
    QPointer<OVPassport> self(this);
    const OVUser &user = OVUser::shared();
    // An e-mail address is compared with the session's e-mail and other text with its user id, so
    // "12345" is refused when that id is signed in. The comparison is exact: an address that
    // differs only in case counts as another account and goes to the service.
    const bool sameAccount = isEmailAddress(account) ? (user.userInfo() && user.userInfo()->email == account)
                                                     : (user.userId() && *user.userId() == account);
    if (sameAccount) {
        ui().showToast(S::current().already_login());
        co_return false;
    }

    QVariantMap body = co_await deviceFields();
    if (!self) co_return false;
    body.insert(QStringLiteral("username"), account);
    body.insert(QStringLiteral("password"), OVCommonUtils::oveEncryptStr(password));
    const QString launchTime = prefs::launchTime.value();
    if (!launchTime.isEmpty()) {
        try {
            body.insert(QStringLiteral("peach"), OVCommonUtils::ovDecryptStr(launchTime));
        } catch (const std::exception &) {
            // An unreadable launch time is left out; the service takes the sign-in without it.
        }
    }

    if (showLoading) ui().showLoading(S::current().logining());
    std::optional<QVariantMap> reply;
    try {
        reply = co_await requests().post(kLoginPath, body);
    } catch (const std::exception &error) {
        if (!self) co_return false;
        ui().dismissLoading();
        showRetryAlert(QString::fromUtf8(error.what()));
        co_return false;
    }
    if (!self) co_return false;
    // The box goes before the reply is looked at, so that no alert below appears together with it.
    if (showLoading) ui().dismissLoading();
    if (!reply) co_return false;

    DeviceLoginModel model;
    try {
        model = DeviceLoginModel::fromJson(*reply);
    } catch (const std::exception &) {
        // A reply of the wrong shape ("200" as text) is a failed request, not a sign-in.
        showRetryAlert(S::current().networkErrorMsg());
        co_return false;
    }
    if (model.code == 200) {
        // A 200 without a token gives nothing to take over, so it counts as not signed in.
        if (!model.token || model.token->isEmpty()) co_return false;
        co_await ovloginSuccess(*model.token, showLoading);
        co_return true;
    }
    // Other codes are the service's refusal: its message is shown with a single button and no
    // retry. Without a message the caller just gets false.
    const QString message = model.msg.value_or(QString());
    if (!message.isEmpty()) {
        const S &s = S::current();
        alert().show({.message = message,
                      .title = s.common_tip(),
                      .showCancel = false,
                      .actionTitle = s.win_other_VPN_detected_confirm()});
    }
    co_return false;
}

// The alert's action tests the endpoint lists again; it does not repeat the sign-in, which the
// user has to start anew. The action holds its own share of the UI object, so it works even if the
// service has gone by the time of the tap.
void OVPassport::showRetryAlert(const QString &message) {
    const S &s = S::current();
    ui();  // makes the default one when none was given
    alert().show({.message = message,
                  .title = s.common_tip(),
                  .showCancel = true,
                  .actionTitle = s.retry(),
                  .onAction = [ui = ui_] {
                      startDetached(reprobeEndpoints(ui), "endpoint probe after a failed sign-in");
                  }});
}

QCoro::Task<bool> OVPassport::registerAccount(QVariantMap fields) {
    QPointer<OVPassport> self(this);
    ui().showLoading(QString());
    QVariantMap body = co_await deviceFields();
    if (!self) co_return false;
    const QString deviceId = body.value(QStringLiteral("deviceId")).toString();
    // The integrity fields are computed from the device id, so without one no registration is
    // sent.
    if (deviceId.isEmpty()) {
        ui().dismissLoading();
        co_return false;
    }
    // The page's fields are laid over the device fields, and on an equal key the page's value
    // wins. Only the password is enciphered on its own.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const bool isPassword = it.key() == QLatin1String("password");
        body.insert(it.key(), isPassword ? QVariant(OVCommonUtils::oveEncryptStr(it.value().toString())) : it.value());
    }
    // The copy is taken before "data" is added, so the enciphered text holds all the other fields
    // but not itself. The integrity fields go only into this copy and are not sent in the open
    // part of the body.
    QVariantMap whole = body;
    whole.insert(integrityFields(deviceId));
    body.insert(QStringLiteral("data"),
                OVCommonUtils::oveEncryptStr(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(whole)).toJson(QJsonDocument::Compact))));

    std::optional<QVariantMap> reply;
    try {
        reply = co_await requests().post(kRegisterPath, body);
    } catch (const std::exception &) {
        // The request client has shown the service's message.
        if (self) ui().dismissLoading();
        co_return false;
    }
    if (!self) co_return false;
    ui().dismissLoading();
    // No reply, no "token" and a token that is not text all end up as an empty string, and so as a
    // failed registration.
    const QString token = reply ? textOf(*reply, QStringLiteral("token")) : QString();
    if (token.isEmpty()) co_return false;
    co_await ovloginSuccess(token);
    co_return true;
}

// Sends the close event first, then waits, then tells the service, and only then clears the
// session, so the token is still held while the logout request runs. With callApi false, or with
// nobody signed in, it goes straight to the clearing without the delay.
QCoro::Task<void> OVPassport::signOut(bool callApi) {
    QPointer<OVPassport> self(this);
    EventBus::shared().fire(EventKeys::kvpnShouldCloseNotificationKey);
    OVUser &user = OVUser::shared();
    if (callApi && user.isLoggedIn()) {
        auto pausing = Clock::shared().sleep(signOutDelay_);
        co_await pausing;
        if (!self) co_return;
        try {
            co_await requests().post(kLogoutPath);
        } catch (const std::exception &) {
            // Signed out here whether or not the service heard of it.
        }
        if (!self) co_return;
    }
    // Dropping the token also raises OVUser's session number, which makes replies still on their
    // way for the old session be ignored.
    user.setToken(std::nullopt);
    user.setUserInfo(std::nullopt);
    user.setUserId(std::nullopt);
    user.setSingboxConfigString(std::nullopt);
    // The save reads the user's fields, so it must come after they are cleared. It is not waited
    // for: listeners hear of the sign-out without waiting for the disk.
    startDetached(user.saveUserInfo(), "saving the signed-out record");
    EventBus::shared().fire(EventKeys::kovPassportLoginStatusChanged);
    EventBus::shared().fire(EventKeys::kOVUserInfoChangedNotification);
}

// Only asks the service: the local session and its stored record stay as they are, and clearing
// them is signOut's work. A failed request, no reply and a reply of the wrong shape all give
// false.
QCoro::Task<bool> OVPassport::deleteAccount() {
    std::optional<QVariantMap> reply;
    try {
        reply = co_await requests().get(kDestroyPath);
    } catch (const std::exception &) {
        co_return false;
    }
    if (!reply) co_return false;
    // A "401" comes back without raising: only a success envelope means the account is gone.
    try {
        co_return OVBaseResponse::fromJson(*reply).success();
    } catch (const std::exception &) {
        co_return false;
    }
}

}  // namespace ov

#include "moc_ov_passport.cpp"
