#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include "engine/preference_file.h"
#include "orvane/utils/ov_common_utils.h"

using ov::OVCommonUtils;
using ov::engine::PreferenceFile;

namespace {

QString textOf(qsizetype bytes) {
    QString text;
    text.reserve(bytes);
    for (qsizetype i = 0; i < bytes; ++i) text.append(QLatin1Char(char('a' + i % 26)));
    return text;
}

// A store of about 1 MB: one large value (range 0), or 2000 values of 500 bytes (range 1).
void fill(PreferenceFile &file, bool manyKeys) {
    if (manyKeys) {
        for (int i = 0; i < 2000; ++i) file.setValue(QStringLiteral("key%1").arg(i), textOf(500));
    } else {
        file.setValue(QStringLiteral("keyNodeList"), textOf(1'000'000));
    }
    file.flush();
}

}  // namespace

// Key unwrapping included: it runs on every call.
static void BM_Encrypt(benchmark::State &state) {
    const QString plain = textOf(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(OVCommonUtils::oveEncryptStr(plain));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Encrypt)->Arg(64)->Arg(16 << 10)->Arg(512 << 10)->Unit(benchmark::kMicrosecond);

static void BM_Decrypt(benchmark::State &state) {
    const QString cipher = OVCommonUtils::oveEncryptStr(textOf(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(OVCommonUtils::ovDecryptStr(cipher));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Decrypt)->Arg(64)->Arg(16 << 10)->Arg(512 << 10)->Unit(benchmark::kMicrosecond);

// What the UI thread pays for a one-key write into a 1 MB store: the save runs elsewhere.
static void BM_StoreWriteCall1MB(benchmark::State &state) {
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-XXXXXX"));
    PreferenceFile file(dir.filePath(QStringLiteral("store.json")));
    file.open();
    fill(file, state.range(0) == 1);
    qlonglong i = 0;
    for (auto _ : state) {
        file.setValue(QStringLiteral("system_proxy"), (++i % 2) == 0);
        state.PauseTiming();
        QCoro::waitFor(file.waitSaved());
        state.ResumeTiming();
    }
}
// Fixed iterations: each one still waits for its save, outside the timing.
BENCHMARK(BM_StoreWriteCall1MB)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMicrosecond);

// A one-key write into a 1 MB store until it is on disk (serialise, write, sync, rename).
static void BM_StoreWriteDurable1MB(benchmark::State &state) {
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-XXXXXX"));
    PreferenceFile file(dir.filePath(QStringLiteral("store.json")));
    file.open();
    fill(file, state.range(0) == 1);
    qlonglong i = 0;
    for (auto _ : state) {
        file.setValue(QStringLiteral("system_proxy"), (++i % 2) == 0);
        benchmark::DoNotOptimize(QCoro::waitFor(file.waitSaved()));
    }
}
BENCHMARK(BM_StoreWriteDurable1MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Opening a 1 MB store (read and parse), as the first use does off the UI thread.
static void BM_StoreLoad1MB(benchmark::State &state) {
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("store.json"));
    {
        PreferenceFile file(path);
        file.open();
        fill(file, state.range(0) == 1);
    }
    for (auto _ : state) benchmark::DoNotOptimize(PreferenceFile::load(path));
}
BENCHMARK(BM_StoreLoad1MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
