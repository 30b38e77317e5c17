// The "convertSingboxConfig" script in the shape of the real one: the run alone on the calling
// thread, and the whole call from the App side through the channel to the host's worker thread
// with the longest main-thread gap while it runs (1 ms heartbeat).

#include <benchmark/benchmark.h>

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "bench/support/main_thread_watch.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "host/config_conversion_runner.h"
#include "host/ov_apple_plugin.h"

using ov::bench::Heartbeat;
using ov::bench::TimedApplication;
using ov::host::ConfigConversionRunner;
using ov::host::ConversionRequest;

namespace {

// A conversion in the shape of the real one: one outbound per node, a selector and a url-test
// group per country, the dedicated-line group, all merged into a deep copy of the template.
const char *kScript = R"JS(
function outboundFor(node, mode, uuid, handshakeDomain) {
    var tag = '[' + node.country + '] ' + node.ip;
    if (mode === 'hy2')
        return { type: 'hysteria2', tag: tag, server: node.ip, server_port: node.port, password: uuid,
                 tls: { enabled: true, server_name: handshakeDomain, insecure: false } };
    if (mode === 'anytls')
        return { type: 'anytls', tag: tag, server: node.ip, server_port: node.port, password: uuid,
                 tls: { enabled: true, server_name: handshakeDomain, utls: { enabled: true, fingerprint: 'chrome' } } };
    return { type: 'vless', tag: tag, server: node.ip, server_port: node.port, uuid: uuid, flow: '',
             tls: { enabled: true, server_name: handshakeDomain, reality: { enabled: true, short_id: '' } },
             transport: mode === 'vlessGrpc' ? { type: 'grpc', service_name: 'grpc' } : undefined };
}
function toSingBox(nodes, mode, uuid, template, convertIplc, ptType, handshakeDomain) {
    var config = structuredClone(template);
    var byCountry = {};
    var iplc = [];
    nodes.forEach(function (node) {
        var isIplc = convertIplc && node.functionType.split(',').indexOf('4') >= 0;
        var out = outboundFor(node, isIplc ? ptType : mode, uuid, handshakeDomain);
        config.outbounds.push(out);
        (byCountry[node.country] = byCountry[node.country] || []).push(out.tag);
        if (isIplc) iplc.push(out.tag);
    });
    Object.keys(byCountry).sort().forEach(function (country) {
        config.outbounds.push({ type: 'urltest', tag: country + '-auto', outbounds: byCountry[country],
                                url: 'https://cp.cloudflare.com', interval: '10m', tolerance: 50 });
        config.outbounds.push({ type: 'selector', tag: country, outbounds: [country + '-auto'].concat(byCountry[country]) });
    });
    config.outbounds.push({ type: 'selector', tag: 'iplc', outbounds: iplc.length ? iplc : ['direct'] });
    config.outbounds.push({ type: 'selector', tag: 'proxy', outbounds: Object.keys(byCountry).sort() });
    return JSON.stringify(config);
}
)JS";

QString templateText() {
    // The last-but-one rule names an outbound "proxy" that the template does not define: the
    // script adds it as a selector over the countries. "dns-out", "direct" and "cn3" are defined
    // in the template itself.
    QJsonArray routeRules{
        QJsonObject{{"protocol", "dns"}, {"outbound", "dns-out"}},
        QJsonObject{{"ip_is_private", true}, {"outbound", "direct"}},
        QJsonObject{{"rule_set", QJsonArray{"geosite-cn", "geoip-cn"}}, {"outbound", "direct"}},
        QJsonObject{{"rule_set", QJsonArray{"geosite-geolocation-!cn"}}, {"outbound", "proxy"}},
        QJsonObject{{"domain_suffix", QJsonArray{"cn3.example.com", "cdn.example.net"}}, {"outbound", "cn3"}},
    };
    QJsonArray ruleSets;
    // One name gives both tag and path, so "geosite-cn" becomes ruleset/geosite-cn.srs. The rules
    // refer to rule sets by these tags, so a name changed here must change there too.
    for (const char *name : {"geosite-cn", "geoip-cn", "geosite-geolocation-!cn", "geosite-category-ads-all"})
        ruleSets.append(QJsonObject{{"tag", name}, {"type", "local"}, {"format", "binary"},
                                    {"path", QStringLiteral("ruleset/%1.srs").arg(QLatin1String(name))}});
    // The "direct" outbound must stay: the script points the "iplc" group at it when no node has
    // function type 4.
    const QJsonObject config{
        {"log", QJsonObject{{"level", "warn"}, {"timestamp", true}}},
        {"dns", QJsonObject{
                    {"servers", QJsonArray{QJsonObject{{"tag", "google"}, {"address", "tls://8.8.8.8"}},
                                           QJsonObject{{"tag", "local"}, {"address", "223.5.5.5"}, {"detour", "direct"}},
                                           QJsonObject{{"tag", "remote"}, {"address", "fakeip"}}}},
                    {"rules", QJsonArray{QJsonObject{{"query_type", QJsonArray{"A", "AAAA"}}, {"server", "remote"}},
                                         QJsonObject{{"rule_set", QJsonArray{"geosite-cn"}}, {"server", "local"}}}},
                    {"fakeip", QJsonObject{{"enabled", true}, {"inet4_range", "198.18.0.0/15"}}}}},
        {"inbounds", QJsonArray{QJsonObject{{"type", "tun"}, {"tag", "tun-in"}, {"interface_name", "utun225"},
                                            {"address", QJsonArray{"172.19.0.1/30"}}, {"auto_route", true},
                                            {"strict_route", true}, {"stack", "mixed"}}}},
        {"outbounds", QJsonArray{QJsonObject{{"type", "direct"}, {"tag", "direct"}},
                                 QJsonObject{{"type", "dns"}, {"tag", "dns-out"}},
                                 QJsonObject{{"type", "direct"}, {"tag", "cn3"}}}},
        {"route", QJsonObject{{"rules", routeRules}, {"rule_set", ruleSets}, {"auto_detect_interface", true}}},
        {"experimental", QJsonObject{{"clash_api", QJsonObject{{"external_controller", "127.0.0.1:9090"}, {"secret", ""}}},
                                     {"cache_file", QJsonObject{{"enabled", true}}}}},
    };
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

QString nodeListText(int count) {
    static const char *countries[] = {"JP", "US", "SG", "HK", "TW", "DE", "GB", "KR", "FR", "CA"};
    QJsonArray nodes;
    for (int i = 0; i < count; ++i) {
        const char *country = countries[i % 10];
        nodes.append(QJsonObject{
            {"area", "Asia Pacific"}, {"country", country}, {"countryName", country},
            {"city", QStringLiteral("City %1").arg(i)},
            {"ip", QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256)},
            {"port", 443 + i % 5}, {"type", i % 7 == 0 ? "1" : "0"}, {"fromType", i % 7 == 0 ? "3" : "2"},
            {"nodeType", "vless"}, {"functionType", i % 3 == 0 ? "1,2,4" : "1,2,3"}, {"streamingNUM", 3},
            {"delay", -1}, {"remark", QString(120, u'x')},
        });
    }
    return QString::fromUtf8(QJsonDocument(nodes).toJson(QJsonDocument::Compact));
}

// The settings send the nodes down two branches of the script. Every third node has function type
// 4 and, with `convertIplc` on, gets `ptType`, a vless outbound; the others get `mode`, an anytls
// one. Of 50 nodes, 17 become vless and 33 anytls. The result then holds 75 outbounds: 3 from the
// template, 50 nodes, 2 groups for each of 10 countries, and the "iplc" and "proxy" selectors.
ConversionRequest requestFor(int nodes) {
    ConversionRequest r;
    r.injectJS = QString::fromUtf8(kScript);
    r.sampleJsoan = templateText();
    r.nodeList = nodeListText(nodes);
    r.uuid = QStringLiteral("6f1c0b5e-2d3a-4b7f-9c1e-8a2b3c4d5e6f");
    r.mode = QStringLiteral("anytls");
    r.convertIplc = true;
    // "vless" matches neither test in the script and falls through to its last return. Only
    // "vlessGrpc" sets a transport there; otherwise it is undefined and JSON.stringify leaves the
    // key out.
    r.ptType = QStringLiteral("vless");
    r.handshakeDomain = QStringLiteral("hs.example.com");
    return r;
}

}  // namespace

// One conversion run on the calling thread, engine construction included.
static void BM_ConvertSingboxConfig(benchmark::State &state) {
    // Built once outside the loop, so making the template and the node list is not part of the
    // time.
    const ConversionRequest request = requestFor(int(state.range(0)));
    qsizetype outBytes = 0;
    for (auto _ : state) {
        const auto outcome = ConfigConversionRunner::run(request, {});
        if (outcome.failed) {
            state.SkipWithError(qPrintable(outcome.errorMessage));
            // Marking the run as skipped does not end a range-for loop over the state, so the
            // break is needed to stop it.
            break;
        }
        outBytes = outcome.result.size();
    }
    // The script's own text is not counted. Both texts are plain ASCII, so characters and UTF-8
    // bytes are the same number.
    state.counters["input_KiB"] = double(request.nodeList.size() + request.sampleJsoan.size()) / 1024;
    state.counters["output_KiB"] = double(outBytes) / 1024;
}
// The arguments are node counts. The conversion runs on the calling thread, so the default CPU
// time covers it.
BENCHMARK(BM_ConvertSingboxConfig)->Arg(50)->Arg(500)->Arg(2000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The whole call as the App makes it: through the channel to the host, run on its worker thread,
// answered on the main thread. The main thread stays free meanwhile.
static void BM_ConvertThroughTheChannel(benchmark::State &state) {
    const ConversionRequest r = requestFor(int(state.range(0)));
    // The map carries the same values as the request of the direct benchmark, so both convert the
    // same input and the figures for 2,000 and 50,000 nodes can be compared.
    const QVariantMap args{{"injectJS", r.injectJS}, {"sampleJsoan", r.sampleJsoan}, {"nodeList", r.nodeList},
                           {"uuid", r.uuid},         {"mode", r.mode},               {"convertIplc", r.convertIplc},
                           {"ptType", r.ptType},     {"handshakeDomain", r.handshakeDomain}};
    // Declared first so that it is destroyed last, after the plugin and the channel that were
    // given its address.
    ov::engine::Messenger messenger;
    ov::host::OvApplePlugin plugin;
    plugin.registerOn(&messenger);
    ov::engine::MethodChannel app(&messenger, QStringLiteral("OrVane"), ov::engine::Side::App);

    Heartbeat heartbeat;
    // This static maximum keeps its value between runs, and the library may call this function
    // several times to settle on an iteration count, so each call starts it from zero.
    TimedApplication::longestEventNs = 0;
    heartbeat.start();
    for (auto _ : state) {
        // The callback writes to these two locals by reference, so the iteration must not end
        // before the answer has come. The wait sleeps until there are events and handles them on
        // this thread, where the answer arrives.
        bool answered = false;
        bool failed = false;
        app.invokeMethod(QStringLiteral("convertSingboxConfig"), args, [&](const ov::engine::MethodResponse &reply) {
            answered = true;
            failed = !reply.isSuccess();
        });
        while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (failed) {
            // The failure is only noted in the callback and acted on here, once the wait is over.
            // Leaving by break still reaches the heartbeat's stop and the counters below.
            state.SkipWithError("the conversion failed");
            break;
        }
    }
    heartbeat.stop();
    state.counters["longest_event_ms"] = double(TimedApplication::longestEventNs) / 1e6;
    // The two figures differ: the longest event is one piece of work on the main thread, while the
    // longest gap is the time between two heartbeat ticks and can span several events.
    state.counters["longest_gap_ms"] = heartbeat.longestGapMs();
}
// The conversion runs on the worker while this thread waits, so CPU time of this thread would miss
// most of it.
BENCHMARK(BM_ConvertThroughTheChannel)->Arg(2000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fixed cost inside the figures above.
static void BM_ScriptEngineConstruction(benchmark::State &state) {
    for (auto _ : state) {
        // The engine is local to the iteration, so its destruction is timed along with its
        // construction.
        QJSEngine engine;
        benchmark::DoNotOptimize(engine.globalObject());
    }
}
BENCHMARK(BM_ScriptEngineConstruction)->Unit(benchmark::kMillisecond);

// The longest event is read from TimedApplication, so the benchmarks have to run under that
// application class.
int main(int argc, char **argv) { return ov::bench::runBenchmarks<TimedApplication>(argc, argv); }
