#include "test_util.h"

#include <QEventLoop>
#include <QMutex>
#include <QTcpServer>
#include <QThread>

#include <memory>

#include "engine/messenger.h"
#include "engine/threads.h"

namespace ov::test {

bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool waitSettled(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    const auto poolsIdle = [] {
        return engine::workerPool()->activeThreadCount() == 0 && engine::housekeepingPool()->activeThreadCount() == 0;
    };
    while (true) {
        // A task posts its result before its thread counts as idle: idle pools seen first, a
        // marker posted then and reached means every such result has run.
        if (!waitUntil(poolsIdle, int(timeoutMs - timer.elapsed()))) return false;
        auto reached = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
        if (!waitUntil([&] { return *reached; }, int(timeoutMs - timer.elapsed()))) return false;
        if (poolsIdle()) return true;  // nothing the results ran started more work
    }
}

bool waitDelivered(engine::Messenger &messenger, int timeoutMs) {
    // A channel nobody handles answers at once; its answer queues behind what came before.
    auto answered = std::make_shared<bool>(false);
    messenger.send(engine::Side::App, QStringLiteral("ov.test.delivered"), {},
                   [answered](const QByteArray &) { *answered = true; });
    return waitUntil([&] { return *answered; }, timeoutMs);
}

quint16 freeLocalPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();  // closed again when `probe` goes away
}

void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // A loaded machine can end a turn's time slice with events still posted (a layout request
    // among them): they run now, so the caller sees the state the loop would reach next.
    QCoreApplication::sendPostedEvents();
}

namespace {
QMutex g_mutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        QMutexLocker lock(&g_mutex);
        g_lines.append(msg);
    }
    if (g_previous) g_previous(type, ctx, msg);
}
}  // namespace

WarningCollector::WarningCollector() {
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    g_previous = qInstallMessageHandler(collect);
}

WarningCollector::~WarningCollector() { qInstallMessageHandler(g_previous); }

QStringList WarningCollector::lines() const {
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

}  // namespace ov::test
