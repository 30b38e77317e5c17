#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QHash>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "standins/core/core_config.h"
#include "standins/core/http_message.h"

class QTcpServer;
class QTcpSocket;

namespace ov::standins {

// The core's controller interface over HTTP/1.1, for the configuration it was started with.
// Every request must carry "Authorization: Bearer <secret>", otherwise 401.
//   GET    /proxies                        {"proxies": {tag: {type, name, history[, now, all]}}}
//   GET    /proxies/{tag}                  one of those objects
//   PUT    /proxies/{group} {"name": m}    selects member m of a selector group; 204
//   GET    /proxies/{tag}/delay?timeout=&url=
//                                          {"delay": ms}: a TCP connect to the server and port the
//                                          tag leads to (a group through its current member,
//                                          a leaf with a detour through the detour's leaf,
//                                          "direct" to the url's host)
//   GET    /connections, DELETE /connections
// The tag is one path segment, percent-decoded once. Tests can script the delay answers per tag
// and read how many connections and delay tests were open at once.
class ControllerServer : public QObject {
    Q_OBJECT
public:
    // A made-up answer to a tag's delay test, in place of the connect test: `body` with
    // `status`, sent `after` the request came; `never` leaves the request unanswered.
    struct ScriptedDelay {
        std::chrono::milliseconds after{0};
        int status = 200;
        QByteArray body;
        bool never = false;
        // {"delay": ms}
        static ScriptedDelay delay(int ms, std::chrono::milliseconds after = std::chrono::milliseconds(0));
    };

    explicit ControllerServer(CoreConfig config, QObject *parent = nullptr);

    // Listens on the configured address and port; `port` overrides the port (0: any free one).
    // False with `error` set in the form the core reports.
    bool listen(QString *error);
    bool listen(quint16 port, QString *error);
    quint16 port() const;
    const CoreConfig &config() const { return config_; }

    // The answer of `tag`'s delay tests; setScriptedDelayForAll covers every tag without one.
    void setScriptedDelay(const QString &tag, ScriptedDelay answer) { scripted_.insert(tag, std::move(answer)); }
    void setScriptedDelayForAll(std::optional<ScriptedDelay> answer) { scriptedForAll_ = std::move(answer); }
    void clearScriptedDelays();

    int openConnections() const { return openConnections_; }
    int maxOpenConnections() const { return maxOpenConnections_; }
    int openDelayTests() const { return openDelayTests_; }
    int maxOpenDelayTests() const { return maxOpenDelayTests_; }
    // The maxima start again from what is open now.
    void resetMaxima();

signals:
    // Every request as it arrives: method, path with its segments decoded, body.
    void requestArrived(const QByteArray &method, const QString &path, const QByteArray &body);
    // Every delay test as it arrives: the tag and the decoded "url" and "timeout".
    void delayTestArrived(const QString &tag, const QString &url, const QString &timeout);

private:
    using Respond = std::function<void(HttpResponse)>;
    struct Connection;
    void onNewConnection();
    void serveNext(QTcpSocket *socket, const std::shared_ptr<Connection> &state);
    void handle(const HttpRequest &request, Respond respond);
    void testDelay(const QString &tag, const QByteArray &query, Respond respond);
    QJsonObject describe(const Outbound &outbound) const;

    CoreConfig config_;
    QTcpServer *server_;
    QHash<QString, ScriptedDelay> scripted_;
    std::optional<ScriptedDelay> scriptedForAll_;
    int openConnections_ = 0;
    int maxOpenConnections_ = 0;
    int openDelayTests_ = 0;
    int maxOpenDelayTests_ = 0;
};

}  // namespace ov::standins
