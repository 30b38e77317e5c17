#include "method_channel.h"

#include <QDebug>

#include <atomic>

namespace ov::engine {

struct MethodResult::State {
    BinaryReply reply;
    std::atomic_bool answered{false};
};

MethodResult::MethodResult(BinaryReply reply) : state_(std::make_shared<State>()) {
    state_->reply = std::move(reply);
}

void MethodResult::respond(const MethodResponse &response) const {
    if (state_->answered.exchange(true)) return;
    if (state_->reply) state_->reply(StandardMethodCodec::encodeResponse(response));
}

void MethodResult::success(const QVariant &value) const { respond(MethodResponse::success(value)); }

void MethodResult::error(const QString &code, const QString &message, const QVariant &details) const {
    respond(MethodResponse::error(code, message, details));
}

void MethodResult::notImplemented() const { respond(MethodResponse::notImplemented()); }

bool MethodResult::answered() const { return state_->answered.load(); }

MethodChannel::MethodChannel(Messenger *messenger, const QString &name, Side side)
    : messenger_(messenger), name_(name), side_(side) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    if (!messenger_) return;
    if (!handler) {
        messenger_->setHandler(side_, name_, {});
        return;
    }
    const QString channel = name_;
    messenger_->setHandler(side_, name_, [handler = std::move(handler), channel](const QByteArray &message, BinaryReply reply) {
        MethodCall call;
        QString error;
        MethodResult result(std::move(reply));
        if (!StandardMethodCodec::decodeMethodCall(message, &call, &error)) {
            qWarning("%s: undecodable method call: %s", qPrintable(channel), qPrintable(error));
            result.error(QStringLiteral("decode-error"), error);
            return;
        }
        handler(call, result);
    });
}

void MethodChannel::invokeMethod(const QString &method, const QVariant &arguments,
                                 std::function<void(const MethodResponse &)> onResponse) const {
    if (!messenger_) return;
    BinaryReply onReply;
    if (onResponse) {
        onReply = [onResponse = std::move(onResponse)](const QByteArray &bytes) {
            onResponse(StandardMethodCodec::decodeResponse(bytes));
        };
    }
    messenger_->send(side_, name_, StandardMethodCodec::encodeMethodCall({method, arguments}), std::move(onReply));
}

namespace {
struct ResponseAwaiter {
    const MethodChannel *channel;
    QString method;
    QVariant arguments;
    MethodResponse response;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        channel->invokeMethod(method, arguments, [this, handle](const MethodResponse &r) {
            response = r;
            handle.resume();
        });
    }
    MethodResponse await_resume() { return std::move(response); }
};
}  // namespace

QCoro::Task<MethodResponse> MethodChannel::call(QString method, QVariant arguments) const {
    // Copy what the awaiter needs: the caller's channel may go away while we wait.
    const MethodChannel self = *this;
    // Named, not a temporary inside co_await: g++ 12 destroys such temporaries too early.
    ResponseAwaiter awaiter{&self, std::move(method), std::move(arguments), {}};
    MethodResponse response = co_await awaiter;
    co_return response;
}

}  // namespace ov::engine
