/*
 * Holds the shown notices and the unread dot, and keeps both in step with the service. A tap that
 * marks a notice read posts an id list, flips that one row in place and then starts a full reload,
 * which replaces the list and sets the dot from it. Each request runs as a coroutine that may
 * outlive the controller, so its members are touched again only after a check.
 */
#include "orvane/pages/notices_list/notices_list_page_logic.h"

#include <QPointer>
#include <QStringList>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/route/ov_notification_route.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"

namespace ov {

NoticesListPageLogic &NoticesListPageLogic::obtain() {
    return *ControllerRegistry::shared().findOrPut<NoticesListPageLogic>(
        [] { return std::make_unique<NoticesListPageLogic>(); });
}

NoticesListPageLogic::NoticesListPageLogic(QObject *parent) : OVLogic(parent) {}

QCoro::Task<void> NoticesListPageLogic::getNotices() {
    QPointer<NoticesListPageLogic> self(this);
    std::optional<NoticeListModel> model;
    try {
        model = co_await OVAllReq::ovGetNotices();
    } catch (...) {
        // The request layer has reported it; the shown list stays.
        co_return;
    }
    // A vanished controller or an empty answer ends here, leaving the list and the dot as they
    // were.
    if (!self || !model) co_return;
    state_.model = std::move(*model);
    setDot(state_.model.unread);
    update({kListUpdate});
}

// Puts the tapped id first, then each notice without a link: tapping 12, which has one, while 7
// and 9 have none gives "12,7,9".
QString NoticesListPageLogic::readIds(qint64 noticeId) const {
    QStringList ids{QString::number(noticeId)};
    for (const NoticeModel &notice : state_.model.notice) {
        if (!notice.url || notice.url->isEmpty()) ids << QString::number(notice.noticeId);
    }
    return ids.join(QLatin1Char(','));
}

QCoro::Task<void> NoticesListPageLogic::readNotice(qint64 noticeId) {
    QPointer<NoticesListPageLogic> self(this);
    const QString path = kReadPath + QStringLiteral("?noticeIds=") + readIds(noticeId);
    std::optional<QVariantMap> reply;
    try {
        reply = co_await OVReqUtils::shared().post(path);
    } catch (...) {
        co_return;
    }
    if (!self || !reply) co_return;
    QList<NoticeModel> &notices = state_.model.notice;
    // Searched by id, because a reload may have replaced the list during the wait.
    for (qsizetype i = 0; i < notices.size(); ++i) {
        if (notices[i].noticeId != noticeId) continue;
        notices[i].readed = true;
        emit noticeChanged(int(i));
        break;
    }
    startDetached(getNotices(), "reload the notices");
}

void NoticesListPageLogic::clickNotice(const QString &url) { OVNotificationRoute::toPage(url); }

void NoticesListPageLogic::setDot(bool shown) {
    if (dot_ == shown) return;
    dot_ = shown;
    emit unreadDotChanged(shown);
}

}  // namespace ov

#include "moc_notices_list_page_logic.cpp"
