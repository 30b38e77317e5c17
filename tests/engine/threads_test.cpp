#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <tuple>

#include "engine/threads.h"
#include "tests/support/test_util.h"

#ifdef Q_OS_LINUX
#include <pthread.h>
#endif

using ov::engine::threadNiceness;
using ov::test::waitUntil;

namespace {

// The calling thread's name as the system shows it.
QString systemName() {
#ifdef Q_OS_LINUX
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return QString::fromLatin1(name);
#else
    return QThread::currentThread()->objectName();
#endif
}

struct Seen {
    QString name;
    QString objectName;
    int niceness = 0;
    bool elsewhere = false;
};

Seen seenHere(QThread *caller) {
    return {systemName(), QThread::currentThread()->objectName(), threadNiceness(), QThread::currentThread() != caller};
}

}  // namespace

#ifdef Q_OS_LINUX
// Work somebody waits for runs on a named worker at the caller's priority, with its arguments and
// its result; housekeeping runs on its own named thread, lowered. A thread that waits for a task
// not yet started may run it itself: it keeps its own name and priority.
TEST(Threads, WorkRunsOnNamedThreadsAtThePriorityItsReasonGives) {
    const int callerNiceness = threadNiceness();
    const QString callerName = systemName();
    QThread *caller = QThread::currentThread();
    auto task = ov::engine::async(
        [caller](const QString &text, int times) { return std::make_tuple(text.repeated(times), seenHere(caller)); },
        QStringLiteral("ab"), 3);
    // Not task.result(): a wait may run a task not yet started on the waiting thread.
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }, 5000));
    const auto [text, worker] = task.result();
    EXPECT_EQ(text, QStringLiteral("ababab"));
    EXPECT_TRUE(worker.elsewhere);
    EXPECT_EQ(worker.name, QStringLiteral("ov-worker"));
    EXPECT_EQ(worker.objectName, QStringLiteral("ov-worker"));
    EXPECT_EQ(worker.niceness, callerNiceness);

    std::promise<Seen> housekept;
    std::future<Seen> seen = housekept.get_future();
    ov::engine::housekeep([&housekept, caller] { housekept.set_value(seenHere(caller)); });
    ASSERT_EQ(seen.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const Seen housekeeper = seen.get();
    EXPECT_TRUE(housekeeper.elsewhere);
    EXPECT_EQ(housekeeper.name, QStringLiteral("ov-housekeep"));
    EXPECT_GT(housekeeper.niceness, callerNiceness);

    for (int i = 0; i < 8; ++i) ov::engine::async([] {}).waitForFinished();
    EXPECT_EQ(threadNiceness(), callerNiceness);
    EXPECT_EQ(systemName(), callerName);
}
#endif

// The last holder's release runs on a worker; a value still shared elsewhere stays alive.
TEST(Threads, ReleasesTheLastHolderOnAWorker) {
    std::atomic<QThread *> freedOn{nullptr};
    std::atomic_bool freed{false};
    auto value = std::shared_ptr<int>(new int(7), [&](int *p) {
        freedOn = QThread::currentThread();
        delete p;
        freed = true;
    });
    std::shared_ptr<int> kept = value;
    ov::engine::release(std::move(value));
    // The released copy is gone once its worker has run.
    ASSERT_TRUE(waitUntil([&] { return kept.use_count() == 1; }, 5000));
    EXPECT_FALSE(freed);
    EXPECT_EQ(*kept, 7);

    ov::engine::release(std::move(kept));
    ASSERT_TRUE(waitUntil([&] { return freed.load(); }, 5000));
    EXPECT_NE(freedOn.load(), QThread::currentThread());
}

// What a worker sends back runs on the UI thread while its owner lives, and not at all once the
// owner is gone.
TEST(Threads, ComesBackToTheUiThreadOnlyWhileItsOwnerLives) {
    auto owner = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    std::promise<void> sent;
    QThread *ranOn = nullptr;
    bool ranForGone = false;
    (void)ov::engine::async([&, kept = QPointer<QObject>(owner.get()), lost = QPointer<QObject>(gone.get())] {
        ov::engine::onMain(lost, [&](QObject *) { ranForGone = true; });
        ov::engine::onMain(kept, [&](QObject *object) {
            ranOn = QThread::currentThread();
            EXPECT_EQ(object, owner.get());
        });
        sent.set_value();
    });
    // Without running events: both are on their way back when the one owner goes.
    ASSERT_EQ(sent.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    gone.reset();
    ASSERT_TRUE(waitUntil([&] { return ranOn != nullptr; }, 5000));
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_FALSE(ranForGone);
}

namespace {
// A fill Qt splits over its global pool (a translucent blend of many rows), timed.
qint64 translucentFillMs() {
    QImage image(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QElapsedTimer timer;
    timer.start();
    {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(10, 20, 30, 128));
    }
    return timer.elapsed();
}
}  // namespace

// Our work runs beside a repaint, never in its way: Qt splits a large fill over its global pool
// and waits for it, and a task of ours there would hold the fill until it ended. Qt's pool is cut
// to one thread so that one such task would be enough; ours keep running for a few seconds while
// the fill is timed.
TEST(Threads, WorkOfOursLeavesQtsPoolToRepaints) {
    QThreadPool *qtPool = QThreadPool::globalInstance();
    const int qtThreads = qtPool->maxThreadCount();
    qtPool->setMaxThreadCount(1);
    std::promise<void> letGo;
    const std::shared_future<void> released = letGo.get_future().share();
    std::atomic_int running{0};
    const auto hold = [&running, released] {
        ++running;
        released.wait_for(std::chrono::seconds(5));
    };
    QFuture<void> work = ov::engine::async(hold);
    std::atomic_bool housekept{false};
    ov::engine::housekeep([&housekept, hold] {
        hold();
        housekept = true;
    });
    ASSERT_TRUE(waitUntil([&] { return running == 2; }, 5000));

    const qint64 fillMs = translucentFillMs();
    letGo.set_value();
    ASSERT_TRUE(waitUntil([&] { return work.isFinished() && housekept; }, 5000));
    qtPool->setMaxThreadCount(qtThreads);

    EXPECT_LT(fillMs, 2000);
}
