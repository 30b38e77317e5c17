// One run of the application as a user meets it, in this fresh process, printed as one JSON line.
// The host starts the App as Corvantis_VPN does (single instance, link handling, the library
// loaded by the engine) against the service stand-in running already in a process of its own
// (road_service, whose port and token are the arguments). With --nodes N the stand-in serves N
// nodes and the user is signed in: the session, as an earlier sign-in leaves it, was stored
// before this process by a run with --store-session in the same home. With --nodes 0 nobody is.
// A 1 ms timer on the UI thread finds its longest gap in each phase: the start and first
// refresh, closing the notice the start shows, Home and Mine taps, language switches. Resident
// memory is read after each phase, and right before the language switches, so what they add
// shows apart from the pages the taps built. Then the node list, every group open, is scrolled
// (its worst frame) and the configuration is built five times (the median). With --start the
// run ends once the main window is painted, after printing the start's figures alone.
//
// The executable links the host, not the App, as Corvantis_VPN does; what drives the App after
// the start is in app_road_driver, loaded once the main window is painted.
//
// The reference is bare_window_bench, measured the same way in its own fresh process.
// scripts/bench-road runs both several times and prints min/median/max side by side.

#include <QApplication>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/support/app_road_driver.h"
#include "bench/support/event_trace.h"
#include "bench/support/road_measures.h"
#include "engine/process_exit.h"
#include "host/application_start.h"

using ov::host::ApplicationStart;
using namespace ov::bench::road;
using namespace std::chrono_literals;

namespace {

// The value after `name`, or null.
const char *argumentAfter(int argc, char *argv[], const char *name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    }
    return nullptr;
}

// A function of the driver library beside this executable, or null (said on stderr).
template <typename Function>
Function driverFunction(const char *name) {
    const QByteArray path = QFile::encodeName(QCoreApplication::applicationDirPath()) + '/' + kRoadDriverLibrary;
    void *library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    void *function = library ? dlsym(library, name) : nullptr;
    if (!function) std::fprintf(stderr, "app_road_bench: %s\n", dlerror());
    return reinterpret_cast<Function>(function);
}

}  // namespace

int main(int argc, char *argv[]) {
    const char *nodesText = argumentAfter(argc, argv, "--nodes");
    const int nodes = nodesText ? std::atoi(nodesText) : 0;
    const char *port = argumentAfter(argc, argv, "--port");
    const char *token = argumentAfter(argc, argv, "--token");
    if (!port || !token) {
        std::fprintf(stderr, "usage: app_road_bench --nodes N --port P --token T (road_service's answer)\n");
        return 1;
    }
    if (std::find_if(argv, argv + argc, [](const char *a) { return std::strcmp(a, "--store-session") == 0; }) != argv + argc) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Corvantis VPN"));
        QCoreApplication::setOrganizationName(QStringLiteral("Corvantis"));
        const auto store = driverFunction<OvRoadStoreSession>(kRoadStoreSessionSymbol);
        return store ? store(token) : 1;
    }
    ApplicationStart::prepareProcess();
    TracingApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvantis VPN"));
    QApplication::setOrganizationName(QStringLiteral("Corvantis"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QCoreApplication::arguments();
    const QByteArray serviceBase = QByteArray("http://127.0.0.1:") + port + '/';
    qputenv("OV_API_LIST", serviceBase + "api/");
    qputenv("OV_WEB_LIST", serviceBase);
    qputenv("OV_ALLOW_LOOPBACK_HTTP", "1");

    PaintWatch paints(QStringLiteral("winMainTabbarViewPage"));
    app.installEventFilter(&paints);
    GapWatch gaps;

    ApplicationStart start;
    QString error;
    switch (start.start(arguments, &error)) {
    case ApplicationStart::Outcome::AnotherInstanceRuns:
        return 3;
    case ApplicationStart::Outcome::Failed:
        std::fprintf(stderr, "app_road_bench: %s\n", qPrintable(error));
        return 1;
    case ApplicationStart::Outcome::Started:
        break;
    }

    if (!waitFor([&] { return paints.watchedPaint >= 0; }, 30s)) {
        std::fprintf(stderr, "app_road_bench: no main window after 30 s\n");
        return 2;
    }
    const double startGap = gaps.takeMs();
    TracingApplication::mark("main window painted");
    if (arguments.contains(QStringLiteral("--start"))) {
        std::printf("{\"mode\": \"app\", \"nodes\": %d, \"first_paint_ms\": %.1f, \"main_window_ms\": %.1f}\n", nodes,
                    paints.firstPaint, paints.watchedPaint);
        std::fflush(stdout);
        ov::engine::ProcessExit::exitNow(0);
    }
    const auto drive = driverFunction<OvRoadDrive>(kRoadDriveSymbol);
    if (!drive) return 1;
    // Loading the driver is this bench's own work (it can wait for a plug-in the App loads on a
    // worker meanwhile): its gap is not the App's. The timer notes a gap when it next fires, so
    // the loop turns once before the gap is dropped; the refresh is timed from there.
    settle(5ms);
    gaps.takeMs();
    OvRoadStart measured;
    measured.nodes = nodes;
    measured.firstPaintMs = paints.firstPaint;
    measured.mainWindowMs = paints.watchedPaint;
    measured.startGapMs = startGap;
    measured.gaps = &gaps;
    return drive(&measured);
}
