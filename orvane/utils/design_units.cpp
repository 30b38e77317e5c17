/*
 * Keeps one screen size and derives both scales from it on each call.
 */
#include "orvane/utils/design_units.h"

namespace ov {

namespace {
QSizeF g_screen = DesignUnits::kDesignSize;
}

void DesignUnits::setScreenSize(const QSizeF &size) {
    // A zero or negative side leaves the last size in place; a width of 1102 gives a width scale
    // of 2.
    if (size.width() > 0 && size.height() > 0) g_screen = size;
}

QSizeF DesignUnits::screenSize() { return g_screen; }

double DesignUnits::widthScale() { return g_screen.width() / kDesignSize.width(); }

double DesignUnits::heightScale() { return g_screen.height() / kDesignSize.height(); }

}  // namespace ov
