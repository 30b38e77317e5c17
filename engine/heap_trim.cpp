/*
 * Each request goes to the main thread, where it restarts one timer; when that fires, a worker
 * does the trim.
 */
#include "engine/heap_trim.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/clock.h"
#include "engine/threads.h"

namespace ov::engine {

namespace {

void trim() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

void HeapTrim::request() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() != app->thread()) {
        onMain(QPointer<QCoreApplication>(app), [](QCoreApplication *) { request(); });
        return;
    }
    // With requests at 0 and 300 ms, the second start cancels the first and the trim is queued at
    // about 700 ms.
    static ClockTimer delay;
    delay.start(kDelay, [] { (void)async(&trim); });
}

}  // namespace ov::engine
