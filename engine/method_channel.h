#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>

#include "engine_export.h"
#include "messenger.h"
#include "method_codec.h"

namespace ov::engine {

// The answer handle given to a method handler. Copyable; the first answer wins, later ones are
// ignored. Dropping every copy without answering leaves the caller waiting, without a warning.
// Safe to answer from any thread: the reply is queued to the main thread.
class OV_ENGINE_EXPORT MethodResult {
public:
    explicit MethodResult(BinaryReply reply);

    void success(const QVariant &value = {}) const;
    void error(const QString &code, const QString &message = {}, const QVariant &details = {}) const;
    void notImplemented() const;
    void respond(const MethodResponse &response) const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

using MethodCallHandler = std::function<void(const MethodCall &call, const MethodResult &result)>;

// A named method channel on one side of the messenger.
class OV_ENGINE_EXPORT MethodChannel {
public:
    MethodChannel(Messenger *messenger, const QString &name, Side side);

    const QString &name() const { return name_; }

    // Installs (or, with an empty handler, removes) this side's handler, replacing any earlier one.
    void setMethodCallHandler(MethodCallHandler handler);

    // Sends a call to the other side. `onResponse` runs at most once on the main thread.
    void invokeMethod(const QString &method, const QVariant &arguments = {},
                      std::function<void(const MethodResponse &)> onResponse = {}) const;

    // Awaitable form; a call that is never answered never resumes.
    QCoro::Task<MethodResponse> call(QString method, QVariant arguments = {}) const;

private:
    QPointer<Messenger> messenger_;
    QString name_;
    Side side_;
};

}  // namespace ov::engine
