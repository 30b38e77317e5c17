#include <gtest/gtest.h>

#include <QThread>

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
            return std::make_pair(text.repeated(times), std::make_pair(threadNiceness(), QThread::currentThread() != caller));
        },
        QStringLiteral("ab"), 3);
    const auto [text, where] = task.result();
    EXPECT_EQ(text, QStringLiteral("ababab"));
    EXPECT_TRUE(where.second);
    EXPECT_GT(where.first, callerNiceness);
    EXPECT_EQ(threadNiceness(), callerNiceness);
}
#endif
