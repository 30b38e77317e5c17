#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace ov {

// Turns a notice's target into an action: a web address opens in the browser, an in-app place
// selects a tab of the main window or opens the referral page.
class OVNotificationRoute {
public:
    static inline const QString kPageNotFound = QStringLiteral("Page not found");
    // How long after selecting the Mine tab the referral page is opened.
    static constexpr std::chrono::milliseconds kInviteDelay{100};

    // A target beginning with "http" opens as a web page (not awaited); "/home", "/nodes",
    // "/profile", "/notice" and "/invitefriend" (exactly) go to their places. None for those;
    // "Page not found" for anything else, which has no other effect.
    static std::optional<QString> toPage(const QString &target);

    // Opens `address` in the browser. An https address on one of the service's own hosts (the
    // hosts of the request client's API and web lists) gets
    // the session and client parameters appended ("?tk=...&platform=...&lang=...&app_instance_id=",
    // always after a "?", nothing encoded; "tk" only while signed in); any other address opens
    // unchanged. A link the desktop cannot open is copied, without the session, and the user told.
    static QCoro::Task<void> toWebPage(QString address);

    static void toHomePage();
    static void toNodes();
    static void toProfile();
    static void toNotice();
    // The Mine tab now, the referral page inside it 100 ms later.
    static void toInviteFriend();

    // The link for `address` with its parameters, as toWebPage builds it.
    static QString webLink(const QString &address, const std::optional<QString> &encipheredToken,
                           const QString &deviceType, const QString &languageTag);
    // True for an https address whose host is the host of one of `serviceBases`.
    static bool isServiceLink(const QString &address, const QStringList &serviceBases);
};

}  // namespace ov
