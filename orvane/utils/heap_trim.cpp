#include "orvane/utils/heap_trim.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/background_work.h"

namespace ov {

namespace {

QThreadPool &trimThread() {
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

QTimer &delayTimer() {
    static QTimer *timer = [] {
        auto *made = new QTimer(QCoreApplication::instance());
        made->setSingleShot(true);
        made->setInterval(HeapTrim::kDelay);
        QObject::connect(made, &QTimer::timeout, made, [] { trimThread().start([] {
            engine::lowerThreadPriority();
            HeapTrim::trimNow();
        }); });
        return made;
    }();
    return *timer;
}

}  // namespace

void HeapTrim::request() {
    if (!QCoreApplication::instance()) return;
    delayTimer().start();
}

void HeapTrim::trimNow() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace ov
