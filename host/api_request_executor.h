#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

#include "engine/method_channel.h"
#include "engine/same_host_network.h"
#include "host/network_thread.h"

class QNetworkRequest;

namespace ov::host {

class OVTokenRefreshCoordinator;

struct ApiRequestSettings {
    std::chrono::milliseconds retryPause{500};       // the n-th retry waits n times this
    std::chrono::milliseconds defaultTimeout{8000};  // when the call names none
    qint64 maxReplyBytes = 32 * 1024 * 1024;         // a longer answer counts as a failed transfer
};

// Performs the service requests the App hands over as "apiRequest": one long-lived network
// manager on a thread of its own (redirects only to the same host, no cookies), up to three
// attempts on connection failures, and one repetition after a session token renewal when the
// service answers "401" for a signed-in user. A call may name "totalTimeout" (ms), the time after which the App stops
// waiting: attempts, pauses and the repetition then end by it, so no request outlives its caller.
class ApiRequestExecutor : public QObject {
    Q_OBJECT
public:
    using Headers = QMap<QString, QString>;
    using Reply = std::optional<QVariantMap>;

    static inline const QString kRefreshPath = QStringLiteral("app/tourist/ovrefreshTokenrn");
    static constexpr std::chrono::milliseconds kRefreshTimeout{8000};

    explicit ApiRequestExecutor(QObject *parent = nullptr);
    ~ApiRequestExecutor() override;

    ApiRequestSettings &settings() { return settings_; }
    // Renewals go through the process's coordinator unless told otherwise.
    void setTokenRefreshCoordinator(OVTokenRefreshCoordinator *coordinator) { coordinator_ = coordinator; }
    // Runs with each renewed token, and the token it replaces (the refused request's
    // "Authorization", empty without one), before the request that needed it is repeated.
    void setTokenRefreshedHandler(std::function<void(const QString &token, const QString &replaced)> handler) {
        tokenRefreshed_ = std::move(handler);
    }

    // The "apiRequest" row: answers `result` once, with a reply map, from the main thread.
    void handle(const QVariant &arguments, const engine::MethodResult &result);
    QCoro::Task<QVariantMap> apiRequest(QVariant arguments);

    // One request with its retries: the service's JSON object, the parse-failure map for any
    // other body, or nothing when no HTTP answer came. With a `deadline` no attempt runs past
    // it and no retry starts that could not begin before it.
    QCoro::Task<Reply> performAPIRequest(QString method, QString urlText, std::optional<QVariantMap> query,
                                         std::optional<QVariantMap> body, Headers headers,
                                         std::chrono::milliseconds timeout,
                                         std::optional<QDeadlineTimer> deadline = std::nullopt);

    static QVariantMap failureReply(const QString &msg);
    static QString joinUrl(const QString &baseUrl, const QString &path);

private:
    using Attempt = HopOutcome;
    QCoro::Task<> answer(QVariant arguments, engine::MethodResult result);
    QCoro::Task<Attempt> sendOnce(QNetworkRequest request, QByteArray verb, std::optional<QByteArray> payload,
                                  std::chrono::milliseconds timeout);
    QCoro::Task<Attempt> sendHop(engine::SameHostNetwork::Hop hop, std::chrono::milliseconds timeout);
    QCoro::Task<std::optional<QString>> requestTokenRefresh(QString baseUrl, QString userId, Headers headers);
    static QCoro::Task<std::optional<QString>> refreshOperation(QPointer<ApiRequestExecutor> self, QString baseUrl,
                                                                QString userId, Headers headers);

    ApiRequestSettings settings_;
    NetworkThread *network_;
    OVTokenRefreshCoordinator *coordinator_;
    std::function<void(const QString &, const QString &)> tokenRefreshed_;
};

}  // namespace ov::host
