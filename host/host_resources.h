#pragma once

#include <QString>

namespace ov::host {

// The application's resources: the helper and core programs, the rule-set and ui archives and
// the helper's recorded digest. In a build tree they sit in "resources" next to the executable;
// in an installed tree in <prefix>/share/corvantis-vpn.
class HostResources {
public:
    static QString dataFolder();
};

}  // namespace ov::host
