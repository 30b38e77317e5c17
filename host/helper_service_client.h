#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace ov::engine {
class SameHostNetwork;
}

namespace ov::host {

// The host's only client of the helper service on the loopback address. One operation: POST a
// path with an optional JSON body and hand back the reply's JSON object, or nothing.
//   "startSingbox" {"cmd": core command line}   "stopSingbox"   "info"   "macCmd" {"cmd": command}
// Lives on the main thread; any number of requests may be in flight. The token goes nowhere but
// the helper's own address, and only while a socket of the helper's user (root) listens there:
// any user can bind the port when it is free. Redirects are followed only to the same host, no
// cookie is kept, and a reply larger than kMaxReply is dropped unread.
class HelperServiceClient : public QObject {
    Q_OBJECT
public:
    static inline const QString kDefaultBaseUrl = QStringLiteral("http://127.0.0.1:19034/");
    static constexpr std::chrono::milliseconds kDefaultTimeout{60000};
    static constexpr qint64 kMaxReply = 64 * 1024;

    explicit HelperServiceClient(QObject *parent = nullptr);

    // Settings with the product's values as defaults; tests point them at stand-ins.
    void setBaseUrl(const QString &baseUrl) { baseUrl_ = baseUrl; }
    QString baseUrl() const { return baseUrl_; }
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    // The user the helper runs as: nothing is sent while anyone else listens on its port.
    void setListenerUid(uint uid) { listenerUid_ = uid; }
    // Default: helper.token in the home working directory.
    void setTokenFile(const QString &path) { tokenFile_ = path; }
    QString tokenFile() const;

    // Never fails in any other way than by giving nothing: helper down (at once, connection
    // refused), a listener of another user, time-out, a body that cannot be encoded, or a reply
    // that is not a JSON object or is too large.
    // The HTTP status is not looked at. A body with no entries sends no body.
    QCoro::Task<std::optional<QVariantMap>> postToHelperService(QString path, QVariantMap body = {});

private:
    engine::SameHostNetwork *manager_;
    QString baseUrl_ = kDefaultBaseUrl;
    std::chrono::milliseconds timeout_ = kDefaultTimeout;
    QString tokenFile_;
    uint listenerUid_ = 0;
};

}  // namespace ov::host
