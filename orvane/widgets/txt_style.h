#pragma once

#include "orvane/widgets/ov_text_style.h"

namespace ov {

// Text styles shared by several screens.
class TxtStyle {
public:
    // Dialog titles: 0xFF582500, 20 px, weight 600.
    static inline const OVTextStyle dialogTitleStyle{QColor::fromRgba(0xFF582500), 20.0, 600, std::nullopt, std::nullopt};
};

}  // namespace ov
