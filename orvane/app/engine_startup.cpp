#include "orvane/app/engine_startup.h"

namespace ov {

namespace {
// No engine layer in the library: nothing to start, no core running.
class NoEngine : public EngineStartup {
public:
    QCoro::Task<void> initService() override { co_return; }
    bool isMacAppStoreVersion() const override { return false; }
    QCoro::Task<void> loadAdagent() override { co_return; }
    QCoro::Task<bool> fetchSingboxVPNCoreRunning() override { co_return false; }
};

std::unique_ptr<EngineStartup> &instance() {
    static std::unique_ptr<EngineStartup> shared = std::make_unique<NoEngine>();
    return shared;
}
}  // namespace

EngineStartup &EngineStartup::shared() { return *instance(); }

std::unique_ptr<EngineStartup> EngineStartup::replaceShared(std::unique_ptr<EngineStartup> startup) {
    std::unique_ptr<EngineStartup> previous = std::move(instance());
    instance() = startup ? std::move(startup) : std::make_unique<NoEngine>();
    return previous;
}

}  // namespace ov
