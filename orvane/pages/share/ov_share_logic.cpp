/*
 * Holds the invitation code and the reward figures for the share page and runs its copy, paste,
 * link and submit actions. initial() takes the code from the current user, subscribes to later
 * changes and starts the request for the figures without waiting for it. Changes to the code and
 * the figures are announced through update(), each with its own key. The coroutines keep a
 * QPointer to this object and test it after a wait, as the object may be gone by then.
 */
#include "orvane/pages/share/ov_share_logic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUrlQuery>

#include "orvane/generated/s.h"
#include "orvane/net_req/ov_all_req.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/request_error.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/ov_events_util.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {
void copyText(const QString &text) {
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}
}  // namespace

OVShareLogic::OVShareLogic(QObject *parent) : OVLogic(parent) {}

void OVShareLogic::initial() {
    const std::optional<OVUserInfo> &info = OVUser::shared().userInfo();
    // No user, or a user without a name, gives an empty code.
    state_.invCode = info ? info->userName.value_or(QString()) : QString();
    userInfoSubscription_ = OVEventsUtil::onUserInfoChanged([this](const UserInfoEvent &event) {
        // The same rule as at the start: an event without user info empties the code.
        state_.invCode = event.userInfo ? event.userInfo->userName.value_or(QString()) : QString();
        update({kCodeUpdate});
    });
    update({kCodeUpdate});
    startDetached(getRewardInfo(), "referral figures");
}

QCoro::Task<void> OVShareLogic::getRewardInfo() {
    QPointer<OVShareLogic> self(this);
    OVRewardInfo info;
    try {
        // The reply goes into a local, so state_ is touched only after the check below.
        info = co_await OVAllReq::ovGetRewardInfo();
    } catch (const std::exception &) {
        // The request layer has shown the service's message; the figures stay.
        co_return;
    }
    if (!self) co_return;
    state_.rewardInfo = info;
    update({kRewardUpdate});
}

void OVShareLogic::onCopy() {
    copyText(state_.invCode);
    OVToast::show(S::current().copiedToClipboard());
}

// The page name is appended to webBase as it stands, so webBase must end with a slash. Code "A&1"
// and language "en" give "register?inviteCode=A%261&lang=en" after the base; without the encoding
// the code would end at "A".
QUrl OVShareLogic::shareUrl(const QString &webBase, const QString &code, const QString &languageTag, bool storeBuild) {
    QUrl url(webBase + (storeBuild ? QStringLiteral("api/referral") : QStringLiteral("register")));
    // Encoded here so that "&", "=", "+" or "#" in a value stay inside it.
    auto encoded = [](const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("inviteCode"), encoded(code));
    query.addQueryItem(QStringLiteral("lang"), encoded(languageTag));
    if (storeBuild) query.addQueryItem(QStringLiteral("platform"), QStringLiteral("12"));
    url.setQuery(query);
    return url;
}

void OVShareLogic::onShareUrl() {
    const QUrl url = shareUrl(OVReqUtils::firstWeb().value_or(QString()), state_.invCode,
                              OVLanguageUtils::shared().currentLanguage(), OVCommonUtils::isReviewStorePackage());
    // FullyEncoded keeps the escapes in the copied text, where the default form may turn some of
    // them back into plain characters.
    copyText(url.toString(QUrl::FullyEncoded));
    OVToast::show(S::current().shareCopiedToClipboard());
}

void OVShareLogic::onPaste() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // Replaces what was typed before; with no clipboard the input is emptied.
    state_.inviteCodeController.setText(clipboard ? clipboard->text() : QString());
}

// The code is taken by value, so the coroutine's frame owns it; a reference could dangle once the
// caller has gone on.
QCoro::Task<void> OVShareLogic::fillInviteCode(QString code) {
    if (code.isEmpty()) {
        OVToast::show(S::current().shareInputInvitationCodePlaceholder());
        co_return;
    }
    QPointer<OVShareLogic> self(this);
    OVLoadingTicket loading;
    try {
        co_await OVAllReq::ovFillInviteCode(code);
    } catch (const OVUnSuccessException &) {
        // The request layer has shown the service's message; the dialog keeps the code.
        co_return;
    } catch (const std::exception &) {
        // Covers failures other than the service's own refusal, which is handled above without a
        // second toast.
        OVToast::show(S::current().networkErrorMsg());
        co_return;
    }
    if (!self) co_return;
    // Read again before the dialog closes. getRewardInfo() handles its own request errors, so a
    // failed refresh still lets the dialog close.
    co_await getRewardInfo();
    // Tested again because the refresh was another wait, and it returns normally even when this
    // object has gone.
    if (!self) co_return;
    loading.close();
    CommonAlertWidget::dissmiss();
}

}  // namespace ov

#include "moc_ov_share_logic.cpp"
