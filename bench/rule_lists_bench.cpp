// The rule lists at size: one add to a 5,000-entry domain list (the store's change, the write to
// disk and the page's refresh, with no configuration build), a page showing 5,000 rows, and the
// installed-package cache storing 300 records with 30 KB icons. One frame is 16 ms.

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "bench/support/main_thread_watch.h"
#include "orvane/pages/account_setting/subpage/android_installed_package/android_installed_package_logic.h"
#include "orvane/pages/account_setting/subpage/domain_list/domain_list_pages.h"
#include "orvane/pages/account_setting/subpage/rule_list/rule_list_view.h"
#include "orvane/utils/sp_util.h"

namespace {

using ov::bench::TimedApplication;

// The index i keeps every entry distinct, which both the add and the move benchmark rely on; the
// second label repeats every 97 entries, so entry 100 is host-100.example-3.com.
QStringList domains(int count) {
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) list << QStringLiteral("host-%1.example-%2.com").arg(i).arg(i % 97);
    return list;
}

// Blocks until the store's coroutine has finished. Each benchmark gets here itself, directly or
// through shownPage, so that one picked alone by a filter still finds the store open.
void openStore() { QCoro::waitFor(ov::SpUtil::getInstance()); }

// A shown direct-domain page over `count` stored entries.
std::unique_ptr<ov::AddDomainNamePage> shownPage(int count) {
    openStore();
    // The list is written before the page is built, and replaced on each call: the library may run
    // a benchmark function several times, and each run has to start from `count` entries again.
    QCoro::waitFor(ov::SpUtil::putStringList(QStringLiteral("keyDomainList"), domains(count)));
    auto page = std::make_unique<ov::AddDomainNamePage>();
    page->resize(481, 600);
    page->show();
    // Handles the pending show and paint events now, or the first timed iteration would pay for
    // them.
    QCoreApplication::processEvents();
    return page;
}

void BM_AddOneTo5000Entries(benchmark::State &state) {
    auto page = shownPage(5000);
    ov::AddDomainNameLogic &logic = page->logic();
    double uiNs = 0, totalNs = 0;
    int n = 0;
    for (auto _ : state) {
        // busyNs is a static running sum over all events, so it restarts here to hold this
        // iteration's events alone.
        TimedApplication::busyNs = 0;
        QElapsedTimer clock;
        clock.start();
        // The coroutine runs in this call up to its first suspension. No event covers that
        // stretch, so `started` takes it from the clock; what resumes later from the event loop
        // lands in busyNs. With 2 ms here and 3 ms in events, the UI thread's share is 5 ms.
        auto adding = logic.addDomain(QStringLiteral("added-%1.example.com").arg(n++));
        const qint64 started = clock.nsecsElapsed();
        QCoro::waitFor(std::move(adding));
        QCoreApplication::processEvents();  // the page's repaint
        // The wall time also holds the waiting for the disk, during which the UI thread may be
        // idle.
        totalNs += double(clock.nsecsElapsed());
        uiNs += double(started + TimedApplication::busyNs);
    }
    // Each name is new and n grows once per iteration, so the list must have grown by exactly n; a
    // lost or merged entry would make the timing meaningless.
    if (logic.domainList().size() != 5000 + n) state.SkipWithError("entries went missing");
    // Nanoseconds summed over all iterations become a mean in milliseconds: 40,000,000 ns over 10
    // iterations give 4 ms.
    state.counters["ui_thread_ms"] = uiNs / double(state.iterations()) / 1e6;
    state.counters["with_disk_ms"] = totalNs / double(state.iterations()) / 1e6;
}
BENCHMARK(BM_AddOneTo5000Entries)->Unit(benchmark::kMillisecond)->UseRealTime();

// An entry already listed moves to the top: the list box takes it as a new list.
void BM_MoveOneTo5000EntriesTop(benchmark::State &state) {
    auto page = shownPage(5000);
    ov::AddDomainNameLogic &logic = page->logic();
    // Made by the same function as the stored list, so every pick matches a listed entry and none
    // turns into a plain add.
    const QStringList all = domains(5000);
    int n = 0;
    double uiNs = 0;
    for (auto _ : state) {
        TimedApplication::busyNs = 0;
        QElapsedTimer clock;
        clock.start();
        // Picks run from entry 4999 down to 4900 and then start over, so no pick repeats the one
        // just before it, which would already be at the top.
        auto adding = logic.addDomain(all.at(4999 - (n++ % 100)));
        const qint64 started = clock.nsecsElapsed();
        QCoro::waitFor(std::move(adding));
        QCoreApplication::processEvents();
        uiNs += double(started + TimedApplication::busyNs);
    }
    state.counters["ui_thread_ms"] = uiNs / double(state.iterations()) / 1e6;
}
BENCHMARK(BM_MoveOneTo5000EntriesTop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the page on 5,000 stored entries until its first frame is drawn.
void BM_Open5000RowPage(benchmark::State &state) {
    openStore();
    QCoro::waitFor(ov::SpUtil::putStringList(QStringLiteral("keyDomainList"), domains(5000)));
    for (auto _ : state) {
        // Built and destroyed inside the loop, so the timing covers the page's teardown as well as
        // its opening.
        ov::AddDomainNamePage page;
        page.resize(481, 600);
        page.show();
        // grab() renders the widget at once, so no turn of the event loop is needed to get the
        // frame.
        const QImage frame = page.grab().toImage();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_Open5000RowPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Store300RecordsWith30KBIcons(benchmark::State &state) {
    openStore();
    QList<ov::InstalledAppRecord> records;
    for (int i = 0; i < 300; ++i) {
        ov::InstalledAppRecord record;
        record.name = QStringLiteral("Application %1").arg(i);
        record.packageName = QStringLiteral("com.example.app%1").arg(i);
        QByteArray icon(30 * 1024, Qt::Uninitialized);
        // Every byte is written because the buffer starts uninitialized. The pattern shifts with
        // i, so neighbouring records get different icons: byte 10 of record 1 is 311 & 0xff = 55.
        for (int b = 0; b < icon.size(); ++b) icon[b] = char((b * 31 + i) & 0xff);
        record.icon = icon;
        record.isLaunchableApp = true;
        records << record;
    }
    double uiNs = 0;
    for (auto _ : state) {
        TimedApplication::busyNs = 0;
        QElapsedTimer clock;
        clock.start();
        auto saving = ov::AndroidInstalledPackageLogic::saveAppInfoList(records);
        const qint64 started = clock.nsecsElapsed();
        QCoro::waitFor(std::move(saving));
        uiNs += double(started + TimedApplication::busyNs);
    }
    state.counters["ui_thread_ms"] = uiNs / double(state.iterations()) / 1e6;
    // Read once after the loop, as the stored text's length in millions. The raw icons alone are
    // 300 × 30,720 = 9,216,000 bytes.
    state.counters["MB"] = double(ov::SpUtil::getString(QStringLiteral("app_info_list")).size()) / 1e6;
}
BENCHMARK(BM_Store300RecordsWith30KBIcons)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    // A store of its own, never the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    // Set along with HOME because Qt prefers an inherited XDG variable over the home folder. All
    // three must be in place before the store is first opened.
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    return ov::bench::runBenchmarks<TimedApplication>(argc, argv);
}
