#pragma once

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "tests/support/launch.h"
#include "engine/engine.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "engine/standard_codec.h"
#include "engine/window_manager.h"
#include "host/api_request_executor.h"
#include "orvane/app/engine_startup.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/overlay_passport_sheet.h"
#include "orvane/pages/passport/widgets/ov_text_form_field.h"
#include "orvane/route/navigator.h"
#include "orvane/route/overlay_host.h"
#include "orvane/route/routes.h"
#include "orvane/utils/or_vane_channel.h"
#include "standins/service/service_standin.h"
#include "tests/net_req/request_fixture.h"
#include "tests/support/test_util.h"

extern "C" int ov_app_main(ov::engine::EngineContext *context);

namespace ov::test {

// The engine layer of a machine without the helper and the core: nothing to start, nothing runs;
// the rest (the request headers' inputs among it) is the engine layer's own.
struct NoCoreStartup : EngineStartup {
    std::unique_ptr<EngineStartup> engine;
    QCoro::Task<void> initService() override { co_return; }
    bool isMacAppStoreVersion() const override { return engine->isMacAppStoreVersion(); }
    QCoro::Task<void> loadAdagent() override { return engine->loadAdagent(); }
    QCoro::Task<bool> fetchSingboxVPNCoreRunning() override { co_return false; }
};

// The application started as the host starts it: ov_app_main on a window, a root view and a
// messenger whose host side sends the service requests through the host's own request executor
// to the in-process service stand-in and implements nothing else (no helper, no core). The
// sign-in gate, the router, the page registry and the language are the application's own. One
// start per test program (the application wires process-wide services once); tests hand it on
// signed out, on the main window.
class StartedApp {
public:
    static inline const QString kUser = QStringLiteral("80000001");
    static inline const QString kPassword = QStringLiteral("corvantis-demo");

    explicit StartedApp(QStringList arguments = {}) {
        OverlaySettings::shared() = {.fade = std::chrono::milliseconds::zero(),
                                     .toastShown = std::chrono::milliseconds(60)};
        NavigatorSettings::shared().transition = std::chrono::milliseconds::zero();
        auto startup = std::make_unique<NoCoreStartup>();
        NoCoreStartup *noCore = startup.get();
        noCore->engine = EngineStartup::replaceShared(std::move(startup));
        service.start();
        executor.settings().retryPause = std::chrono::milliseconds(20);
        OVReqUtils::setApiList({service.apiBaseUrl()});
        messenger.setHandler(engine::Side::Host, OrVaneChannel::kName,
                             [this](const QByteArray &message, engine::BinaryReply reply) {
                                 engine::MethodCall call;
                                 engine::StandardMethodCodec::decodeMethodCall(message, &call);
                                 engine::MethodResult result(std::move(reply));
                                 if (call.method == QLatin1String("apiRequest")) {
                                     executor.handle(call.arguments, result);
                                 } else {
                                     result.notImplemented();
                                 }
                             });
        window = new QWidget;
        view = new QWidget(window);
        auto *column = new QVBoxLayout(window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
        manager = new engine::WindowManager(window, window);
        context = {&messenger, view, manager, std::move(arguments)};
        started = ov_app_main(&context);
    }

    ~StartedApp() {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OrVaneChannel::install(nullptr);
        EngineStartup::replaceShared(nullptr);
    }

    // Waits (15 s at most) until the service has heard nothing new for `rounds` times `ms`.
    void settle(int rounds = 3, int ms = 100) {
        qsizetype heard = -1;
        for (int round = 0, quiet = 0; round < 15000 / ms && quiet < rounds; ++round) {
            quiet = service.requests().size() == heard ? quiet + 1 : 0;
            heard = service.requests().size();
            // nothing to await: what the pages ask the service for ends at no event of its own;
            // a quiet service is the sign
            spin(ms);
        }
    }

    Navigator *root() const { return Navigator::withId(Routes::kRootNavigatorId); }
    bool reached(const QString &route, int ms = 15000) const {
        return waitUntil([&] { return root() && root()->currentRoute() == route; }, ms);
    }

    // The sign-in sheet on screen, nullptr without one.
    PassportSheetView *sheet() const {
        for (PassportSheetView *view : window->findChildren<PassportSheetView *>()) {
            if (view->isVisible()) return view;
        }
        return nullptr;
    }
    bool sheetShown(int ms = 3000) const { return waitUntil([&] { return sheet() != nullptr; }, ms); }

    // Signs in on the open sheet as the user would: both fields typed, then the button.
    void signInOnSheet() {
        ASSERT_TRUE(sheetShown());
        QWidget *page = sheet()->currentPage();
        ASSERT_NE(page, nullptr);
        for (const auto &[name, text] : {std::pair{QStringLiteral("loginAccountField"), kUser},
                                         std::pair{QStringLiteral("loginPasswordField"), kPassword}}) {
            auto *field = page->findChild<OVTextFormField *>(name);
            ASSERT_NE(field, nullptr) << name.toStdString();
            field->lineEdit()->setFocus();
            field->lineEdit()->clear();
            QTest::keyClicks(field->lineEdit(), text);
        }
        auto *button = page->findChild<QWidget *>(QStringLiteral("loginSignInButton"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_TRUE(waitUntil([] { return OVUser::shared().isLoggedIn(); }, 10000));
        ASSERT_TRUE(waitUntil([this] { return sheet() == nullptr; }, 5000));
    }

    // Closes the open sheet without signing in.
    void dismissSheet() {
        QCoro::waitFor(OVPassport::shared().dismiss());
        // Settled once the sign-in service no longer counts the sheet as showing.
        EXPECT_TRUE(waitUntil([this] { return sheet() == nullptr && !OVPassport::shared().isShowing(); }));
    }

    void signOut() {
        QCoro::waitFor(OVPassport::shared().signOut(false));
        EXPECT_TRUE(waitUntil([] { return !OVUser::shared().isLoggedIn() && !OVPassport::shared().isShowing(); }));
    }

    standins::ServiceStandin service;
    engine::Messenger messenger;
    host::ApiRequestExecutor executor;
    DeviceScope device;
    QWidget *window = nullptr;
    QWidget *view = nullptr;
    engine::WindowManager *manager = nullptr;
    engine::EngineContext context;
    int started = -1;
};

}  // namespace ov::test
