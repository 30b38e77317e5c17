/*
 * Tests how a device's on/off operation is stored, sent, retried and cleared, with a scripted
 * service, a fake clock and a fake connectivity source. A report stores its operation and, while
 * signed in, sends it; a failure leaves it stored and schedules a retry, and a successful reply
 * clears it. Retries fire only when a test advances the clock, which is why exact send times can
 * be compared. The stored operation is one process-wide preference shared by the sync objects, so
 * SetUp resets it before each test.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include "engine/preference_file.h"
#include "orvane/net_req/ov_device_online_sync.h"
#include "orvane/utils/connectivity_monitor.h"
#include "orvane/net_req/request_error.h"
#include "engine/one_shot_timer.h"
#include "orvane/utils/preference_store.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"
#include "tests/net_req/request_fixture.h"

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

// Counts starts and emits a change only when a test calls report(), so no real network state gets
// in.
class FakeConnectivity : public ConnectivityMonitor {
public:
    int starts = 0;
    void start() override { ++starts; }
    void report(const QStringList &kinds) { Q_EMIT changed(kinds); }
};

// The service's on/off path: records each operation with the fake time; fails while `down`.
struct FakeService {
    explicit FakeService(FakeClock *t) : time(t) {}
    FakeClock *time;
    bool down = false;
    std::chrono::milliseconds latency{0};  // of real time, so a call can be overtaken
    QList<QPair<QString, std::chrono::milliseconds>> sent;

    QCoro::Task<OVBaseResponse> send(QString operation) {
        // Recorded before the wait and the failure, so `sent` counts attempts, not successes, and
        // its size tells a test that a call is under way. `down` is read after the wait, so its
        // value at that moment decides how the call ends.
        sent.append({operation, time->now()});
        if (latency.count() > 0) co_await QCoro::sleepFor(latency);
        if (down) throw RequestError::connection(QStringLiteral("/app/customer/ovOnOffof"));
        OVBaseResponse r;
        r.code = QStringLiteral("200");
        co_return r;
    }
    QStringList operations() const {
        QStringList out;
        for (const auto &s : sent) out << s.first;
        return out;
    }
    QList<qint64> seconds() const {
        QList<qint64> out;
        // Cuts to whole seconds, so 3004 ms counts as 3.
        for (const auto &s : sent) out << std::chrono::duration_cast<std::chrono::seconds>(s.second).count();
        return out;
    }
};

QString pending() { return prefs::pendingDeviceOnOff.value(); }

std::optional<OVBaseResponse> run(QCoro::Task<std::optional<OVBaseResponse>> task) {
    std::optional<OVBaseResponse> out;
    bool done = false;
    // The lambda captures nothing, because a coroutine's captures live in the lambda object, which
    // is gone after this statement while the coroutine may still be suspended. Its parameters are
    // kept in the coroutine frame instead.
    auto runner = [](QCoro::Task<std::optional<OVBaseResponse>> t, std::optional<OVBaseResponse> *o,
                     bool *d) -> QCoro::Task<void> {
        *o = co_await std::move(t);
        *d = true;
    }(std::move(task), &out, &done);
    waitUntil([&] { return done; });
    return out;
}

// A report with fake time, a fake service and a signed-in user; the store starts empty.
struct SyncFixture : ::testing::Test {
    FakeClock time{5};  // a retry it fires answers within 5 ms
    FakeService service{&time};
    bool signedIn = true;
    // SetUp passes ownership to `sync`; this raw pointer stays behind so that tests can drive the
    // fake.
    FakeConnectivity *connectivity = new FakeConnectivity;
    OVDeviceOnlineSync sync;

    void SetUp() override {
        ASSERT_TRUE(QCoro::waitFor(SpUtil::getInstance()));
        QCoro::waitFor(prefs::pendingDeviceOnOff.reset());
        wire(sync);
        sync.setConnectivity(std::unique_ptr<ConnectivityMonitor>(connectivity));
    }
    // Also used for a second sync object in the restart test, so both share one service, sign-in
    // flag and clock.
    void wire(OVDeviceOnlineSync &s) {
        s.setSender([this](QString operation) { return service.send(std::move(operation)); });
        s.setSignedIn([this] { return signedIn; });
        s.setTimer(time.makeTimer());
    }
};

}  // namespace

TEST_F(SyncFixture, WhileTheServiceIsDownAnOperationIsTriedFiveTimesThenWaits) {
    service.down = true;
    EXPECT_FALSE(run(sync.report("on")));
    time.advanceTo(1000s);
    // The waits between attempts are 3, 8, 15 and 30 s, which puts the five sends at 0, 3, 11, 26
    // and 56 s. Nothing is scheduled after the fifth, although the clock runs on to 1000 s.
    EXPECT_EQ(service.seconds(), (QList<qint64>{0, 3, 11, 26, 56}));
    EXPECT_EQ(service.operations(), QStringList(5, "on"));
    EXPECT_EQ(pending(), "on");
    EXPECT_EQ(sync.retryIndex(), 4);
    EXPECT_EQ(time.pendingCount(), 0);

    // A resume starts the round afresh; a reply then clears the operation.
    service.down = false;
    QCoro::waitFor(sync.resumePending());
    EXPECT_EQ(service.sent.size(), 6);
    EXPECT_EQ(pending(), "");
}

// The process-wide report is made before a test installs its clock: a retry runs on the clock
// shared when it is due.
TEST_F(SyncFixture, ARetryRunsOnTheClockSharedWhenItIsDue) {
    // No setTimer() here, so this object has to find its clock by itself; it is built before the
    // shared clock is replaced on purpose.
    OVDeviceOnlineSync made;
    made.setSender([this](QString operation) { return service.send(std::move(operation)); });
    made.setSignedIn([] { return true; });
    ScopedShared<Clock, FakeClock> shared(std::make_unique<FakeClock>(5));
    // The service must stamp its sends with the same clock that fires the retries, or the seconds
    // below would not move.
    service.time = shared.get();
    service.down = true;
    EXPECT_FALSE(run(made.report("on")));
    shared->advanceTo(12s);
    EXPECT_EQ(service.seconds(), (QList<qint64>{0, 3, 11}));
}

TEST_F(SyncFixture, ANewerOperationSupersedesAPendingOne) {
    service.down = true;
    run(sync.report("on"));
    time.advanceTo(4s);  // "on" tried at 0 and 3 s
    run(sync.report("off"));
    time.advanceTo(1000s);
    EXPECT_EQ(service.operations(), (QStringList{"on", "on", "off", "off", "off", "off", "off"}));
    // "off" starts a round of its own at 4 s: 4+3=7, 7+8=15, 15+15=30, 30+30=60. The "on" retry
    // that was due at 11 s never comes.
    EXPECT_EQ(service.seconds(), (QList<qint64>{0, 3, 4, 7, 15, 30, 60}));
    EXPECT_EQ(pending(), "off");
}

TEST_F(SyncFixture, AnOlderAttemptEndingLateNeitherClearsNorRetimesTheNewerOperation) {
    service.down = true;
    service.latency = 100ms;
    bool onDone = false;
    auto on = [](OVDeviceOnlineSync *s, bool *done) -> QCoro::Task<void> {
        co_await s->report("on");
        *done = true;
    }(&sync, &onDone);
    waitUntil([&] { return service.sent.size() == 1; });
    run(sync.report("off"));  // stored and tried while "on" is still on its way
    waitUntil([&] { return onDone; });
    // The late failure of "on" must not have taken away the retry scheduled for "off".
    ASSERT_GT(time.pendingCount(), 0);
    service.latency = 0ms;
    time.advanceTo(1000s);
    EXPECT_EQ(service.operations(), (QStringList{"on", "off", "off", "off", "off", "off"}));
    EXPECT_EQ(pending(), "off");

    // A late success of the older operation leaves the newer one stored.
    service.down = false;
    service.latency = 100ms;
    QCoro::waitFor(prefs::pendingDeviceOnOff.set("on"));
    bool done = false;
    auto late = [](OVDeviceOnlineSync *s, bool *d) -> QCoro::Task<void> {
        co_await s->resumePending();
        *d = true;
    }(&sync, &done);
    // Six sends came before, so the seventh is the resumed "on", now waiting for its reply.
    waitUntil([&] { return service.sent.size() == 7; });
    // Replaces the stored operation while "on" is in flight; its reply may clear the store only if
    // that still holds what was sent.
    QCoro::waitFor(prefs::pendingDeviceOnOff.set("off"));
    waitUntil([&] { return done; });
    EXPECT_EQ(pending(), "off");
}

TEST_F(SyncFixture, ADeliveredReportReturnsTheEnvelopeAndClearsThePendingOperation) {
    const auto response = run(sync.report("on"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->code, "200");
    EXPECT_EQ(pending(), "");
    EXPECT_EQ(time.pendingCount(), 0);
}

TEST_F(SyncFixture, SignedOutTheOperationIsStoredButNeitherSentNorRetried) {
    signedIn = false;
    EXPECT_FALSE(run(sync.report("off")));
    EXPECT_TRUE(service.sent.isEmpty());
    EXPECT_EQ(pending(), "off");
    // Unlike a failed send, being signed out schedules no retry, so the operation waits for a
    // later resume.
    EXPECT_EQ(time.pendingCount(), 0);
}

TEST_F(SyncFixture, ThePendingOperationSurvivesARestartAndIsSentByTheNextStart) {
    service.down = true;
    run(sync.report("off"));
    // What is on disk, read as a new process would.
    engine::PreferenceFile disk(PreferenceStore::defaultPath());
    // Reads the file directly instead of the store in memory, which shows that the value was on
    // disk by the time the failed report ended.
    ASSERT_TRUE(disk.open());
    EXPECT_EQ(disk.value(prefs::pendingDeviceOnOff.key()).toString(), "off");

    service.down = false;
    OVDeviceOnlineSync restarted;
    wire(restarted);
    QCoro::waitFor(restarted.resumePending());
    EXPECT_EQ(service.operations().last(), "off");
    EXPECT_EQ(pending(), "");
}

TEST_F(SyncFixture, OnlyAConnectionOtherThanNoneResumes) {
    sync.startListening();
    // A second call must not subscribe again, or the "wifi" report below would send the operation
    // twice.
    sync.startListening();
    EXPECT_EQ(connectivity->starts, 1);
    QCoro::waitFor(prefs::pendingDeviceOnOff.set("on"));
    // A report starts its resume before it returns.
    connectivity->report({"none"});
    EXPECT_TRUE(service.sent.isEmpty());
    connectivity->report({"wifi"});
    // Waits for the store to empty as well as for the send, because the clearing follows the
    // reply.
    ASSERT_TRUE(waitUntil([&] { return !service.sent.isEmpty() && pending().isEmpty(); }));
    EXPECT_EQ(service.operations(), QStringList{"on"}) << "one subscription, one resume";
    EXPECT_EQ(pending(), "");
}
