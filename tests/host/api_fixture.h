#pragma once

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>

#include "engine/arg_check.h"
#include "host/api_request_executor.h"
#include "host/ov_token_refresh_coordinator.h"
#include "standins/service/service_standin.h"
#include "tests/support/print_qstring.h"
#include "tests/host/host_fixture.h"

namespace ov::test {

// Every console line while alive, with the milliseconds since it started.
class LogCapture {
public:
    struct Line {
        qint64 atMs;
        QString text;
    };
    LogCapture() {
        current() = this;
        clock_.start();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QList<Line> lines() const {
        QMutexLocker lock(&mutex_);
        return lines_;
    }
    QList<Line> containing(const QString &part) const {
        QList<Line> out;
        for (const Line &l : lines())
            if (l.text.contains(part)) out.append(l);
        return out;
    }
    QString all() const {
        QStringList texts;
        for (const Line &l : lines()) texts << l.text;
        return texts.join(QLatin1Char('\n'));
    }

private:
    static LogCapture *&current() {
        static LogCapture *c = nullptr;
        return c;
    }
    static void handle(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
        if (LogCapture *c = current()) {
            QMutexLocker lock(&c->mutex_);
            c->lines_.append({c->clock_.elapsed(), msg});
            if (c->previous_) c->previous_(type, ctx, msg);
        }
    }
    QElapsedTimer clock_;
    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QList<Line> lines_;
};

// The host plugin with a scripted App side, the service stand-in on a free loopback port and a
// coordinator of its own (so no cool-down leaks between tests). Retry pauses are 20 ms.
struct ApiFixture : HostFixture {
    standins::ServiceStandin service;
    host::OVTokenRefreshCoordinator coordinator;

    static inline const QString kUser = QStringLiteral("80000001");
    static inline const QString kDeviceId = QStringLiteral("6E2B4C1A-0D3F-4B7E-9A51-2C8D7F0E3B14");
    static inline const QString kRenewalPath = QStringLiteral("/app/tourist/ovrefreshTokenrn");

    ApiFixture() {
        service.start();
        executor()->settings().retryPause = std::chrono::milliseconds(20);
        executor()->setTokenRefreshCoordinator(&coordinator);
    }

    host::ApiRequestExecutor *executor() { return plugin.apiRequestExecutor(); }

    // The "apiRequest" arguments the App sends; `extra` adds or replaces keys.
    QVariantMap request(const QString &method, const QString &path, const QVariantMap &extra = {}) const {
        QVariantMap m{{"method", method},
                      {"baseUrl", service.baseUrl()},
                      {"path", path},
                      {"headers", QVariantMap{}},
                      {"userId", QString()},
                      {"timeout", 10000}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) m.insert(it.key(), it.value());
        return m;
    }

    // Holds the next session-token renewal at the stand-in. A 401 that reaches the host after a
    // renewal has ended rightly starts another one, so a test of simultaneous 401s lets the
    // renewal through only once they all wait on it (releaseRenewalOnceJoinedBy).
    void holdRenewal() {
        standins::PathRule gate;
        gate.hold = true;
        gate.times = 1;
        service.setRule(kRenewalPath, gate);
    }
    // Waits until `callers` requests share the held renewal, or a second renewal was sent, then
    // lets the held one through. False when neither happened in time.
    bool releaseRenewalOnceJoinedBy(int callers, int waitMs = 5000) {
        const bool joined = waitUntil(
            [&] {
                const int sent = service.requestCount(kRenewalPath);
                return (coordinator.callers() == callers && sent == 1) || sent > 1;
            },
            waitMs);
        service.release(kRenewalPath);
        return joined;
    }

    // Sends "apiRequest" and waits for its reply map.
    std::optional<QVariantMap> api(const QVariant &arguments, int waitMs = 3000) {
        const auto r = call(QStringLiteral("apiRequest"), arguments, waitMs);
        if (!r || !r->isSuccess() || r->value.typeId() != QMetaType::QVariantMap) return std::nullopt;
        return r->value.toMap();
    }
};

// A null as the App receives it from the channel.
inline QVariant nullValue() { return QVariant(); }

// A reply map as the App receives it (nulls decoded as above).
inline QVariantMap received(const QVariantMap &m) {
    QVariantMap out;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        out.insert(it.key(), it.value().typeId() == QMetaType::Nullptr ? QVariant() : it.value());
    return out;
}

}  // namespace ov::test

// Readable failure output for the values these tests compare.
inline void PrintTo(const QVariantMap &m, std::ostream *os) {
    *os << QJsonDocument::fromVariant(m).toJson(QJsonDocument::Compact).toStdString();
}
