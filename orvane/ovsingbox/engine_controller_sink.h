#pragma once

#include "orvane/ovsingbox/controller_endpoint_sink.h"
#include "orvane/ovsingbox/ov_sing_box.h"

namespace ov {

// The engine controller takes the controller of every configuration built.
class EngineControllerSink : public ControllerEndpointSink {
public:
    void setDioUrl(const QString &url, const QString &secret) override { OVSingBox::shared().setDioUrl(url, secret); }
};

}  // namespace ov
