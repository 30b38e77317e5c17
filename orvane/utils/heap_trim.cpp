/*
 * Delays and merges requests to release free heap pages: a single-shot timer on the application's
 * thread hands the work to a one-thread pool. Both are created on first use and belong to the
 * application object.
 */
#include "orvane/utils/heap_trim.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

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
            engine::releaseFreeHeapPages();
        }); });
        return made;
    }();
    return *timer;
}

}  // namespace

void HeapTrim::request() {
    if (!QCoreApplication::instance()) return;
    // Starting a running timer restarts it, so requests at 0 and 300 ms give one trim at about 700
    // ms.
    delayTimer().start();
}

}  // namespace ov
