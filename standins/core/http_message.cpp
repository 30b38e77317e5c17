/*
 * Cuts HTTP requests out of a growing byte buffer and writes responses as bytes. The caller feeds
 * what has arrived and calls next(), which gives one request at a time or nothing. Nothing can
 * mean "not yet" or "malformed", and failed() tells the two apart. After a failure the reader
 * stays failed.
 */
#include "http_message.h"

namespace ov::standins {

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

}  // namespace

QByteArray HttpRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

QByteArray HttpResponse::serialize(bool keepAlive) const {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    if (!body.isEmpty()) out += "Content-Type: application/json\r\n";
    // A 204 response must have neither a body nor a Content-Length, so both are left out even if
    // `body` is set.
    if (status != 204) out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (status != 204) out += body;
    return out;
}

std::optional<HttpRequest> HttpRequestReader::next() {
    if (failed_) return std::nullopt;
    const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer_.size() > kMaxHead) failed_ = true;
        return std::nullopt;
    }
    // Splitting at '\n' leaves a '\r' at the line ends, which the trimmed() calls remove.
    const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        failed_ = true;
        return std::nullopt;
    }
    HttpRequest request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) {
            failed_ = true;
            return std::nullopt;
        }
        request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // The body's end is found by Content-Length alone, so a chunked body could not be told from
    // the next request.
    if (!request.header("Transfer-Encoding").isEmpty()) {
        failed_ = true;
        return std::nullopt;
    }
    qsizetype length = 0;
    if (const QByteArray text = request.header("Content-Length"); !text.isEmpty()) {
        bool ok = false;
        length = text.toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxBody) {
            failed_ = true;
            return std::nullopt;
        }
    }
    // The buffer stays untouched until the body is complete, and the next call parses the head
    // again.
    if (buffer_.size() < headEnd + 4 + length) return std::nullopt;
    request.body = buffer_.mid(headEnd + 4, length);
    // Bytes after this request stay as the start of the next one.
    buffer_.remove(0, headEnd + 4 + length);
    const QByteArray connection = request.header("Connection").toLower();
    // HTTP/1.1 keeps the connection unless told "close"; other versions close it unless told
    // "keep-alive".
    request.keepAlive = requestLine[2] == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
    return request;
}

}  // namespace ov::standins
