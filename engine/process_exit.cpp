#include "process_exit.h"

#include <QList>
#include <QMutex>

#include <cstdio>
#include <unistd.h>

namespace ov::engine {

namespace {
// Stores open lazily, some of them on a worker: a hook may be added from any thread.
QMutex &hooksMutex() {
    static QMutex m;
    return m;
}
QList<ProcessExit::Hook> &hooks() {
    static QList<ProcessExit::Hook> h;
    return h;
}
// _exit: workers may be stuck in a pipe open or an elevation prompt; waiting for them on the
// way out would hang the exit.
ProcessExit::Terminator &terminator() {
    static ProcessExit::Terminator t = [](int status) {
        std::fflush(nullptr);
        ::_exit(status);
    };
    return t;
}
}  // namespace

void ProcessExit::addFlushHook(Hook hook) {
    QMutexLocker lock(&hooksMutex());
    hooks().append(std::move(hook));
}

void ProcessExit::exitNow(int status) {
    QList<Hook> flushes;
    {
        QMutexLocker lock(&hooksMutex());
        flushes = hooks();
    }
    for (const Hook &hook : flushes) hook();
    terminator()(status);
}

ProcessExit::Terminator ProcessExit::setTerminator(Terminator t) {
    Terminator previous = std::move(terminator());
    terminator() = std::move(t);
    return previous;
}

}  // namespace ov::engine
