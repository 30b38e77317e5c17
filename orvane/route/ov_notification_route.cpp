/*
 * Sends a notice's target either to the browser or to a tab of the main window. toPage chooses by
 * the text alone and returns without waiting for a web page to open. toWebPage adds client
 * parameters for the service's own hosts and builds two links, one to open and one to copy, of
 * which only the first can carry the session. The tab functions look up ShellTabs when they are
 * called and do nothing while there is none.
 */
#include "orvane/route/ov_notification_route.h"

#include <QCoreApplication>
#include <QUrl>

#include "engine/clock.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/shell_tabs.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/url_opener.h"

namespace ov {

namespace {

// The service's own hosts: every API base and every web base.
QStringList serviceBases() { return OVReqUtils::apiList() + OVReqUtils::webList(); }

void withTabs(void (ShellTabs::*select)()) {
    if (ShellTabs *tabs = ShellTabs::locate()) (tabs->*select)();
}

}  // namespace

std::optional<QString> OVNotificationRoute::toPage(const QString &target) {
    if (target.startsWith(QLatin1String("http"))) {
        startDetached(toWebPage(target), "open a notice link");
        return std::nullopt;
    }
    if (target == QLatin1String("/home")) {
        toHomePage();
    } else if (target == QLatin1String("/nodes")) {
        toNodes();
    } else if (target == QLatin1String("/profile")) {
        toProfile();
    } else if (target == QLatin1String("/notice")) {
        toNotice();
    } else if (target == QLatin1String("/invitefriend")) {
        toInviteFriend();
    } else {
        return kPageNotFound;
    }
    // None means that the target was recognised, not that a page or tab has opened.
    return std::nullopt;
}

// The address is taken by value because the coroutine outlives the caller's string once it is
// suspended.
QCoro::Task<void> OVNotificationRoute::toWebPage(QString address) {
    QString link = address;
    // What the clipboard gets when no browser opens: never the session.
    QString copied = address;
    // The session token goes only to the service's own pages, and only over https.
    if (isServiceLink(address, serviceBases())) {
        const QString language = OVLanguageUtils::shared().currentLanguage();
        const QVariantMap device = co_await OVCommonUtils::shared().ovGetCurrentDeviceInfo();
        const QString deviceType = device.value(QStringLiteral("deviceType")).toString();
        // Read after the wait, so it is the token of the account signed in now, not of the one
        // signed in when the notice was opened.
        const std::optional<QString> &token = OVUser::shared().token();
        std::optional<QString> enciphered;
        // An empty token counts as signed out: "tk" is then left out rather than sent empty.
        if (token && !token->isEmpty()) enciphered = OVCommonUtils::oveEncryptStr(*token);
        link = webLink(address, enciphered, deviceType, language);
        copied = webLink(address, std::nullopt, deviceType, language);
    }
    // webLink encodes nothing, so the link is parsed tolerantly; strict parsing could reject
    // characters in it.
    const QUrl url(link, QUrl::TolerantMode);
    if (url.isValid()) UrlOpener::openOrCopy(url, QUrl(copied, QUrl::TolerantMode));
}

// Without a token, type "desktop" and language "en" append
// "?platform=desktop&lang=en&app_instance_id=", the last value being empty.
QString OVNotificationRoute::webLink(const QString &address, const std::optional<QString> &encipheredToken,
                                     const QString &deviceType, const QString &languageTag) {
    QStringList parameters;
    if (encipheredToken) parameters << QStringLiteral("tk=") + *encipheredToken;
    parameters << QStringLiteral("platform=") + deviceType << QStringLiteral("lang=") + languageTag
               << QStringLiteral("app_instance_id=");
    return address + QLatin1Char('?') + parameters.join(QLatin1Char('&'));
}

bool OVNotificationRoute::isServiceLink(const QString &address, const QStringList &serviceBases) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return false;
    // Whole hosts are compared, without regard to case, so a subdomain of a service host does not
    // match. A base that is not https is passed over even when its host is the same.
    for (const QString &base : serviceBases) {
        const QUrl service(base, QUrl::StrictMode);
        if (service.scheme() == QLatin1String("https") && !service.host().isEmpty() &&
            service.host().compare(url.host(), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

void OVNotificationRoute::toHomePage() { withTabs(&ShellTabs::toDesktopHomePage); }

void OVNotificationRoute::toNodes() { withTabs(&ShellTabs::toDesktopNodesPage); }

void OVNotificationRoute::toProfile() { withTabs(&ShellTabs::toDesktopProfilePage); }

void OVNotificationRoute::toNotice() { withTabs(&ShellTabs::toDesktopNoticePage); }

void OVNotificationRoute::toInviteFriend() {
    toProfile();
    Clock::shared().schedule(kInviteDelay, QCoreApplication::instance(), [] {
        // Looked up again when the delay is over, since the tabs found by toProfile may be gone by
        // then.
        if (ShellTabs *tabs = ShellTabs::locate()) tabs->toNamed(QStringLiteral("/share"));
    });
}

}  // namespace ov
