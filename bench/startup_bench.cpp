// Starts the application as the host does and reports, as one JSON line, the time from the
// process's start to the first paint of its window, to the first paint of the main window, and
// the resident memory once the main window has been up for a second. The service answers come
// from whatever OV_API_LIST and OV_WEB_LIST point at (scripts/bench-startup starts the stand-in).
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "bench/support/event_trace.h"
#include "bench/support/road_measures.h"
#include "host/application_start.h"

using ov::host::ApplicationStart;
using ov::bench::road::residentMegabytes;
using ov::bench::road::sinceProcessStart;
using ov::bench::road::TracingApplication;

namespace {

// Notes the first paint of the window and of the main window page.
class PaintWatch : public QObject {
public:
    double firstPaint = -1;
    double mainWindow = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            if (firstPaint < 0) {
                firstPaint = sinceProcessStart();
                TracingApplication::mark("first paint");
            }
            if (mainWindow < 0 && watched->objectName() == QLatin1String("winMainTabbarViewPage")) {
                mainWindow = sinceProcessStart();
                TracingApplication::mark("main window painted");
                QTimer::singleShot(1000, qApp, [this] {
                    std::printf("{\"first_paint_ms\": %.1f, \"main_window_ms\": %.1f, \"rss_mb\": %.1f}\n", firstPaint,
                                mainWindow, residentMegabytes());
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            }
        }
        return false;
    }
};

}  // namespace

int main(int argc, char *argv[]) {
    // Events longer than OV_BENCH_TRACE_MS go to stderr: what the start spends its time on.
    ApplicationStart::prepareProcess();
    TracingApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvantis VPN"));
    QApplication::setOrganizationName(QStringLiteral("Corvantis"));
    QApplication::setQuitOnLastWindowClosed(false);
    PaintWatch watch;
    app.installEventFilter(&watch);

    ApplicationStart start;
    QString error;
    if (start.start(QCoreApplication::arguments(), &error) != ApplicationStart::Outcome::Started) {
        std::fprintf(stderr, "startup_bench: %s\n", error.isEmpty() ? "another instance runs" : qPrintable(error));
        return 1;
    }
    // A start that never reaches the main window is a failure, not a hang.
    QTimer::singleShot(30000, &app, [] {
        std::fprintf(stderr, "startup_bench: no main window after 30 s\n");
        QCoreApplication::exit(2);
    });
    return app.exec();
}
