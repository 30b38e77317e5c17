#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace ov {

// The platform half of the engine controller: everything that needs the host or the file
// system to start and stop the core. None of the operations raises.
class OVSingBoxPlatform {
public:
    virtual ~OVSingBoxPlatform() = default;

    // Start-up: working directories, install location, core check. Completes when done.
    virtual QCoro::Task<void> initService() = 0;
    // Installs the helper service when needed, then starts the core.
    virtual QCoro::Task<bool> startService() = 0;
    // Starts the core with the user's configuration unless it runs already.
    virtual QCoro::Task<bool> startCmdService() = 0;
    // Stops the core and puts the system DNS back.
    virtual QCoro::Task<bool> stopService() = 0;
    virtual QCoro::Task<bool> fetchSingboxVPNCoreRunning() = 0;
    // The home working directory; none before initService learned it.
    virtual std::optional<QString> getCurrentWorkingDir() const = 0;
    // The configuration text of the core this layer started last and has not stopped since;
    // empty when there is none (a layer that starts no core of its own).
    virtual QString startedConfiguration() const { return {}; }
};

}  // namespace ov
