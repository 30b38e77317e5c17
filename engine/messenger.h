#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <any>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "engine_export.h"

namespace ov::engine {

// The two ends of every channel: the host executable and the App library.
enum class Side { Host, App };

using BinaryReply = std::function<void(const QByteArray &reply)>;
using BinaryHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;

// A message with, when its sender already read its bytes back on a worker thread, that reading,
// so the receiver need not read megabytes on the main thread.
struct Message {
    QByteArray bytes;
    std::any reading;
};
using MessageMaker = std::function<Message()>;
using MessageReply = std::function<void(const Message &reply)>;
using MessageHandler = std::function<void(const Message &message, BinaryReply reply)>;

// Carries binary messages between the two sides. Every delivery, calls and replies in both
// directions, goes through one FIFO drained on the thread the messenger lives on (the main
// thread), so a call sent before a reply is delivered before it. send() and replies may be
// used from any thread. A message made on a worker thread takes its place in the FIFO when it
// is sent; later deliveries wait for it.
class OV_ENGINE_EXPORT Messenger : public QObject {
    Q_OBJECT
    struct Queue;

public:
    // What a handler gets as its BinaryReply. Besides answering with bytes, it can answer with a
    // message made on a worker thread, which keeps the place in the FIFO of the moment it was
    // given (reach it through BinaryReply::target<Messenger::Reply>()). Given on a worker thread,
    // it is made there at once and takes its place when made.
    class OV_ENGINE_EXPORT Reply {
    public:
        void operator()(const QByteArray &bytes) const;
        void later(MessageMaker make) const;

    private:
        friend class Messenger;
        bool firstAnswer() const;
        std::weak_ptr<Queue> queue_;
        std::shared_ptr<std::atomic_bool> answered_;
        MessageReply onReply_;
    };

    explicit Messenger(QObject *parent = nullptr);
    ~Messenger() override;

    // Installs the handler for messages sent *to* `receiver` on `channel`; a second call replaces
    // the first, an empty handler removes it.
    void setHandler(Side receiver, const QString &channel, BinaryHandler handler);
    // The same for a handler that takes the sender's reading too.
    void setMessageHandler(Side receiver, const QString &channel, MessageHandler handler);

    // Sends from `from` to the other side. `onReply` runs at most once, on the main thread; a
    // channel without handler answers with an empty reply (not implemented), and so does a call
    // whose reply had not been delivered when the messenger went.
    void send(Side from, const QString &channel, const QByteArray &message, BinaryReply onReply = {});
    void sendMessage(Side from, const QString &channel, Message message, MessageReply onReply = {});
    // Sends what `make` makes on a worker thread, in the place in the FIFO of this call.
    void sendLater(Side from, const QString &channel, MessageMaker make, MessageReply onReply = {});

private:
    void drainOne();
    void deliver(Side receiver, const QString &channel, const Message &message, MessageReply onReply);

    std::shared_ptr<Queue> queue_;
    QHash<QString, MessageHandler> handlers_[2];
};

}  // namespace ov::engine
