// The reference for scripts/bench-road: a bare 551x600 Qt window that links nothing of ours,
// measured as app_road_bench measures the application: from the process's start to its first
// paint, the longest gap of a 1 ms timer at rest, resident memory and idle CPU; then the worst
// frame of scrolling a plain list of as many rows as the expanded 5,000-node list has, shown in
// the same window afterwards. One JSON line. With --start, only the time to the first paint
// (scripts/bench-startup's reference).

#include <QApplication>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "bench/support/road_measures.h"

using namespace std::chrono_literals;
using namespace ov::bench::road;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    PaintWatch paints(QStringLiteral("bare"));
    app.installEventFilter(&paints);
    GapWatch gaps;
    QWidget window;
    window.setObjectName(QStringLiteral("bare"));
    window.setFixedSize(551, 600);
    window.show();
    waitFor([&] { return paints.watchedPaint >= 0; }, 30s);
    if (app.arguments().contains(QStringLiteral("--start"))) {
        std::printf("{\"mode\": \"bare\", \"main_window_ms\": %.1f}\n", paints.watchedPaint);
        return 0;
    }
    gaps.takeMs();
    settle(2s);
    const double idleGap = gaps.takeMs();
    gaps.pause();
    const double cpu = idleCpuPercent(idleTime());
    const double rss = residentMegabytes();

    auto *list = new QListWidget(&window);
    for (int i = 0; i < 5100; ++i) list->addItem(QStringLiteral("City %1").arg(i));
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    (new QVBoxLayout(&window))->addWidget(list);
    list->show();
    settle(500ms);
    const double scrollFrame = worstScrollFrameMs(*list, 300);
    std::printf("{\"mode\": \"bare\", \"main_window_ms\": %.1f, \"idle_gap_ms\": %.2f, \"rss_mb\": %.1f, "
                "\"idle_cpu_pct\": %.2f, \"scroll_frame_ms\": %.2f}\n",
                paints.watchedPaint, idleGap, rss, cpu, scrollFrame);
    return 0;
}
