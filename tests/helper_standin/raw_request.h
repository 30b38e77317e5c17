/*
 * Builds an HTTP request by hand on a plain TCP socket, so a test decides which headers go out,
 * and splits the answer into status and body. Connecting and receiving both wait through waitUntil
 * with a time limit.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpSocket>

#include "tests/support/test_util.h"

namespace ov::test {

struct RawResponse {
    int status = 0;  // 0: no answer
    QByteArray body;
};

// One HTTP/1.1 POST with exactly the given headers, sent without blocking the event loop, so a
// server on the same thread can answer it.
inline RawResponse rawPost(quint16 port, const QByteArray &path, const QList<QPair<QByteArray, QByteArray>> &headers,
                           const QByteArray &body = {}, const QByteArray &method = "POST") {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000)) return {};
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\n";
    for (const auto &[name, value] : headers) request += name + ": " + value + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket.write(request);
    QByteArray received;
    // Runs on each poll: it drains the socket into received and judges all bytes so far, so an
    // answer split over several reads still counts.
    const auto complete = [&] {
        received += socket.readAll();
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0) return socket.state() == QAbstractSocket::UnconnectedState;
        qsizetype length = -1;
        for (const QByteArray &line : received.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        // With the blank line at offset 60 and a length of 5, the answer is whole at 60 + 4 + 5 =
        // 69 bytes. Without a length only a closed connection completes it.
        return (length >= 0 && received.size() >= end + 4 + length) || socket.state() == QAbstractSocket::UnconnectedState;
    };
    waitUntil(complete, 10000);
    RawResponse response;
    // "HTTP/1.1 403 Forbidden" splits into three parts and gives 403; with nothing received there
    // is one empty part and the status stays 0.
    const QList<QByteArray> statusLine = received.left(received.indexOf("\r\n")).split(' ');
    if (statusLine.size() >= 2) response.status = statusLine[1].toInt();
    response.body = received.mid(received.indexOf("\r\n\r\n") + 4);
    return response;
}

}  // namespace ov::test
