#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace ov::standins {

struct HttpRequest {
    QByteArray method;
    QByteArray target;  // as sent: path and query, percent-encoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool keepAlive = true;

    // First header of that name, compared without letter case.
    QByteArray header(const QByteArray &name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray body;  // JSON when not empty

    QByteArray serialize(bool keepAlive) const;
};

// Reads HTTP/1.1 requests from a connection's bytes as they arrive. Bodies need a Content-Length;
// anything else that is not a plain request is a protocol error and ends the connection.
class HttpRequestReader {
public:
    static constexpr qsizetype kMaxHead = 64 * 1024;
    static constexpr qsizetype kMaxBody = 1024 * 1024;

    void feed(const QByteArray &bytes) { buffer_ += bytes; }
    // The next complete request, if one has arrived. Sets `failed` on a malformed one.
    std::optional<HttpRequest> next();
    bool failed() const { return failed_; }

private:
    QByteArray buffer_;
    bool failed_ = false;
};

}  // namespace ov::standins
