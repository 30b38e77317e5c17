/*
 * Swaps in a terminator that only records its status, so exitNow() returns to the test and the
 * order of hook and exit can be compared.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "engine/process_exit.h"

using ov::engine::ProcessExit;

TEST(ProcessExit, FlushHooksRunBeforeTheProcessEnds) {
    QStringList order;
    ProcessExit::addFlushHook([&] { order << QStringLiteral("flush"); });
    auto previous = ProcessExit::setTerminator([&](int status) { order << QStringLiteral("exit %1").arg(status); });
    ProcessExit::exitNow(0);
    ProcessExit::setTerminator(previous);
    EXPECT_EQ(order, (QStringList{"flush", "exit 0"}));
}
