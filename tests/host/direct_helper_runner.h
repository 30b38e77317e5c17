#pragma once

#include <QString>
#include <QStringList>

#include "host/platform/elevation_runner.h"

namespace ov::test {

// How long a test waits for "install_service": past the helper's own start deadline (60 s), so
// a slow start ends with the helper's answer.
constexpr int kInstallWaitMs = 90000;

// Stands in for pkexec: runs the helper directly, on a test port instead of 19034.
struct DirectRunner : host::ElevationRunner {
    quint16 port;
    explicit DirectRunner(quint16 p) : port(p) {}
    host::ElevationOutcome run(const QString &program, const QStringList &arguments) override {
        return host::runAndWait(program, QStringList{QStringLiteral("--port"), QString::number(port)} + arguments);
    }
};

}  // namespace ov::test
