/*
 * Races a TCP connect against a single-shot timer and reports whichever ends first. The later
 * signals find finished_ set and do nothing. The socket is the probe's child and goes with it.
 */
#include "delay_probe.h"

#include <QTcpSocket>
#include <QTimer>

namespace ov::standins {

void DelayProbe::start(const QString &host, quint16 port, std::chrono::milliseconds timeout, Done done) {
    auto *probe = new DelayProbe(std::move(done));
    auto *socket = new QTcpSocket(probe);
    probe->clock_.start();
    connect(socket, &QTcpSocket::connected, probe, [probe] {
        const qint64 ns = probe->clock_.nsecsElapsed();
        // Rounds up to whole milliseconds: 1,200,000 ns gives 2, not 1.
        probe->finish({Outcome::Connected, int((ns + 999'999) / 1'000'000)});
    });
    connect(socket, &QTcpSocket::errorOccurred, probe, [probe] { probe->finish({Outcome::Failed, 0}); });
    QTimer::singleShot(timeout, probe, [probe] { probe->finish({Outcome::TimedOut, 0}); });
    socket->connectToHost(host, port);
}

void DelayProbe::finish(Result result) {
    if (finished_) return;
    finished_ = true;
    done_(result);
    // Deferred because this runs inside a signal of the socket the probe owns.
    deleteLater();
}

}  // namespace ov::standins

#include "moc_delay_probe.cpp"
