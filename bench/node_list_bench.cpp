// The node list as every reader meets it: decipher the text, parse the JSON list, read each
// node (NodeListDecoder::decode). One frame is 16 ms; the target is 1,000 nodes within it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/utils/ov_common_utils.h"

namespace {

// `count` nodes shaped like the service's, every field present.
QString encipheredList(int count) {
    static const char *const countries[] = {"hk", "jp", "sg", "kr", "de", "gb", "fr", "nl", "us", "ca", "br", "au"};
    QJsonArray nodes;
    for (int i = 0; i < count; ++i) {
        const QString country = QString::fromLatin1(countries[i % 12]);
        const QString ip = QStringLiteral("10.%1.%2.%3_anytls_443_%4").arg(i / 65536).arg(i / 256 % 256).arg(i % 256).arg(country);
        nodes.append(QJsonObject{{"area", "Area " + QString::number(i % 4)},
                                 {"country", country},
                                 {"fromType", "1"},
                                 {"city", "City " + QString::number(i)},
                                 {"ip", ip},
                                 {"countryName", "Country " + country},
                                 {"type", i == 0 ? "1" : "0"},
                                 {"nodeType", "0"},
                                 {"port", 443},
                                 {"functionType", "1,4"},
                                 {"delayImg", "new_node_list/net_signal_good.svg"},
                                 {"countryImg", "assets/country_flag/" + country.toUpper() + ".png"},
                                 {"delay", 40 + i % 200},
                                 {"streamingNUM", 0},
                                 {"functionTypeImgs", QJsonArray{}}});
    }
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
