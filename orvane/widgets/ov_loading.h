#pragma once

#include <QString>

namespace ov {

// The modal loading box: a text above a turning spinner, centred over a mask that catches every
// click. There is one at a time: showing it again replaces it. Esc closes it.
class OVLoading {
public:
    // Shows `ovMsg`, or the catalogue's "Loading..." when it is empty. Returns before it is on
    // screen; nothing is shown on a window without an overlay layer.
    static void show(const QString &ovMsg = {});
    // Closes the loading box when one is shown; leaves toasts and dialogs alone.
    static void dismiss();
};

}  // namespace ov
