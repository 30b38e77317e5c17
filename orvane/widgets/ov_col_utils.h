#pragma once

#include <QColor>

namespace ov {

// Colours by value. The constants are named ovx + their eight ARGB hex digits and hold exactly
// that colour.
class OVColUtils {
public:
    // Red, green and blue from bits 16-23, 8-15 and 0-7 of `value` (the top byte is ignored),
    // alpha `alpha` limited to 0..1.
    static QColor hexCol(quint32 value, double alpha = 1.0);

    static inline const QColor ovxFFFFBD1A = QColor::fromRgba(0xFFFFBD1A);
    static inline const QColor ovxFFFFE71A = QColor::fromRgba(0xFFFFE71A);
    static inline const QColor ovxFFB7B4BE = QColor::fromRgba(0xFFB7B4BE);
    static inline const QColor ovxFF262626 = QColor::fromRgba(0xFF262626);
    static inline const QColor ovxFFFFEBDD = QColor::fromRgba(0xFFFFEBDD);
    static inline const QColor ovxFF582500 = QColor::fromRgba(0xFF582500);
    static inline const QColor ovxFFFF8E15 = QColor::fromRgba(0xFFFF8E15);
    static inline const QColor ovxFF3D3D3D = QColor::fromRgba(0xFF3D3D3D);
    static inline const QColor ovxFF000000 = QColor::fromRgba(0xFF000000);
    static inline const QColor ovxFFFFFFFF = QColor::fromRgba(0xFFFFFFFF);
};

}  // namespace ov
