#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace ov {

// The measuring and watching duties that run beside a started core: the location and detour
// records, the real-address report and the health task. OVSingBox calls them after a start and
// on a stop; the latency and health layer provides them. None of them raises.
class EngineWatch {
public:
    virtual ~EngineWatch() = default;
    // The location record's text; none when there is no answer.
    virtual QCoro::Task<std::optional<QString>> getDnsQueryData() = 0;
    virtual QCoro::Task<void> switchDetourIfNeed() = 0;
    virtual QCoro::Task<void> getUserRealIp() = 0;
    virtual QCoro::Task<void> verifyNetworkLocationByDns() = 0;
    virtual void ovStartTask() = 0;
    virtual void ovStopTask() = 0;
};

}  // namespace ov
