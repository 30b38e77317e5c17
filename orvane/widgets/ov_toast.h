#pragma once

#include <QString>

namespace ov {

// The one-line toast at the bottom of the window: shown for 2 s, one after another, clicks pass
// through it. Returns before it is on screen.
class OVToast {
public:
    // An empty text shows nothing; so does a window without an overlay layer.
    static void show(const QString &text);
};

}  // namespace ov
