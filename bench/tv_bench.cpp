// The TV layout's costs: loading a catalogue of 500 nodes (two passes, election, grouping and
// publishing) with the pinyin reader made for every name against one made once and cached; and
// one refresh of the search page with 120 country tiles, which reuses its tiles.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include "orvane/TV/home/tv_home_logic.h"
#include "orvane/TV/search/tv_search_logic.h"
#include "orvane/TV/search/tv_search_page.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/sp_util.h"

namespace {

// Chinese and English country names, as the service sends them in either language.
const QStringList kNames{QStringLiteral("日本"),     QStringLiteral("美国"),   QStringLiteral("德国"),
                         QStringLiteral("英国"),     QStringLiteral("新加坡"), QStringLiteral("巴西"),
                         QStringLiteral("比利时"),   QStringLiteral("法国"),   QStringLiteral("加拿大"),
                         QStringLiteral("Australia"), QStringLiteral("Korea"), QStringLiteral("Norway")};

QList<ov::NodeModel> catalogue(int nodes, int countries) {
    QList<ov::NodeModel> list;
    for (int i = 0; i < nodes; ++i) {
        ov::NodeModel n;
        const int c = i % countries;
        n.country = QString(QLatin1Char(char('a' + c / 26))) + QLatin1Char(char('a' + c % 26));
        n.countryName = kNames[c % kNames.size()] + QString::number(c);
        n.city = QStringLiteral("上海%1").arg(i);
        n.ip = QStringLiteral("10.%1.%2.1").arg(i / 250).arg(i % 250);
        n.functionType = (i % 3 == 0) ? QStringLiteral("1,2") : (i % 5 == 0 ? QStringLiteral("555") : QStringLiteral("4"));
        list << n;
    }
    return list;
}

struct Fixed : ov::NodeListRequests {
    QList<ov::NodeModel> list;
    QCoro::Task<std::optional<QList<ov::NodeModel>>> storedNodes() override {
        co_return std::optional<QList<ov::NodeModel>>(list);  // a copy: co_return moves from what it is given
    }
    QCoro::Task<QList<ov::NodeModel>> fetchNodes() override {
        QList<ov::NodeModel> copy = list;  // co_return moves from what it is given
        co_return copy;
    }
};

// Arg 0: a reader made for every name; 1: one reader, each name's initial kept.
void BM_TvCatalogueLoad500(benchmark::State &state) {
    ov::TVSearchLogic::setPinyinCached(state.range(0) == 1);
    auto requests = std::make_shared<Fixed>();
    requests->list = catalogue(500, 120);
    // Each pass ends in the home row's ordering and refresh (updateUI), as in the app.
    ov::ControllerRegistry::shared().put(std::make_unique<ov::TVHomeLogic>());
    for (auto _ : state) {
        ov::TVSearchLogic logic(requests);
        QCoro::waitFor(logic.onInit());
        benchmark::DoNotOptimize(logic.groups.size());
    }
    ov::TVSearchLogic::setPinyinCached(true);
    ov::ControllerRegistry::shared().remove<ov::TVHomeLogic>();
}

void BM_TvSearchRefresh120Tiles(benchmark::State &state) {
    auto requests = std::make_shared<Fixed>();
    requests->list = catalogue(120, 120);
    auto *logic = ov::ControllerRegistry::shared().put(std::make_unique<ov::TVSearchLogic>(requests));
    QCoro::waitFor(logic->onInit());
    ov::TVSearchPage page;
    page.resize(1280, 720);
    page.show();
    QApplication::processEvents();
    const int made = page.madeTiles();
    for (auto _ : state) {
        logic->update();  // what every letter-key focus does
        benchmark::DoNotOptimize(page.shownTiles());
    }
    state.counters["tiles"] = page.shownTiles();
    state.counters["new_tiles"] = page.madeTiles() - made;
    ov::ControllerRegistry::shared().remove<ov::TVSearchLogic>();
}

}  // namespace

BENCHMARK(BM_TvCatalogueLoad500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TvSearchRefresh120Tiles)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QApplication app(argc, argv);
    QCoro::waitFor(ov::SpUtil::getInstance());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
