/*
 * Parses the request line and headers of an HTTP/1.x request and answers questions about them.
 * parse() goes through the head line by line and gives up at the first malformed one, so its
 * result holds a method, a path and header names that passed the character checks. wantsClose()
 * and contentLength() then draw their answers from the stored headers through values().
 */
#include "request_head.h"

namespace ov::standins {

namespace {

// Bytes from 0x80 up are refused whether char is signed or not: as negative numbers they fall
// under c <= 0x20, otherwise under c >= 0x7f.
bool isToken(const QByteArray &text) {
    if (text.isEmpty()) return false;
    for (const char c : text)
        if (c <= 0x20 || c >= 0x7f || QByteArrayLiteral("()<>@,;:\\\"/[]?={}").contains(c)) return false;
    return true;
}

bool isVisible(const QByteArray &text) {
    for (const char c : text)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

// Eighteen digits are at most 999999999999999999, which fits a qint64, so the conversion in
// contentLength() cannot overflow. Signs and blanks are refused too.
bool isDigits(const QByteArray &text) {
    if (text.isEmpty() || text.size() > 18) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

QList<QByteArray> RequestHead::values(const QByteArray &name) const {
    QList<QByteArray> found;
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) found << value;
    return found;
}

bool RequestHead::wantsClose() const {
    bool close = version == "HTTP/1.0";
    for (const QByteArray &value : values("Connection")) {
        for (const QByteArray &option : value.split(',')) {
            const QByteArray word = option.trimmed().toLower();
            // A close wins over keep-alive wherever it stands: "keep-alive, close" gives true.
            if (word == "close") return true;
            if (word == "keep-alive") close = false;
        }
    }
    return close;
}

std::optional<qint64> RequestHead::contentLength() const {
    if (!values("Transfer-Encoding").isEmpty()) return std::nullopt;
    const QList<QByteArray> lengths = values("Content-Length");
    if (lengths.isEmpty()) return 0;
    if (lengths.size() != 1 || !isDigits(lengths.first())) return std::nullopt;
    return lengths.first().toLongLong();
}

std::optional<RequestHead> RequestHead::parse(const QByteArray &head) {
    const QList<QByteArray> lines = head.split('\n');
    const auto stripped = [](QByteArray line) {
        if (line.endsWith('\r')) line.chop(1);
        return line;
    };
    const QList<QByteArray> requestLine = stripped(lines.first()).split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[1].startsWith('/') ||
        !isVisible(requestLine[1]))
        return std::nullopt;
    if (requestLine[2] != "HTTP/1.1" && requestLine[2] != "HTTP/1.0") return std::nullopt;
    RequestHead parsed;
    parsed.method = requestLine[0];
    const qsizetype query = requestLine[1].indexOf('?');
    parsed.path = query < 0 ? requestLine[1] : requestLine[1].first(query);
    parsed.version = requestLine[2];
    // A head that ends in a line break leaves an empty last line, which has no colon and makes the
    // whole head malformed.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = stripped(lines[i]);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon))) return std::nullopt;  // no folding, no blank names
        parsed.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return parsed;
}

}  // namespace ov::standins
