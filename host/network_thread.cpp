#include "host/network_thread.h"

#include <QNetworkReply>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/threads.h"

namespace ov::host {

namespace {

using Hop = engine::SameHostNetwork::Hop;

bool isTransportError(QNetworkReply::NetworkError e) {
    return e != QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied;
}

// The connection-type failures worth another attempt.
bool isRetryable(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

// A body is taken from the reply in pieces of at most this size, joined and let go of on a
// worker later. Below the allocator's direct-block size (HeapSettings), so a piece comes from its
// heap rather than from pages mapped, touched and unmapped for it alone.
constexpr qint64 kBodySlice = 64 * 1024;

// The caller's side of one exchange. Whatever ends the exchange, its reply finishing or going
// with the network, leaves exactly one outcome.
class Settlement {
public:
    Settlement() { promise_.start(); }
    ~Settlement() { settle(NetworkThread::dropped()); }
    Settlement(const Settlement &) = delete;
    Settlement &operator=(const Settlement &) = delete;

    QFuture<HopOutcome> future() { return promise_.future(); }
    void settle(HopOutcome outcome) {
        if (settled_) return;
        settled_ = true;
        promise_.addResult(std::move(outcome));
        promise_.finish();
    }

private:
    QPromise<HopOutcome> promise_;
    bool settled_ = false;
};

// One request on the network thread, a child of its reply: it goes with it.
class HopExchange : public QObject {
public:
    HopExchange(QNetworkReply *reply, Hop hop, std::chrono::milliseconds timeout, qint64 maxBytes,
                std::shared_ptr<Settlement> settlement)
        : QObject(reply), reply_(reply), hop_(std::move(hop)), timeout_(timeout), maxBytes_(maxBytes),
          settlement_(std::move(settlement)) {
        // Our own timer, so that a time-out is known as one (an abort alone looks like a cancel).
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            timedOut_ = true;
            reply_->abort();
        });
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 received, qint64 total) { checkSize(std::max(received, total)); });
        connect(reply, &QNetworkReply::readyRead, this, &HopExchange::drain);
        connect(reply, &QNetworkReply::finished, this, &HopExchange::finish);
        timer_.start(timeout);
    }

private:
    void checkSize(qint64 bytes) {
        if (bytes <= maxBytes_ || tooLarge_) return;
        tooLarge_ = true;
        // Not from inside the reply's own signal.
        QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    void drain() {
        for (;;) {
            checkSize(size_ + reply_->bytesAvailable());
            const qint64 available = std::min(reply_->bytesAvailable(), kBodySlice);
            if (tooLarge_ || available <= 0) return;
            body_.append(reply_->read(available));
            size_ += body_.last().size();
        }
    }

    void finish() {
        timer_.stop();
        settlement_->settle(outcome());
        reply_->deleteLater();
    }

    HopOutcome outcome() {
        HopOutcome outcome;
        const QNetworkReply::NetworkError error = reply_->error();
        if (tooLarge_) {
            outcome.error = tooLargeError();
        } else if (timedOut_) {
            outcome.kind = HopOutcome::Kind::Retryable;
            outcome.error = QStringLiteral("timed out after %1 ms").arg(timeout_.count());
        } else if (isTransportError(error)) {
            // TLS failures land here too and are never retried or ignored.
            outcome.kind = isRetryable(error) ? HopOutcome::Kind::Retryable : HopOutcome::Kind::Failed;
            outcome.error = reply_->errorString();
        } else if (auto next = engine::SameHostNetwork::nextHop(reply_, hop_)) {
            outcome.next = std::move(next);
        } else if (engine::SameHostNetwork::refusedRedirect(reply_)) {
            outcome.error = QStringLiteral("a redirect to another host was refused");
        } else if (const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                   status.isValid()) {
            drain();  // what is left after the end
            if (tooLarge_) {
                outcome.error = tooLargeError();
                return outcome;
            }
            outcome.kind = HopOutcome::Kind::Answer;
            outcome.status = status.toInt();
            outcome.body = std::move(body_);
        } else {
            outcome.error = reply_->errorString();
        }
        return outcome;
    }

    QString tooLargeError() const { return QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes_); }

    QNetworkReply *reply_;
    Hop hop_;
    std::chrono::milliseconds timeout_;
    qint64 maxBytes_;
    std::shared_ptr<Settlement> settlement_;
    QTimer timer_;
    QByteArrayList body_;
    qint64 size_ = 0;
    bool timedOut_ = false;
    bool tooLarge_ = false;
};

}  // namespace

NetworkThread::NetworkThread(QObject *parent) : QObject(parent), network_(new engine::SameHostNetwork) {
    network_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(network_, [] { engine::nameCurrentThread("ov-network"); });
}

NetworkThread::~NetworkThread() {
    // The network goes on its own thread, and its replies with it: every exchange settles.
    QMetaObject::invokeMethod(
        network_, [network = network_] { delete network; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

HopOutcome NetworkThread::dropped() {
    HopOutcome gone;
    gone.error = QStringLiteral("the request was dropped");
    return gone;
}

QFuture<HopOutcome> NetworkThread::send(Hop hop, std::chrono::milliseconds timeout, qint64 maxBytes) {
    auto settlement = std::make_shared<Settlement>();
    QFuture<HopOutcome> future = settlement->future();
    QMetaObject::invokeMethod(
        network_,
        [network = network_, hop = std::move(hop), timeout, maxBytes, settlement = std::move(settlement)]() mutable {
            QNetworkReply *reply = network->send(hop);
            new HopExchange(reply, std::move(hop), timeout, maxBytes, std::move(settlement));
        },
        Qt::QueuedConnection);
    return future;
}

}  // namespace ov::host

#include "moc_network_thread.cpp"
