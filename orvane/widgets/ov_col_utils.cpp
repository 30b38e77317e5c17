/*
 * Builds a colour from packed RGB and a separate opacity; 0xff000000 with 0.8 is black at 80 %.
 */
#include "orvane/widgets/ov_col_utils.h"

#include <algorithm>

namespace ov {

QColor OVColUtils::hexCol(quint32 value, double alpha) {
    QColor colour(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

}  // namespace ov
