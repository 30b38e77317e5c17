#pragma once

#include "orvane/net_req/request_collaborators.h"

namespace ov {

// The request headers' live inputs: the language in force, the appearance in force and the
// engine layer's "adagent" text, each read when the header set is built.
class EngineHeaderInputs : public HeaderInputs {
public:
    QString languageTag() const override;
    bool isDarkMode() const override;
    QString adagent() const override;
};

}  // namespace ov
