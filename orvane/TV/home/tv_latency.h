#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

#include "orvane/vpn_serve/outbound_delay_item.h"

namespace ov {

// The engine's latency tests as the TV failover uses them. Delays are in ms, 5000 for a failure.
class TvLatency {
public:
    virtual ~TvLatency() = default;
    virtual QCoro::Task<int> testDelay(QString name, std::chrono::milliseconds timeout) = 0;
    // One result per name; none when a newer batch run cancelled this one.
    virtual QCoro::Task<std::optional<QList<OutboundDelayItem>>> testAll(QStringList names,
                                                                          std::chrono::milliseconds timeout) = 0;

    // The engine's tests unless a test replaced them.
    static TvLatency &shared();
    // Null puts the engine's tests back.
    static void replaceShared(std::unique_ptr<TvLatency> latency);
};

}  // namespace ov
