/*
 * Exercises method calls between a host end and an app end that share a name on one messenger: a
 * call goes out from one end, a handler on the other answers through its result object, and the
 * answer comes back to a callback or a coroutine. Delivery is queued rather than done inside
 * invokeMethod, so the tests wait for a condition before they check what arrived. Handlers and
 * callbacks write to locals of the test by reference, so those locals have to outlive the wait.
 * Later tests repeat the checks with texts large enough to be encoded on a worker thread, where
 * order and shutdown are harder to keep.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QThread>
#include <QtConcurrent>

#include <optional>
#include <thread>

#include "engine/method_channel.h"
#include "tests/support/held_workers.h"
#include "tests/support/test_util.h"

using namespace ov::engine;
using ov::test::HeldWorkers;
using ov::test::waitUntil;

namespace {

// Member order matters: both channels hold a pointer to the messenger, so it is declared first,
// which builds it before them and destroys it after them.
struct Channels {
    Messenger messenger;
    MethodChannel host{&messenger, QStringLiteral("OrVane"), Side::Host};
    MethodChannel app{&messenger, QStringLiteral("OrVane"), Side::App};
};

}  // namespace

TEST(MethodChannel, CallReachesOtherSideAndReplies) {
    Channels c;
    c.host.setMethodCallHandler([](const MethodCall &call, const MethodResult &r) {
        // The answer echoes what the handler was given, so one reply proves both parts of the
        // call: "ping" with 42 comes back as echo 42 and method "ping".
        r.success(QVariantMap{{"echo", call.arguments}, {"method", call.method}});
    });
    std::optional<MethodResponse> got;
    c.app.invokeMethod(QStringLiteral("ping"), 42, [&](const MethodResponse &r) { got = r; });
    // Fatal on purpose, since the lines below dereference got, which is empty if no reply came.
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(got->isSuccess());
    EXPECT_EQ(got->value.toMap().value("echo"), QVariant(42));
    EXPECT_EQ(got->value.toMap().value("method"), QVariant(QStringLiteral("ping")));
}

// A side without a handler still answers, so the caller is told at once instead of waiting. A
// handler that exists but drops its result is a different case and gives no reply.
TEST(MethodChannel, NoHandlerAnswersNotImplemented) {
    Channels c;
    std::optional<MethodResponse> got;
    c.app.invokeMethod(QStringLiteral("anything"), {}, [&](const MethodResponse &r) { got = r; });
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->isNotImplemented());
}

// Messages from one side arrive in the order they were sent, even when a worker thread sends them.
// Twenty calls are answered by workers in parallel, so the calls may interleave freely, but each
// worker sends its host call before its own reply.
TEST(MethodChannel, HostCallSentBeforeReplyArrivesBeforeIt) {
    Channels c;
    QStringList seen;
    // This handler and the reply callbacks both append to seen without a lock, so they have to run
    // on one thread although workers send the messages.
    c.app.setMethodCallHandler([&](const MethodCall &call, const MethodResult &) { seen << call.method; });
    // The worker answers from another thread, sending a host call first, as a failed core start does.
    c.host.setMethodCallHandler([&](const MethodCall &, const MethodResult &r) {
        (void)QtConcurrent::run([&c, r] {
            // The result is copied into the task because the handler returns before the worker
            // answers. Swapping these two sends would let a reply overtake its call.
            c.host.invokeMethod(QStringLiteral("startServiceError"), QStringLiteral("core failed"));
            r.success(false);
        });
    });
    for (int i = 0; i < 20; ++i)
        c.app.invokeMethod(QStringLiteral("startCmdService"), QVariantMap{}, [&](const MethodResponse &) { seen << QStringLiteral("reply"); });
    ASSERT_TRUE(waitUntil([&] { return seen.count(QStringLiteral("reply")) == 20; }));
    // Every reply is preceded by its own call: the counts never run ahead.
    int calls = 0, replies = 0;
    // Call, call, reply, reply passes, with 1 and then 2 replies against 2 calls. A reply at the
    // very start would fail as 1 against 0.
    for (const QString &s : seen) {
        if (s == QLatin1String("reply")) {
            ++replies;
            EXPECT_LE(replies, calls);
        } else {
            ++calls;
        }
    }
}

// Dropping the result while the messenger lives neither answers the call nor logs a warning; the
// caller simply hears nothing.
TEST(MethodChannel, UnansweredCallStaysSilent) {
    Channels c;
    ov::test::WarningCollector warnings;
    int handled = 0;
    c.host.setMethodCallHandler([&](const MethodCall &, const MethodResult &) { ++handled; });  // drops the result
    bool replied = false;
    c.app.invokeMethod(QStringLiteral("check_service_running"), {}, [&](const MethodResponse &) { replied = true; });
    // Handling has to be seen first, or a call that was never delivered would pass for one left
    // unanswered.
    ASSERT_TRUE(waitUntil([&] { return handled == 1; }));
    ASSERT_TRUE(ov::test::waitDelivered(c.messenger));  // a reply would have come by now
    EXPECT_FALSE(replied);
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join('\n').toStdString();
}

// Closing the messenger ends an open call with a not-implemented answer, so a caller is not left
// waiting for good. That holds whether the handler already has the call or it is still queued.
TEST(MethodChannel, ACallStillOpenWhenTheMessengerGoesEndsNotImplemented) {
    struct Case {
        const char *name;
        bool hostHoldsTheResult;  // else the call is still queued when the messenger goes
    };
    for (const Case c : {Case{"held by the handler", true}, Case{"still queued", false}}) {
        // Both outlive the inner scope: the held result is used after the messenger has gone, and
        // the callback writes to got only then.
        std::optional<MethodResult> held;
        std::optional<MethodResponse> got;
        {
            Channels channels;
            channels.host.setMethodCallHandler([&](const MethodCall &, const MethodResult &r) { held = r; });
            channels.app.invokeMethod(QStringLiteral("apiRequest"), {}, [&](const MethodResponse &r) { got = r; });
            // Only the held case waits here. Waiting in the other case would deliver the call, and
            // it would no longer be queued when the scope ends.
            if (c.hostHoldsTheResult) ASSERT_TRUE(waitUntil([&] { return held.has_value(); })) << c.name;
        }
        if (c.hostHoldsTheResult) {
            held->success(1);  // too late: nobody can deliver it
            // Let go before the wait below, so that the test itself does not keep the call open.
            held.reset();
        }
        ASSERT_TRUE(waitUntil([&] { return got.has_value(); })) << c.name;
        EXPECT_TRUE(got->isNotImplemented()) << c.name;
    }
}

// A result takes one answer. The error and the second success that follow are ignored without
// harm, and answered() reports that the call is settled.
TEST(MethodChannel, OnlyTheFirstAnswerCounts) {
    Channels c;
    c.host.setMethodCallHandler([](const MethodCall &, const MethodResult &r) {
        r.success(1);
        r.error(QStringLiteral("late"));
        r.success(2);
        EXPECT_TRUE(r.answered());
    });
    // A counter rather than a flag, because a second delivery would leave a flag unchanged.
    int replies = 0;
    QVariant value;
    c.app.invokeMethod(QStringLiteral("m"), {}, [&](const MethodResponse &r) {
        ++replies;
        value = r.value;
    });
    ASSERT_TRUE(waitUntil([&] { return replies > 0; }));
    ASSERT_TRUE(ov::test::waitDelivered(c.messenger));  // a later answer would have come by now
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(value, QVariant(1));
}

// The handler belongs to the name and side on the messenger, not to the channel object that set
// it: a second host channel takes over although the first one is still alive.
TEST(MethodChannel, SecondHandlerReplacesTheFirst) {
    Channels c;
    int first = 0, second = 0;
    c.host.setMethodCallHandler([&](const MethodCall &, const MethodResult &r) { ++first; r.success(); });
    MethodChannel again(&c.messenger, QStringLiteral("OrVane"), Side::Host);
    again.setMethodCallHandler([&](const MethodCall &, const MethodResult &r) { ++second; r.success(); });
    bool done = false;
    c.app.invokeMethod(QStringLiteral("m"), {}, [&](const MethodResponse &) { done = true; });
    // Either handler would answer and end this wait, so the counts below tell which of them ran.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

// call() gives the response as a value to await. An error answer arrives the same way, with its
// code filled in, so the awaiting code has to check isError().
TEST(MethodChannel, AwaitableCallAndErrorReply) {
    Channels c;
    c.host.setMethodCallHandler([](const MethodCall &call, const MethodResult &r) {
        if (call.method == QLatin1String("bad"))
            r.error(QStringLiteral("convertSingboxConfig"), QStringLiteral("script failed"));
        else
            r.success(QStringLiteral("ok"));
    });
    // waitFor runs an event loop until the task ends, so the queued call and its reply can be
    // delivered on this same thread meanwhile.
    const MethodResponse ok = QCoro::waitFor(c.app.call(QStringLiteral("good")));
    EXPECT_EQ(ok.value, QVariant(QStringLiteral("ok")));
    const MethodResponse bad = QCoro::waitFor(c.app.call(QStringLiteral("bad")));
    ASSERT_TRUE(bad.isError());
    EXPECT_EQ(bad.code, QStringLiteral("convertSingboxConfig"));
}

// Bytes that are no valid call are answered with an error by the channel itself, and the handler
// does not see them.
TEST(MethodChannel, UndecodableCallGetsAnErrorReply) {
    Messenger messenger;
    MethodChannel host(&messenger, QStringLiteral("OrVane"), Side::Host);
    bool handled = false;
    host.setMethodCallHandler([&](const MethodCall &, const MethodResult &) { handled = true; });
    std::optional<MethodResponse> got;
    // Sent through the messenger because a channel would encode a proper call. At this level
    // replies are bytes too, so the callback decodes them itself.
    messenger.send(Side::App, QStringLiteral("OrVane"), QByteArray("\x07\x09", 2),
                   [&](const QByteArray &bytes) { got = StandardMethodCodec::decodeResponse(bytes); });
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(handled);
    EXPECT_EQ(got->code, QStringLiteral("decode-error"));
}

namespace {
// Large enough that both sides encode and read it on a worker thread.
QString largeText(QChar fill) { return QString(3 * 1024 * 1024, fill) + QStringLiteral("é✓"); }
}  // namespace

// A large answer is made off the main thread, yet a host call sent after it (the background
// update of a reply) still arrives after it, and both come intact.
TEST(MethodChannel, LargeReplyArrivesIntactBeforeTheCallSentAfterIt) {
    Channels c;
    // 3145728 equal characters and two non-ASCII ones at the end, 3145730 in all, so a cut or
    // badly encoded tail shows up in the comparison.
    const QString data = largeText(u'n');
    c.host.setMethodCallHandler([&](const MethodCall &call, const MethodResult &r) {
        // The order of these two sends is the order expected on the other side. The small call is
        // ready long before the large answer, so it has to be held back until that answer has
        // gone.
        r.success(QVariantMap{{"code", 200}, {"data", data}, {"asked", call.arguments}});
        c.host.invokeMethod(QStringLiteral("apiListBackgroundUpdate"), QVariantMap{{"apiList", QStringList{"a"}}});
    });
    QStringList seen;
    QVariant update;
    c.app.setMethodCallHandler([&](const MethodCall &call, const MethodResult &) {
        seen << call.method;
        update = call.arguments;
    });
    std::optional<MethodResponse> got;
    c.app.invokeMethod(QStringLiteral("apiRequest"), QVariantMap{{"path", "nodes"}}, [&](const MethodResponse &r) {
        seen << QStringLiteral("reply");
        got = r;
    });
    // Waits for both arrivals; stopping at the reply alone would say nothing about the call behind
    // it.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("reply"), QStringLiteral("apiListBackgroundUpdate")}));
    ASSERT_TRUE(got->isSuccess());
    const QVariantMap reply = got->value.toMap();
    EXPECT_EQ(reply.value("code"), QVariant(200));
    EXPECT_EQ(reply.value("data").toString(), data);
    EXPECT_EQ(reply.value("asked"), QVariant(QVariantMap{{"path", "nodes"}}));
    EXPECT_EQ(update.toMap().value("apiList").toStringList(), QStringList{"a"});
}

// Large calls keep their order with the small ones around them, in both directions, and arrive
// as the codec reads them (a hash becomes a map, the kinds of numbers stay).
TEST(MethodChannel, LargeCallsKeepTheirPlaceAmongSmallOnes) {
    Channels c;
    QStringList order;
    QList<QVariant> arguments;
    c.host.setMethodCallHandler([&](const MethodCall &call, const MethodResult &r) {
        order << call.method;
        arguments << call.arguments;
        // The large call gets a large answer, so the replies have to keep their order as well as
        // the calls.
        r.success(call.method == QLatin1String("big") ? QVariant(largeText(u'r')) : QVariant(call.method));
    });
    QStringList replies;
    QString bigReply;
    // The count of 5 would fit an int, so its kind shows whether the 64-bit type was kept.
    const QVariantHash big{{"nodeList", largeText(u'c')}, {"count", qlonglong(5)}, {"ratio", 0.5}};
    // All three are sent without waiting in between, so "small2" is queued behind a large call
    // that takes longer to encode.
    for (const char *method : {"small1", "big", "small2"}) {
        const QString name = QLatin1String(method);
        // name is captured by value because it ends with its loop round, while the callback runs
        // after the loop.
        c.app.invokeMethod(name, name == QLatin1String("big") ? QVariant(big) : QVariant(1), [&, name](const MethodResponse &r) {
            replies << name;
            if (name == QLatin1String("big")) bigReply = r.value.toString();
        });
    }
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 3; }));
    const QStringList expected{"small1", "big", "small2"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(replies, expected);
    const QVariantMap read = arguments.value(1).toMap();
    EXPECT_EQ(arguments.value(1).typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(read.value("nodeList").toString(), big.value("nodeList").toString());
    EXPECT_EQ(read.value("count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(read.value("ratio").typeId(), QMetaType::Double);
    EXPECT_EQ(bigReply, largeText(u'r'));
}

// A large answer given on a worker thread is made on that thread: it arrives intact while every
// thread of the background pool is busy.
TEST(MethodChannel, LargeReplyFromAWorkerNeedsNoOtherWorker) {
    Channels c;
    std::thread answering;
    c.host.setMethodCallHandler([&](const MethodCall &, const MethodResult &r) {
        // A thread of its own, not a pool task, because the pool's threads are all held while the
        // answer is made.
        answering = std::thread([r] { r.success(largeText(u'w')); });
    });
    HeldWorkers held;
    std::optional<MethodResponse> got;
    c.app.invokeMethod(QStringLiteral("m"), {}, [&](const MethodResponse &r) { got = r; });
    // Kept in a variable instead of asserted at once: a fatal failure here would return with the
    // thread still joinable, and destroying such a std::thread ends the program.
    const bool arrived = waitUntil([&] { return got.has_value(); }, 5000);
    held.letGo();
    // Not joinable if the call never reached the handler and no thread was started.
    if (answering.joinable()) answering.join();
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(got->isSuccess());
    EXPECT_EQ(got->value.toString(), largeText(u'w'));
}

// A messenger that goes while a large answer is still being made drops it; the caller hears
// that the channel closed.
TEST(MethodChannel, MessengerGoneWhileALargeReplyIsMade) {
    std::optional<MethodResponse> got;
    {
        // The end of this scope destroys the messenger while a worker still holds the answer,
        // which is why got is declared outside it.
        Channels c;
        c.host.setMethodCallHandler([](const MethodCall &, const MethodResult &r) { r.success(largeText(u'g')); });
        c.app.invokeMethod(QStringLiteral("m"), {}, [&](const MethodResponse &r) { got = r; });
        QCoreApplication::processEvents();  // delivers the call; the answer is being made
    }
    // Comes once the worker making the answer has let go of it.
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }, 20000));
    // success() had been called, yet an answer that was not delivered in time counts the same as
    // none.
    EXPECT_TRUE(got->isNotImplemented());
}
