#pragma once

#include <QString>

namespace ov {

// One latency result of the core: an outbound tag and its delay in ms.
struct OutboundDelayItem {
    static constexpr int kFailedDelay = 5000;  // failed, or slower than 5 s

    QString name;
    int delay = kFailedDelay;

    QString toString() const {
        return QStringLiteral("OutboundDelayItem(name: ") + name + QStringLiteral(", delay: ") +
               QString::number(delay) + QLatin1Char(')');
    }
};

}  // namespace ov
