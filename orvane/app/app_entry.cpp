#include <QPointer>
#include <QSize>
#include <QThreadPool>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "engine/threads.h"
#include "engine/engine.h"
#include "engine/process_exit.h"
#include "orvane/app/app_window.h"
#include "orvane/app/my_app.h"
#include "orvane/app/vpn_service_lifecycle.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/TV/tv_shell.h"
#include "orvane/desktop/desktop_shell.h"
#include "orvane/desktop/win_main_tabbar_view_page.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_service.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/req_user_service.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_watch.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/ov_user_request_session.h"
#include "orvane/pages/passport/singbox_config_builder.h"
#include "orvane/route/sign_in_gate.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/login_stamp.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/ov_platform.h"
#include "orvane/utils/preference_store.h"
#include "orvane/utils/service_ui.h"
#include "orvane/utils/sp_util.h"
#include "orvane/utils/string_cipher.h"
#include "orvane/vpn_serve/vpn_service.h"
#include "orvane/widgets/common_alert_presenter.h"
#include "orvane/widgets/overlay_feedback.h"

namespace {

constexpr QSize kWindowSize(551, 600);
// The TV layout: 16:9 at a size that fits a laptop's screen.
constexpr QSize kTvWindowSize(1280, 720);
const QString kTvOption = QStringLiteral("--tv");

// Guarded pages and tabs ask the sign-in service: a signed-out user meets its sheet.
class PassportSignInGate : public ov::SignInGate {
public:
    QCoro::Task<bool> login() override { return ov::OVPassport::shared().login(); }
};

void setUpWindow(ov::engine::WindowManager *window, bool tv) {
    const QSize size = tv ? kTvWindowSize : kWindowSize;
    window->setSize(size);
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    window->setTitleBarHidden(true);
    window->center();
}

// Once the root view is in the window: close requests come to the main window, then the
// window shows, takes the focus and stops being resizable.
void showWindow(ov::engine::WindowManager *window) {
    window->setPreventClose(true);
    window->show();
    window->focus();
    window->setResizable(false);
}

QCoro::Task<void> appMain(QPointer<QWidget> view, QPointer<ov::engine::WindowManager> window, bool tv) {
    co_await ov::OVThemeManager::shared().initTheme();
    if (window) setUpWindow(window, tv);
    co_await ov::SpUtil::getInstance();
    co_await ov::OVLanguageUtils::shared().init();
    const ov::Locale locale = ov::OVLanguageUtils::shared().currentLocale();
    ov::S::load(locale);
    // In memory at once; the first view does not wait for the disk.
    ov::startDetached(ov::LoginStamp::renewUnlessAgreed(), "login stamp");
    co_await ov::OVPlatform::checkIsPad();
    if (!view) co_return;
    if (tv) {
        ov::TvShell::install();
    } else {
        ov::DesktopShell::install();
    }
    auto *root = new ov::MyApp(locale, view, tv ? ov::MyApp::Layout::tv : ov::MyApp::Layout::desktop);
    view->layout()->addWidget(root);
    if (window) showWindow(window);
    // While the splash page waits for the network.
    if (!tv) ov::WinMainTabbarViewPage::prepareFirstFrame(*view);
}

}  // namespace

// Run by the engine once the host's window is ready: open the channel to the host, connect the
// request client and the user record, then start the application's root view.
extern "C" Q_DECL_EXPORT int ov_app_main(ov::engine::EngineContext *context) {
    if (!context || !context->window || !context->messenger || !context->view) return 1;
    // Alongside: the first view enciphers the launch stamp, and loading the cipher library (its
    // configuration, its providers) would hold it up. Prompt, as the UI waits.
    (void)ov::engine::async(&ov::StringCipher::prepare);
    // The host ends the process with _exit: whatever the store still holds is written first.
    ov::engine::ProcessExit::addFlushHook([] { ov::PreferenceStore::shared().flush(); });
    ov::OrVaneChannel::install(context->messenger);
    ov::OVReqUtils::shared().setSession(std::make_shared<ov::OVUserRequestSession>(ov::OVUser::shared()));
    const auto feedback = std::make_shared<ov::OverlayFeedback>();
    ov::OVReqUtils::shared().setFeedback(feedback);
    ov::OVReqService::shared().setFeedback(feedback);
    ov::PreferenceStore::shared().setFeedback(feedback);
    ov::OVReqUtils::shared().setAlert(std::make_shared<ov::CommonAlertPresenter>());
    ov::OVUser::shared().setUserService(std::make_shared<ov::ReqUserService>(ov::OVReqUtils::shared()));
    auto configBuilder = std::make_shared<ov::SingboxConfigBuilder>(ov::OVUser::shared(), std::make_unique<ov::OVSingboxConversion>());
    configBuilder->setFeedback(feedback);
    ov::OVUser::shared().setConfigGenerator(configBuilder);
    ov::engine::WindowManager *window = context->window;
    ov::VPNService &vpn = ov::VPNService::shared();
    vpn.setUi(std::make_shared<ov::WindowServiceUi>(window));
    // The service lives as long as the process: the handles only lend it.
    const std::shared_ptr<ov::VPNService> vpnHandle(&vpn, [](ov::VPNService *) {});
    ov::OVUser::shared().setVpnControl(vpnHandle);
    ov::OVReqUtils::shared().setVpn(vpnHandle);
    ov::OVReqUtils::shared().setSignIn(std::shared_ptr<ov::OVPassport>(&ov::OVPassport::shared(), [](ov::OVPassport *) {}));
    ov::SignInGate::replaceShared(std::make_unique<PassportSignInGate>());
    ov::OVSingBox::shared().setWatch(std::make_shared<ov::OVSingBoxWatch>(ov::OVSingBox::shared()));
    ov::OVReqService::shared().setSpeedIntervalSink([](const QString &interval) { ov::OVSingBox::shared().setSpeedInterval(interval); });
    // The splash starts the service (init) through the shell's lifecycle.
    ov::VpnLifecycle::replaceShared(std::make_unique<ov::VpnServiceLifecycle>());
    ov::AppWindow::install(window);
    if (!context->view->layout()) new QVBoxLayout(context->view);
    context->view->layout()->setContentsMargins(0, 0, 0, 0);
    const bool tv = context->arguments.contains(kTvOption);
    ov::startDetached(appMain(context->view, window, tv), "application start");
    return 0;
}
