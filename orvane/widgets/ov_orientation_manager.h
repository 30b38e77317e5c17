#pragma once

namespace ov {

// Whether the window is laid out in landscape. The desktop window never is: nothing changes
// the flag, and pages lay themselves out for the false case.
class OVOrientationManager {
public:
    static OVOrientationManager &shared();
    bool isLandscape() const { return isLandscape_; }

private:
    OVOrientationManager() = default;
    bool isLandscape_ = false;
};

}  // namespace ov
