#include "engine/background_work.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace ov::engine {

namespace {
// Linux: how far below the thread that made it a pool thread runs (a new thread starts at its
// maker's value). 10 more gives it about a tenth of the UI thread's share while both want the
// CPU, and all of a core the UI thread leaves.
constexpr int kBackgroundStep = 10;
constexpr int kLowestNiceness = 19;
// Most prompt tasks wait (on a bus, a disk, a pipe's reader): more of them than cores may run.
constexpr int kPromptThreads = 4;
}  // namespace

void releaseFreeHeapPages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QThreadPool *backgroundPool() {
    static QThreadPool pool;
    return &pool;
}

QThreadPool *promptPool() {
    struct PromptPool : QThreadPool {
        PromptPool() { setMaxThreadCount(std::max(kPromptThreads, QThread::idealThreadCount())); }
    };
    static PromptPool pool;
    return &pool;
}

void lowerThreadPriority() {
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
#ifdef Q_OS_LINUX
    // Qt's thread priorities do nothing under Linux's default policy; the nice value is per thread.
    // (Not the idle class: it would starve the decoding of every host reply whenever the machine
    // is busy.)
    const auto thread = id_t(syscall(SYS_gettid));
    const int current = getpriority(PRIO_PROCESS, thread);
    setpriority(PRIO_PROCESS, thread, std::min(current + kBackgroundStep, kLowestNiceness));
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

int threadNiceness() {
#ifdef Q_OS_LINUX
    return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
#else
    return 0;
#endif
}

}  // namespace ov::engine
