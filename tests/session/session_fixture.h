#pragma once

#include <QCoroTask>
#include <QCoroTimer>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "orvane/pages/passport/singbox_config_generator.h"
#include "orvane/pages/passport/user_service.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/sp_util.h"
#include "orvane/utils/wake_signal.h"
#include "orvane/vpn_serve/vpn_control.h"
#include "tests/support/preferences.h"
#include "tests/support/test_util.h"

namespace ov::test {

// One scripted answer of the fake service.
struct Answer {
    std::optional<QVariantMap> reply;  // none: the host answered nothing
    int delayMs = 0;
    bool raise = false;  // the request client raised (for example an unsuccessful reply)
};

inline Answer withData(const QVariant &data, int delayMs = 0) {
    return Answer{QVariantMap{{"code", 200}, {"msg", "ok"}, {"data", data}}, delayMs};
}

// Answers the two user requests from scripts; records the order of calls in `log`.
class FakeUserService : public UserService {
public:
    explicit FakeUserService(QStringList *log) : log_(log) {}

    QList<Answer> userInfoAnswers;  // taken in order; the last one repeats
    QList<Answer> defaultPwdAnswers;
    int userInfoCalls = 0;
    int userInfoDone = 0;
    int defaultPwdCalls = 0;
    int defaultPwdDone = 0;
    std::function<void()> onUserInfoRequest;  // runs when a user-info request is sent
    std::shared_ptr<WakeSignal> userInfoHeld;   // when set, user-info answers come once it fires

    QCoro::Task<std::optional<QVariantMap>> getUserInfo() override {
        ++userInfoCalls;
        *log_ << "getUserInfo";
        if (onUserInfoRequest) onUserInfoRequest();
        const Answer answer = take(userInfoAnswers);
        if (answer.delayMs) co_await QCoro::sleepFor(std::chrono::milliseconds(answer.delayMs));
        if (const std::shared_ptr<WakeSignal> held = userInfoHeld) {
            auto released = WakeSignal::wait(held);
            co_await released;
        }
        ++userInfoDone;
        if (answer.raise) throw std::runtime_error("UnSuccessException:refused");
        co_return answer.reply;
    }

    QCoro::Task<std::optional<QVariantMap>> getDefaultPwd() override {
        ++defaultPwdCalls;
        *log_ << "getDefaultPwd";
        const Answer answer = take(defaultPwdAnswers);
        if (answer.delayMs) co_await QCoro::sleepFor(std::chrono::milliseconds(answer.delayMs));
        ++defaultPwdDone;
        if (answer.raise) throw std::runtime_error("UnSuccessException:refused");
        co_return answer.reply;
    }
    // True once every request sent so far has its answer.
    bool answeredAll() const { return userInfoDone == userInfoCalls && defaultPwdDone == defaultPwdCalls; }

private:
    static Answer take(QList<Answer> &answers) {
        if (answers.isEmpty()) return Answer{};
        return answers.size() == 1 ? answers.first() : answers.takeFirst();
    }
    QStringList *log_;
};

class FakeVpn : public VpnControl {
public:
    explicit FakeVpn(QStringList *log) : log_(log) {}
    int closes = 0;
    QCoro::Task<void> closeVPN() override {
        ++closes;
        *log_ << "closeVPN";
        co_return;
    }

private:
    QStringList *log_;
};

class FakeGenerator : public SingboxConfigGenerator {
public:
    explicit FakeGenerator(QStringList *log) : log_(log) {}
    int builds = 0;
    QCoro::Task<bool> generateSingboxConfig() override {
        ++builds;
        *log_ << "generate";
        co_return true;
    }

private:
    QStringList *log_;
};

// Counts the events of one text on the shared bus.
class EventCounter {
public:
    explicit EventCounter(QString event)
        : subscription_(EventBus::shared().listen([this, event](const QString &fired) {
              if (fired == event) ++count;
          })) {}
    int count = 0;

private:
    EventSubscription subscription_;
};

}  // namespace ov::test
