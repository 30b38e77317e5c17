/*
 * Gives the process one registry, built on the first shared() call.
 */
#include "orvane/utils/controller_registry.h"

namespace ov {

ControllerRegistry &ControllerRegistry::shared() {
    static ControllerRegistry registry;
    return registry;
}

}  // namespace ov
