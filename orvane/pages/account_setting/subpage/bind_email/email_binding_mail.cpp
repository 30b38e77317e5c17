/*
 * Asks the service to mail a binding link and shows the alert that says it was sent; the caller
 * joins the two.
 */
#include "orvane/pages/account_setting/subpage/bind_email/email_binding_mail.h"

#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/reply_map.h"
#include "orvane/route/routes.h"
#include "orvane/widgets/common_alert_widget.h"

namespace ov {

// The address is taken by value, so the coroutine has its own copy while it is suspended.
QCoro::Task<bool> EmailBindingMail::request(QString email) {
    QVariantMap query;
    query.insert(QStringLiteral("email"), email);
    std::optional<QVariantMap> reply;
    try {
        reply = co_await OVReqUtils::shared().get(kPath, query);
    } catch (const std::exception &) {
        co_return false;
    }
    // No reply, or a reply whose "code" is missing or different, counts as not sent.
    co_return reply && ReplyMap::isNumber200(reply->value(QStringLiteral("code")));
}

void EmailBindingMail::showSentAlert() {
    const S &s = S::current();
    CommonAlertOptions options;
    options.showLeftBtn = false;
    options.rightBtnTitle = s.common_ok();
    options.rightBtnTapped = [] { Routes::back(); };
    CommonAlertWidget::show(s.bind_email_page_bind_email_alert_content(), s.common_tip(), options);
}

}  // namespace ov
