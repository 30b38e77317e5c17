#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace ov::test {

// An in-process helper service on a loopback port: records each request (path and "cmd") in
// arrival order and answers as the test scripts it. It answers every request at once, so the
// order of the log is the order in which the host sent them.
class FakeHelper : public QObject {
public:
    struct Request {
        QString path;
        QString cmd;
    };
    QList<Request> log;
    // Answer per path; nullopt: a refusal the host reads as no answer (403, plain text).
    std::function<std::optional<QJsonObject>(const QString &path)> answer = [](const QString &) {
        return std::optional<QJsonObject>(QJsonObject{{"code", 0}, {"msg", ""}});
    };
    // Runs when "startSingbox" arrives, before it is answered: where a test puts its core.
    std::function<void()> onStart;

    FakeHelper() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const qsizetype length = contentLength(buffer->left(end));
                    if (buffer->size() < end + 4 + length) return;
                    const QByteArray requestLine = buffer->left(buffer->indexOf("\r\n"));
                    const QString path = QString::fromLatin1(requestLine.split(' ').value(1).mid(1));
                    const QJsonObject body = QJsonDocument::fromJson(buffer->mid(end + 4, length)).object();
                    buffer->remove(0, end + 4 + length);
                    log.append({path, body.value("cmd").toString()});
                    if (path == QLatin1String("startSingbox") && onStart) onStart();
                    const std::optional<QJsonObject> reply = answer(path);
                    const QByteArray payload = reply ? QJsonDocument(*reply).toJson(QJsonDocument::Compact) : "forbidden";
                    socket->write("HTTP/1.1 " + QByteArray(reply ? "200 OK" : "403 Forbidden") +
                                  "\r\nContent-Length: " + QByteArray::number(payload.size()) +
                                  "\r\nConnection: close\r\n\r\n" + payload);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }

    QStringList paths() const {
        QStringList p;
        for (const Request &r : log) p << r.path;
        return p;
    }
    QStringList commands() const {
        QStringList c;
        for (const Request &r : log)
            if (!r.cmd.isEmpty()) c << r.cmd;
        return c;
    }

private:
    static qsizetype contentLength(const QByteArray &head) {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") return line.mid(colon + 1).trimmed().toLongLong();
        }
        return 0;
    }

    QTcpServer server_;
};

}  // namespace ov::test
