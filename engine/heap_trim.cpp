#include "engine/heap_trim.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/threads.h"

namespace ov::engine {

namespace {

void trim() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QTimer &delayTimer() {
    static QTimer *timer = [] {
        auto *made = new QTimer(QCoreApplication::instance());
        made->setSingleShot(true);
        made->setInterval(HeapTrim::kDelay);
        QObject::connect(made, &QTimer::timeout, made, [] { (void)async(&trim); });
        return made;
    }();
    return *timer;
}

}  // namespace

void HeapTrim::request() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() != app->thread()) {
        onMain(QPointer<QCoreApplication>(app), [](QCoreApplication *) { request(); });
        return;
    }
    delayTimer().start();
}

}  // namespace ov::engine
