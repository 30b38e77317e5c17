// The content pages' costs: a notices list of 50 and 200 HTML notices drawn as painted
// documents (one light view per body) against a text browser widget per card; a category page
// shown from a cached list of 200 entries; and reading the preview tags of a 1 MiB page.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <QApplication>
#include <QJsonDocument>
#include "orvane/pages/notices_list/notice_card.h"
#include "orvane/pages/over_the_wall_navigation/navigation_store.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_child_content.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_child_controller.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/widgets/link_preview.h"
#include "bench/support/bench_app_main.h"

namespace {

// Heap in use, in MB.
double heapMb() { return double(mallinfo2().uordblks) / (1024 * 1024); }

// Odd notices carry a link and even ones leave it unset, so a list mixes both kinds of card.
ov::NoticeModel notice(int i) {
    ov::NoticeModel n;
    n.noticeId = i;
    n.noticeTitle = QStringLiteral("Notice %1: new nodes and faster connections").arg(i);
    if (i % 2) n.url = QStringLiteral("https://www.corvantis.test/news/%1").arg(i);
    n.noticeContent = QStringLiteral(
        "<p>We added <b>new nodes</b> in Singapore, Tokyo and Frankfurt. Connections start faster and the node list "
        "loads in half the time.</p><ul><li>Singapore 01-04</li><li>Tokyo 03</li></ul><p><a href=\"https://www.corvantis.test/\">"
        "Read more</a></p>");
    n.createTime = QStringLiteral("2026-05-01 10:00:00");
    return n;
}

// Builds the list, lays it out at the page's width and paints what shows; then frees it.
template <typename MakeCard>
void runList(benchmark::State &state, MakeCard makeCard) {
    // The page is a local of the loop body and owns its cards, so each iteration also pays for
    // destroying them all. `makeCard` is the only part that differs between the two benchmarks.
    const int count = int(state.range(0));
    double peakMb = 0;
    for (auto _ : state) {
        const double before = heapMb();
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        for (int i = 0; i < count; ++i) column->addWidget(makeCard(notice(i), &page));
        // The page takes its full height, so every card is laid out, although only the top 600
        // pixels are painted below.
        page.resize(481, page.sizeHint().height());
        // Grabbing renders the widget without showing a window, and the layout is activated first.
        page.grab(QRect(0, 0, 481, 600));
        // Read while the page is still alive, since its memory is gone once the iteration ends.
        // The largest growth over all iterations is kept.
        peakMb = std::max(peakMb, heapMb() - before);
    }
    state.counters["MB"] = peakMb;
}

void BM_NoticesList_PaintedDocuments(benchmark::State &state) {
    runList(state, [](const ov::NoticeModel &n, QWidget *parent) -> QWidget * { return new ov::NoticeCard(n, parent); });
}

void BM_NoticesList_TextBrowserPerCard(benchmark::State &state) {
    runList(state, [](const ov::NoticeModel &n, QWidget *parent) -> QWidget * {
        auto *card = new QWidget(parent);
        auto *column = new QVBoxLayout(card);
        auto *browser = new QTextBrowser(card);
        browser->setOpenLinks(false);
        browser->setHtml(n.noticeContent);
        // The height of the text depends on its width, so the width is set before the height is
        // read. The browser then gets that height plus 4 pixels.
        browser->document()->setTextWidth(440);
        browser->setFixedHeight(int(browser->document()->size().height()) + 4);
        column->addWidget(browser);
        return card;
    });
}

void BM_CategoryCacheOf200_Shown(benchmark::State &state) {
    // The list is stored under the key for category 77, the same id the controller below is made
    // with. It is written before the loop, so the write is not timed.
    QJsonArray cached;
    for (int i = 0; i < 200; ++i) {
        cached.append(QJsonObject{{"id", 1000 + i}, {"title", QStringLiteral("Site %1").arg(i)}, {"parentId", 77},
                                  {"url", "https://s.test/"}, {"content", "A useful site for everyday work"}, {"chidren", QJsonArray{}}});
    }
    QCoro::waitFor(ov::SpUtil::putString(ov::prefs::portalCategoryCache.of(QStringLiteral("77")).key(),
                                         QString::fromUtf8(QJsonDocument(cached).toJson(QJsonDocument::Compact))));
    for (auto _ : state) {
        QWidget host;
        host.resize(373, 544);
        ov::OverTheWallNavigationChildController controller(77, std::nullopt);
        auto *content = new ov::OverTheWallNavigationChildContent(controller, &host);
        content->resize(host.size());
        // Shows the cache at once; the fetch that follows has no service here and ends quietly.
        auto running = controller.onInit();
        // Painted before the task is awaited, so the time covers the cached entries alone.
        host.grab();
        state.PauseTiming();
        // The task must finish before this iteration's controller and widgets go out of scope.
        // Waiting for it is left out of the time.
        QCoro::waitFor(std::move(running));
        state.ResumeTiming();
    }
}

QByteArray previewPage(bool tagsAtTheEnd) {
    const QByteArray tags = "<meta property=\"og:title\" content=\"Spring offer\"><meta property=\"og:image\" "
                            "content=\"https://www.corvantis.test/a.jpeg\">";
    // Rows of 44 bytes are added until the filler reaches 1 MiB less 400 bytes. That gives 23,823
    // rows or 1,048,212 bytes, and the tags and page elements fit in the rest, so a page stays
    // just under 1 MiB.
    QByteArray filler;
    while (filler.size() < 1024 * 1024 - 400) filler.append("<div class=\"row\"><span>content</span></div>\n");
    // With the tags at the end there is no head or body element at all, so they come after the
    // whole filler.
    return tagsAtTheEnd ? "<html>" + filler + tags + "</html>" : "<html><head>" + tags + "</head><body>" + filler + "</body></html>";
}

void BM_LinkPreview_Parse1MiB_TagsInHead(benchmark::State &state) {
    const QByteArray page = previewPage(false);
    for (auto _ : state) benchmark::DoNotOptimize(ov::LinkPreviewFetcher::parse(page, QUrl("https://s.test/")));
}

void BM_LinkPreview_Parse1MiB_NoHead(benchmark::State &state) {
    const QByteArray page = previewPage(true);
    // The parser meets about 1 MiB of rows before the first tag here, where the page above has its
    // tags at the very start.
    for (auto _ : state) benchmark::DoNotOptimize(ov::LinkPreviewFetcher::parse(page, QUrl("https://s.test/")));
}

BENCHMARK(BM_NoticesList_PaintedDocuments)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NoticesList_TextBrowserPerCard)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CategoryCacheOf200_Shown)->Unit(benchmark::kMillisecond)->UseRealTime();
// Parsing runs on the calling thread, so CPU time is the right measure and real time is not asked
// for.
BENCHMARK(BM_LinkPreview_Parse1MiB_TagsInHead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkPreview_Parse1MiB_NoHead)->Unit(benchmark::kMillisecond);

}  // namespace

// Qt widgets can be created only once a QApplication exists, so the plain benchmark main would not
// do here.
int main(int argc, char **argv) { return ov::bench::runAppBenchmarks(argc, argv); }
