// The node list as every reader meets it: decipher the text, parse the JSON list, read each
// node (NodeListDecoder::decode). One frame is 16 ms; the target is 1,000 nodes within it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/utils/ov_common_utils.h"
#include "bench/support/node_list_fixture.h"

namespace {

QString encipheredList(int count) {
    const QJsonArray nodes = ov::bench::serviceNodes(count);
    return ov::OVCommonUtils::oveEncryptStr(QString::fromUtf8(QJsonDocument(nodes).toJson(QJsonDocument::Compact)));
}

void BM_DecodeNodeList(benchmark::State &state) {
    const int count = int(state.range(0));
    const QString text = encipheredList(count);
    for (auto _ : state) {
        auto nodes = ov::NodeListDecoder::decode(text);
        if (!nodes || nodes->size() != count) state.SkipWithError("the list did not decode");
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["bytes"] = double(text.size());
    state.counters["us/node"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecodeNodeList)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The three stages on their own, to see where the time goes.
void BM_StageDecipher(benchmark::State &state) {
    const QString text = encipheredList(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ov::OVCommonUtils::ovSafeDecode(text));
}
BENCHMARK(BM_StageDecipher)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_StageParse(benchmark::State &state) {
    const QString plain = ov::OVCommonUtils::ovSafeDecode(encipheredList(int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument::fromJson(plain.toUtf8()));
}
BENCHMARK(BM_StageParse)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_StageReadNodes(benchmark::State &state) {
    const QJsonArray list = *ov::NodeListDecoder::parse(encipheredList(int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(ov::NodeListDecoder::readNodes(list));
}
BENCHMARK(BM_StageReadNodes)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
