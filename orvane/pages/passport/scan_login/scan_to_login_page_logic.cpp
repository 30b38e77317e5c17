/*
 * Runs the QR sign-in as two coroutines over one shared state: fetchQRCodeImage obtains a link and
 * its request id, then starts checkQrcodeStatus, which polls that id until its chain ends.
 * setPhase publishes progress to whatever listens on kStateId. A wait may outlast the controller
 * or the code it was for, which is why both coroutines carry a QPointer and a copy of generation_.
 */
#include "orvane/pages/passport/scan_login/scan_to_login_page_logic.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include "engine/clock.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/overlay_passport_sheet.h"
#include "orvane/pages/passport/sign_in_services.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/service_ui.h"

namespace ov {

namespace {

// Accepts Int and LongLong alone: 200 gives 200, while a text "200", a double or a missing value
// gives nullopt, which the callers treat as an unusable reply.
std::optional<qint64> wholeNumber(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong: return value.toLongLong();
        default: return std::nullopt;
    }
}

QString text(const QVariant &value) { return value.typeId() == QMetaType::QString ? value.toString() : QString(); }

}  // namespace

ScanToLoginPageLogic::~ScanToLoginPageLogic() { onClose(); }

void ScanToLoginPageLogic::onClose() { pageClosed_ = true; }

void ScanToLoginPageLogic::setPhase(QrPhase phase) {
    state_.phase = phase;
    update({kStateId});
}

void ScanToLoginPageLogic::onReady() { startDetached(fetchQRCodeImage(), "asking for a sign-in code"); }

QCoro::Task<void> ScanToLoginPageLogic::fetchQRCodeImage() {
    QPointer<ScanToLoginPageLogic> self(this);
    // A refresh tap while an earlier call waits moves generation_ from 1 to 2; the earlier call
    // still holds 1, so its late reply is dropped, and an old poll chain stops asking at its next
    // check.
    const quint64 generation = ++generation_;
    setPhase(QrPhase::Requesting);
    SignInServices &services = SignInServices::shared();
    const OVCommonUtils::DeviceRecord device = co_await OVCommonUtils::shared().ovGetDeviceRecord();
    if (!self) co_return;
    auto info = [&device](const char *key) { return device.info.value(QLatin1String(key)).toString(); };
    const QVariantMap body{{QStringLiteral("deviceId"), device.id},
                           {QStringLiteral("deviceInfo"), info("deviceInfo")},
                           {QStringLiteral("deviceType"), info("deviceType")},
                           {QStringLiteral("baseUrl"), services.requestsRef().baseUrl()},
                           {QStringLiteral("systemVersion"), info("systemVersion")},
                           {QStringLiteral("action"), QStringLiteral("qrcodeLogin")}};
    std::optional<QVariantMap> reply;
    try {
        reply = co_await services.requestsRef().post(kLinkPath, body);
    } catch (const std::exception &) {
        // The request layer has said what went wrong; the refresh overlay asks again.
        if (self && generation == generation_) setPhase(QrPhase::Expired);
        co_return;
    }
    if (!self || generation != generation_) co_return;
    setPhase(QrPhase::Showing);
    const QVariantMap data = reply ? reply->value(QStringLiteral("data")).toMap() : QVariantMap();
    const QString link = text(data.value(QStringLiteral("loginQRCodeLink")));
    // Fully decodes the id, so the status request starts from the plain value: a query of
    // loginRequestId=a%2Bb yields a+b. A link with no such item yields an empty id, refused below.
    const QString id = QUrlQuery(QUrl(link).query()).queryItemValue(QStringLiteral("loginRequestId"), QUrl::FullyDecoded);
    // An empty optional differs from 200, so a reply without a whole-number code fails here too.
    if (!reply || wholeNumber(reply->value(QStringLiteral("code"))) != 200 || link.isEmpty() || id.isEmpty()) {
        services.uiRef().showToast(S::current().networkErrorMsg());
        setPhase(QrPhase::Expired);
        co_return;
    }
    // The id must be stored before polling starts: checkQrcodeStatus reads it at once and ends if
    // it is empty.
    loginRequestId_ = id;
    state_.qrcodeLink = link;
    update({kStateId});
    startDetached(checkQrcodeStatus(), "polling the sign-in code");
}

QCoro::Task<void> ScanToLoginPageLogic::checkQrcodeStatus() {
    QPointer<ScanToLoginPageLogic> self(this);
    const quint64 generation = generation_;
    SignInServices &services = SignInServices::shared();
    for (;;) {
        // self is tested first because the other conditions read members. This check also runs
        // after the pause, so closing the page or refreshing during it stops the next request.
        if (!self || pageClosed_ || loginRequestId_.isEmpty() || generation != generation_) co_return;
        const QVariantMap query{{QStringLiteral("loginRequestId"), loginRequestId_}};
        std::optional<QVariantMap> reply;
        try {
            reply = co_await services.requestsRef().get(kStatusPath, query);
        } catch (const std::exception &) {
            // Polling ends; without the overlay an approval made now would never arrive.
            if (self && generation == generation_) setPhase(QrPhase::Expired);
            co_return;
        }
        const QVariantMap data = reply ? reply->value(QStringLiteral("data")).toMap() : QVariantMap();
        const std::optional<qint64> statusCode = wholeNumber(data.value(QStringLiteral("statusCode")));
        if (!statusCode) {
            services.uiRef().showToast(S::current().networkErrorMsg());
            co_return;
        }
        const QrScanStatus status = qrScanStatusFrom(*statusCode);
        // Handled before the check of self and generation below: the token comes from the reply
        // and the services are shared, so nothing of the controller is needed to sign in.
        if (status == QrScanStatus::Confirmed) {
            const QString token = text(data.value(QStringLiteral("data")));
            if (token.isEmpty()) {
                services.uiRef().showToast(S::current().networkErrorMsg());
                co_return;
            }
            if (self) setPhase(QrPhase::Confirmed);
            // Signs in also when the page closed while the answer was on its way.
            co_await services.passportRef().ovloginSuccess(token);
            co_return;
        }
        if (!self || generation != generation_) co_return;
        if (status == QrScanStatus::Expired) {
            setPhase(QrPhase::Expired);
            co_return;
        }
        // The pause starts after the answer, so a reply taking 300 ms and the default 2000 ms put
        // about 2300 ms between two requests.
        auto pausing = Clock::shared().sleep(services.qrPollInterval);
        co_await pausing;
    }
}

void ScanToLoginPageLogic::backBtnTapped() {
    if (PassportSheetView *navigator = SignInServices::shared().sheetNavigator) navigator->pop();
    onClose();
    // Comes last because the registry may destroy this object here.
    ControllerRegistry::shared().remove<ScanToLoginPageLogic>();
}

}  // namespace ov

#include "moc_scan_to_login_page_logic.cpp"
