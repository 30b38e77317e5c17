#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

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
