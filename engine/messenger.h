#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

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

// Carries binary messages between the two sides. Every delivery, calls and replies in both
// directions, goes through one FIFO drained on the thread the messenger lives on (the main
// thread), so a call sent before a reply is delivered before it. send() and replies may be
// used from any thread.
class OV_ENGINE_EXPORT Messenger : public QObject {
    Q_OBJECT
public:
    explicit Messenger(QObject *parent = nullptr);
    ~Messenger() override;

    // Installs the handler for messages sent *to* `receiver` on `channel`; a second call replaces
    // the first, an empty handler removes it.
    void setHandler(Side receiver, const QString &channel, BinaryHandler handler);

    // Sends from `from` to the other side. `onReply` runs at most once, on the main thread; a
    // channel without handler answers with an empty reply (not implemented), and so does a call
    // whose reply had not been delivered when the messenger went.
    void send(Side from, const QString &channel, const QByteArray &message, BinaryReply onReply = {});

private:
    struct Queue;
    void drainOne();
    void deliver(Side receiver, const QString &channel, const QByteArray &message, BinaryReply onReply);

    std::shared_ptr<Queue> queue_;
    QHash<QString, BinaryHandler> handlers_[2];
};

}  // namespace ov::engine
