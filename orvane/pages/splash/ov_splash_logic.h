#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>

#include "orvane/utils/ov_logic.h"

namespace ov {

// The start-up sequence behind the splash page: the engine layer, the request headers, the
// tested service endpoints and the saved user, then the main window takes the splash page's
// place; the host-call handler, the time-zone report and the launch-finished step follow in
// the background, since the splash page and this controller are gone by then.
class OVSplashLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kStatusId = QStringLiteral("status");
    static constexpr std::chrono::milliseconds kLaunchFinishedDelay{350};
    static inline const QString kTimeZonePath = QStringLiteral("h5/user/correctIp");

    using OVLogic::OVLogic;

    // The status line; empty before the sequence starts.
    const QString &status() const { return status_; }

    // Starts initial(), once: the page calls it when it is first on screen.
    void onReady();
    // The sequence; never fails towards its caller.
    QCoro::Task<void> initial();

    // Reports the local time zone to the service (no user id or no API base: nothing). Sent
    // without the service's headers and not read; failures are ignored.
    static void updateUserTimezone();
    // The report's address for `userName` at the moment `now`.
    static QUrl timeZoneReportUrl(const QString &apiBase, const QString &userName, const QDateTime &now);
    // "UTC" and the whole hours of `offsetSeconds`, sign kept (19800 gives "UTC5", -10800 "UTC-3").
    static QString timeZoneOffsetText(int offsetSeconds);

signals:
    void statusChanged(const QString &status);

private:
    void setStatus(const QString &status);
    // The steps after the main window is up, run by no object of the splash page.
    static QCoro::Task<void> finishLaunch();
    static QCoro::Task<void> correctStaleConnectedFlag();

    QString status_;
    bool started_ = false;
};

}  // namespace ov
