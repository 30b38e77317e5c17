#pragma once

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/launch.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/net_req/req_user_service.h"
#include "orvane/pages/passport/login/login_page_logic.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/scan_login/scan_to_login_page_logic.h"
#include "orvane/pages/passport/signup/signup_page_logic.h"
#include "orvane/pages/passport/widgets/passport_scroll_page.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/ov_user_request_session.h"
#include "orvane/pages/passport/overlay_passport_sheet.h"
#include "orvane/pages/passport/remembered_password.h"
#include "orvane/pages/passport/sign_in_services.h"
#include "orvane/pages/passport/widgets/ov_text_form_field.h"
#include "orvane/route/overlay_host.h"
#include "orvane/route/shell_state.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/service_ui.h"
#include "orvane/utils/sp_util.h"
#include "tests/host/api_fixture.h"
#include "tests/net_req/request_fixture.h"
#include "tests/support/memory_secret_store.h"

namespace ov::test {

inline const QString kDemoPassword = QStringLiteral("corvantis-demo");
inline const QString kGuest = QStringLiteral("80000002");
inline const QString kGuestPassword = QStringLiteral("corvantis-guest");

// The toasts and loading boxes the sign-in pages show.
struct RecordingUi : ServiceUi {
    QStringList toasts;
    int loadings = 0;
    int open = 0;
    void showLoading(const QString &) override {
        ++loadings;
        open = 1;
    }
    void dismissLoading() override { open = 0; }
    void showToast(const QString &text) override {
        if (!text.isEmpty()) toasts << text;
    }
    void showMainWindow() override {}
};

// The sign-in sheet over a shown window: the real sign-in service and pages, the request client
// through the real host executor to the in-process service stand-in, a secret store in memory
// and a recording toast layer. Short waits throughout.
struct SignInFixture : ApiFixture, RequestClientParts {
    DeviceScope device;
    std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    RememberedPassword remembered{secrets};
    OVPassport passport;
    OverlaySettings savedOverlay = OverlaySettings::shared();
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();

    SignInFixture() : RequestClientParts({service.baseUrl()}) {
        OverlaySettings::shared() = {.fade = std::chrono::milliseconds::zero(),
                                     .toastShown = std::chrono::milliseconds(60)};
        QCoro::waitFor(SpUtil::getInstance());
        for (const QString &key : {prefs::userRecord.key(), prefs::rememberedAccount.key(),
                                   prefs::rememberedEncryptedPassword.key(), prefs::rememberedPlainPassword.key(),
                                   prefs::passwordNotKeptTold.key()})
            QCoro::waitFor(SpUtil::remove(key));
        resetUser();
        OrVaneChannel::install(&messenger);
        client.setSession(std::make_shared<OVUserRequestSession>(OVUser::shared()));
        OVUser::shared().setUserService(std::make_shared<ReqUserService>(client));
        passport.setRequests(&client);
        passport.setUi(ui);
        passport.setAlert(alert);
        passport.setSettleDelay(std::chrono::milliseconds(30));
        SignInServices &services = SignInServices::shared();
        services.passport = &passport;
        services.requests = &client;
        services.ui = ui;
        services.alert = alert;
        services.remembered = &remembered;
        services.copyText = [this](const QString &text) { copied = text; };
        services.qrPollInterval = std::chrono::milliseconds(30);
        runToEnd(client.ovInitDio());
        root->resize(551, 600);
        root->show();
        root->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
        OverlayHost::install(root.get());
    }

    ~SignInFixture() {
        root.reset();
        // The detached work of the test ends while its collaborators exist.
        EXPECT_TRUE(waitSettled());
        EXPECT_TRUE(waitDelivered(messenger));
        SignInServices &services = SignInServices::shared();
        services = SignInServices();
        OVUser::shared().setUserService(nullptr);
        resetUser();
        OrVaneChannel::install(nullptr);
        OverlaySettings::shared() = savedOverlay;
        ShellState::setSignInSheetProbe({});
        ControllerRegistry::shared().remove<LoginPageLogic>();
        ControllerRegistry::shared().remove<SignupPageLogic>();
        ControllerRegistry::shared().remove<ScanToLoginPageLogic>();
        EXPECT_TRUE(waitSettled());
    }

    static void resetUser() {
        OVUser &user = OVUser::shared();
        user.setToken(std::nullopt);
        user.setUserId(std::nullopt);
        user.setUserInfo(std::nullopt);
        user.setSingboxConfigString(std::nullopt);
    }

    // Opens the sign-in sheet (on the sign-up page with `registerPage`) and waits for its page.
    std::shared_ptr<std::optional<bool>> openSheet(bool registerPage = false) {
        auto outcome = launch(passport.login(registerPage, true));
        waitUntil([&] { return currentPage() != nullptr; });
        EXPECT_TRUE(waitSettled());  // the page's first frame
        return outcome;
    }
    // Waits until the sign-in service no longer counts a sheet as showing and what its outcome
    // started has run.
    bool sheetSettled() { return waitUntil([this] { return !passport.isShowing(); }) && waitSettled(); }
    // Waits until the sheet's slides have ended (a spinner turns for ever and is left out) and
    // what they posted has run.
    bool animationsEnded() {
        return waitUntil([this] {
                   for (const QAbstractAnimation *a : root->findChildren<QAbstractAnimation *>())
                       if (a->state() == QAbstractAnimation::Running && a->loopCount() != -1) return false;
                   return true;
               }) &&
               waitSettled();
    }
    // Lets what the pages started run, then sends a request through the client, the host and the
    // stand-in and waits for its answer: a request sent before it has reached the stand-in by then.
    void roundTrip() {
        ASSERT_TRUE(waitSettled());
        ASSERT_TRUE(QCoro::waitFor(client.get(QStringLiteral("/app/tourist/ovapiCheckak"))).has_value());
        ASSERT_TRUE(waitSettled());
    }
    PassportSheetView *sheet() const { return root ? root->findChild<PassportSheetView *>() : nullptr; }
    QWidget *currentPage() const { return sheet() ? sheet()->currentPage() : nullptr; }
    int pageCount() const { return sheet() ? sheet()->findChild<QStackedWidget *>()->count() : 0; }

    template <typename T = QWidget>
    T *find(const QString &name) const {
        QWidget *page = currentPage();
        return page ? page->findChild<T *>(name) : nullptr;
    }
    OVTextFormField *field(const QString &name) const { return find<OVTextFormField>(name); }
    void click(const QString &name) {
        auto *widget = find<QWidget>(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Types into a field as the user would: it takes the focus, then the keys.
    void type(const QString &name, const QString &text) {
        OVTextFormField *f = field(name);
        ASSERT_NE(f, nullptr) << name.toStdString();
        f->lineEdit()->setFocus();
        waitUntil([&] { return f->inputHasFocus(); }, 1000);
        f->lineEdit()->clear();
        QTest::keyClicks(f->lineEdit(), text);
    }
    // Takes the focus away from the fields, as a tap on the page's free space does.
    void leaveFields() {
        if (auto *page = qobject_cast<PassportScrollPage *>(currentPage())) page->clearFieldFocus();
    }
    bool marked(const QString &name) const {
        OVTextFormField *f = field(name);
        return f && f->errorLabel()->isVisible();
    }

    // Signs the client in through the service, as a finished sign-in would.
    void signInAs(const QString &user, const QString &password) {
        ASSERT_TRUE(QCoro::waitFor(passport.loginWithUserAccountAndPwd(password, user, false)));
    }

    QString copied;
};

}  // namespace ov::test
