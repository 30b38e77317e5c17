// Message catalogue lookups: ns per S accessor call with the current locale resolved, and heap
// allocations per call (malloc is counted for the whole process).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

#include "orvane/generated/composite_message_lookup.h"
#include "orvane/generated/s.h"

extern "C" void *__libc_malloc(size_t size);

namespace {
std::atomic<long> allocations{0};
}  // namespace

extern "C" void *malloc(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

namespace {

const ov::Locale kSimplified{"zh", std::nullopt, QString("CN")};
const ov::Locale kTraditional{"zh", QString("Hant"), QString("HK")};
const ov::Locale kEnglishUS{"en", std::nullopt, QString("US")};

template <typename Call>
void measure(benchmark::State &state, const ov::Locale &locale, Call call) {
    ov::S::load(locale);
    call();  // resolve the locale once, as the first text of a screen does
    const long before = allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(call());
    state.counters["allocs/call"] =
        benchmark::Counter(double(allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_FixedText(benchmark::State &state) {
    measure(state, kSimplified, [] { return ov::S::current().home_connect(); });
}
BENCHMARK(BM_FixedText);

void BM_FixedTextEnglishFallback(benchmark::State &state) {
    measure(state, kTraditional, [] { return ov::S::current().refresh_qrcode(); });
}
BENCHMARK(BM_FixedTextEnglishFallback);

void BM_FixedTextLanguageOnlyMatch(benchmark::State &state) {
    measure(state, kEnglishUS, [] { return ov::S::current().common_ok(); });
}
BENCHMARK(BM_FixedTextLanguageOnlyMatch);

void BM_BuilderWithCount(benchmark::State &state) {
    measure(state, kSimplified, [] { return ov::S::current().domain_del(42); });
}
BENCHMARK(BM_BuilderWithCount);

void BM_Plural(benchmark::State &state) {
    measure(state, kEnglishUS, [] { return ov::S::current().hours(5); });
}
BENCHMARK(BM_Plural);

// A load: the locale's name, the registry match, and the next text resolving it again.
void BM_LoadAndFirstText(benchmark::State &state) {
    bool simplified = false;
    for (auto _ : state) {
        simplified = !simplified;
        ov::S::load(simplified ? kSimplified : kTraditional);
        benchmark::DoNotOptimize(ov::S::current().home_connect());
    }
}
BENCHMARK(BM_LoadAndFirstText);

// The first load of a language in a process: registration into an empty lookup state.
void BM_FirstLoadPerLanguage(benchmark::State &state) {
    const ov::Locale locales[] = {kEnglishUS, kSimplified, kTraditional};
    const ov::Locale &locale = locales[state.range(0)];
    for (auto _ : state) {
        ov::l10n::CompositeMessageLookup lookup;
        lookup.load(locale);
        benchmark::DoNotOptimize(lookup.text(ov::l10n::MessageKey::home_connect));
    }
}
BENCHMARK(BM_FirstLoadPerLanguage)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
