#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "engine/messenger.h"
#include "host/api_request_executor.h"
#include "host/ov_apple_plugin.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/ov_user_request_session.h"
#include "orvane/pages/passport/singbox_config_generator.h"
#include "orvane/utils/feedback.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/preference_store.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "standins/service/service_standin.h"
#include "tests/support/test_util.h"
#include "tests/support/toast_recorder.h"

namespace ov::test {

struct BuildCounter : SingboxConfigGenerator {
    int builds = 0;
    QCoro::Task<bool> generateSingboxConfig() override {
        ++builds;
        co_return true;
    }
};

// The library's request client on the process's shared instance, through the "OrVane" channel
// and the host's request executor, to the service stand-in on a free loopback port, for the
// shared user record (signed in with a token of the stand-in, or signed out). Retry pauses are
// 20 ms, so a stopped stand-in fails fast.
class CatalogueTest : public ::testing::Test {
protected:
    static inline const QString kDemoUser = QStringLiteral("80000001");
    static inline const QString kGuestUser = QStringLiteral("80000002");

    void SetUp() override {
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(prefs::nodeList.reset());
        plugin.registerOn(&messenger);
        plugin.apiRequestExecutor()->settings().retryPause = std::chrono::milliseconds(20);
        OrVaneChannel::install(&messenger);
        ASSERT_NE(service->start(), 0);
        OVReqUtils::setApiList({service->baseUrl()});
        OVReqUtils::shared().setBaseUrl(service->baseUrl());
        OVReqUtils::shared().setSession(std::make_shared<OVUserRequestSession>(OVUser::shared()));
        OVReqUtils::shared().setFeedback(toasts);
        OVUser::shared().setConfigGenerator(builds);
    }
    void TearDown() override {
        // Detached stores end once every change is on disk.
        EXPECT_TRUE(QCoro::waitFor(PreferenceStore::shared().file().waitSaved()));
        OVUser::shared().setConfigGenerator(nullptr);
        OVReqUtils::shared().setFeedback(nullptr);
        OVReqUtils::shared().setSession(nullptr);
        OVUser::shared().setToken(std::nullopt);
        OVUser::shared().setUserId(std::nullopt);
        OrVaneChannel::install(nullptr);
    }

    void signIn(const QString &user = kDemoUser) {
        OVUser::shared().setToken(service->issueToken(user));
        OVUser::shared().setUserId(user);
    }
    // The service is gone: requests to its address are refused.
    void stopService() { service.reset(); }

    engine::Messenger messenger;
    host::OvApplePlugin plugin;
    std::unique_ptr<standins::ServiceStandin> service = std::make_unique<standins::ServiceStandin>();
    std::shared_ptr<ToastRecorder> toasts = std::make_shared<ToastRecorder>();
    std::shared_ptr<BuildCounter> builds = std::make_shared<BuildCounter>();
};

// Runs `task` to its end; the error it raised, if any. (QCoro::waitFor would never return from
// a task that raises.)
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
    bool done = false;
    std::exception_ptr error;
    auto runner = [](QCoro::Task<T> t, bool *finished, std::exception_ptr *raised) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            *raised = std::current_exception();
        }
        *finished = true;
    };
    auto running = runner(std::move(task), &done, &error);
    EXPECT_TRUE(waitUntil([&] { return done; }, 5000));
    return error;
}

// Runs `task` to its end and gives its result; a raised error fails the test and gives the
// default value.
template <typename T>
T resultOf(QCoro::Task<T> task) {
    bool done = false;
    std::optional<T> result;
    std::exception_ptr error;
    auto runner = [](QCoro::Task<T> t, bool *finished, std::optional<T> *value,
                     std::exception_ptr *raised) -> QCoro::Task<void> {
        try {
            *value = co_await std::move(t);
        } catch (...) {
            *raised = std::current_exception();
        }
        *finished = true;
    };
    auto running = runner(std::move(task), &done, &result, &error);
    EXPECT_TRUE(waitUntil([&] { return done; }, 5000));
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "raised: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "raised";
        }
    }
    return result.value_or(T());
}

inline void resultOf(QCoro::Task<void> task) {
    if (const std::exception_ptr error = failureOf(std::move(task))) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "raised: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "raised";
        }
    }
}

// True when `error` is an E.
template <typename E>
bool isA(const std::exception_ptr &error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace ov::test
