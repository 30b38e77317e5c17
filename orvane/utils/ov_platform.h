#pragma once

#include <QCoro/QCoroTask>

namespace ov {

// Platform probes of the layout.
class OVPlatform {
public:
    // There is no tablet layout on the desktop.
    static QCoro::Task<bool> checkIsPad() { co_return false; }
};

}  // namespace ov
