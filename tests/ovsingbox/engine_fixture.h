#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "engine/method_codec.h"
#include "orvane/ovsingbox/engine_watch.h"
#include "orvane/utils/alert_presenter.h"
#include "orvane/utils/or_vane_channel.h"

namespace ov::test {

// The host's end of "OrVane" for the engine layer: each method answers from a script, at once
// or after a delay, and every call is recorded with the time it arrived and was answered.
struct EngineHost {
    struct Call {
        QString method;
        QVariant arguments;
        qint64 arrivedMs = 0;
        qint64 answeredMs = -1;
    };
    struct Script {
        std::optional<engine::MethodResponse> response;  // none: never answered
        int delayMs = 0;
    };

    engine::Messenger messenger;
    engine::MethodChannel host{&messenger, OrVaneChannel::kName, engine::Side::Host};
    QList<Call> calls;
    QHash<QString, Script> scripts;
    QElapsedTimer clock;

    EngineHost() {
        clock.start();
        host.setMethodCallHandler([this](const engine::MethodCall &call, const engine::MethodResult &result) {
            const qsizetype index = calls.size();
            calls.append({call.method, call.arguments, clock.elapsed()});
            const Script script = scripts.value(call.method, Script{engine::MethodResponse::notImplemented(), 0});
            if (!script.response) return;
            auto answer = [this, index, result, response = *script.response] {
                calls[index].answeredMs = clock.elapsed();
                result.respond(response);
            };
            if (script.delayMs == 0)
                answer();
            else
                QTimer::singleShot(script.delayMs, &messenger, answer);
        });
        OrVaneChannel::install(&messenger);
    }
    ~EngineHost() { OrVaneChannel::install(nullptr); }

    void answer(const QString &method, const QVariant &value, int delayMs = 0) {
        scripts.insert(method, {engine::MethodResponse::success(value), delayMs});
    }
    void fail(const QString &method) { scripts.insert(method, {engine::MethodResponse::error("failed"), 0}); }

    QStringList methods() const {
        QStringList names;
        for (const Call &c : calls) names << c.method;
        return names;
    }
    QList<Call> callsOf(const QString &method) const {
        QList<Call> out;
        for (const Call &c : calls)
            if (c.method == method) out << c;
        return out;
    }
};

// One alert at a time; a new one dismisses the one shown, or waits for it to close when it
// asks to come after it.
struct RecordingAlert : AlertPresenter {
    QList<AlertRequest> shown;
    std::optional<AlertRequest> current;
    QList<AlertRequest> waiting;
    void show(AlertRequest request) override {
        if (request.afterShown && current) {
            waiting.append(request);
            return;
        }
        shown.append(request);
        std::optional<AlertRequest> previous = std::exchange(current, request);
        if (previous && previous->onDismiss) previous->onDismiss();
    }
    void tapButton() {
        std::optional<AlertRequest> closing = std::exchange(current, std::nullopt);
        if (closing && closing->onDismiss) closing->onDismiss();
        if (!current && !waiting.isEmpty()) show(waiting.takeFirst());
    }
};

// Records what the engine controller asks of the watch; the location answer is scripted.
struct RecordingWatch : EngineWatch {
    QStringList log;
    std::optional<QString> location;
    QCoro::Task<std::optional<QString>> getDnsQueryData() override {
        log << "getDnsQueryData";
        co_return location;
    }
    QCoro::Task<void> switchDetourIfNeed() override {
        log << "switchDetourIfNeed";
        co_return;
    }
    QCoro::Task<void> getUserRealIp() override {
        log << "getUserRealIp";
        co_return;
    }
    QCoro::Task<void> verifyNetworkLocationByDns() override {
        log << "verifyNetworkLocationByDns";
        co_return;
    }
    void ovStartTask() override { log << "ovStartTask"; }
    void ovStopTask() override { log << "ovStopTask"; }
};

}  // namespace ov::test
