#pragma once

#include <QSizeF>

namespace ov {

// Sizes are written in design units of a 551 by 600 window and scaled to the real one: widths
// and general sizes by the width ratio, heights by the height ratio, text by the width ratio.
// The root view reports the window's size; until then the scale is 1. UI thread only.
class DesignUnits {
public:
    static constexpr QSizeF kDesignSize{551, 600};

    static void setScreenSize(const QSizeF &size);
    static QSizeF screenSize();

    static double widthScale();
    static double heightScale();

    // A width or general size.
    static double w(double units) { return units * widthScale(); }
    // A height.
    static double h(double units) { return units * heightScale(); }
    // A text size in pixels.
    static double sp(double points) { return points * widthScale(); }
};

// Design units as whole pixels, the form most widget sizes take.
inline int du(double units) { return qRound(DesignUnits::w(units)); }
// A text size in whole pixels.
inline int sp(double points) { return qRound(DesignUnits::sp(points)); }

}  // namespace ov
