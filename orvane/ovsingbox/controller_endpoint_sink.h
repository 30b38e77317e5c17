#pragma once

#include <QString>

namespace ov {

// Where the configuration build hands the core's controller: its base URL ("http://host:port")
// and the secret every controller request must carry. The engine controller takes them.
class ControllerEndpointSink {
public:
    virtual ~ControllerEndpointSink() = default;
    virtual void setDioUrl(const QString &url, const QString &secret) = 0;
};

}  // namespace ov
