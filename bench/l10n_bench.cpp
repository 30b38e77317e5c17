// Message catalogue lookups: ns per S accessor call with the current locale resolved, and heap
// allocations per call (malloc is counted for the whole process); the first load of each
// catalogue; a language change until an open page shows the new texts.
//
// What it leaves out: the language change re-texts a page of 60 labels with the header rebuild
// and the network steps stubbed; the application's own pages, the node list it fetches again and
// what that costs are not here. The switch as a user meets it (a fresh process, the node list
// open, the real steps) is app_road_bench's language_gap_ms and rss_after_languages_mb, run by
// scripts/bench-road.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "orvane/generated/composite_message_lookup.h"
#include "orvane/generated/s.h"
#include "orvane/utils/ov_language_utils.h"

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
const ov::Locale kNine[] = {
    {"en", std::nullopt, QString("US")}, {"de", std::nullopt, std::nullopt}, {"es", std::nullopt, std::nullopt},
    {"fr", std::nullopt, std::nullopt},  {"ja", std::nullopt, std::nullopt}, {"ko", std::nullopt, std::nullopt},
    {"ru", std::nullopt, std::nullopt},  kSimplified,                        kTraditional,
};

void BM_FirstLoadPerLanguage(benchmark::State &state) {
    const ov::Locale &locale = kNine[state.range(0)];
    state.SetLabel(ov::OVLanguageUtils::languageTag(locale).toStdString());
    for (auto _ : state) {
        ov::l10n::CompositeMessageLookup lookup;
        lookup.load(locale);
        benchmark::DoNotOptimize(lookup.text(ov::l10n::MessageKey::home_connect));
    }
}
BENCHMARK(BM_FirstLoadPerLanguage)->DenseRange(0, 8);

// A page of labels that take their texts again on LanguageChange, as the application's pages do.
class Page : public QWidget {
public:
    explicit Page(int rows) {
        auto *column = new QVBoxLayout(this);
        for (int i = 0; i < rows; ++i) column->addWidget(labels_.emplace_back(new QLabel));
        retext();
    }
    const QLabel *last() const { return labels_.back(); }

protected:
    void changeEvent(QEvent *event) override {
        if (event->type() == QEvent::LanguageChange) retext();
        QWidget::changeEvent(event);
    }

private:
    void retext() {
        const ov::S &s = ov::S::current();
        for (std::size_t i = 0; i < labels_.size(); ++i) {
            labels_[i]->setText(i % 2 ? s.vpn_setting_help_remote_dns_desc() : s.home_connect());
        }
    }
    std::vector<QLabel *> labels_;
};

// ovChangeLocale, alternating Japanese and Russian, until a shown page of 60 labels is re-texted.
void BM_ChangeLocaleUntilRelabelled(benchmark::State &state) {
    ov::OVLanguageUtils &language = ov::OVLanguageUtils::shared();
    QCoro::waitFor(language.init());
    language.setHeaderRebuild([]() -> QCoro::Task<void> { co_return; });
    Page page(60);
    page.show();
    const ov::Locale locales[] = {{"ja", std::nullopt, std::nullopt}, {"ru", std::nullopt, std::nullopt}};
    int next = 0;
    for (auto _ : state) {
        const ov::Locale &locale = locales[next];
        next = 1 - next;
        QCoro::waitFor(language.ovChangeLocale(locale));
        const QString expected = ov::S::current().vpn_setting_help_remote_dns_desc();
        while (page.last()->text() != expected) QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ChangeLocaleUntilRelabelled)->Unit(benchmark::kMicrosecond);

}  // namespace

// Offscreen, with a private home: the language change stores the choice in the preference store.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    QApplication app(argc, argv);
    ::benchmark::AddCustomContext("leaves out", "the application's pages and network steps of a language change: "
                                                "app_road_bench (scripts/bench-road)");
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
