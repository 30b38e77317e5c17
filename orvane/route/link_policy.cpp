/*
 * Sorts an address from service content into one of four actions and carries that action out.
 * classify has no side effects: it tests the support address, then in-app paths against a fixed
 * list, then whatever externalUrl accepts as a link. open starts from that answer and downgrades
 * it to Nothing when the router is absent or the desktop refuses the link. Both take the link from
 * externalUrl, so what is classified is also what is handed over.
 */
#include "orvane/route/link_policy.h"

#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/app_router.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/url_opener.h"
#include "orvane/widgets/ov_loading.h"

namespace ov {

const QStringList &LinkPolicy::allowedRoutes() {
    static const QStringList routes{
        QStringLiteral("/overTheWallNavigationDisconnect"), QStringLiteral("/noticesList"),
        QStringLiteral("/community"),                       QStringLiteral("/share"),
        QStringLiteral("/overTheWallNavigation"),           QStringLiteral("/overTheWallNavigationHome"),
    };
    return routes;
}

namespace {

// A mail link with only the fields of a message: a link must not make the mail program attach
// a file of ours ("attach=") or add hidden recipients.
QUrl mailUrl(QUrl url) {
    static const QStringList fields{QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("subject"), QStringLiteral("body")};
    QStringList kept;
    // The query is split while still fully encoded, so a "%26" inside a body stays part of that
    // body and does not start a new field.
    for (const QString &part : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Names are decoded and lowercased before the comparison: "%61ttach" reads as "attach" and
        // is dropped, "Subject" is kept.
        const QString name = QUrl::fromPercentEncoding(part.section(QLatin1Char('='), 0, 0).toLatin1()).toLower();
        if (fields.contains(name)) kept << part;
    }
    // A null string removes the query together with its "?".
    url.setQuery(kept.isEmpty() ? QString() : kept.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

}  // namespace

QUrl LinkPolicy::externalUrl(const QString &address) {
    // This test sees the untrimmed text. " /share" with a leading space gets past it, but then has
    // no scheme and still ends as an invalid URL.
    if (address.isEmpty() || address.startsWith(QLatin1Char('/'))) return {};
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return url.host().isEmpty() ? QUrl() : url;
    }
    if (scheme == QLatin1String("mailto")) return url.path().isEmpty() ? QUrl() : mailUrl(url);
    return {};
}

LinkPolicy::Action LinkPolicy::classify(const QString &address) {
    // Must come before the "/" rule: the support address begins with "/" too and is not in the
    // list, so it would come out as Nothing.
    if (address == kSupportAddress) return Action::Support;
    // The whole address is compared, so "/share" opens and "/share?x=1" does not.
    if (address.startsWith(QLatin1Char('/'))) return allowedRoutes().contains(address) ? Action::Route : Action::Nothing;
    return externalUrl(address).isValid() ? Action::External : Action::Nothing;
}

LinkPolicy::Action LinkPolicy::open(const QString &address) {
    switch (classify(address)) {
    case Action::Support:
        supportChat();
        return Action::Support;
    case Action::Route:
        if (AppRouter *router = AppRouter::locate()) {
            router->toRootNamed(address);
            return Action::Route;
        }
        return Action::Nothing;
    case Action::External:
        return openExternal(address) ? Action::External : Action::Nothing;
    case Action::Nothing:
        break;
    }
    return Action::Nothing;
}

bool LinkPolicy::openExternal(const QString &address) {
    const QUrl url = externalUrl(address);
    return url.isValid() && UrlOpener::openOrCopy(url);
}

void LinkPolicy::supportChat() {
    OVLoadingTicket loading;
    const OVUser &user = OVUser::shared();
    const QString userName = user.userInfo() ? user.userInfo()->userName.value_or(QString()) : QString();
    OVCommonUtils::ovSupportChat(user.isLoggedIn(), userName, user, OVReqUtils::webList(),
                                 OVLanguageUtils::shared().currentLanguage());
}

}  // namespace ov
