#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace ov::standins {

// The request line and headers of one HTTP/1.x request, read before any byte of its body, so a
// request can be refused on them alone.
struct RequestHead {
    QByteArray method;
    QByteArray path;     // the target without its query
    QByteArray version;  // "HTTP/1.0" or "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers;

    // Every value of that header, names compared without letter case.
    QList<QByteArray> values(const QByteArray &name) const;
    // The connection ends after the answer: "Connection: close", or HTTP/1.0 without keep-alive.
    bool wantsClose() const;
    // The body's announced length: 0 without the header, nullopt when it is not one plain number
    // or a transfer coding is used instead.
    std::optional<qint64> contentLength() const;

    // `head` runs up to the blank line, which is not part of it. Nullopt when it is malformed.
    static std::optional<RequestHead> parse(const QByteArray &head);
};

}  // namespace ov::standins
