/*
 * Carries method calls and their answers as messages over the Messenger. invokeMethod() encodes a
 * call, the wrapper that setMethodCallHandler() installs on the other side decodes it, and the
 * handler answers through a MethodResult, whose bytes come back as the reply. Small values are
 * encoded on the calling thread. Large ones are encoded and decoded again in a MessageMaker, so
 * the message also carries a reading; both receiving ends take that reading when it is there and
 * decode the bytes otherwise.
 */
#include "method_channel.h"

#include <QDebug>

#include <atomic>
#include <type_traits>

#include "standard_codec.h"

namespace ov::engine {

namespace {

// Messages whose texts and lists add up to more than this are encoded and read back on a
// worker thread, so the main thread never converts megabytes.
constexpr qsizetype kLargeMessage = 64 * 1024;

// Declared ahead because keyedWeight() and weight() call each other for nested values.
qsizetype weight(const QVariant &value, qsizetype limit);

// The same for a map or hash with text keys.
template <typename Keyed>
qsizetype keyedWeight(const Keyed &keyed, qsizetype limit) {
    qsizetype sum = 0;
    // The nested call gets only what is left of the limit, so the count stops early at any depth.
    // The 1 added per entry makes a map of many empty values weigh something too.
    for (auto it = keyed.constBegin(); it != keyed.constEnd(); ++it)
        if ((sum += it.key().size() + weight(it.value(), limit - sum) + 1) >= limit) break;
    return sum;
}

// A rough size of `value`, counted only until it reaches `limit`.
qsizetype weight(const QVariant &value, qsizetype limit) {
    switch (value.typeId()) {
    case QMetaType::QString: return static_cast<const QString *>(value.constData())->size();
    case QMetaType::QByteArray: return static_cast<const QByteArray *>(value.constData())->size();
    case QMetaType::QStringList: {
        qsizetype sum = 0;
        for (const QString &s : *static_cast<const QStringList *>(value.constData()))
            if ((sum += s.size() + 1) >= limit) break;
        return sum;
    }
    case QMetaType::QVariantList: {
        qsizetype sum = 0;
        for (const QVariant &v : *static_cast<const QVariantList *>(value.constData()))
            if ((sum += weight(v, limit - sum) + 1) >= limit) break;
        return sum;
    }
    case QMetaType::QVariantMap: return keyedWeight(*static_cast<const QVariantMap *>(value.constData()), limit);
    case QMetaType::QVariantHash: return keyedWeight(*static_cast<const QVariantHash *>(value.constData()), limit);
    default: break;
    }
    // This type's id is registered at run time, so it cannot be a case label above.
    if (value.typeId() == qMetaTypeId<EncodableMap>()) {
        qsizetype sum = 0;
        for (const auto &[k, v] : *static_cast<const EncodableMap *>(value.constData()))
            if ((sum += weight(k, limit - sum) + weight(v, limit - sum) + 1) >= limit) break;
        return sum;
    }
    return 1;
}

// The limit itself counts as large. A string list of 65-character texts weighs 66 per entry, so
// counting stops at the 993rd entry with 65,538, however long the list is.
bool isLarge(const QVariant &value) { return weight(value, kLargeMessage) >= kLargeMessage; }

// Each part is measured against the limit by itself: details of 40,000 and a message of 40,000
// characters still count as small.
bool isLarge(const MethodResponse &r) {
    return isLarge(r.value) || isLarge(r.details) || r.message.size() >= kLargeMessage;
}

// Without a reading of this type the cast gives null and the bytes are decoded. Empty bytes, the
// answer of a channel without handler, become notImplemented.
MethodResponse responseOf(const Message &reply) {
    if (const auto *read = std::any_cast<MethodResponse>(&reply.reading)) return *read;
    return StandardMethodCodec::decodeResponse(reply.bytes);
}

}  // namespace

// Shared by all copies of a MethodResult, so an answer through one copy closes the others.
struct MethodResult::State {
    BinaryReply reply;
    std::atomic_bool answered{false};
};

MethodResult::MethodResult(BinaryReply reply) : state_(std::make_shared<State>()) {
    state_->reply = std::move(reply);
}

void MethodResult::respond(const MethodResponse &response) const {
    // The atomic exchange lets exactly one caller through, even when two threads answer at once.
    if (state_->answered.exchange(true)) return;
    if (!state_->reply) return;
    // A large answer is encoded, and read back as the caller will read it, on a worker thread;
    // it keeps its place among the deliveries all the same.
    if (const auto *later = state_->reply.target<Messenger::Reply>(); later && isLarge(response)) {
        // The response is captured by value because respond() returns before a worker gets to it.
        later->later([response] {
            Message m{StandardMethodCodec::encodeResponse(response), {}};
            m.reading = StandardMethodCodec::decodeResponse(m.bytes);
            return m;
        });
        return;
    }
    // Also the way for a large answer when the reply is not a Messenger::Reply, which has no
    // later().
    state_->reply(StandardMethodCodec::encodeResponse(response));
}

void MethodResult::success(const QVariant &value) const { respond(MethodResponse::success(value)); }

void MethodResult::error(const QString &code, const QString &message, const QVariant &details) const {
    respond(MethodResponse::error(code, message, details));
}

void MethodResult::notImplemented() const { respond(MethodResponse::notImplemented()); }

// True as soon as an answer is accepted, which can be before it is queued or delivered.
bool MethodResult::answered() const { return state_->answered.load(); }

MethodChannel::MethodChannel(Messenger *messenger, const QString &name, Side side)
    : messenger_(messenger), name_(name), side_(side) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    if (!messenger_) return;
    if (!handler) {
        messenger_->setHandler(side_, name_, {});
        return;
    }
    // The handler can outlive this channel object, so it keeps its own copy of the name rather
    // than `this`.
    const QString channel = name_;
    messenger_->setMessageHandler(side_, name_, [handler = std::move(handler), channel](const Message &message, BinaryReply reply) {
        MethodCall call;
        QString error;
        // Built before decoding, so that a call that cannot be decoded still gets an error answer.
        MethodResult result(std::move(reply));
        if (const auto *read = std::any_cast<MethodCall>(&message.reading)) {
            call = *read;
        } else if (!StandardMethodCodec::decodeMethodCall(message.bytes, &call, &error)) {
            qWarning("%s: undecodable method call: %s", qPrintable(channel), qPrintable(error));
            result.error(QStringLiteral("decode-error"), error);
            return;
        }
        handler(call, result);
    });
}

void MethodChannel::invokeMethod(const QString &method, const QVariant &arguments,
                                 std::function<void(const MethodResponse &)> onResponse) const {
    // With the messenger gone, onResponse is dropped without being called.
    if (!messenger_) return;
    MessageReply onReply;
    if (onResponse) {
        onReply = [onResponse = std::move(onResponse)](const Message &reply) { onResponse(responseOf(reply)); };
    }
    MethodCall call{method, arguments};
    if (!isLarge(arguments)) {
        messenger_->sendMessage(side_, name_, Message{StandardMethodCodec::encodeMethodCall(call), {}}, std::move(onReply));
        return;
    }
    // Encoded, and read back as the receiver will read it, on a worker thread.
    messenger_->sendLater(side_, name_, [call = std::move(call)] {
        Message m{StandardMethodCodec::encodeMethodCall(call), {}};
        MethodCall read;
        // If reading back fails, the reading stays empty and the receiver decodes the bytes
        // itself, so the failure is reported there as a decode error.
        if (StandardMethodCodec::decodeMethodCall(m.bytes, &read)) m.reading = std::move(read);
        return m;
    }, std::move(onReply));
}

namespace {
// Points at what the coroutine keeps: g++ 12 destroys a temporary awaiter twice.
struct ResponseAwaiter {
    const MethodChannel *channel;
    const QString *method;
    const QVariant *arguments;
    MethodResponse *response;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        channel->invokeMethod(*method, *arguments, [response = response, handle](const MethodResponse &r) {
            *response = r;
            // The response must be stored first: resume() runs the coroutine on at once, and its
            // frame, with everything these pointers refer to, may be gone when it returns.
            handle.resume();
        });
    }
    void await_resume() const noexcept {}
};
// Breaks the build if a member that owns something, such as a QVariant, is added to the awaiter.
static_assert(std::is_trivially_destructible_v<ResponseAwaiter>);
}  // namespace

QCoro::Task<MethodResponse> MethodChannel::call(QString method, QVariant arguments) const {
    // Copy what the awaiter needs: the caller's channel may go away while we wait.
    const MethodChannel self = *this;
    MethodResponse response;
    // All four pointers refer to parameters and locals in the coroutine frame, which lives while
    // the call is suspended.
    co_await ResponseAwaiter{&self, &method, &arguments, &response};
    co_return response;
}

}  // namespace ov::engine
