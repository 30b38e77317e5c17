#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

namespace ov::test {

// A loopback HTTP/1.1 server that records each request's raw bytes and answers with a canned
// response (or never, when `reply` is empty). It sees exactly what a client puts on the wire.
class RawHttpServer : public QObject {
public:
    QByteArray reply;  // full response bytes; empty: never answer
    QList<QByteArray> requests;

    // On a free loopback port, or on a listening socket made elsewhere (taken over).
    explicit RawHttpServer(qintptr listening = -1) {
        if (listening >= 0) server_.setSocketDescriptor(listening);
        else server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                auto *buffer = new QByteArray;
                QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!complete(*buffer)) return;
                    requests << *buffer;
                    if (reply.isEmpty()) return;
                    socket->write(reply);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port()); }

    static QByteArray response(int status, const QByteArray &body, const QByteArray &type = "application/json") {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    // The request's head (request line and headers) and its body.
    static QByteArray head(const QByteArray &request) { return request.left(request.indexOf("\r\n\r\n")); }
    static QByteArray body(const QByteArray &request) { return request.mid(request.indexOf("\r\n\r\n") + 4); }
    static QByteArray header(const QByteArray &request, const QByteArray &name) {
        for (const QByteArray &line : head(request).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    static bool hasHeader(const QByteArray &request, const QByteArray &name) {
        for (const QByteArray &line : head(request).split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':')) return true;
        return false;
    }

private:
    static bool complete(const QByteArray &buffer) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const qsizetype length = header(buffer, "Content-Length").toLongLong();
        return buffer.size() >= end + 4 + length;
    }

    QTcpServer server_;
};

}  // namespace ov::test
