#include "test_util.h"

#include <QEventLoop>
#include <QMutex>
#include <QTcpServer>
#include <QThread>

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
