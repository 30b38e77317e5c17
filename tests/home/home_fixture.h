#pragma once

#include <QCoroTask>
#include <QCoroTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/upgrade/update_dialog.h"
#include "orvane/utils/sp_util.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"
#include "tests/support/test_util.h"

namespace ov::test {

using namespace std::chrono_literals;

// An update offer with release notes: forced (no Later), or optional.
inline UpdateDialogModel updateWithNotes(bool forced) {
    UpdateDialogModel model;
    model.version = QStringLiteral("4.6.0");
    model.details = QStringLiteral("<p><b>What is new</b></p><ul><li>Faster connects on busy networks.</li>"
                                   "<li>Fewer reconnects after sleep.</li><li>Clearer device limit messages.</li></ul>"
                                   "<p><a href=\"https://www.corvantis.test/changelog\">Full changelog</a></p>");
    model.force = forced;
    model.onUpdate = [] {};
    if (!forced) model.onLater = [] {};
    return model;
}

// Until the update dialog a close has let go of is gone from `root` (it is deleted later).
inline bool updateDialogGone(QWidget *root) {
    return waitUntil([root] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return root->findChild<QWidget *>(QStringLiteral("updateDialog")) == nullptr;
    });
}

// Fake services with a hand-driven clock: scheduled callbacks run when the test advances time.
struct HomeFixture {
    HomeFixture() { setNow(1'000'000'000); }

    // The App's clock while the fixture lives (a fixture made later takes over until it goes).
    ScopedShared<Clock, FakeClock> clock{std::make_unique<FakeClock>(10)};
    bool network = true;
    bool signedIn = true;
    std::optional<OVUserInfo> info;
    QString deviceId = QStringLiteral("dev-1");
    int startDelayMs = 50;
    // While false, a start stays in progress after its delay until the test opens it.
    std::shared_ptr<bool> startOpen = std::make_shared<bool>(true);
    QList<int> startResults;  // 1 true, 0 false, -1 raise; taken in order, the last repeats
    int closeDelayMs = 50;
    int reportDelayMs = 0;  // how long the service takes to answer a report
    int reportsDone = 0;

    int signInOpened = 0;
    int starts = 0;
    int closes = 0;
    int nodeReloads = 0;
    QStringList reports;
    QStringList toasts;
    QList<qint64> deviceLimits;

    // Notices: what the service answers and the dialogs shown, with their actions.
    std::optional<OVPopNoticeModel> popNotice;
    std::optional<QString> urgent;
    std::function<void()> whileUrgentAsked;  // runs while the urgent notice is asked for
    bool homeTab = true;
    struct ShownNotice {
        qint64 id;
        std::function<void()> tap;
        std::function<void()> closed;
    };
    std::vector<ShownNotice> notices;
    QStringList openedTargets;
    int popRequests = 0;
    int urgentRequests = 0;
    // Start-up.
    bool coreRunning = false;
    bool connectOnStart = false;
    std::shared_ptr<bool> upgradeDone = std::make_shared<bool>(true);
    QStringList startOrder;

    // The fake services' calls still running; they use this fixture when they end.
    int running = 0;
    struct Running {
        int &count;
        explicit Running(int &c) : count(c) { ++count; }
        ~Running() { --count; }
    };
    // Runs the event loop until no fake service call runs any more.
    bool idle(int timeoutMs = 5000) {
        return waitUntil([this] { return running == 0; }, timeoutMs);
    }

    HomeServices services() {
        HomeServices s;
        s.networkAvailable = [this] { return network; };
        s.signedIn = [this] { return signedIn; };
        s.openSignIn = [this] { ++signInOpened; };
        s.userInfo = [this] { return info; };
        s.deviceId = [this]() -> QCoro::Task<QString> { co_return deviceId; };
        s.deviceInfo = []() -> QCoro::Task<QVariantMap> {
            co_return QVariantMap{{"deviceInfo", "Box"}, {"deviceType", "2"}, {"systemVersion", "6.1.0"}};
        };
        s.deviceDiyName = [](const QString &) { return std::optional<QString>(QStringLiteral("Desk")); };
        s.startVPN = [this]() -> QCoro::Task<bool> {
            Running call(running);
            ++starts;
            const int result = startResults.isEmpty() ? 1
                               : startResults.size() == 1 ? startResults.first()
                                                          : startResults.takeFirst();
            co_await QCoro::sleepFor(std::chrono::milliseconds(startDelayMs));
            auto open = startOpen;
            while (!*open) co_await QCoro::sleepFor(5ms);
            if (result < 0) throw std::runtime_error("engine refused");
            co_return result == 1;
        };
        s.closeVPN = [this]() -> QCoro::Task<void> {
            Running call(running);
            ++closes;
            co_await QCoro::sleepFor(std::chrono::milliseconds(closeDelayMs));
        };
        s.report = [this](const QString &operation) -> QCoro::Task<void> {
            Running call(running);
            reports << operation;
            if (reportDelayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(reportDelayMs));
            ++reportsDone;
        };
        s.reloadNodes = [this] { ++nodeReloads; };
        s.toast = [this](const QString &message) { toasts << message; };
        s.showDeviceLimit = [this](qint64 allowed) { deviceLimits << allowed; };
        s.homeTabSelected = [this] { return homeTab; };
        s.popNotice = [this]() -> QCoro::Task<std::optional<OVPopNoticeModel>> {
            ++popRequests;
            co_return popNotice;
        };
        s.urgentNotice = [this]() -> QCoro::Task<std::optional<QString>> {
            ++urgentRequests;
            if (whileUrgentAsked) whileUrgentAsked();
            co_return std::optional<QString>(urgent);  // a copy: co_return moves from what it is given
        };
        s.showNotice = [this](const OVPopNoticeModel &notice, std::function<void()> tap, std::function<void()> closed) {
            notices.push_back({notice.noticeId, std::move(tap), std::move(closed)});
        };
        s.openNoticeTarget = [this](const QString &target) { openedTargets << target; };
        s.checkUpgrade = [this]() -> QCoro::Task<void> {
            Running call(running);
            startOrder << "upgrade";
            auto done = upgradeDone;
            while (!*done) co_await QCoro::sleepFor(5ms);
        };
        s.connectOnStart = [this] {
            startOrder << "auto-connect";
            return connectOnStart;
        };
        s.coreRunning = [this]() -> QCoro::Task<bool> {
            startOrder << "core";
            co_return coreRunning;
        };
        return s;
    }

    // Moves the clock on and fires what fell due.
    void advance(std::chrono::milliseconds by) { clock->advance(by); }
    // Milliseconds since the epoch.
    qint64 now() const { return clock->sinceEpoch().count(); }
    // Sets the wall clock without firing anything.
    void setNow(qint64 ms) { clock->setSinceEpoch(std::chrono::milliseconds(ms)); }
};

}  // namespace ov::test
