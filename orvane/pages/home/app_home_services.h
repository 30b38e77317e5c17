#pragma once

#include "orvane/pages/home/home_services.h"

namespace ov {

// The home controller's services as the application provides them: the VPN service, the
// signed-in user, the device report, the node list, the update check, the notices and the
// application's dialogs.
HomeServices appHomeServices();

}  // namespace ov
