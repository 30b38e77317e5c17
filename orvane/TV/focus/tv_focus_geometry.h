#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include "orvane/TV/focus/tv_focus_nodes.h"

namespace ov {

// Where directional focus goes, from rectangles alone (all in one coordinate system). Each
// answers an index into `candidates`, -1 when none fits.
class TvFocusGeometry {
public:
    // The nearest candidate lying in `direction` of `from`: those in line with it (overlapping
    // on the other axis) first, then by the gap along the direction and the offset across it.
    static int best(const QRect &from, TvDirection direction, const QList<QRect> &candidates);
    // The candidate at the opposite end of `from`'s row (Left, Right) or column (Up, Down).
    static int wrap(const QRect &from, TvDirection direction, const QList<QRect> &candidates);
    // The candidate whose centre is nearest to `to`'s centre.
    static int nearest(const QRect &to, const QList<QRect> &candidates);
    // The top-most candidate, the left-most of those.
    static int topLeft(const QList<QRect> &candidates);
};

}  // namespace ov
