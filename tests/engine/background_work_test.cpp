#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <tuple>

#include "engine/background_work.h"

using ov::engine::runInBackground;
using ov::engine::threadNiceness;

#ifdef Q_OS_LINUX
// Background work runs below the thread that started it, which keeps its own priority, and the
// task still gets its arguments and gives back its result.
TEST(BackgroundWork, RunsBelowTheCallerWithItsArgumentsAndResult) {
    const int callerNiceness = threadNiceness();
    QThread *caller = QThread::currentThread();
    auto task = runInBackground(
        [caller](const QString &text, int times) {
            return std::make_tuple(text.repeated(times), threadNiceness(), QThread::currentThread() != caller);
        },
        QStringLiteral("ab"), 3);
    // Not task.result(): a wait may run a task not yet started on the waiting thread.
    while (!task.isFinished()) QThread::msleep(1);
    const auto [text, niceness, elsewhere] = task.result();
    EXPECT_EQ(text, QStringLiteral("ababab"));
    EXPECT_TRUE(elsewhere);
    EXPECT_GT(niceness, callerNiceness);
    EXPECT_EQ(threadNiceness(), callerNiceness);

    // Qt's own pool, which a repaint waits for (image conversions, scaling), is left as it is.
    // A wait may run a task not yet started on the waiting thread, which is not lowered for it.
    for (int i = 0; i < 8; ++i) runInBackground([] {}).waitForFinished();
    EXPECT_EQ(threadNiceness(), callerNiceness);
    EXPECT_NE(ov::engine::backgroundPool(), QThreadPool::globalInstance());
    EXPECT_EQ(QtConcurrent::run(QThreadPool::globalInstance(), [] { return threadNiceness(); }).result(), callerNiceness);
}
#endif

// The last holder's release runs on a pool thread; a value still shared elsewhere stays alive.
TEST(BackgroundWork, ReleasesTheLastHolderOnAPoolThread) {
    std::atomic<QThread *> freedOn{nullptr};
    std::atomic_bool freed{false};
    auto value = std::shared_ptr<int>(new int(7), [&](int *p) {
        freedOn = QThread::currentThread();
        delete p;
        freed = true;
    });
    std::shared_ptr<int> kept = value;
    ov::engine::releaseInBackground(std::move(value));
    ov::engine::backgroundPool()->waitForDone();
    EXPECT_FALSE(freed);
    EXPECT_EQ(*kept, 7);

    ov::engine::releaseInBackground(std::move(kept));
    for (int i = 0; i < 5000 && !freed; ++i) QThread::msleep(1);
    ASSERT_TRUE(freed);
    EXPECT_NE(freedOn.load(), QThread::currentThread());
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

// Prompt work and background work run beside a repaint, never in its way: Qt splits a large fill
// over its global pool and waits for it, and a task of ours there would hold the fill until it
// ended. Qt's pool is cut to one thread so that one such task would be enough; ours keep running
// for a few seconds while the fill is timed. Prompt work keeps the caller's priority.
TEST(BackgroundWork, WorkOfOursLeavesQtsPoolToRepaints) {
    QThreadPool *qtPool = QThreadPool::globalInstance();
    const int qtThreads = qtPool->maxThreadCount();
    qtPool->setMaxThreadCount(1);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic_int running{0};
    const auto hold = [&running, released] {
        ++running;
        released.wait_for(std::chrono::seconds(5));
        return threadNiceness();
    };
    QFuture<int> prompt = ov::engine::runPrompt(hold);
    QFuture<int> background = runInBackground(hold);
    while (running < 2) QThread::msleep(1);

    const qint64 fillMs = translucentFillMs();
    release.set_value();
    while (!prompt.isFinished() || !background.isFinished()) QThread::msleep(1);
    qtPool->setMaxThreadCount(qtThreads);

    EXPECT_LT(fillMs, 2000);
    EXPECT_EQ(prompt.result(), threadNiceness());
}
