#include "host/application_start.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtGlobal>

#include <thread>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#endif

#include "engine/engine.h"
#include "engine/threads.h"
#include "host/app_delegate.h"
#include "host/endpoint_list.h"
#include "host/endpoint_prober.h"
#include "host/file_path.h"
#include "host/main_window.h"
#include "host/ov_apple_plugin.h"
#include "host/platform/heap_settings.h"
#include "host/platform/quit_interceptor.h"
#include "host/platform/single_instance.h"
#include "host/platform/system_wake_watcher.h"
#include "host/platform/url_scheme_handler.h"

namespace ov::host {

namespace {

const QString kAppLibrary = QStringLiteral("libApp.so");

// Linking libApp (its relocations against Qt, its static data) takes some 10 ms, and reading the
// font configuration (its XML files, the font caches) some more, which the first text drawn
// waits for. On a thread of their own they run while the QApplication connects to the display;
// the engine's load then finds the library in place and Qt's font set-up a configuration made.
// Joined before the process's statics end, so an early exit never ends it half-way.
class AppLibraryPreload {
public:
    void start(const QString &path) {
#ifdef Q_OS_LINUX
        if (thread_.joinable() || path.isEmpty()) return;
        // The flags the engine loads it with.
        thread_ = std::thread([file = QFile::encodeName(path)] {
            engine::nameCurrentThread("ov-preload");
            (void)dlopen(file.constData(), RTLD_LAZY | RTLD_GLOBAL);
            // Qt's own FcInit() then takes this configuration (fontconfig makes it once).
            (void)FcInit();
        });
#else
        Q_UNUSED(path);
#endif
    }
    ~AppLibraryPreload() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

AppLibraryPreload &appLibraryPreload() {
    static AppLibraryPreload preload;
    return preload;
}

}  // namespace

ApplicationStart::ApplicationStart() = default;
ApplicationStart::~ApplicationStart() = default;

void ApplicationStart::prepareProcess() {
    // A user's own choice stays.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
#ifdef Q_OS_LINUX
    // Before the QApplication exists, so the executable's folder comes from the system.
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    // Qt takes the first thread that asks for its thread object as the main thread: this one asks
    // before the preload thread can, or the QApplication would be made "outside the main thread".
    (void)QThread::currentThread();
    if (!folder.isEmpty()) appLibraryPreload().start(FilePath::libraryBeside(folder, kAppLibrary));
#endif
}

QString ApplicationStart::appLibraryPath() { return FilePath::libraryBesideApp(kAppLibrary); }

ApplicationStart::Outcome ApplicationStart::start(const QStringList &arguments, QString *error) {
    HeapSettings::apply();
    // A "corvantis:" link the desktop opened us with goes to the running instance when there is one.
    const QString launchLink = UrlSchemeHandler::linkIn(arguments);
    instance_ = std::make_unique<SingleInstance>();
    if (!instance_->tryBecomePrimary(launchLink)) return Outcome::AnotherInstanceRuns;
    // The desktop's entry for our links is written durably, a disk sync per file on a first start:
    // the window does not wait for it.
    engine::housekeep([handler = UrlSchemeHandler()] { handler.install(); });

    OvApplePlugin *plugin = OvApplePlugin::shared();
    window_ = std::make_unique<MainWindow>();
    plugin->setMainWindow(window_.get());
    // The demo's service stand-in speaks plain http on loopback.
    plugin->endpointProber()->settings().allowLoopbackHttp = EndpointFilter::loopbackHttpAllowedByEnvironment();
    engine_ = std::make_unique<engine::Engine>(window_.get());
    OvApplePlugin::registerWithRegistrar(engine_->registrarForPlugin(QStringLiteral("OvApplePlugin")));

    delegate_ = std::make_unique<AppDelegate>(plugin);
    quit_ = std::make_unique<QuitInterceptor>();
    AppDelegate *delegate = delegate_.get();
    engine::Engine *engine = engine_.get();
    QObject::connect(quit_.get(), &QuitInterceptor::quitRequested, delegate, &AppDelegate::requestQuit);
    QObject::connect(instance_.get(), &SingleInstance::reopenRequested, delegate,
                     [delegate, engine] { delegate->applicationShouldHandleReopen(engine->windowManager()->isVisible()); });
    // The approval sheet shows over the window, so the window comes forward with it.
    QObject::connect(instance_.get(), &SingleInstance::linkReceived, delegate, [delegate, engine](const QString &link) {
        delegate->applicationShouldHandleReopen(engine->windowManager()->isVisible());
        OvApplePlugin::shared()->sendOpenUniversalLink(link);
    });
    plugin->setLaunchLink(launchLink);

    if (!engine_->run(appLibraryPath(), arguments, error)) return Outcome::Failed;

    wake_ = std::make_unique<SystemWakeWatcher>();
    wake_->start();
    delegate_->applicationDidFinishLaunching(wake_.get());
    return Outcome::Started;
}

}  // namespace ov::host
