/*
 * Builds the exceptions that a failed request ends in. The factories and the OVUnSuccessException
 * constructor fix the kind together with the what() text, so handlers can branch on kind() without
 * parsing text. ReplyTypeError is not a RequestError, so a handler for that class does not catch
 * it.
 */
#include "orvane/net_req/request_error.h"

namespace ov {

namespace {
std::string describe(const char *what, const QString &path) { return (QLatin1String(what) + path).toStdString(); }

// Serves both what() and toString(), which keeps the two texts equal: "Busy" gives
// "UnSuccessException:Busy", and an empty message gives the bare prefix.
QString unsuccessText(const std::optional<QString> &message) {
    return QStringLiteral("UnSuccessException:") + message.value_or(QStringLiteral("null"));
}
}  // namespace

RequestError::RequestError(Kind kind, QString path, const std::string &what,
                           std::optional<engine::MethodResponse> channelResponse)
    : std::runtime_error(what), kind_(kind), path_(std::move(path)), channelResponse_(std::move(channelResponse)) {}

RequestError RequestError::connection(const QString &path) {
    return RequestError(Kind::Connection, path, describe("service not reached: ", path));
}

RequestError RequestError::channel(const QString &path, const engine::MethodResponse &response) {
    // The exception takes its own copy of the response, so the caller's may go away first.
    return RequestError(Kind::Channel, path, describe("channel call failed: ", path), response);
}

RequestError RequestError::sessionEnded(const QString &path) {
    return RequestError(Kind::SessionEnded, path, describe("answer of an ended session: ", path));
}

// The base is built before the member, so the text is made from `message` before it is moved away.
OVUnSuccessException::OVUnSuccessException(std::optional<QString> message, QString path)
    : RequestError(Kind::Unsuccessful, std::move(path), unsuccessText(message).toStdString()),
      message_(std::move(message)) {}

QString OVUnSuccessException::toString() const { return unsuccessText(message_); }

ReplyTypeError::ReplyTypeError(QString path, const QString &problem)
    : std::runtime_error((QStringLiteral("unreadable reply of ") + path + QStringLiteral(": ") + problem).toStdString()),
      path_(std::move(path)) {}

}  // namespace ov
