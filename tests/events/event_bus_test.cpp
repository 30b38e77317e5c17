/*
 * Checks the rules of event delivery (order, cancellation, changes made by listeners) and then how
 * a platform value is selected. Delivery happens after fire() has returned, so the bus tests fire,
 * call waitDelivered() and compare what their listeners recorded. Subscriptions are kept in
 * variables because a destroyed one stops listening.
 */
#include <QCoroTask>
#include <QStringList>

#include <gtest/gtest.h>

#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/ov_platform.h"
#include "orvane/utils/platform_selector.h"
#include "tests/support/test_util.h"

using ov::EventBus;
using ov::EventSubscription;

namespace {

const QString kDelivered = QStringLiteral("test.delivered");

// Records "<listener>:<event>" in delivery order.
struct Recorder {
    QStringList seen;
    EventBus::Listener as(const QString &name) {
        // The listener holds a pointer to the recorder, so a test declares its recorder before the
        // subscriptions and it is destroyed after them.
        return [this, name](const QString &event) {
            if (event != kDelivered) seen << name + QLatin1Char(':') + event;
        };
    }
};

// Waits until what was fired on `bus` so far has been delivered: deliveries keep the order of
// their fires, so the earlier ones are in once a last event of the test's own has come.
void waitDelivered(EventBus &bus) {
    bool done = false;
    // Registered last, the marker also runs after the bus's other listeners for the same event.
    // Its subscription ends with this function, as does the `done` it refers to.
    auto marker = bus.listen([&done](const QString &event) { done = done || event == kDelivered; });
    bus.fire(kDelivered);
    ASSERT_TRUE(ov::test::waitUntil([&] { return done; }));
}

}  // namespace

TEST(EventBus, DeliversLaterInFireOrderThenRegistrationOrder) {
    EventBus bus;
    Recorder rec;
    auto a = bus.listen(rec.as("a"));
    auto b = bus.listen(rec.as("b"));
    bus.fire("one");
    bus.fire("two");
    bus.fire("three");
    EXPECT_TRUE(rec.seen.isEmpty()) << "delivery must not happen inside fire";
    waitDelivered(bus);
    EXPECT_EQ(rec.seen, (QStringList{"a:one", "b:one", "a:two", "b:two", "a:three", "b:three"}));
}

TEST(EventBus, CancelledSubscriptionGetsNothingEvenForAnEventAlreadyFired) {
    EventBus bus;
    Recorder rec;
    auto a = bus.listen(rec.as("a"));
    auto b = bus.listen(rec.as("b"));
    bus.fire("before-cancel");
    // "before-cancel" is fired but not yet delivered here, so an active subscription at the time
    // of the fire is not enough to receive it.
    a.cancel();
    EXPECT_FALSE(a.isActive());
    bus.fire("after-cancel");
    waitDelivered(bus);
    EXPECT_EQ(rec.seen, (QStringList{"b:before-cancel", "b:after-cancel"}));
}

TEST(EventBus, DestroyingTheSubscriptionCancelsIt) {
    EventBus bus;
    Recorder rec;
    {
        auto gone = bus.listen(rec.as("gone"));
        bus.fire("pending");
    }
    // "pending" reaches nobody: its one listener is gone before delivery, and this one came after
    // the fire.
    auto kept = bus.listen(rec.as("kept"));
    bus.fire("later");
    waitDelivered(bus);
    EXPECT_EQ(rec.seen, QStringList{"kept:later"});
}

TEST(EventBus, MovedSubscriptionKeepsListeningAndReassignmentCancelsTheOldOne) {
    EventBus bus;
    Recorder rec;
    EventSubscription holder = bus.listen(rec.as("first"));
    EventSubscription moved = std::move(holder);
    EXPECT_TRUE(moved.isActive());
    bus.fire("x");
    waitDelivered(bus);
    // The assignment must cancel "first"; otherwise "y" would be recorded as "first:y" as well.
    moved = bus.listen(rec.as("second"));
    bus.fire("y");
    waitDelivered(bus);
    EXPECT_EQ(rec.seen, (QStringList{"first:x", "second:y"}));
}

TEST(EventBus, ListenerAddedAfterAFireDoesNotGetIt) {
    EventBus bus;
    Recorder rec;
    auto early = bus.listen(rec.as("early"));
    bus.fire("e1");
    // Already listening when "e1" is delivered, yet it must miss it: being registered at the time
    // of the fire counts too.
    auto late = bus.listen(rec.as("late"));
    bus.fire("e2");
    waitDelivered(bus);
    EXPECT_EQ(rec.seen, (QStringList{"early:e1", "early:e2", "late:e2"}));
}

TEST(EventBus, ChangesMadeByAListenerDuringDeliveryApplyFromTheNextListener) {
    EventBus bus;
    Recorder rec;
    EventSubscription victim;
    EventSubscription added;
    auto killer = bus.listen([&](const QString &event) {
        // Lets the marker event pass, which would otherwise show up in the record as a "killer:"
        // entry.
        if (event == kDelivered) return;
        rec.seen << "killer:" + event;
        // The killer is registered first, so on "go" it cancels the victim before its turn.
        // "added" joins during that delivery, misses "go" and first hears "again".
        victim.cancel();
        if (!added.isActive()) added = bus.listen(rec.as("added"));
    });
    victim = bus.listen(rec.as("victim"));
    bus.fire("go");
    waitDelivered(bus);
    bus.fire("again");
    waitDelivered(bus);
    EXPECT_EQ(rec.seen, (QStringList{"killer:go", "killer:again", "added:again"}));
}

TEST(EventBus, ListenerMayCancelItselfWhileRunning) {
    EventBus bus;
    int calls = 0;
    EventSubscription self;
    // `self` has to exist before the lambda that refers to it; the assignment is complete before
    // the first delivery.
    self = bus.listen([&](const QString &) {
        ++calls;
        self.cancel();
    });
    bus.fire("a");
    bus.fire("b");
    waitDelivered(bus);
    // Both "b" and the marker event come after the cancel, and this listener filters neither, so a
    // count of 1 shows that both were withheld.
    EXPECT_EQ(calls, 1);
}

TEST(EventBus, SharedBusCarriesTheNamedEvents) {
    Recorder rec;
    auto sub = EventBus::shared().listen(rec.as("l"));
    EventBus::shared().fire(ov::EventKeys::kvpnStatusChangedNotificationKey);
    waitDelivered(EventBus::shared());
    EXPECT_EQ(rec.seen, QStringList{"l:kvpnStatusChangedNotificationKey"});
}

TEST(PlatformSelector, PicksThisPlatformThenTheDefault) {
    struct Case {
        std::optional<int> current, fallback;
        int expected;
    };
    // The current value wins over the fallback, so {1, 2} gives 1; {none, 2} falls back to 2.
    for (const Case &c : {Case{1, 2, 1}, Case{1, std::nullopt, 1}, Case{std::nullopt, 2, 2}}) {
        EXPECT_EQ(ov::PlatformSelector<int>(c.current, c.fallback).selector(), c.expected);
    }
    EXPECT_EQ(ov::PlatformSelector<double>::withDefault(87.5).selector(), 87.5);
}

TEST(PlatformSelector, NeitherValueRaisesTheUninitialisedError) {
    ov::PlatformSelector<int> empty;
    try {
        (void)empty.selector();
        FAIL() << "expected an error";
    } catch (const std::logic_error &e) {
        // The message is compared exactly, so a change to its wording fails here.
        EXPECT_STREQ(e.what(), "Uninitialized current platform value");
    }
}

TEST(OVPlatform, IsNeverAPad) { EXPECT_FALSE(QCoro::waitFor(ov::OVPlatform::checkIsPad())); }
