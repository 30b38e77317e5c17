#include "engine/threads.h"

#include <QThread>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace ov::engine {

namespace {

// Most worker tasks wait (on a disk, a bus, a pipe's reader): more of them than cores may run.
constexpr int kLeastWorkers = 4;
// Linux: how far below the thread that made it the housekeeping thread runs (a new thread starts
// at its maker's value). 10 more gives it about a tenth of the UI thread's share while both want
// the CPU, and all of a core the UI thread leaves.
constexpr int kHousekeepingStep = 10;
constexpr int kLowestNiceness = 19;

class NamedPool : public QThreadPool {
public:
    NamedPool(const char *name, int threads, bool lowered) : name_(name), lowered_(lowered) {
        setObjectName(QLatin1String(name));
        setMaxThreadCount(threads);
    }

    void enter() {
        thread_local const NamedPool *entered = nullptr;
        if (entered == this || !contains(QThread::currentThread())) return;
        entered = this;
        nameCurrentThread(name_);
        if (lowered_) lower();
    }

private:
    static void lower() {
#ifdef Q_OS_LINUX
        // Qt's thread priorities do nothing under Linux's default policy; the nice value is per
        // thread. (Not the idle class: it would starve the thread whenever the machine is busy.)
        const auto thread = id_t(syscall(SYS_gettid));
        const int current = getpriority(PRIO_PROCESS, thread);
        setpriority(PRIO_PROCESS, thread, std::min(current + kHousekeepingStep, kLowestNiceness));
#else
        QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
    }

    const char *name_;
    bool lowered_;
};

NamedPool &workers() {
    static NamedPool pool("ov-worker", std::max(kLeastWorkers, QThread::idealThreadCount()), false);
    return pool;
}

NamedPool &housekeeping() {
    static NamedPool pool("ov-housekeep", 1, true);
    return pool;
}

}  // namespace

void nameCurrentThread(const char *name) {
    if (QThread *thread = QThread::currentThread()) thread->setObjectName(QLatin1String(name));
#ifdef Q_OS_LINUX
    char shortName[16] = {};
    std::copy_n(name, std::min<size_t>(strlen(name), sizeof shortName - 1), shortName);
    pthread_setname_np(pthread_self(), shortName);
#endif
}

int threadNiceness() {
#ifdef Q_OS_LINUX
    return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
#else
    return 0;
#endif
}

QThreadPool *workerPool() { return &workers(); }

QThreadPool *housekeepingPool() { return &housekeeping(); }

void detail::enterPool(QThreadPool *pool) { static_cast<NamedPool *>(pool)->enter(); }

}  // namespace ov::engine
