#pragma once

#include <QString>

namespace ov {

// Who hears of each built configuration's controller: its base URL ("http://host:port") and the
// secret every request to a core started with that configuration must carry. The engine
// controller does not listen here: it takes the controller of the configuration a core was
// started with (OVSingBox::schedulePostStart).
class ControllerEndpointSink {
public:
    virtual ~ControllerEndpointSink() = default;
    virtual void setDioUrl(const QString &url, const QString &secret) = 0;
};

}  // namespace ov
