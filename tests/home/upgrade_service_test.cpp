/*
 * Follows upgrade checks from the version request to the closed dialog, with a fake clock, a
 * scripted reply, and a presenter and link opener that only record. A test sets the reply, calls
 * start() and turns the event loop until a dialog is recorded or the run is done, then calls the
 * dialog's onLater or onUpdate as a click would. A check stays suspended while its dialog shows,
 * so done on a run also tells that the dialog was settled. Later stores a mark of time and version
 * in the preferences, which outlives the check, so the fixture removes it before and after each of
 * its tests.
 */
#include <QCoroTask>
#include <QCoroTimer>
#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include <chrono>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "orvane/net_req/request_error.h"
#include "orvane/pages/upgrade/upgrade_service.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/wake_signal.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/sp_util.h"
#include "orvane/utils/url_opener.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"
#include "tests/support/test_util.h"

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

// Marks count in microseconds. An hour is 3,600,000,000 of them, more than 32 bits hold, hence the
// LL.
constexpr qint64 kHourUs = 3600LL * 1000 * 1000;
constexpr qint64 kNowUs = 1'800'000'000LL * 1000 * 1000;

// Arguments left out stay null in the reply, which is a case of its own: a null popRate or force
// is not the same input as 0 or false.
OVVersionInfo offer(std::optional<bool> update, const QString &version, std::optional<bool> force = std::nullopt,
                    std::optional<qint64> popRate = std::nullopt, std::optional<QString> url = std::nullopt) {
    OVVersionInfo info;
    info.update = update;
    info.version = version;
    info.force = force;
    info.popRate = popRate;
    info.url = url;
    info.details = QStringLiteral("<p>Faster connects.</p>");
    return info;
}

// Builds a stored mark as "time,version". mark(23, "4.6.0") gives "1799917200000000,4.6.0", and
// negative hours put the time in the future.
QString mark(qint64 hoursAgo, const QString &version) {
    return QString::number(kNowUs - hoursAgo * kHourUs) + u',' + version;
}

struct RecordingPresenter : UpgradePresenter {
    int loadings = 0;
    int dismissals = 0;
    int closes = 0;
    std::vector<UpdateDialogModel> dialogs;
    void showLoading() override { ++loadings; }
    void dismissLoading() override { ++dismissals; }
    std::function<void()> showUpdateDialog(UpdateDialogModel model) override {
        // The model is kept with its callbacks, so a test can press the buttons later. Another
        // dialog may move the vector's contents, so a reference to an earlier entry must not be
        // used after that.
        dialogs.push_back(std::move(model));
        return [this] { ++closes; };
    }
};

struct RecordedLinks : UrlOpener {
    QStringList opened;
    bool opens = true;  // false: a desktop without a browser
    bool openUrl(const QUrl &url) override {
        // The address is noted before the answer is given, so a failed opening is recorded too.
        opened << url.toString();
        return opens;
    }
};

class UpgradeServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(SpUtil::remove(prefs::upgradeLaterMark.key()));
        service.setPresenter(presenter);
        // The clock takes milliseconds, so it starts at the very moment kNowUs names and mark()
        // counts back from the service's own present.
        clock->setSinceEpoch(std::chrono::milliseconds(kNowUs / 1000));
        // requests rises when a fetch begins and fetched after its pause but before the throw, so
        // a failing fetch balances the two as well. TearDown() relies on this.
        service.setFetch([this]() -> QCoro::Task<OVVersionInfo> {
            ++requests;
            // A real pause of 5 ms, not on the fake clock, makes the reply arrive in a later turn
            // of the event loop.
            co_await QCoro::sleepFor(5ms);
            ++fetched;
            if (fail) throw std::runtime_error("unreachable");
            OVVersionInfo answer = reply;  // a copy: the test's reply serves every check
            co_return answer;
        });
        // The shared holder owns the opener. This pointer serves the checks until TearDown() puts
        // the previous opener back.
        links = new RecordedLinks;
        previous = UrlOpener::replaceShared(std::unique_ptr<UrlOpener>(links));
    }
    void TearDown() override {
        UrlOpener::replaceShared(std::move(previous));
        QCoro::waitFor(SpUtil::remove(prefs::upgradeLaterMark.key()));
        // A fetch still sleeping would wake into a service that is gone.
        EXPECT_TRUE(waitUntil([this] { return fetched == requests; }));
    }

    // Starts a check and runs the event loop until it completes or `ms` pass.
    struct Run {
        bool done = false;
        bool threw = false;
        // Empty while threw is false means that the check answered null, as it does when another
        // dialog is already showing.
        std::optional<OVVersionInfo> result;
    };
    // The run is shared with the coroutine, because a check on a forced update is still suspended
    // when its test ends and its locals are gone.
    std::shared_ptr<Run> start(bool showLoading, bool manual) {
        auto run = std::make_shared<Run>();
        startDetached(check(run, showLoading, manual), "test check");
        return run;
    }
    QCoro::Task<void> check(std::shared_ptr<Run> run, bool showLoading, bool manual) {
        try {
            run->result = co_await service.checkUpgrade(showLoading, manual);
        } catch (const std::exception &e) {
            qDebug() << "check failed:" << e.what();
            run->threw = true;
        } catch (...) {
            run->threw = true;
        }
        run->done = true;
    }

    UpgradeService service;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    // Read when the fetch wakes, not when the check starts, so it must stay unchanged until the
    // reply is in.
    OVVersionInfo reply;
    bool fail = false;
    int requests = 0;
    int fetched = 0;  // the fetches whose answer came
    ScopedShared<Clock, FakeClock> clock;
    RecordedLinks *links = nullptr;
    std::unique_ptr<UrlOpener> previous;
};

}  // namespace

TEST(UpgradeDecision, Table) {
    struct Case {
        const char *name;
        OVVersionInfo info;
        QString mark;
        bool manual;
        bool shown;
    };
    // popRate -1 hides even a forced or manual offer; apart from that, force and manual ignore the
    // mark. Otherwise the mark must name the same version and be younger than popRate hours to
    // hide it: 23 of 24 hides, 24 of 24 shows. A null popRate hides nothing. A future mark counts
    // as young, and the largest popRate must not overflow when hours become microseconds. A mark
    // that can't be read, or a version with a comma, counts as no mark.
    const Case cases[] = {
        {"no update", offer(false, "4.6.0"), {}, false, false},
        {"update null", offer(std::nullopt, "4.6.0"), {}, true, false},
        {"optional, no mark", offer(true, "4.6.0", false, 24), {}, false, true},
        {"optional, marked 23 h ago", offer(true, "4.6.0", false, 24), mark(23, "4.6.0"), false, false},
        {"optional, marked 24 h ago", offer(true, "4.6.0", false, 24), mark(24, "4.6.0"), false, true},
        {"optional, mark of another version", offer(true, "4.6.0", false, 24), mark(1, "4.5.9"), false, true},
        {"optional, marked, manual", offer(true, "4.6.0", false, 24), mark(1, "4.6.0"), true, true},
        {"forced, marked", offer(true, "4.6.0", true, 24), mark(1, "4.6.0"), false, true},
        {"popRate null, just marked", offer(true, "4.6.0"), mark(0, "4.6.0"), false, true},
        {"popRate -1, forced", offer(true, "4.6.0", true, -1), {}, false, false},
        {"popRate -1, manual", offer(true, "4.6.0", false, -1), {}, true, false},
        {"huge popRate, marked", offer(true, "4.6.0", false, std::numeric_limits<qint64>::max()), mark(100000, "4.6.0"), false, false},
        {"mark 2 h in the future, popRate 1", offer(true, "4.6.0", false, 1), mark(-2, "4.6.0"), false, false},
        {"version with a comma never matches", offer(true, "4.6,1", false, 24), mark(1, "4.6,1"), false, true},
        {"unreadable mark time", offer(true, "4.6.0", false, 24), QStringLiteral("soon,4.6.0"), false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UpgradeService::shouldShowDialog(c.info, c.mark, kNowUs, c.manual), c.shown) << c.name;
    }
}

TEST_F(UpgradeServiceTest, ListenersHearEveryResultAndLaterPutsTheVersionOff) {
    QObject owner;
    QList<bool> heard;
    service.addChangedListener(&owner, [&](bool update) { heard << update; });

    reply = offer(false, "4.5.3");
    auto first = start(false, false);
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_EQ(heard, QList<bool>{false});
    EXPECT_TRUE(presenter->dialogs.empty());
    ASSERT_TRUE(first->result.has_value());

    reply = offer(true, "4.6.0", false, 24, QStringLiteral("https://www.corvantis.test/download"));
    auto second = start(false, false);
    // The dialog is awaited rather than done, since this check can't end before the dialog is
    // answered.
    ASSERT_TRUE(waitUntil([&] { return presenter->dialogs.size() == 1; }));
    EXPECT_EQ(heard, (QList<bool>{false, true})) << "heard before the dialog";
    EXPECT_TRUE(service.needUpgrade());
    EXPECT_TRUE(service.isShowing());

    // A check while the dialog shows answers null at once, without a request.
    const int before = requests;
    auto third = start(true, false);
    ASSERT_TRUE(waitUntil([&] { return third->done; }));
    EXPECT_FALSE(second->done) << "the check stays open while the dialog shows, also after a later check ended";
    EXPECT_FALSE(third->result.has_value());
    EXPECT_EQ(requests, before);
    // The third check asked for the loading box, yet it ended before that could open.
    EXPECT_EQ(presenter->loadings, 0);

    const UpdateDialogModel &dialog = presenter->dialogs.front();
    EXPECT_EQ(dialog.version, "4.6.0");
    EXPECT_FALSE(dialog.force);
    ASSERT_TRUE(dialog.onLater);
    dialog.onLater();
    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    ASSERT_TRUE(second->result.has_value());
    EXPECT_EQ(presenter->closes, 1);
    EXPECT_FALSE(service.isShowing());
    // The mark may be written after the check has ended, so it is awaited on its own. If it never
    // comes, the match below fails.
    waitUntil([] { return !SpUtil::getString(prefs::upgradeLaterMark.key()).isEmpty(); });
    EXPECT_TRUE(QRegularExpression("^\\d+,4\\.6\\.0$").match(SpUtil::getString(prefs::upgradeLaterMark.key())).hasMatch());
    // The clock's milliseconds times 1000 give the mark's microseconds, here 1800000000000000.
    EXPECT_EQ(SpUtil::getString(prefs::upgradeLaterMark.key()), QString::number(clock->sinceEpoch().count() * 1000) + ",4.6.0");

    // Silent checks leave the version alone for popRate hours; a manual one offers it at once.
    clock->advance(std::chrono::hours(23));
    auto silent = start(false, false);
    ASSERT_TRUE(waitUntil([&] { return silent->done; }));
    EXPECT_EQ(presenter->dialogs.size(), 1u);
    auto manual = start(true, true);
    ASSERT_TRUE(waitUntil([&] { return presenter->dialogs.size() == 2; }));
    EXPECT_EQ(presenter->loadings, 1);
    EXPECT_EQ(presenter->dismissals, 1);
    presenter->dialogs.back().onLater();
    ASSERT_TRUE(waitUntil([&] { return manual->done; }));
    // The first, second, silent and manual checks each got a reply. The third made no request, so
    // it adds nothing.
    EXPECT_EQ(heard.size(), 4);
}

TEST_F(UpgradeServiceTest, AForcedUpdateOpensItsLinkAndNeverCloses) {
    reply = offer(true, "5.0.0", true, 0, QStringLiteral("https://www.corvantis.test/download"));
    auto run = start(false, false);
    ASSERT_TRUE(waitUntil([&] { return presenter->dialogs.size() == 1; }));
    const UpdateDialogModel &dialog = presenter->dialogs.front();
    EXPECT_TRUE(dialog.force);
    EXPECT_FALSE(dialog.onLater) << "no Later on a forced update";
    // Pressed twice to show that the dialog stays usable: each press opens the link again and none
    // ends the check.
    dialog.onUpdate();
    dialog.onUpdate();
    EXPECT_EQ(links->opened, (QStringList{"https://www.corvantis.test/download", "https://www.corvantis.test/download"}));
    ASSERT_TRUE(waitSettled());  // a close of the dialog would have come by now
    EXPECT_FALSE(run->done);
    EXPECT_TRUE(service.isShowing());
    EXPECT_EQ(presenter->closes, 0);
}

// Without a browser Update Now puts the download address on the clipboard, and the dialog stays.
TEST_F(UpgradeServiceTest, UpdateNowWithoutABrowserCopiesTheAddress) {
    links->opens = false;
    // Emptied first, so the address found later can't be left over from before.
    QGuiApplication::clipboard()->clear();
    reply = offer(true, "5.0.0", true, 0, QStringLiteral("https://www.corvantis.test/download"));
    auto run = start(false, false);
    ASSERT_TRUE(waitUntil([&] { return presenter->dialogs.size() == 1; }));
    presenter->dialogs.front().onUpdate();
    EXPECT_EQ(links->opened, QStringList{"https://www.corvantis.test/download"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://www.corvantis.test/download");
    EXPECT_TRUE(service.isShowing());
}

TEST_F(UpgradeServiceTest, ACheckWaitingOnItsDialogEndsWhenTheServiceGoes) {
    auto own = std::make_unique<UpgradeService>();
    own->setPresenter(presenter);
    own->setFetch([]() -> QCoro::Task<OVVersionInfo> { co_return offer(true, "5.0.0", true); });
    bool done = false;
    // Starts with a value, so that finding it empty at the end proves that the check wrote null.
    std::optional<OVVersionInfo> result = OVVersionInfo{};
    // Everything comes in as parameters, which are copied into the coroutine's frame; captures
    // would live in the lambda object instead.
    auto waiting = [](UpgradeService *s, std::optional<OVVersionInfo> *out, bool *finished) -> QCoro::Task<void> {
        *out = co_await s->checkUpgrade(false, false);
        *finished = true;
    };
    auto task = waiting(own.get(), &result, &done);
    ASSERT_TRUE(waitUntil([&] { return presenter->dialogs.size() == 1; }));
    // The check is suspended on its dialog at this point. Destroying the service has to wake it
    // with null, or done would never be set.
    own.reset();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(result.has_value());
}

// With no address to open, Update Now ends the check with its result. No mark is stored, so this
// press doesn't put the version off.
TEST_F(UpgradeServiceTest, UpdateNowWithoutALinkClosesWithoutAMark) {
    reply = offer(true, "5.0.0", false, 0);
    auto run = start(false, false);
    ASSERT_TRUE(waitUntil([&] { return presenter->dialogs.size() == 1; }));
    presenter->dialogs.front().onUpdate();
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    EXPECT_TRUE(run->result.has_value());
    EXPECT_EQ(SpUtil::getString(prefs::upgradeLaterMark.key()), "");
    EXPECT_FALSE(service.isShowing());
}

TEST_F(UpgradeServiceTest, FailuresLeaveTheFlagTheListenersAndTheMarkAlone) {
    QObject owner;
    int heard = 0;
    service.addChangedListener(&owner, [&](bool) { ++heard; });
    reply = offer(true, "4.6.0");
    // The offer has no popRate, so this fresh mark doesn't hide the dialog. Later then replaces it
    // with a mark at the clock's time, and that one is compared below.
    QCoro::waitFor(SpUtil::putString(prefs::upgradeLaterMark.key(), mark(1, "4.6.0")));
    auto ok = start(false, false);
    // Either outcome ends the wait, so a check that finishes without a dialog fails at the next
    // line instead of running into the time limit.
    ASSERT_TRUE(waitUntil([&] { return ok->done || !presenter->dialogs.empty(); }));
    ASSERT_EQ(presenter->dialogs.size(), 1u);
    presenter->dialogs.front().onLater();
    ASSERT_TRUE(waitUntil([&] { return ok->done; }));
    const QString storedMark = SpUtil::getString(prefs::upgradeLaterMark.key());

    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    // The two bad replies say that there is no update. Had one been taken despite its version,
    // needUpgrade() would turn false and the listener would be called. They also reset fail, which
    // the first case leaves set.
    const Case cases[] = {
        {"request fails", [&] { fail = true; }},
        {"no version", [&] { fail = false; reply = offer(false, "x"); reply.version = QJsonValue(); }},
        {"version not a text", [&] { fail = false; reply = offer(false, "x"); reply.version = 46; }},
    };
    for (const Case &c : cases) {
        c.arrange();
        const int heardBefore = heard;
        const int dismissedBefore = presenter->dismissals;
        auto run = start(true, true);
        ASSERT_TRUE(waitUntil([&] { return run->done; })) << c.name;
        EXPECT_TRUE(run->threw) << c.name;
        EXPECT_TRUE(service.needUpgrade()) << c.name;
        EXPECT_EQ(heard, heardBefore) << c.name;
        // The loading box was opened for a manual check, so it has to close on the way out of a
        // failure too.
        EXPECT_EQ(presenter->dismissals, dismissedBefore + 1) << c.name << ": the loading box closes";
        EXPECT_EQ(SpUtil::getString(prefs::upgradeLaterMark.key()), storedMark) << c.name;
    }
    EXPECT_EQ(presenter->dialogs.size(), 1u);
}

TEST_F(UpgradeServiceTest, AReplyThatNeverComesEndsTheCheckAfterItsLimit) {
    // The limit runs on the fake clock: after 59 ms the check is still open, and one more
    // millisecond reaches 60.
    service.setTimeout(60ms);
    auto late = std::make_shared<WakeSignal>();
    bool answered = false;
    // This fetch replaces the fixture's, so it leaves requests and fetched alone and TearDown()
    // has nothing to wait for.
    service.setFetch([late, &answered]() -> QCoro::Task<OVVersionInfo> {
        co_await WakeSignal::wait(late);
        answered = true;
        co_return offer(true, "5.0.0");
    });
    auto run = start(true, false);
    clock->advance(59ms);
    EXPECT_FALSE(run->done);
    clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    EXPECT_TRUE(run->threw);
    EXPECT_EQ(presenter->dismissals, 1);

    // The reply that comes after the limit is dropped: no dialog, no second dismissal.
    late->fire();
    // The wait also keeps the late coroutine from writing to answered after the test has returned.
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    ASSERT_TRUE(waitSettled());  // a dialog for the late reply would have come by now
    EXPECT_TRUE(presenter->dialogs.empty());
    EXPECT_EQ(presenter->dismissals, 1);
}

TEST_F(UpgradeServiceTest, ListenersGoWithTheirOwnerAndAreReplacedByTheirOwner) {
    QList<QString> heard;
    auto first = std::make_unique<QObject>();
    QObject second;
    service.addChangedListener(first.get(), [&](bool) { heard << "first"; });
    service.addChangedListener(&second, [&](bool) { heard << "second"; });
    // A second listener for the same owner takes the place of the first, so the count is 2 and
    // "first again" is still heard before "second".
    service.addChangedListener(first.get(), [&](bool) { heard << "first again"; });
    EXPECT_EQ(service.listenerCount(), 2);
    reply = offer(false, "4.5.3");
    auto run = start(false, false);
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    EXPECT_EQ(heard, (QList<QString>{"first again", "second"})) << "kept in registration order";
    // Destroying the owner is enough to drop its listener at once; nothing has to be unregistered
    // by hand.
    first.reset();
    EXPECT_EQ(service.listenerCount(), 1);
    heard.clear();
    auto again = start(false, false);
    ASSERT_TRUE(waitUntil([&] { return again->done; }));
    EXPECT_EQ(heard, QList<QString>{"second"});
}

TEST_F(UpgradeServiceTest, OnlyHttpsLinksOpen) {
    EXPECT_TRUE(UpgradeService::openLink("https://www.corvantis.test/download"));
    EXPECT_FALSE(UpgradeService::openLink(""));
    EXPECT_FALSE(UpgradeService::openLink("http://www.corvantis.test/download"));
    EXPECT_FALSE(UpgradeService::openLink("file:///etc/passwd"));
    EXPECT_FALSE(UpgradeService::openLink("javascript:alert(1)"));
    // The refused links don't reach the opener at all, as the list holds the one https address.
    EXPECT_EQ(links->opened, QStringList{"https://www.corvantis.test/download"});
}
