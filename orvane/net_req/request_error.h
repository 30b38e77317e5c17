#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

#include "engine/method_codec.h"

namespace ov {

// A failed service request: the service was not reached, the channel call failed, the service
// answered unsuccessfully (OVUnSuccessException), or the answer came after the session it was
// asked for had ended.
class RequestError : public std::runtime_error {
public:
    enum class Kind { Connection, Channel, Unsuccessful, SessionEnded };

    static RequestError connection(const QString &path);
    // `response` is the channel's answer: an error or "not implemented".
    static RequestError channel(const QString &path, const engine::MethodResponse &response);
    static RequestError sessionEnded(const QString &path);

    Kind kind() const { return kind_; }
    const QString &path() const { return path_; }
    // The channel's answer of a channel failure; none for the other kinds.
    const std::optional<engine::MethodResponse> &channelResponse() const { return channelResponse_; }

protected:
    RequestError(Kind kind, QString path, const std::string &what,
                 std::optional<engine::MethodResponse> channelResponse = std::nullopt);

private:
    Kind kind_;
    QString path_;
    std::optional<engine::MethodResponse> channelResponse_;
};

// The service answered with a code other than success; its message has already been shown as
// a toast or deliberately not shown.
class OVUnSuccessException : public RequestError {
public:
    OVUnSuccessException(std::optional<QString> message, QString path);

    const std::optional<QString> &message() const { return message_; }
    // "UnSuccessException:" followed by the message ("null" when there is none).
    QString toString() const;

private:
    std::optional<QString> message_;
};

// A reply that cannot be read: not a map, or an envelope field of the wrong kind.
class ReplyTypeError : public std::runtime_error {
public:
    ReplyTypeError(QString path, const QString &problem);
    const QString &path() const { return path_; }

private:
    QString path_;
};

}  // namespace ov
