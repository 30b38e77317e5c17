// The phases of app_road_bench after the start, run inside its process once the main window is
// painted (see bench/support/app_road_driver.h): the first refresh, closing the notice, Home and
// Mine taps, the Home page at rest, language switches, the expanded node list scrolled and timed
// configuration builds. Prints the run's JSON line.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/support/app_road_driver.h"
#include "bench/support/event_trace.h"
#include "bench/support/road_measures.h"
#include "engine/preference_file.h"
#include "orvane/desktop/win_main_tabbar_view_logic.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/preference_store.h"
#include "orvane/utils/prefs.h"

using namespace ov::bench::road;
using namespace std::chrono_literals;

namespace {

// A session stored as an earlier sign-in leaves it.
bool storeSession(const QString &token) {
    ov::engine::PreferenceFile store(ov::PreferenceStore::defaultPath());
    if (!store.open()) return false;
    const QString record = QStringLiteral("{\"token\":\"%1\",\"isSetPwd\":true}").arg(ov::OVCommonUtils::oveEncryptStr(token));
    store.setValue(ov::prefs::userRecord.key(), record);
    return store.flush();
}

QCoro::Task<void> tap(int index) { co_await ov::WinMainTabbarViewLogic::obtain()->tapItem(index); }
QCoro::Task<void> switchLanguage(QString tag) {
    co_await ov::OVLanguageUtils::shared().ovChangeLocale(ov::OVLanguageUtils::transTagToLocale(tag));
}

// Until the build's awaiter resumes: the wait below looks every 5 ms, which would add up to
// that much to the figure. A build from unchanged inputs keeps the stored configuration, so each
// timed build follows a change of setting, as a user's does (IPv6 switched).
double timedBuild() {
    bool switched = false;
    auto switching = [](bool *done) -> QCoro::Task<void> {
        co_await ov::prefs::ipv6.set(!ov::prefs::ipv6.value());
        *done = true;
    };
    auto writing = switching(&switched);
    waitFor([&] { return switched; }, 10s);
    QElapsedTimer clock;
    clock.start();
    qint64 elapsed = -1;
    auto build = [](const QElapsedTimer *started, qint64 *ended) -> QCoro::Task<void> {
        auto building = ov::OVUser::shared().generateSingboxConfig();
        co_await building;
        *ended = started->nsecsElapsed();
    };
    auto running = build(&clock, &elapsed);
    waitFor([&] { return elapsed >= 0; }, 60s);
    return double(elapsed >= 0 ? elapsed : clock.nsecsElapsed()) / 1e6;
}

// Taps the close button of the notice shown over the window, when one is up.
bool closeNotice() {
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        if (button && button->objectName() == QLatin1String("noticeClose") && button->isVisible()) {
            button->click();
            return true;
        }
    }
    return false;
}
}  // namespace

extern "C" Q_DECL_EXPORT int ov_app_road_store_session(const char *token) {
    return storeSession(QString::fromLatin1(token)) ? 0 : 1;
}

extern "C" Q_DECL_EXPORT int ov_app_road_drive(const OvRoadStart *start) {
    const int nodes = start->nodes;
    GapWatch &gaps = *start->gaps;
    ov::NodeListLogic &list = ov::NodeListLogic::shared();
    const bool loaded = waitFor(
        [&] {
            const bool listed = nodes == 0 || list.allNodes().size() == nodes;
            const bool built = nodes == 0 || ov::OVUser::shared().configVersion() != 0;
            return listed && built;
        },
        120s);
    settle(3s);
    const double refreshGap = gaps.takeMs();
    TracingApplication::mark("refreshed");
    const double rss = residentMegabytes();

    // The notice the start shows over the window: the user closes it first, with a tap.
    TracingApplication::mark("notice closed");
    const bool noticeClosed = closeNotice();
    settle(1500ms);
    const double closeGap = gaps.takeMs();

    TracingApplication::mark("list open");
    ov::startDetached(tap(1), "bench tap");  // the node list
    settle(3s);
    const double listGap = gaps.takeMs();
    const double rssListOpen = residentMegabytes();

    TracingApplication::mark("taps");
    double tapGap = closeGap;
    for (int index : {0, 2, 0, 2}) {
        ov::startDetached(tap(index), "bench tap");
        settle(1500ms);
        tapGap = std::max(tapGap, gaps.takeMs());
    }

    // The Home tab at rest, its notice scrolling.
    TracingApplication::mark("idle");
    ov::startDetached(tap(0), "bench tap");
    settle(3s);
    gaps.takeMs();
    settle(2s);
    const double idleGap = gaps.takeMs();
    gaps.pause();
    const double idleCpu = idleCpuPercent(idleTime());
    gaps.resume();

    const double rssBeforeLanguages = residentMegabytes();
    TracingApplication::mark("languages");
    double languageGap = 0;
    for (const char *tag : {"de", "fr", "en"}) {
        TracingApplication::mark(tag);
        ov::startDetached(switchLanguage(QString::fromLatin1(tag)), "bench language");
        settle(4s);
        languageGap = std::max(languageGap, gaps.takeMs());
    }
    const double rssAfterLanguages = residentMegabytes();
    TracingApplication::mark("scroll");

    // The node list with every area and country open, scrolled from the top.
    double scrollFrame = 0;
    if (nodes > 0) {
        ov::startDetached(tap(1), "bench tap");
        settle(1s);
        ov::NodeListState &state = list.state();
        TracingApplication::mark("expand all");
        for (const ov::NodePtr &area : state.areaList()) state.areaExpanded[area->area()] = true;
        for (const ov::NodePtr &country : state.countryList()) state.countryExpanded[country->country()] = true;
        list.update();
        settle(2s);
        TracingApplication::mark("scrolling");
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *view = qobject_cast<QAbstractScrollArea *>(widget);
            if (view && view->objectName() == QLatin1String("nodeList") && view->isVisible())
                scrollFrame = worstScrollFrameMs(*view, 300);
        }
    }

    TracingApplication::mark("builds");
    QList<double> builds;
    if (nodes > 0) {
        for (int i = 0; i < 5; ++i) builds << timedBuild();
        std::sort(builds.begin(), builds.end());
    }
    std::printf("{\"mode\": \"app\", \"nodes\": %d, \"loaded\": %s, \"first_paint_ms\": %.1f, \"main_window_ms\": %.1f, "
                "\"start_gap_ms\": %.2f, \"refresh_gap_ms\": %.2f, \"rss_mb\": %.1f, \"list_open_gap_ms\": %.2f, "
                "\"rss_list_open_mb\": %.1f, \"tap_gap_ms\": %.2f, \"language_gap_ms\": %.2f, "
                "\"rss_before_languages_mb\": %.1f, \"rss_after_languages_mb\": %.1f, \"scroll_frame_ms\": %.2f, \"build_ms\": %.1f, \"idle_cpu_pct\": %.2f, "
                "\"idle_gap_ms\": %.2f, \"notice_closed\": %s}\n",
                nodes, loaded ? "true" : "false", start->firstPaintMs, start->mainWindowMs, start->startGapMs, refreshGap, rss,
                listGap, rssListOpen, tapGap, languageGap, rssBeforeLanguages, rssAfterLanguages, scrollFrame, builds.isEmpty() ? 0.0 : builds.at(2),
                idleCpu, idleGap, noticeClosed ? "true" : "false");
    std::fflush(stdout);
    // The figures are out; tearing the application down is not what is measured.
    std::_Exit(0);
}

