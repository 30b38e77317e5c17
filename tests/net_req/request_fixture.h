#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>
#include <QCoroTimer>

#include <chrono>
#include <exception>
#include <algorithm>
#include <functional>
#include <vector>
#include <memory>
#include <optional>

#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "engine/standard_codec.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/utils/device_info.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/ov_common_utils.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"
#include "tests/support/test_util.h"

namespace ov::test {

// A map as it travelled, keys in wire order; nested maps likewise.
using OrderedMap = QList<QPair<QString, QVariant>>;

// Reads the map at `pos` keeping its key order; nested maps become OrderedMap values.
inline bool readOrderedMap(const QByteArray &bytes, qsizetype &pos, OrderedMap *out) {
    if (pos >= bytes.size() || quint8(bytes.at(pos)) != 13) return false;  // map tag
    ++pos;
    const quint8 size = quint8(bytes.at(pos++));  // small maps only
    if (size >= 254) return false;
    for (int i = 0; i < size; ++i) {
        QVariant key, value;
        if (!engine::StandardCodec::readValue(bytes, pos, &key, nullptr)) return false;
        if (quint8(bytes.at(pos)) == 13) {
            OrderedMap nested;
            if (!readOrderedMap(bytes, pos, &nested)) return false;
            value = QVariant::fromValue(nested);
        } else if (!engine::StandardCodec::readValue(bytes, pos, &value, nullptr)) {
            return false;
        }
        out->append({key.toString(), value});
    }
    return true;
}

inline QStringList keysOf(const OrderedMap &map) {
    QStringList keys;
    for (const auto &entry : map) keys << entry.first;
    return keys;
}

// One "apiRequest" as the host received it.
struct HostCall {
    QString method;
    QVariantMap arguments;  // decoded as the host decodes it
    OrderedMap ordered;     // the same, in wire order
    QStringList headerNames() const {
        for (const auto &entry : ordered)
            if (entry.first == QLatin1String("headers")) return keysOf(entry.second.value<OrderedMap>());
        return {};
    }
    QVariantMap headers() const { return arguments.value(QStringLiteral("headers")).toMap(); }
};

// The host's end of "OrVane", answering from a script.
struct ScriptedHost {
    engine::Messenger messenger;
    QList<HostCall> calls;
    // Answers one call; the default answers an empty success envelope.
    std::function<engine::MethodResponse(const HostCall &call)> answer = [](const HostCall &) {
        return engine::MethodResponse::success(QVariantMap{{"code", "0"}, {"data", QVariant()}});
    };

    ScriptedHost() {
        messenger.setHandler(engine::Side::Host, OrVaneChannel::kName,
                             [this](const QByteArray &message, engine::BinaryReply reply) {
                                 HostCall call;
                                 engine::MethodCall decoded;
                                 engine::StandardMethodCodec::decodeMethodCall(message, &decoded);
                                 call.method = decoded.method;
                                 call.arguments = decoded.arguments.toMap();
                                 qsizetype pos = 0;
                                 QVariant name;
                                 engine::StandardCodec::readValue(message, pos, &name, nullptr);
                                 readOrderedMap(message, pos, &call.ordered);
                                 calls.append(call);
                                 engine::MethodResult(std::move(reply)).respond(answer(call));
                             });
        OrVaneChannel::install(&messenger);
    }
    ~ScriptedHost() { OrVaneChannel::install(nullptr); }

    void answerWith(const QVariant &reply) {
        answer = [reply](const HostCall &) { return engine::MethodResponse::success(reply); };
    }
};

struct FakeSession : RequestSession {
    QString tokenText;
    QString user;
    quint64 session = 0;  // a test that signs in again counts it up
    int saves = 0;
    bool failSave = false;
    QString token() const override { return tokenText; }
    quint64 number() const override { return session; }
    QString userId() const override { return user; }
    void clearToken() override {
        tokenText.clear();
        ++session;
    }
    QCoro::Task<void> saveUserInfo() override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));  // a real store write suspends
        if (failSave) throw std::runtime_error("store unavailable");
        ++saves;
    }
};

struct FakeVpn : SessionVpn {
    bool connected = false;
    int closes = 0;
    bool isSystemProxy() const override { return connected; }
    QCoro::Task<void> closeVPN() override {
        ++closes;
        co_return;
    }
};

struct FakeSignIn : SignInFlow {
    QList<bool> signOuts;  // callApi of each sign-out
    int logins = 0;
    bool loginDone = false;
    QCoro::Task<void> signOut(bool callApi) override {
        signOuts.append(callApi);
        co_return;
    }
    QCoro::Task<bool> login() override {
        ++logins;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));  // the sheet is open a while
        loginDone = true;
        co_return true;
    }
};

// One alert at a time: showing one takes the place of the one shown, which is dismissed.
struct FakeAlert : AlertPresenter {
    QList<AlertRequest> shown;
    std::optional<AlertRequest> current;
    void show(AlertRequest request) override {
        shown.append(request);
        std::optional<AlertRequest> previous = std::exchange(current, request);
        if (previous && previous->onDismiss) previous->onDismiss();
    }
    void tapActionButton() {
        std::optional<AlertRequest> closing = std::exchange(current, std::nullopt);
        if (closing && closing->onDismiss) closing->onDismiss();
    }
};

struct FakeFeedback : Feedback {
    QStringList toasts;
    int loadingDismissals = 0;
    void showToast(const QString &message) override { toasts << message; }
    void dismissLoading() override { ++loadingDismissals; }
};

struct FakeInputs : HeaderInputs {
    QString tag = QStringLiteral("en");
    bool dark = false;
    QString agent;
    QString languageTag() const override { return tag; }
    bool isDarkMode() const override { return dark; }
    QString adagent() const override { return agent; }
};

struct FakeDevice : DeviceInfoSource {
    QByteArray id = "0123456789abcdef0123456789abcdef";
    QString modelName() const override { return QStringLiteral("Fake Model"); }
    QString systemVersion() const override { return QStringLiteral("12.4"); }
    QByteArray machineId() const override { return id; }
};

// Outcome of one request run to its end.
struct Outcome {
    bool done = false;
    std::optional<QVariantMap> reply;
    std::exception_ptr error;

    // The error when it is an E.
    template <typename E>
    std::optional<E> errorAs() const {
        if (!error) return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

// The end of a task without a result.
struct Ended {
    bool done = false;
    std::exception_ptr error;
};

// The outcome is shared with the caller: a task that ends after its caller stopped waiting
// writes into it, not into a returned caller's stack.
inline QCoro::Task<void> capture(QCoro::Task<std::optional<QVariantMap>> task, std::shared_ptr<Outcome> out) {
    try {
        out->reply = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

inline QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::shared_ptr<Ended> out) {
    try {
        co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Runs `task` to its end; its exception, if any. (QCoro::waitFor never returns from a task
// that throws.)
inline std::exception_ptr runToEnd(QCoro::Task<void> task, int waitMs = 30000) {
    auto ended = std::make_shared<Ended>();
    auto runner = captureVoid(std::move(task), ended);
    waitUntil([&] { return ended->done; }, waitMs);
    return ended->error;
}

// Replaces the API list while alive.
struct ApiListScope {
    QStringList previous = OVReqUtils::apiList();
    explicit ApiListScope(QStringList list) { OVReqUtils::setApiList(std::move(list)); }
    ~ApiListScope() { OVReqUtils::setApiList(previous); }
};

// The request client with fake collaborators; it sends through whatever "OrVane" channel is
// installed. A test of the toast memory's repeat window installs a FakeClock first.
struct RequestClientParts {
    ApiListScope apiList;
    OVReqUtils client;  // made after the API list is in place: its base is the first entry
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::shared_ptr<FakeVpn> vpn = std::make_shared<FakeVpn>();
    std::shared_ptr<FakeSignIn> signIn = std::make_shared<FakeSignIn>();
    std::shared_ptr<FakeAlert> alert = std::make_shared<FakeAlert>();
    std::shared_ptr<FakeFeedback> feedback = std::make_shared<FakeFeedback>();
    std::shared_ptr<FakeInputs> inputs = std::make_shared<FakeInputs>();

    explicit RequestClientParts(QStringList apis) : apiList(std::move(apis)) {
        client.setSession(session);
        client.setVpn(vpn);
        client.setSignIn(signIn);
        client.setAlert(alert);
        client.setFeedback(feedback);
        client.setHeaderInputs(inputs);
    }

    // Runs one request to its end.
    Outcome run(QCoro::Task<std::optional<QVariantMap>> task, int waitMs = 30000) {
        auto out = std::make_shared<Outcome>();
        auto runner = capture(std::move(task), out);
        waitUntil([&] { return out->done; }, waitMs);
        return *out;
    }
    Outcome get(const QString &path, const QVariantMap &query = {}) { return run(client.get(path, query)); }

    // Starts `count` GETs at once and waits for all of them; `meanwhile` runs once all have
    // started.
    QList<Outcome> concurrently(int count, const QString &path, const std::function<void()> &meanwhile = {},
                                int waitMs = 30000) {
        QList<std::shared_ptr<Outcome>> outs;
        std::vector<QCoro::Task<void>> runners;
        for (int i = 0; i < count; ++i) {
            outs << std::make_shared<Outcome>();
            runners.push_back(capture(client.get(path), outs.last()));
        }
        if (meanwhile) meanwhile();
        waitUntil([&] { return std::all_of(outs.begin(), outs.end(), [](const auto &o) { return o->done; }); }, waitMs);
        QList<Outcome> ended;
        for (const auto &o : outs) ended << *o;
        return ended;
    }
};

// The request client on a scripted host.
struct RequestFixture : ScriptedHost, RequestClientParts {
    explicit RequestFixture(QStringList apis = {QStringLiteral("https://api.test/")})
        : RequestClientParts(std::move(apis)) {}
    ScriptedHost &host = *this;
};

// Puts a fake device source in place while alive.
struct DeviceScope {
    FakeDevice *device = new FakeDevice;
    DeviceScope() { OVCommonUtils::shared().setDeviceInfoSource(std::unique_ptr<DeviceInfoSource>(device)); }
    ~DeviceScope() { OVCommonUtils::shared().setDeviceInfoSource(std::make_unique<LinuxDeviceInfo>()); }
};

}  // namespace ov::test
