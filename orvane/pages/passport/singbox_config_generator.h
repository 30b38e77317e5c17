#pragma once

#include <QCoro/QCoroTask>

namespace ov {

// Builds the core configuration for the signed-in user and stores it in the user record.
// The configuration build provides it.
class SingboxConfigGenerator {
public:
    virtual ~SingboxConfigGenerator() = default;
    // True when a configuration was built and stored. Never raises.
    virtual QCoro::Task<bool> generateSingboxConfig() = 0;
};

}  // namespace ov
