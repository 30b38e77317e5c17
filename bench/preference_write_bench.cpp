// One-key writes to the App's preference store while it holds a node list of 50,000 nodes
// (enciphered, about 14 MB of text). Reports the UI thread's work per write (the change itself
// and the event that hands the save to the writer thread), the time until the write is on
// disk, and the exit path's synchronous flush.

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "bench/support/main_thread_watch.h"
#include "bench/support/node_list_fixture.h"
#include "engine/preference_file.h"
#include "orvane/utils/ov_common_utils.h"

namespace {

using ov::bench::TimedApplication;
using ov::engine::PreferenceFile;

const QString &storedNodeList() {
    static const QString text = ov::OVCommonUtils::oveEncryptStr(
        QString::fromUtf8(QJsonDocument(ov::bench::serviceNodes(50000)).toJson(QJsonDocument::Compact)));
    return text;
}

// A store as the App has it after a while: the node list and a few dozen small keys.
void fill(PreferenceFile &file) {
    file.setValue(QStringLiteral("keyNodeList"), storedNodeList());
    for (int i = 0; i < 40; ++i) file.setValue(QStringLiteral("key%1").arg(i), QStringLiteral("value %1").arg(i));
    file.flush();
}

void BM_OneKeyWrite_50kNodesStored(benchmark::State &state) {
    QTemporaryDir dir;
    PreferenceFile file(dir.filePath(QStringLiteral("corvantis/app-preferences.json")));
    file.open();
    fill(file);
    double changeNs = 0, uiNs = 0, diskNs = 0;
    bool flag = false;
    for (auto _ : state) {
        TimedApplication::busyNs = 0;
        QElapsedTimer clock;
        clock.start();
        file.setValue(QStringLiteral("system_proxy"), flag = !flag);
        const qint64 changed = clock.nsecsElapsed();
        const bool ok = QCoro::waitFor(file.waitSaved());
        const qint64 saved = clock.nsecsElapsed();
        if (!ok) state.SkipWithError("the write failed");
        changeNs += double(changed);
        uiNs += double(changed + TimedApplication::busyNs);
        diskNs += double(saved);
    }
    const double n = double(state.iterations());
    state.counters["change_ms"] = changeNs / n / 1e6;
    state.counters["ui_thread_ms"] = uiNs / n / 1e6;
    state.counters["to_disk_ms"] = diskNs / n / 1e6;
}
BENCHMARK(BM_OneKeyWrite_50kNodesStored)->Unit(benchmark::kMillisecond)->UseRealTime();

// The exit path: a change, then the flush that writes it on the UI thread.
void BM_ExitFlush_50kNodesStored(benchmark::State &state) {
    QTemporaryDir dir;
    PreferenceFile file(dir.filePath(QStringLiteral("corvantis/app-preferences.json")));
    file.open();
    fill(file);
    bool flag = false;
    for (auto _ : state) {
        file.setValue(QStringLiteral("system_proxy"), flag = !flag);
        if (!file.flush()) state.SkipWithError("the flush failed");
    }
}
BENCHMARK(BM_ExitFlush_50kNodesStored)->Unit(benchmark::kMillisecond)->UseRealTime();

// For comparison: a write that changes the node list itself.
void BM_NodeListWrite_50kNodes(benchmark::State &state) {
    QTemporaryDir dir;
    PreferenceFile file(dir.filePath(QStringLiteral("corvantis/app-preferences.json")));
    file.open();
    fill(file);
    int n = 0;
    for (auto _ : state) {
        file.setValue(QStringLiteral("keyNodeList"), storedNodeList() + QString::number(n++ % 2));
        if (!QCoro::waitFor(file.waitSaved())) state.SkipWithError("the write failed");
    }
}
BENCHMARK(BM_NodeListWrite_50kNodes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return ov::bench::runBenchmarks<TimedApplication>(argc, argv); }
