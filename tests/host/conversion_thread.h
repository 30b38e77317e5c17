#pragma once

#include <QVariantMap>

#include <sys/types.h>

#include "tests/host/host_fixture.h"
#include "tests/support/process_threads.h"

namespace ov::test {

// The thread the host's conversion runner works on, known by its name: of the threads so named
// (a runner of another host may still be there), the one that spends the most while a script
// keeps it busy for half a second; 0 when the script got no answer.
inline pid_t conversionThread(HostFixture &host) {
    const QVariantMap busy{
        {"injectJS", QStringLiteral("function toSingBox(){ var end = Date.now() + 500; while (Date.now() < end) {} return ''; }")},
        {"sampleJsoan", QStringLiteral("{}")}, {"nodeList", QStringLiteral("[]")}, {"uuid", QStringLiteral("u")},
        {"mode", QStringLiteral("anytls")}, {"convertIplc", false}, {"ptType", QStringLiteral("vless")},
        {"handshakeDomain", QStringLiteral("hs.example.com")},
    };
    const QMap<pid_t, ThreadStat> before = processThreads();
    const auto answer = host.call(QStringLiteral("convertSingboxConfig"), busy, 60000);
    return answer && answer->isSuccess() ? busiestThreadSince(before, QByteArrayLiteral("ov-convert")) : 0;
}

}  // namespace ov::test
