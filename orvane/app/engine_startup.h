#pragma once

#include <QCoro/QCoroTask>

#include <memory>

namespace ov {

// What the start-up asks of the engine layer (OVSingBox and OVSingBoxMacOS): its own start-up,
// the store-build flag, the "adagent" file and whether the core runs. The shared one calls the
// engine layer; tests install their own.
class EngineStartup {
public:
    virtual ~EngineStartup() = default;

    // OVSingBox.initService: engine settings, working folders, the installation check, the core.
    virtual QCoro::Task<void> initService() = 0;
    // OVSingBoxMacOS.isMacAppStoreVersion; known after initService.
    virtual bool isMacAppStoreVersion() const = 0;
    // OVSingBoxMacOS.loadAdagent.
    virtual QCoro::Task<void> loadAdagent() = 0;
    // OVSingBoxMacOS.fetchSingboxVPNCoreRunning: false on any failure.
    virtual QCoro::Task<bool> fetchSingboxVPNCoreRunning() = 0;

    static EngineStartup &shared();
    // Installs `startup` and returns the previous one; nullptr puts back the engine layer's.
    static std::unique_ptr<EngineStartup> replaceShared(std::unique_ptr<EngineStartup> startup);
};

}  // namespace ov
