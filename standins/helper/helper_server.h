#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <list>
#include <memory>
#include <optional>

#include <sys/types.h>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace ov::standins {

class CommandAllowList;
class CoreProcess;
struct RequestHead;

struct HelperOptions {
    static constexpr quint16 kDefaultPort = 19034;
    quint16 port = kDefaultPort;  // 0: any free port (tests)
    QString dir;                  // the user's working folder, which the App's commands name
    QString serviceDir;           // the helper's own folder: installed core, token, logs
    bool applyDns = false;        // run DNS commands instead of only recording them
    // Run through pkexec: the user who asked. The new token must be theirs, not another user's
    // that they named a folder of.
    std::optional<uid_t> caller = std::nullopt;

    // What one caller may hold of the helper: connections beyond the cap push out the one that
    // has waited longest, and a request must arrive whole within the idle time.
    int maxConnections = 16;
    std::chrono::milliseconds idleTimeout{5000};
    qsizetype maxHead = 8 * 1024;
    qsizetype maxBody = 4 * 1024;
    // A caller that does not read its answers is not read from while this much waits to go out.
    qsizetype maxPendingOutput = 64 * 1024;
    // Refused requests are counted, and the count is logged at most this often.
    std::chrono::milliseconds refusalLogInterval{1000};
};

// The helper service's HTTP side on 127.0.0.1: POST /startSingbox, /stopSingbox, /info, /macCmd.
// A request must name this server in "Host" (127.0.0.1:<port>) and carry the token of the
// service folder's helper.token in "X-Corvantis-Token"; both are checked on the request's head,
// before any byte of its body is read, and anything else is answered 403 with a plain-text body
// (which the host reads as no answer). Commands run only when the allow-list matches them, and
// the core only from the service folder, in that folder, on the pipe the helper opened and checked
// itself. No text a request brought ever goes to the log.
class HelperServer : public QObject {
    Q_OBJECT
public:
    static inline const QString kTokenFile = QStringLiteral("helper.token");
    static inline const QString kDnsLogFile = QStringLiteral("dns-commands.log");

    explicit HelperServer(HelperOptions options, QObject *parent = nullptr);
    ~HelperServer() override;

    // Checks the service folder, reads the token and listens. False with `error` set when any fails.
    bool start(QString *error);
    quint16 port() const;
    QString dnsLogPath() const;
    int connectionCount() const { return int(connections_.size()); }
    // Bytes of answers not yet taken by their callers.
    qint64 pendingOutput() const;

    // Stops the core, if one runs.
    void shutdown();

private:
    struct Connection;
    struct Reply {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
    };
    using Handler = Reply (HelperServer::*)(const QJsonObject &body);

    void onNewConnection();
    void onReadyRead(Connection *connection);
    void drop(Connection *connection);
    // Answers and, when `close`, ends the connection once the answer is out.
    void send(Connection *connection, const Reply &reply, bool close);
    // The handler for a request's head, or the refusal to send without reading its body.
    std::optional<Reply> refusal(const RequestHead &head, Handler *handler);
    void countRefusal();
    bool authorised(const RequestHead &head) const;
    Reply handle(const QByteArray &path, Handler handler, const QByteArray &body);

    static Reply json(const QJsonObject &object);
    Reply startSingbox(const QJsonObject &body);
    Reply stopSingbox(const QJsonObject &body);
    Reply info(const QJsonObject &body);
    Reply macCmd(const QJsonObject &body);
    QJsonObject runCommand(const QStringList &argv) const;
    bool recordDnsCommand(const QStringList &argv) const;

    HelperOptions options_;
    QByteArray token_;
    QTcpServer *tcp_;
    std::list<std::unique_ptr<Connection>> connections_;  // oldest first
    std::unique_ptr<CommandAllowList> allowList_;
    CoreProcess *core_;
    QTimer *refusalReport_;
    int refused_ = 0;
};

}  // namespace ov::standins
