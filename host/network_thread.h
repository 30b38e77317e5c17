#pragma once

#include <QByteArrayList>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <optional>

#include "engine/same_host_network.h"

namespace ov::host {

// What one request of a redirect chain came to.
struct HopOutcome {
    enum class Kind { Answer, Retryable, Failed };
    Kind kind = Kind::Failed;
    int status = 0;
    QByteArrayList body;  // in pieces, as it was read
    QString error;
    std::optional<engine::SameHostNetwork::Hop> next;  // a redirect to the same host, to follow
};

// A same-host network on a thread of its own. The pieces of an answer come in as many small
// events as the connection delivers them: tens of megabytes of node list are thousands of them,
// which would hold up the UI thread. Only the finished outcome comes back to the caller's thread.
class NetworkThread : public QObject {
    Q_OBJECT
public:
    explicit NetworkThread(QObject *parent = nullptr);
    // Ends every request still running; each then comes to "the request was dropped".
    ~NetworkThread() override;

    // Sends `hop` within `timeout`; an answer longer than `maxBytes` is a failed transfer.
    // The future always gets exactly one outcome.
    QFuture<HopOutcome> send(engine::SameHostNetwork::Hop hop, std::chrono::milliseconds timeout, qint64 maxBytes);

    static HopOutcome dropped();

private:
    QThread thread_;
    engine::SameHostNetwork *network_;  // lives on thread_
};

}  // namespace ov::host
