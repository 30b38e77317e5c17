#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "engine/engine.h"
#include "host/app_delegate.h"
#include "host/endpoint_list.h"
#include "host/endpoint_prober.h"
#include "host/main_window.h"
#include "host/ov_apple_plugin.h"
#include "host/platform/quit_interceptor.h"
#include "host/platform/single_instance.h"
#include "host/platform/url_scheme_handler.h"
#include "host/platform/system_wake_watcher.h"

using namespace ov::host;

namespace {
QString appLibraryPath() {
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString beside = dir.filePath(QStringLiteral("libApp.so"));
    if (QFileInfo::exists(beside)) return beside;
    return dir.filePath(QStringLiteral("../lib/libApp.so"));
}
}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvantis VPN"));
    QApplication::setOrganizationName(QStringLiteral("Corvantis"));
    QApplication::setQuitOnLastWindowClosed(false);  // closing the window keeps the app in the tray

    // A "corvantis:" link the desktop opened us with goes to the running instance when there is one.
    const QString launchLink = UrlSchemeHandler::linkIn(QCoreApplication::arguments());
    SingleInstance instance;
    if (!instance.tryBecomePrimary(launchLink)) return 0;
    UrlSchemeHandler().install();

    MainWindow window;
    OvApplePlugin::shared()->setMainWindow(&window);
    // The demo's service stand-in speaks plain http on loopback.
    OvApplePlugin::shared()->endpointProber()->settings().allowLoopbackHttp =
        EndpointFilter::loopbackHttpAllowedByEnvironment();
    ov::engine::Engine engine(&window);
    OvApplePlugin::registerWithRegistrar(engine.registrarForPlugin(QStringLiteral("OvApplePlugin")));

    AppDelegate delegate(OvApplePlugin::shared());
    QuitInterceptor quit;
    QObject::connect(&quit, &QuitInterceptor::quitRequested, &delegate, &AppDelegate::requestQuit);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate,
                     [&] { delegate.applicationShouldHandleReopen(engine.windowManager()->isVisible()); });
    // The approval sheet shows over the window, so the window comes forward with it.
    QObject::connect(&instance, &SingleInstance::linkReceived, &delegate, [&](const QString &link) {
        delegate.applicationShouldHandleReopen(engine.windowManager()->isVisible());
        OvApplePlugin::shared()->sendOpenUniversalLink(link);
    });
    OvApplePlugin::shared()->setLaunchLink(launchLink);

    QString error;
    if (!engine.run(appLibraryPath(), QCoreApplication::arguments(), &error)) {
        std::fprintf(stderr, "Corvantis_VPN: %s\n", qPrintable(error));
        return 1;
    }

    SystemWakeWatcher wake;
    wake.start();
    delegate.applicationDidFinishLaunching(&wake);

    return app.exec();
}
