#pragma once

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "engine/method_channel.h"
#include "host/core_watch.h"
#include "host/ov_apple_plugin.h"
#include "engine/process_exit.h"
#include "tests/support/test_util.h"

namespace ov::test {

// A plugin registered on its own messenger, a scripted App side and a recorded exit.
struct HostFixture {
    engine::Messenger messenger;
    host::OvApplePlugin plugin;
    engine::MethodChannel app{&messenger, QStringLiteral("OrVane"), engine::Side::App};
    QList<engine::MethodCall> appCalls;                                   // host-to-App calls seen
    std::function<void(const engine::MethodCall &, const engine::MethodResult &)> appAnswer;  // how the App answers
    std::optional<int> exitStatus;
    engine::ProcessExit::Terminator previousTerminator;

    explicit HostFixture(bool registered = true) {
        previousTerminator = engine::ProcessExit::setTerminator([this](int status) { exitStatus = status; });
        if (registered) plugin.registerOn(&messenger);
        app.setMethodCallHandler([this](const engine::MethodCall &call, const engine::MethodResult &r) {
            appCalls.append(call);
            if (appAnswer) appAnswer(call, r);
        });
    }
    ~HostFixture() {
        // The watch looks at once after a start: its question to the helper ends before the
        // plugin goes, so nothing is left waiting for an answer.
        plugin.coreWatch().stop();
        waitUntil([this] { return !plugin.coreWatch().isLooking(); });
        engine::ProcessExit::setTerminator(previousTerminator);
    }

    QStringList appMethods() const {
        QStringList names;
        for (const auto &c : appCalls) names << c.method;
        return names;
    }

    // Calls the host and waits up to `ms` for an answer; nullopt when none came.
    // The answer, or none when it has not come within `ms`. An answer that comes later goes to
    // a place of its own, not to a call that has already returned.
    std::optional<engine::MethodResponse> call(const QString &method, const QVariant &args = {}, int ms = 30000) {
        auto got = std::make_shared<std::optional<engine::MethodResponse>>();
        app.invokeMethod(method, args, [got](const engine::MethodResponse &r) { *got = r; });
        waitUntil([&] { return got->has_value(); }, ms);
        return *got;
    }
};

}  // namespace ov::test
