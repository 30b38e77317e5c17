#include "messenger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include "engine/threads.h"

namespace ov::engine {

// Each entry gets one drain event when it enters, so deliveries interleave with other events
// as they always did. A drain that finds the head still being made on a worker counts as
// skipped; the skipped drains are posted again once the head is ready.
struct Messenger::Queue : std::enable_shared_from_this<Queue> {
    struct Entry {
        std::function<void()> fn;
        bool ready = false;
    };
    std::mutex mutex;
    std::deque<std::shared_ptr<Entry>> items;
    int skipped = 0;
    Messenger *owner = nullptr;  // cleared under the mutex when the messenger goes away
    QThread *home = nullptr;     // the thread the messenger drains on

    void scheduleDrainLocked() {
        QMetaObject::invokeMethod(owner, [o = owner] { o->drainOne(); }, Qt::QueuedConnection);
    }

    void post(std::function<void()> fn) {
        std::lock_guard lock(mutex);
        if (!owner) return;
        items.push_back(std::make_shared<Entry>(Entry{std::move(fn), true}));
        scheduleDrainLocked();
    }

    // Takes the next place now; `deliver` runs there with what `make` made on a worker thread.
    // A sender already off the main thread makes it itself: a hand-over to the pool would only
    // add a wait for another worker.
    void postLater(MessageMaker make, std::function<void(const Message &)> deliver) {
        if (QThread::currentThread() != home) {
            post(deliveryOf(make(), std::move(deliver)));
            return;
        }
        auto entry = std::make_shared<Entry>();
        {
            std::lock_guard lock(mutex);
            if (!owner) return;
            items.push_back(entry);
            scheduleDrainLocked();
        }
        std::weak_ptr<Queue> weak = weak_from_this();
        (void)engine::async([weak, entry, make = std::move(make), deliver = std::move(deliver)] {
            std::function<void()> fn = deliveryOf(make(), deliver);
            if (auto q = weak.lock()) q->fill(entry, std::move(fn));
        });
    }

    static std::function<void()> deliveryOf(Message message, std::function<void(const Message &)> deliver) {
        return [deliver = std::move(deliver), message = std::move(message)]() mutable {
            deliver(message);
            // What the receiver did not keep of a large message is freed off the main thread.
            engine::release(std::move(message));
        };
    }

    void fill(const std::shared_ptr<Entry> &entry, std::function<void()> fn) {
        std::lock_guard lock(mutex);
        if (!owner) return;  // `fn` goes with the lambda that holds it, outside the lock
        entry->fn.swap(fn);
        entry->ready = true;
        if (items.empty() || !items.front()->ready) return;
        for (; skipped > 0; --skipped) scheduleDrainLocked();
    }
};

namespace {

// A caller's reply callback. When it is let go undelivered because the messenger went first, the
// caller still gets an answer, the empty reply, from the event loop: no call waits for ever on a
// closed channel. A reply a handler drops while the messenger lives stays unanswered.
template <typename Queue>
struct PendingReply {
    MessageReply onReply;
    std::weak_ptr<Queue> queue;
    bool delivered = false;  // only touched on the messenger's thread

    ~PendingReply() {
        if (delivered || !onReply) return;
        if (const auto q = queue.lock()) {
            std::lock_guard lock(q->mutex);
            if (q->owner) return;
        }
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [onReply = std::move(onReply)] { onReply(Message{}); }, Qt::QueuedConnection);
    }
};

template <typename Queue>
MessageReply closedAware(MessageReply onReply, const std::shared_ptr<Queue> &queue) {
    if (!onReply) return onReply;
    auto pending = std::make_shared<PendingReply<Queue>>();
    pending->onReply = std::move(onReply);
    pending->queue = queue;
    return [pending](const Message &reply) {
        pending->delivered = true;
        pending->onReply(reply);
    };
}

int index(Side s) { return s == Side::Host ? 0 : 1; }
Side other(Side s) { return s == Side::Host ? Side::App : Side::Host; }
}  // namespace

bool Messenger::Reply::firstAnswer() const {
    if (!answered_->exchange(true)) return true;
    qWarning("OrVane: a reply was sent twice; the second one is dropped");
    return false;
}

void Messenger::Reply::operator()(const QByteArray &bytes) const {
    if (!firstAnswer() || !onReply_) return;
    if (auto q = queue_.lock()) q->post([onReply = onReply_, bytes] { onReply(Message{bytes, {}}); });
}

void Messenger::Reply::later(MessageMaker make) const {
    if (!firstAnswer() || !onReply_) return;
    if (auto q = queue_.lock()) q->postLater(std::move(make), onReply_);
}

Messenger::Messenger(QObject *parent) : QObject(parent), queue_(std::make_shared<Queue>()) {
    queue_->owner = this;
    queue_->home = thread();
}

Messenger::~Messenger() {
    std::deque<std::shared_ptr<Queue::Entry>> undelivered;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->owner = nullptr;
        undelivered.swap(queue_->items);
    }
    // Let go outside the lock: a pending reply checks the queue as it goes.
}

void Messenger::setHandler(Side receiver, const QString &channel, BinaryHandler handler) {
    if (!handler) {
        setMessageHandler(receiver, channel, {});
        return;
    }
    setMessageHandler(receiver, channel, [handler = std::move(handler)](const Message &message, BinaryReply reply) {
        handler(message.bytes, std::move(reply));
    });
}

void Messenger::setMessageHandler(Side receiver, const QString &channel, MessageHandler handler) {
    if (handler)
        handlers_[index(receiver)].insert(channel, std::move(handler));
    else
        handlers_[index(receiver)].remove(channel);
}

void Messenger::send(Side from, const QString &channel, const QByteArray &message, BinaryReply onReply) {
    MessageReply adapted;
    if (onReply) adapted = [onReply = std::move(onReply)](const Message &reply) { onReply(reply.bytes); };
    sendMessage(from, channel, Message{message, {}}, std::move(adapted));
}

void Messenger::sendMessage(Side from, const QString &channel, Message message, MessageReply onReply) {
    queue_->post([this, receiver = other(from), channel, message = std::move(message),
                  onReply = closedAware(std::move(onReply), queue_)]() mutable {
        deliver(receiver, channel, message, std::move(onReply));
    });
}

void Messenger::sendLater(Side from, const QString &channel, MessageMaker make, MessageReply onReply) {
    queue_->postLater(std::move(make), [this, receiver = other(from), channel,
                                        onReply = closedAware(std::move(onReply), queue_)](const Message &message) {
        deliver(receiver, channel, message, onReply);
    });
}

void Messenger::drainOne() {
    std::function<void()> fn;
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->items.empty()) return;
        if (!queue_->items.front()->ready) {
            ++queue_->skipped;
            return;
        }
        fn = std::move(queue_->items.front()->fn);
        queue_->items.pop_front();
    }
    fn();
}

void Messenger::deliver(Side receiver, const QString &channel, const Message &message, MessageReply onReply) {
    // The reply travels back through the same FIFO; only the first answer counts.
    Reply reply;
    reply.queue_ = queue_;
    reply.answered_ = std::make_shared<std::atomic_bool>(false);
    reply.onReply_ = std::move(onReply);
    const auto it = handlers_[index(receiver)].constFind(channel);
    if (it == handlers_[index(receiver)].constEnd()) {
        reply(QByteArray());
        return;
    }
    const MessageHandler handler = it.value();  // a handler may replace itself while running
    handler(message, BinaryReply(std::move(reply)));
}

}  // namespace ov::engine

#include "moc_messenger.cpp"
