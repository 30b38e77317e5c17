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
    // Reads the location record (a country code such as "cn"); none when there is no answer.
    virtual QCoro::Task<std::optional<QString>> getDnsQueryData() = 0;
    // Selects the detour the detour setting (or, for "auto", the detour record) names.
    virtual QCoro::Task<void> switchDetourIfNeed() = 0;
    // Sends the real-address report (the core fetches the service's report page directly);
    // it returns no address.
    virtual QCoro::Task<void> getUserRealIp() = 0;
    // Decides from the location record whether the user is in mainland China, then selects.
    virtual QCoro::Task<void> verifyNetworkLocationByDns() = 0;
    // Starts and stops the health task that keeps the dedicated line answering.
    virtual void ovStartTask() = 0;
    virtual void ovStopTask() = 0;
};

}  // namespace ov
