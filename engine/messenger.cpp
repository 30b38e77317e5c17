#include "messenger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <atomic>

namespace ov::engine {

struct Messenger::Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> items;
    Messenger *owner = nullptr;  // cleared under the mutex when the messenger goes away

    void post(std::function<void()> fn) {
        std::lock_guard lock(mutex);
        if (!owner) return;
        items.push_back(std::move(fn));
        QMetaObject::invokeMethod(owner, [o = owner] { o->drainOne(); }, Qt::QueuedConnection);
    }
};

namespace {

// A caller's reply callback. When it is let go undelivered because the messenger went first, the
// caller still gets an answer, the empty reply, from the event loop: no call waits for ever on a
// closed channel. A reply a handler drops while the messenger lives stays unanswered.
template <typename Queue>
struct PendingReply {
    BinaryReply onReply;
    std::weak_ptr<Queue> queue;
    bool delivered = false;  // only touched on the messenger's thread

    ~PendingReply() {
        if (delivered || !onReply) return;
        if (const auto q = queue.lock()) {
            std::lock_guard lock(q->mutex);
            if (q->owner) return;
        }
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [onReply = std::move(onReply)] { onReply(QByteArray()); }, Qt::QueuedConnection);
    }
};

int index(Side s) { return s == Side::Host ? 0 : 1; }
Side other(Side s) { return s == Side::Host ? Side::App : Side::Host; }
}  // namespace

Messenger::Messenger(QObject *parent) : QObject(parent), queue_(std::make_shared<Queue>()) {
    queue_->owner = this;
}

Messenger::~Messenger() {
    std::deque<std::function<void()>> undelivered;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->owner = nullptr;
        undelivered.swap(queue_->items);
    }
    // Let go outside the lock: a pending reply checks the queue as it goes.
}

void Messenger::setHandler(Side receiver, const QString &channel, BinaryHandler handler) {
    if (handler)
        handlers_[index(receiver)].insert(channel, std::move(handler));
    else
        handlers_[index(receiver)].remove(channel);
}

void Messenger::send(Side from, const QString &channel, const QByteArray &message, BinaryReply onReply) {
    if (onReply) {
        auto pending = std::make_shared<PendingReply<Queue>>();
        pending->onReply = std::move(onReply);
        pending->queue = queue_;
        onReply = [pending](const QByteArray &bytes) {
            pending->delivered = true;
            pending->onReply(bytes);
        };
    }
    queue_->post([this, receiver = other(from), channel, message, onReply = std::move(onReply)]() mutable {
        deliver(receiver, channel, message, std::move(onReply));
    });
}

void Messenger::drainOne() {
    std::function<void()> fn;
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->items.empty()) return;
        fn = std::move(queue_->items.front());
        queue_->items.pop_front();
    }
    fn();
}

void Messenger::deliver(Side receiver, const QString &channel, const QByteArray &message, BinaryReply onReply) {
    // The reply travels back through the same FIFO; only the first answer counts.
    auto answered = std::make_shared<std::atomic_bool>(false);
    std::weak_ptr<Queue> weakQueue = queue_;
    BinaryReply reply = [weakQueue, answered, onReply = std::move(onReply)](const QByteArray &bytes) {
        if (answered->exchange(true)) {
            qWarning("OrVane: a reply was sent twice; the second one is dropped");
            return;
        }
        if (!onReply) return;
        if (auto q = weakQueue.lock()) q->post([onReply, bytes] { onReply(bytes); });
    };
    const auto it = handlers_[index(receiver)].constFind(channel);
    if (it == handlers_[index(receiver)].constEnd()) {
        reply(QByteArray());
        return;
    }
    const BinaryHandler handler = it.value();  // a handler may replace itself while running
    handler(message, std::move(reply));
}

}  // namespace ov::engine
