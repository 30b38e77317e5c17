#pragma once

#include <QColor>
#include <QFont>

namespace ov {

// The TV layout's look: fixed colours (a television shows the same dark design in either
// theme) and text in pixels of its 1280 by 720 design, where one unit is one pixel.
namespace TvStyle {

inline constexpr QRgb kBackground = 0xFF0D0E17;
inline constexpr QRgb kPanel = 0xFF000000;
inline constexpr QRgb kText = 0xFFFFFFFF;
inline constexpr QRgb kDarkText = 0xFF1A1C29;
inline constexpr QRgb kDimText = 0xFFBABABA;
inline constexpr QRgb kHalfWhite = 0x80FFFFFF;
inline constexpr QRgb kGreen = 0xFF10E590;
inline constexpr QRgb kGrey = 0xFF9C9DA3;
inline constexpr QRgb kYellowStart = 0xFFFFEA62;
inline constexpr QRgb kOrangeEnd = 0xFFFC870A;

// A font of `pixels` height in `weight`.
inline QFont font(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

}  // namespace TvStyle

}  // namespace ov
