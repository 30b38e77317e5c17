#pragma once

#include <QString>
#include <QStringList>

#include "host/platform/elevation_runner.h"

namespace ov::test {

// How long a test waits for "install_service": past the helper's own start deadline (60 s), so
// a slow start ends with the helper's answer.
constexpr int kInstallWaitMs = 90000;

// Stands in for pkexec: runs the helper directly, on a test port and with a service folder of
// the test's instead of 19034 and the system's folder.
struct DirectRunner : host::ElevationRunner {
    quint16 port;
    QString serviceDir;
    DirectRunner(quint16 p, QString dir) : port(p), serviceDir(std::move(dir)) {}
    QStringList options() const {
        return {QStringLiteral("--port"), QString::number(port), QStringLiteral("--service-dir"), serviceDir};
    }
    host::ElevationOutcome run(const QString &program, const QStringList &arguments) override {
        return host::runAndWait(program, options() + arguments);
    }
};

}  // namespace ov::test
