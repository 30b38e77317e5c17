// The Mode And Locations page's costs: grouping 2,000 nodes in 80 countries by pinyin, the
// first paint of the page from the stored list of 5,000 nodes, one scrolled frame of the fully
// expanded list, and the memory 5,000 nodes add with the page open.
//
// What it leaves out: all cases share one process, so memory freed by an earlier case is reused
// by a later one (added_MB understates), and a frame is rendered into an image rather than
// scrolled and flushed in a window. Resident memory of a fresh process with the list open and
// the worst scrolled frame of the expanded list in the real window are app_road_bench's
// rss_list_open_mb and scroll_frame_ms, run by scripts/bench-road.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <unistd.h>

#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/node_list/node_list_page.h"
#include "orvane/pages/node_list/node_rows_model.h"
#include "orvane/pages/node_list/pinyin_keys.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "bench/support/bench_app_main.h"

namespace {

using namespace ov;

// Resident memory in MB.
double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

// `count` nodes in `countries` countries and six areas, Chinese names throughout.
QJsonArray chineseNodes(int count, int countries) {
    static const QStringList areas = {"亚洲", "欧洲", "北美", "南美", "非洲", "大洋洲"};
    static const QString syllables = QString::fromUtf8("东西南北中长重厦安平新和福广天海山江河湖京阳成都庆明");
    QJsonArray nodes;
    for (int i = 0; i < count; ++i) {
        const int c = i % countries;
        const QString code = QString(QChar(u'A' + c / 26)) + QChar(u'A' + c % 26);
        const QString countryName = QString(syllables[c % syllables.size()]) + syllables[(c * 7 + 3) % syllables.size()] + QString::fromUtf8("国");
        const QString city = QString(syllables[(i / countries) % syllables.size()]) + syllables[(i * 5) % syllables.size()] +
                             QStringLiteral(" %1").arg(i / countries + 1, 2, 10, QLatin1Char('0'));
        nodes.append(QJsonObject{{"area", areas[c % areas.size()]},
                                 {"country", code},
                                 {"fromType", "1"},
                                 {"city", city},
                                 {"ip", QStringLiteral("10.%1.%2.%3_anytls_443").arg(i / 65536).arg(i / 256 % 256).arg(i % 256)},
                                 {"countryName", countryName},
                                 {"type", "0"},
                                 {"nodeType", "0"},
                                 {"port", 443},
                                 {"functionType", "1,4"},
                                 {"delayImg", "new_node_list/net_signal_good.svg"},
                                 {"countryImg", "assets/country_flag/" + code + ".png"},
                                 {"delay", 40 + i % 200},
                                 {"streamingNUM", 0},
                                 {"functionTypeImgs", QJsonArray()}});
    }
    return nodes;
}

QList<NodeModel> read(const QJsonArray &array) {
    QList<NodeModel> nodes;
    for (const QJsonValue &value : array) nodes << *NodeModel::fromJson(value.toObject());
    return nodes;
}

// The controller the page finds, registered with the given stored list.
struct Screen {
    VPNManager manager;
    NodeListLogic *logic;
    explicit Screen() {
        logic = ControllerRegistry::shared().put(
            std::make_unique<NodeListLogic>(manager, std::make_shared<NodeListRequests>(), NodeListServices()));
    }
    ~Screen() {
        ControllerRegistry::shared().remove<NodeListLogic>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void expandAll() {
        for (const NodePtr &area : logic->state().areaList()) logic->state().areaExpanded[area->area()] = true;
        for (const NodePtr &country : logic->state().countryList()) logic->state().countryExpanded[country->country()] = true;
        logic->update();
    }
};

// The application makes the pinyin reader on a worker at start; ICU compiling its rules is not
// part of any figure here (run one iteration in a fresh process to see it).
void prepareReader() { PinyinKeys::firstSyllable(QString::fromUtf8("中")); }

// The same list grouped again, as after every refresh of an unchanged list.
void BM_Grouping_2000Nodes_80Countries(benchmark::State &state) {
    prepareReader();
    Screen screen;
    const QList<NodeModel> nodes = read(chineseNodes(2000, 80));
    for (auto _ : state) {
        screen.logic->setAllNodes(nodes);
        screen.logic->nodeSortByCountry(screen.logic->allNodes());
        benchmark::DoNotOptimize(screen.logic->state().areaList().size());
    }
    state.counters["countries"] = double(screen.logic->state().countryList().size());
}

// A list whose every city name is new each time (the same characters, another number), so no
// name's key is known yet.
void BM_Grouping_2000Nodes_NewNames(benchmark::State &state) {
    prepareReader();
    Screen screen;
    const QList<NodeModel> nodes = read(chineseNodes(2000, 80));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<NodeModel> renamed = nodes;
        ++round;
        for (NodeModel &node : renamed) node.city = node.city() + QStringLiteral("-%1").arg(round);
        state.ResumeTiming();
        screen.logic->setAllNodes(renamed);
        screen.logic->nodeSortByCountry(screen.logic->allNodes());
        benchmark::DoNotOptimize(screen.logic->state().areaList().size());
    }
}

// From the enciphered stored list to the page's first painted frame. The stored list alternates
// between two texts of 5,000 nodes, so that every pass decodes rather than reusing the decoding
// the last pass left.
void BM_FirstPaint_FromStoredList_5000Nodes(benchmark::State &state) {
    prepareReader();
    QStringList stored;
    for (const int countries : {80, 79})
        stored << OVCommonUtils::oveEncryptStr(
            QString::fromUtf8(QJsonDocument(chineseNodes(5000, countries)).toJson(QJsonDocument::Compact)));
    int pass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QCoro::waitFor(prefs::nodeList.set(stored.at(pass++ % 2)));
        state.ResumeTiming();
        Screen screen;
        NodeListRequests requests;
        screen.logic->setAllNodes(*QCoro::waitFor(requests.storedNodes()));
        screen.logic->nodeSortByCountry(screen.logic->allNodes());
        NodeListPage page;
        page.resize(481, 600);
        QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
        page.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}

// One frame of the fully expanded list (about 5,100 rows), scrolled by 100 units each time.
void BM_ScrollFrame_Expanded5000Nodes(benchmark::State &state) {
    Screen screen;
    screen.logic->setAllNodes(read(chineseNodes(5000, 80)));
    screen.logic->nodeSortByCountry(screen.logic->allNodes());
    screen.expandAll();
    NodeListPage page;
    page.resize(481, 600);
    page.show();
    QCoreApplication::processEvents();
    QScrollBar *bar = page.listView()->verticalScrollBar();
    QImage frame(page.listView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(bar->value() + 100 > bar->maximum() ? 0 : bar->value() + 100);
        page.listView()->viewport()->render(&frame);
        worst = std::max(worst, clock.nsecsElapsed() / 1e6);
    }
    state.counters["rows"] = double(page.rowsModel().rowCount());
    state.counters["worst_ms"] = worst;
}

// Resident memory that 5,000 nodes add, grouped, fully expanded and shown.
void BM_Memory_5000Nodes(benchmark::State &state) {
    prepareReader();  // ICU's rule tables belong to the application's start, not to the nodes
    for (auto _ : state) {
        Screen screen;
        NodeListPage empty;
        empty.resize(481, 600);
        empty.show();
        QCoreApplication::processEvents();
        const double before = residentMb();
        screen.logic->setAllNodes(read(chineseNodes(5000, 80)));
        screen.logic->nodeSortByCountry(screen.logic->allNodes());
        screen.expandAll();
        QCoreApplication::processEvents();
        QImage frame(empty.size(), QImage::Format_ARGB32_Premultiplied);
        empty.render(&frame);
        state.counters["added_MB"] = residentMb() - before;
    }
}

BENCHMARK(BM_Grouping_2000Nodes_80Countries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grouping_2000Nodes_NewNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaint_FromStoredList_5000Nodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame_Expanded5000Nodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_5000Nodes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
    benchmark::AddCustomContext("leaves out", "fresh-process memory and frames scrolled in the window: "
                                              "app_road_bench (scripts/bench-road)");
    return ov::bench::runAppBenchmarks(argc, argv);
}
