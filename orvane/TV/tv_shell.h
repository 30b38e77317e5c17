#pragma once

namespace ov {

// Connects the TV layout to the rest of the library: pages that other screens push go on the
// root navigator, the home controller is the application's own, and closing the window quits
// (the TV layout has no tray to hide into).
class TvShell {
public:
    static void install();
};

}  // namespace ov
