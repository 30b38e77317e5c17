#pragma once

#include <QFuture>
#include <QList>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "engine/threads.h"

namespace ov::test {

// Keeps every worker of a pool busy until let go, so work queued meanwhile waits. A holder may
// still be queued behind another task when the work it held back is done: letting go waits until
// every holder has ended, so none waits later on a semaphore that is gone.
class HeldWorkers {
public:
    explicit HeldWorkers(QThreadPool *pool = engine::workerPool()) : count_(pool->maxThreadCount()) {
        for (int i = 0; i < count_; ++i) holders_ << QtConcurrent::run(pool, [this] { gate_.acquire(); });
    }
    ~HeldWorkers() { letGo(); }
    HeldWorkers(const HeldWorkers &) = delete;
    HeldWorkers &operator=(const HeldWorkers &) = delete;

    void letGo() {
        if (!letGo_) gate_.release(count_);
        letGo_ = true;
        // A holder not started yet runs here, and passes at once.
        for (QFuture<void> &holder : holders_) holder.waitForFinished();
    }

private:
    const int count_;
    bool letGo_ = false;
    QSemaphore gate_;
    QList<QFuture<void>> holders_;
};

}  // namespace ov::test
