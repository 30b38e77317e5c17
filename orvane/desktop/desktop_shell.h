#pragma once

namespace ov {

// Connects the desktop layout to the rest of the library: tab switches and pushes from other
// screens go to the main window's controller.
class DesktopShell {
public:
    static void install();
};

}  // namespace ov
