#pragma once

#include <QString>

namespace ov::host {

// The application's resources. In a build tree all of them sit in "resources" next to the
// executable. Installed, the programs (helper and core) are in <prefix>/lib/corvantis-vpn and the
// data (the rule-set and ui archives, the helper's recorded digest) in <prefix>/share/corvantis-vpn.
class HostResources {
public:
    static QString dataFolder();
    static QString programFolder();
};

}  // namespace ov::host
