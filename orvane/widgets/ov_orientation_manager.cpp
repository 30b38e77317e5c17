/*
 * Hands out the one manager, created on first use.
 */
#include "orvane/widgets/ov_orientation_manager.h"

namespace ov {

OVOrientationManager &OVOrientationManager::shared() {
    static OVOrientationManager manager;
    return manager;
}

}  // namespace ov
