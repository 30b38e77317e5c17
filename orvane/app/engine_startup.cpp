/*
 * Puts the engine controller and its desktop layer behind one replaceable object, kept in a slot
 * that is filled on first use. The default forwards each call and holds no state, so a fresh one
 * can take its place at any time.
 */
#include "orvane/app/engine_startup.h"

#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"

namespace ov {

namespace {
// The process's engine controller and its desktop layer.
class EngineLayer : public EngineStartup {
public:
    QCoro::Task<void> initService() override { return OVSingBox::shared().initService(); }
    bool isMacAppStoreVersion() const override { return OVSingBoxMacOS::shared().isStoreVersion(); }
    QCoro::Task<void> loadAdagent() override { return OVSingBoxMacOS::shared().loadAdagent(); }
    QCoro::Task<bool> fetchSingboxVPNCoreRunning() override {
        return OVSingBoxMacOS::shared().fetchSingboxVPNCoreRunning();
    }
};

std::unique_ptr<EngineStartup> &startupInstance() {
    static std::unique_ptr<EngineStartup> shared = std::make_unique<EngineLayer>();
    return shared;
}
}  // namespace

EngineStartup &EngineStartup::shared() { return *startupInstance(); }

std::unique_ptr<EngineStartup> EngineStartup::replaceShared(std::unique_ptr<EngineStartup> startup) {
    std::unique_ptr<EngineStartup> previous = std::move(startupInstance());
    // Refilled even for null, as shared() dereferences the slot unchecked. References taken from
    // shared() earlier stay valid only while the caller keeps the returned object.
    startupInstance() = startup ? std::move(startup) : std::make_unique<EngineLayer>();
    return previous;
}

}  // namespace ov
