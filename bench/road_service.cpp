// The service stand-in for app_road_bench, in a process of its own that scripts/bench-road starts
// before the application: the application's start then counts neither the stand-in's start nor
// the making of its node list, and its resident memory counts the application alone.
// Serves --nodes N nodes on a free loopback port, prints "<port> <token>" (a session of the
// first demo account) as one line, and serves until it is ended or its parent ends.

#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

#include "bench/support/node_list_fixture.h"
#include "host/endpoint_prober.h"
#include "standins/service/service_standin.h"

namespace {

// A user's service has answered others before: the first answer of a fresh stand-in (its threads,
// its handlers' first run) would count against the application's start. Asks once, and waits
// for, what the start's endpoint probe asks.
void warmUp(quint16 port) {
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    const ov::host::EndpointProbeSettings probe;
    QNetworkAccessManager network;
    int pending = 0;
    for (const QString &path : {QStringLiteral("api/") + probe.listPath, QStringLiteral("api/") + probe.apiCheckPath,
                                probe.webCheckPath}) {
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(base + path)));
        ++pending;
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &pending] {
            reply->deleteLater();
            --pending;
        });
    }
    QEventLoop loop;
    while (pending > 0) loop.processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char *argv[]) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A user's service runs on another machine. Here it shares the cores the application is
    // measured on (enciphering 50,000 nodes takes it a second per list), so it takes only what
    // the application leaves.
    setpriority(PRIO_PROCESS, 0, 19);
    int nodes = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--nodes") == 0) nodes = std::atoi(argv[i + 1]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ov::standins::ServiceStandinSettings settings;
    settings.fixture = ov::standins::ServiceStandin::demoFixture();
    if (nodes > 0) settings.fixture.insert(QStringLiteral("nodes"), ov::bench::serviceNodes(nodes));
    ov::standins::ServiceStandin service(settings);
    const quint16 port = service.start();
    if (port == 0) {
        std::fprintf(stderr, "road_service: cannot listen\n");
        return 1;
    }
    warmUp(port);
    std::printf("%u %s\n", unsigned(port), qPrintable(service.issueToken(QStringLiteral("80000001"))));
    std::fflush(stdout);
    return app.exec();
}
