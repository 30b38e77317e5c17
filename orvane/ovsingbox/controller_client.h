#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace ov {

class WakeSignal;

// One answer of the core's controller (or of an outside URL fetched through the client).
struct ControllerReply {
    int status = 0;   // HTTP status; 0 when none came (no connection, time-out, no base URL)
    QByteArray body;
    QString error;    // why the request failed; empty when an HTTP answer came

    // A 2xx answer.
    bool ok() const { return status >= 200 && status < 300; }
};

// The client of the core's controller interface: one long-lived set of connections, direct
// (never through a proxy), each request limited by an inactivity time-out. The base URL and the
// secret change with every configuration build; requests in flight finish against the old ones.
// Qt opens at most six connections per host and manager, so the client spreads its requests
// over several managers: a batch of 20 delay tests really runs at once. The secret goes only to
// a port where a socket of the core's user (root) listens, checked for every request: any user
// can bind a free port. A reply larger than kMaxReply is dropped. Changes (every method but GET) leave one after the other, each once
// the one before was answered, so the core applies selections in the order they were made.
// UI thread only.
class ControllerClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
    static constexpr int kManagers = 4;
    static constexpr qint64 kMaxReply = 32 * 1024 * 1024;

    explicit ControllerClient(QObject *parent = nullptr);
    ~ControllerClient() override;

    // The controller's base URL ("http://127.0.0.1:9090") and its secret, sent as
    // "Authorization: Bearer <secret>" on requests to that base and nowhere else.
    void setBase(const QString &url, const QString &secret);
    const QString &baseUrl() const { return baseUrl_; }
    // The user the core runs as (root by default; tests name their own).
    void setListenerUid(uint uid) { listenerUid_ = uid; }

    using Query = QList<QPair<QString, QString>>;

    // `path` below the base ("/proxies"; kept as it is, so an encoded segment stays encoded), or
    // an absolute http(s) URL, which is fetched without the secret. Query values are
    // percent-encoded whole ("+", "&" and "=" included). Never raises: a failure is a reply with
    // status 0 or a non-2xx status. Firing `cancel` aborts the request (status 0).
    QCoro::Task<ControllerReply> send(QByteArray method, QString path, Query query = {},
                                      QByteArray jsonBody = {}, std::chrono::milliseconds timeout = kDefaultTimeout,
                                      std::shared_ptr<WakeSignal> cancel = {});

    // Requests sent and not answered yet (tests).
    int inFlight() const;

private:
    QNetworkAccessManager *leastBusy() const;

    QList<QPointer<QNetworkAccessManager>> managers_;
    QString baseUrl_;
    QByteArray secret_;
    uint listenerUid_ = 0;
    std::shared_ptr<QPromise<void>> lastChange_;  // answered when the newest change was
};

}  // namespace ov
