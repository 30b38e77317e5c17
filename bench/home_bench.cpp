// The home page's costs with 5,000 nodes stored: one refresh (server card, state, notices) and
// one paint, and the process's CPU share while the page sits idle with the urgent notice
// scrolling.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include "orvane/pages/home/home_page.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "bench/support/bench_app_main.h"

namespace {

constexpr int kNodes = 5000;

ov::HomeServices quietServices() {
    ov::HomeServices s;
    s.networkAvailable = [] { return true; };
    s.signedIn = [] { return true; };
    s.openSignIn = [] {};
    s.userInfo = [] { return std::optional<ov::OVUserInfo>(); };
    s.reloadNodes = [] {};
    s.toast = [](const QString &) {};
    return s;
}

// 5,000 nodes in the list, the last one stored as the current node, a home page on screen.
struct Home {
    ov::HomePageLogic *logic;
    ov::HomePage *page;
    Home() {
        QList<ov::NodeModel> nodes;
        nodes.reserve(kNodes);
        for (int i = 0; i < kNodes; ++i) {
            ov::NodeModel node;
            node.ip = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256);
            node.city = QStringLiteral("City %1").arg(i);
            node.country = QStringLiteral("jp");
            node.functionTypeImgs = QStringList{QStringLiteral("https://w.test/icon/N.png")};
            nodes << node;
        }
        ov::NodeListLogic &list = ov::NodeListLogic::shared();
        list.setAllNodes(nodes);
        list.vpnManager().setCurNode(nodes.last());
        ov::ControllerRegistry::shared().remove<ov::HomePageLogic>();
        logic = ov::ControllerRegistry::shared().put(std::make_unique<ov::HomePageLogic>(quietServices()));
        logic->state().showUrgentNotice = true;
        logic->state().urgentNotice = QStringLiteral("Scheduled maintenance of the Tokyo nodes on Sunday 02:00-03:00 UTC.");
        page = new ov::HomePage;
        page->resize(481, 600);
        page->show();
        QCoreApplication::processEvents();
    }
    ~Home() { delete page; }
};

void BM_HomeRefresh_5000NodesStored(benchmark::State &state) {
    Home home;
    for (auto _ : state) home.page->refresh();
}

void BM_HomePaint_5000NodesStored(benchmark::State &state) {
    Home home;
    QImage target(home.page->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) home.page->render(&target);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The page left alone for two seconds with the urgent notice scrolling: CPU share of one core.
void BM_HomeIdle_UrgentMarquee(benchmark::State &state) {
    Home home;
    double share = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop idle;
        QTimer::singleShot(2000, &idle, &QEventLoop::quit);
        idle.exec();  // sleeps between the marquee's frames, as the application's loop does
        share = 100.0 * (cpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0);
    }
    state.counters["cpu%"] = share;
}

}  // namespace

BENCHMARK(BM_HomeRefresh_5000NodesStored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HomePaint_5000NodesStored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HomeIdle_UrgentMarquee)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) { return ov::bench::runAppBenchmarks(argc, argv); }
