#pragma once

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/ov_text_style.h"

// The text styles the figure cards share.
namespace ov::figure_styles {

// Caption: 13, weight 500, caption colour.
inline OVTextStyle caption() {
    return {OVThemeManager::shared().tokens().color_text_8(), double(sp(13)), 500, std::nullopt, std::nullopt};
}
// Large figure: 30, weight 700, "DIN-Bold", figure colour.
inline OVTextStyle figure() {
    return {OVThemeManager::shared().tokens().color_text_3(), double(sp(30)), 700, QStringLiteral("DIN-Bold"),
            std::nullopt};
}
// The unit after a figure: 14, weight 400, main text colour.
inline OVTextStyle unit() {
    return {OVThemeManager::shared().tokens().color_text_1(), double(sp(14)), 400, std::nullopt, std::nullopt};
}

// Sizes a unit label, drawn bottom-aligned and placed top-aligned beside its figure, so that
// both texts share one baseline.
inline void alignToFigure(ElidedLabel *unit, const ElidedLabel *figure) {
    unit->setFixedHeight(figure->fontMetrics().ascent() + unit->fontMetrics().descent());
}

}  // namespace ov::figure_styles
