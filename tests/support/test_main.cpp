#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "engine/threads.h"

namespace {

qsizetype threadCount() { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); }

// The leak check at exit stops every thread and fails when one is ending meanwhile: let the
// pools finish and the threads that are ending go first.
void settleThreads() {
    QThreadPool::globalInstance()->waitForDone();
    ov::engine::workerPool()->waitForDone();
    ov::engine::housekeepingPool()->waitForDone();
    qsizetype threads = threadCount();
    for (int steady = 0, tries = 0; steady < 3 && tries < 50; ++tries) {
        QThread::msleep(10);
        const qsizetype now = threadCount();
        steady = now == threads ? steady + 1 : 0;
        threads = now;
    }
}

}  // namespace

// Every test program runs on the offscreen platform with a private home, so no test reads or
// writes the developer's own files.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Waits the tests' windows and channels ended as they went finish now, so nothing is left
    // suspended for the leak check at exit. Work a pool was still doing (a large reply decoded on a
    // busy machine) comes back to this thread as it ends: the events run again after the pools.
    for (int pass = 0; pass < 3; ++pass) {
        for (int round = 0; round < 10; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        settleThreads();
    }
    return result;
}
