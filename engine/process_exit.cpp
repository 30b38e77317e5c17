#include "process_exit.h"

#include <QList>

#include <cstdio>
#include <unistd.h>

namespace ov::engine {

namespace {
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

void ProcessExit::addFlushHook(Hook hook) { hooks().append(std::move(hook)); }

void ProcessExit::exitNow(int status) {
    for (const Hook &hook : hooks()) hook();
    terminator()(status);
}

ProcessExit::Terminator ProcessExit::setTerminator(Terminator t) {
    Terminator previous = std::move(terminator());
    terminator() = std::move(t);
    return previous;
}

}  // namespace ov::engine
