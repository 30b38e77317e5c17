#pragma once

#include "orvane/pages/home/home_services.h"

namespace ov {

// The home controller's collaborators as the running application provides them: the VPN
// service, the user record, the device report and the node list.
HomeServices appHomeServices();

}  // namespace ov
