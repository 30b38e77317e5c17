/*
 * Times one encode of a large node list with StandardCodec followed by one decode of the bytes it
 * gave, as a single figure. The nested reply is built once, ahead of the timed loop, so only the
 * codec's work is measured. The encoded size is reported beside the time.
 */
#include <benchmark/benchmark.h>

#include <QVariantMap>

#include "engine/standard_codec.h"

using ov::engine::StandardCodec;

namespace {
// A reply shaped like the service's node list: about 500 KB once encoded.
QVariantMap nodeListReply(int nodes) {
    // The 260-character remark sets most of the size: 1,000 nodes carry 260,000 characters of it.
    QVariantList list;
    for (int i = 0; i < nodes; ++i) {
        list.append(QVariantMap{
            {"area", QStringLiteral("Asia Pacific")},
            {"country", QStringLiteral("JP")},
            {"countryName", QStringLiteral("Japan")},
            {"city", QStringLiteral("Tokyo %1").arg(i)},
            {"ip", QStringLiteral("vOq3e8Yq1m+Kd9lB2m0rXh3vQm4yZ8c1Nn7kP2sT6uE=%1").arg(i)},
            {"port", 443 + i % 5},
            {"type", QStringLiteral("0")},
            {"fromType", QStringLiteral("2")},
            {"nodeType", QStringLiteral("vless")},
            {"functionType", QStringLiteral("1,2,3")},
            {"streamingNUM", 3},
            {"delay", -1},
            {"weight", 0.75},
            {"functionTypeImgs", QVariantList{QStringLiteral("netflix"), QStringLiteral("youtube"), QStringLiteral("chatgpt")}},
            {"remark", QString(260, QLatin1Char('x'))},
        });
    }
    return QVariantMap{{"code", 200}, {"msg", QStringLiteral("success")}, {"data", list}};
}
}  // namespace

static void BM_CodecRoundTrip(benchmark::State &state) {
    const QVariant reply = nodeListReply(int(state.range(0)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        // Both buffers start empty in each iteration, so their allocation is part of the time.
        QByteArray encoded;
        StandardCodec::encode(reply, &encoded);
        QVariant decoded;
        StandardCodec::decode(encoded, &decoded);
        benchmark::DoNotOptimize(decoded);
        bytes = encoded.size();
    }
    // The input never changes, so the last iteration's size stands for all.
    state.counters["encoded_bytes"] = double(bytes);
}
BENCHMARK(BM_CodecRoundTrip)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
