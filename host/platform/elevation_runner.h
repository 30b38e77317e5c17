#pragma once

#include <QString>
#include <QStringList>

namespace ov::host {

// How a program run with administrator rights ended.
struct ElevationOutcome {
    bool started = false;  // false: the run could not be set up at all (no elevation tool)
    int exitCode = -1;     // -1 when the program crashed or never ran
    QString message;       // what the program or the elevation tool wrote to stderr, trimmed
};

// Runs a program with administrator rights and waits for it to end. Blocking: called off the
// main thread. Tests replace it with a fake.
class ElevationRunner {
public:
    virtual ~ElevationRunner() = default;
    virtual ElevationOutcome run(const QString &program, const QStringList &arguments) = 0;
    // Whether `run` raises the program's rights (false: it runs with ours, we being root).
    virtual bool elevates() const { return false; }
};

// pkexec with an argument list (no shell), or the program itself when we already are root.
// pkexec shows the desktop's authorisation prompt; it exits 126 when the prompt is dismissed.
class PkexecElevationRunner : public ElevationRunner {
public:
    ElevationOutcome run(const QString &program, const QStringList &arguments) override;
    bool elevates() const override;
};

// Runs `program` with `arguments` as a child process and waits for it to end.
ElevationOutcome runAndWait(const QString &program, const QStringList &arguments);

}  // namespace ov::host
