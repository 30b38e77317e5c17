#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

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
//                                          "direct" to the url's host)
//   GET    /connections, DELETE /connections
// The tag is one path segment, percent-decoded once.
class ControllerServer : public QObject {
    Q_OBJECT
public:
    explicit ControllerServer(CoreConfig config, QObject *parent = nullptr);

    // Listens on the configured address and port; `port` overrides the port (0: any free one).
    // False with `error` set in the form the core reports.
    bool listen(QString *error);
    bool listen(quint16 port, QString *error);
    quint16 port() const;
    const CoreConfig &config() const { return config_; }

signals:
    // Every request as it arrives: method, path with its segments decoded, body.
    void requestArrived(const QByteArray &method, const QString &path, const QByteArray &body);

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
};

}  // namespace ov::standins
