// A refresh of a node list of 50,000 nodes (about 14 MB enciphered): OVAllReq::ovGetNodes with
// the list stored and the configuration build started, which reads the stored list. Reports the
// longest gap between ticks of a 1 ms heartbeat on the main thread and its longest event.
// Two roads: the whole one (channel, the host's executor, the service stand-in on a thread of
// its own) and the library's part alone (the host's answer made up front).
//
// What it leaves out: the configuration build is a stand-in that only reads the stored list, and
// there is no grouping, no Mode And Locations page and no user record save, all in a process
// that has run earlier cases. The refresh as a user meets it (a fresh process, the real build,
// grouping, page and record save) is app_road_bench's refresh_gap_ms, run by scripts/bench-road.

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include "bench/support/main_thread_watch.h"
#include "bench/support/node_list_fixture.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "host/ov_apple_plugin.h"
#include "orvane/net_req/ov_all_req.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/node_list/node_list_cache.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/singbox_config_generator.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/sp_util.h"

namespace {

using ov::bench::Heartbeat;
using ov::bench::TimedApplication;

constexpr int kNodes = 50000;

// Reads the stored list as the configuration build does.
struct ReadingBuild : ov::SingboxConfigGenerator {
    int nodes = 0;
    QCoro::Task<bool> generateSingboxConfig() override {
        const auto stored = co_await ov::NodeListCache::shared().stored();
        nodes = stored->nodes ? int(stored->nodes->size()) : -1;
        co_return true;
    }
};

QCoro::Task<void> refresh(int *count) { *count = int((co_await ov::OVAllReq::ovGetNodes()).size()); }

// Runs refreshes on whatever answers "apiRequest" on `messenger`.
void runRefreshes(benchmark::State &state, ov::engine::Messenger &messenger) {
    ov::OrVaneChannel::install(&messenger);
    QCoro::waitFor(ov::SpUtil::getInstance());
    auto build = std::make_shared<ReadingBuild>();
    ov::OVUser::shared().setConfigGenerator(build);

    int failures = 0;
    auto once = [&] {
        build->nodes = 0;
        int count = 0;
        auto running = refresh(&count);
        while (count == 0 || build->nodes == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (count != kNodes || build->nodes != kNodes) ++failures;
    };
    once();  // opens connections and stores a first list
    Heartbeat heartbeat;
    TimedApplication::longestEventNs = 0;
    heartbeat.start();
    for (auto _ : state) once();
    heartbeat.stop();
    ov::OVUser::shared().setConfigGenerator(nullptr);
    ov::OrVaneChannel::install(nullptr);
    state.counters["longest_gap_ms"] = heartbeat.longestGapMs();
    state.counters["longest_event_ms"] = double(TimedApplication::longestEventNs) / 1e6;
    state.counters["failures"] = failures;
}

void BM_NodeListRefresh_WholeRoad(benchmark::State &state) {
    ov::bench::ThreadedServiceStandin service(true, [] {
        ov::standins::ServiceStandinSettings s;
        s.fixture = ov::standins::ServiceStandin::demoFixture();
        s.fixture.insert("nodes", ov::bench::serviceNodes(kNodes));
        return s;
    });
    ov::engine::Messenger messenger;
    ov::host::OvApplePlugin plugin;
    plugin.registerOn(&messenger);
    ov::OVReqUtils::setApiList({service.baseUrl()});
    ov::OVReqUtils::shared().setBaseUrl(service.baseUrl());
    runRefreshes(state, messenger);
}
BENCHMARK(BM_NodeListRefresh_WholeRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_NodeListRefresh_LibraryPart(benchmark::State &state) {
    // A new text each time, as a changed list would be.
    const QString plain = QString::fromUtf8(QJsonDocument(ov::bench::serviceNodes(kNodes)).toJson(QJsonDocument::Compact));
    const QString texts[] = {ov::OVCommonUtils::oveEncryptStr(plain), ov::OVCommonUtils::oveEncryptStr(plain + QLatin1Char(' '))};
    int turn = 0;
    ov::engine::Messenger messenger;
    ov::engine::MethodChannel host(&messenger, QStringLiteral("OrVane"), ov::engine::Side::Host);
    host.setMethodCallHandler([&](const ov::engine::MethodCall &, const ov::engine::MethodResult &result) {
        result.success(QVariantMap{{"code", 200}, {"msg", "ok"}, {"data", texts[turn++ % 2]}});
    });
    ov::OVReqUtils::setApiList({QStringLiteral("https://api.invalid/")});
    ov::OVReqUtils::shared().setBaseUrl(QStringLiteral("https://api.invalid/"));
    runRefreshes(state, messenger);
}
BENCHMARK(BM_NodeListRefresh_LibraryPart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
    // The App's preference store in a folder of its own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    benchmark::AddCustomContext("leaves out", "the real configuration build, grouping, page and record save; "
                                              "the whole road: app_road_bench (scripts/bench-road)");
    return ov::bench::runBenchmarks<TimedApplication>(argc, argv);
}
