#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>

namespace ov {

// Whether the network reaches the outside world after a wake. Never raises.
class WakeProbe {
public:
    virtual ~WakeProbe() = default;
    virtual QCoro::Task<bool> probe() = 0;
};

// One direct HTTPS GET of an error page of a widely reachable site, certificates checked: any
// HTTP answer, and a failed TLS handshake (a server was reached), count as reachable; a time-out,
// no route or a failed name lookup do not.
class NetworkWakeProbe : public WakeProbe {
public:
    static inline const QString kDefaultUrl = QStringLiteral("https://www.google.com/404");

    explicit NetworkWakeProbe(QUrl url = QUrl(kDefaultUrl), std::chrono::milliseconds timeout = std::chrono::seconds(5))
        : url_(std::move(url)), timeout_(timeout) {}

    QCoro::Task<bool> probe() override;

private:
    QUrl url_;
    std::chrono::milliseconds timeout_;
};

}  // namespace ov
