/*
 * Overlays optional style parts and turns them into a QFont, which takes no colour or line height
 * from here.
 */
#include "orvane/widgets/ov_text_style.h"

namespace ov {

OVTextStyle OVTextStyle::merged(const OVTextStyle &over) const {
    OVTextStyle result = *this;
    if (over.color) result.color = over.color;
    if (over.pixelSize) result.pixelSize = over.pixelSize;
    if (over.weight) result.weight = over.weight;
    if (over.family) result.family = over.family;
    if (over.lineHeight) result.lineHeight = over.lineHeight;
    return result;
}

QFont OVTextStyle::font(QFont base) const {
    // The base family stays second, as the fallback.
    if (family) base.setFamilies({*family, base.family()});
    // A size such as 0.3 rounds to 0, which QFont rejects, so 1 is the least.
    if (pixelSize) base.setPixelSize(std::max(1, qRound(*pixelSize)));
    if (weight) base.setWeight(QFont::Weight(*weight));
    return base;
}

}  // namespace ov
