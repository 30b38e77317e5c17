// The whole configuration build (assets deciphered, the host's script run over the node list,
// patches, merges, the text stored) for 50, 500 and 5,000 nodes, with the longest main-thread gap
// while it runs.
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include "bench/support/main_thread_watch.h"
#include "engine/messenger.h"
#include "host/ov_apple_plugin.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/singbox_config_builder.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"

namespace {

// Gives the builder no fetched list, so a build never waits for a service.
QCoro::Task<std::optional<QVariantMap>> noFetch() { co_return std::nullopt; }
QCoro::Task<std::optional<QString>> workingDir() { co_return QStringLiteral("/tmp/corvantis-bench"); }

// `count` nodes in the service's shape, spread over areas and protocols like the demo list.
QString storedNodes(int count) {
    const char *areas[] = {"Asia", "Europe", "America", "Oceania"};
    const char *countries[] = {"hk", "de", "us", "au"};
    QJsonArray nodes;
    for (int i = 0; i < count; ++i) {
        const QString host = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256);
        const QString ip = i % 3 == 0 ? host + QStringLiteral("_anytls_443_hk")
                         : i % 3 == 1 ? host + QStringLiteral("_trojan_443") : host + QStringLiteral("_ss_8388");
        nodes.append(QJsonObject{{"area", areas[i % 4]}, {"country", countries[i % 4]}, {"fromType", i % 50 == 0 ? "3" : "1"},
                                 {"city", QStringLiteral("City %1").arg(i)}, {"ip", ip}, {"countryName", "Country"},
                                 {"type", i % 50 == 0 ? "1" : "0"}, {"nodeType", "0"}, {"port", 443}, {"functionType", "1,4"},
                                 {"delay", 50}, {"streamingNUM", 0}, {"functionTypeImgs", QJsonArray()}});
    }
    // The preference receives the list in this enciphered form, so deciphering it belongs to the
    // build that is timed.
    return ov::OVCommonUtils::oveEncryptStr(QString::fromUtf8(QJsonDocument(nodes).toJson(QJsonDocument::Compact)));
}

void BM_ConfigBuild(benchmark::State &state) {
    // The plugin and the channel must be in place before the first preference call below, and the
    // stored nodes and rule lists before the first build.
    ov::engine::Messenger messenger;
    ov::host::OvApplePlugin plugin;
    plugin.registerOn(&messenger);
    ov::OrVaneChannel::install(&messenger);
    QCoro::waitFor(ov::SpUtil::getInstance());
    QCoro::waitFor(ov::prefs::nodeList.set(storedNodes(int(state.range(0)))));
    QCoro::waitFor(ov::SpUtil::putStringList("keyDomainList", {"a.example", "b.example"}));
    QCoro::waitFor(ov::SpUtil::putStringList("keyIpProxyList", {"8.8.8.8/32"}));

    ov::OVUser user;
    ov::OVUserInfo info;
    info.uid = QStringLiteral("1000001");
    user.setUserInfo(info);
    // Starts from the application's own sources and replaces three: the node fetch, the working
    // directory and the rule set refresh, which becomes a no-op.
    ov::OVSingboxConversion::Sources sources = ov::OVSingboxConversion::applicationSources();
    sources.fetchNodes = noFetch;
    sources.workingDir = workingDir;
    sources.refreshRuleSets = [] {};
    ov::SingboxConfigBuilder builder(user, std::make_unique<ov::OVSingboxConversion>(sources));

    ov::bench::Heartbeat heartbeat;
    heartbeat.start();
    for (auto _ : state) {
        // A build from unchanged inputs keeps the stored configuration: each one follows a change.
        state.PauseTiming();
        // Flipping IPv6 is kept out of the time, but the heartbeat runs on through the pause, so
        // the gap reported also covers this write.
        QCoro::waitFor(ov::prefs::ipv6.set(!ov::prefs::ipv6.value()));
        state.ResumeTiming();
        if (!QCoro::waitFor(builder.generateSingboxConfig())) state.SkipWithError("build failed");
    }
    heartbeat.stop();
    state.counters["longest_main_thread_gap_ms"] = heartbeat.longestGapMs();
    // Counts the characters of the stored text in units of 1,024; a missing configuration gives 0.
    state.counters["config_kb"] = double(QCoro::waitFor(user.config()).value_or(QString()).size()) / 1024;
    // Takes the local messenger out of the channel before it is destroyed at the end of this
    // function.
    ov::OrVaneChannel::install(nullptr);
}

}  // namespace

// The arguments are node counts. Real time is used so that waiting for work on other threads
// counts.
BENCHMARK(BM_ConfigBuild)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) { return ov::bench::runBenchmarks(argc, argv); }
