// Cache clearing on the VPN Settings page: a 100-file, 5 MB rule-set tree deleted and a fresh
// node list (200 or 2000 nodes) fetched, deciphered, checked and stored, with the longest gap the UI thread saw and
// its longest single event.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "bench/support/main_thread_watch.h"
#include "bench/support/node_list_fixture.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/account_setting/subpage/advanced_setting/advanced_setting_logic.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/singbox_config_generator.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"

namespace {

using ov::bench::Heartbeat;
using ov::bench::TimedApplication;

constexpr int kFiles = 100;
constexpr int kFileBytes = 50 * 1024;

// Reports success without building anything, which keeps the configuration build out of the
// measured time.
struct NoBuild : ov::SingboxConfigGenerator {
    QCoro::Task<bool> generateSingboxConfig() override { co_return true; }
};

// Turns the end of the coroutine into a flag that a plain event loop can poll. Both pointers are
// used after a suspension, so what they point to must outlive the task.
QCoro::Task<void> clearOnce(ov::AdvancedSettingLogic *logic, bool *done) {
    co_await logic->clearCache();
    *done = true;
}

void fillRuleSets(const QString &dir) {
    QDir root(dir);
    // Creates ruleset and ruleset/geo in one call; QFile does not create folders. Every iteration
    // needs this again, since the clearing removes the tree.
    root.mkpath(QStringLiteral("ruleset/geo"));
    const QByteArray bytes(kFileBytes, 'r');
    for (int i = 0; i < kFiles; ++i) {
        // Odd files go one level deeper, so the deletion has to recurse: 7 becomes
        // ruleset/geo/geo-7.srs and 8 becomes ruleset/geo-8.srs.
        QFile file(root.filePath(QStringLiteral("ruleset/%1geo-%2.srs").arg(i % 2 ? "geo/" : "").arg(i)));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    QFile cache(root.filePath(QStringLiteral("cache.db")));
    cache.open(QIODevice::WriteOnly);
    cache.write(bytes);
}

void BM_ClearCache_RuleSetTreeAndNodeFetch(benchmark::State &state) {
    const int kNodes = int(state.range(0));
    QCoro::waitFor(ov::SpUtil::getInstance());
    QCoro::waitFor(ov::prefs::connected.set(false));
    // The host answers the node list at once: what is measured is the library's part.
    const QString nodes = ov::OVCommonUtils::oveEncryptStr(
        QString::fromUtf8(QJsonDocument(ov::bench::serviceNodes(kNodes)).toJson(QJsonDocument::Compact)));
    ov::engine::Messenger messenger;
    ov::engine::MethodChannel host(&messenger, QStringLiteral("OrVane"), ov::engine::Side::Host);
    host.setMethodCallHandler([&](const ov::engine::MethodCall &call, const ov::engine::MethodResult &result) {
        // The reply carries the enciphered list, the same string that the check after each
        // iteration expects to find stored.
        if (call.method == QLatin1String("apiRequest")) result.success(QVariantMap{{"code", 200}, {"msg", "ok"}, {"data", nodes}});
    });
    ov::OrVaneChannel::install(&messenger);
    // The .invalid domain is reserved and never resolves, so a request that bypassed the channel
    // could not reach a real server.
    ov::OVReqUtils::setApiList({QStringLiteral("https://api.invalid/")});
    ov::OVReqUtils::shared().setBaseUrl(QStringLiteral("https://api.invalid/"));
    ov::OVUser::shared().setConfigGenerator(std::make_shared<NoBuild>());

    QTemporaryDir work;
    ov::CacheClearingCollaborators::shared().workingDir = [&work] { return std::optional<QString>(work.path()); };
    ov::AdvancedSettingLogic logic;
    Heartbeat heartbeat;
    // Static, so without this the 2000-node run would start from the longest event of the 200-node
    // run.
    TimedApplication::longestEventNs = 0;
    int failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fillRuleSets(work.path());
        // Emptied each time, or the list stored by the previous iteration would let the check pass
        // without a fetch.
        QCoro::waitFor(ov::prefs::nodeList.set(QString()));
        // Started after the files are written, so that their blocking writes do not count as a
        // gap. The longest gap is kept across restarts and so covers all iterations.
        heartbeat.start();
        state.ResumeTiming();
        bool done = false;
        // The task stays in a local while the loop below sleeps between events; the 1 ms heartbeat
        // keeps waking it, so a finished clearing is noticed promptly.
        auto clearing = clearOnce(&logic, &done);
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        heartbeat.stop();
        // A run counts as good when the tree is gone and the new list is stored; failures are
        // tallied rather than ending the benchmark.
        if (QDir(work.path()).exists(QStringLiteral("ruleset")) || ov::prefs::nodeList.value() != nodes)
            ++failures;
        state.ResumeTiming();
    }
    // The generator and the channel are shared beyond this function, while the messenger is a
    // local: the channel has to let go of it before it is destroyed.
    ov::OVUser::shared().setConfigGenerator(nullptr);
    ov::OrVaneChannel::install(nullptr);
    state.counters["longest_gap_ms"] = heartbeat.longestGapMs();
    state.counters["longest_event_ms"] = double(TimedApplication::longestEventNs) / 1e6;
    state.counters["failures"] = failures;
}
// Ten fixed iterations per node count, as each one also writes some 5 MB of files outside the
// timing.
BENCHMARK(BM_ClearCache_RuleSetTreeAndNodeFetch)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char **argv) {
    // The App's preference store in a folder of its own.
    QTemporaryDir home;
    // Has to come before the application and the preference store exist, since the store's
    // location follows from it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    return ov::bench::runBenchmarks<TimedApplication>(argc, argv);
}
