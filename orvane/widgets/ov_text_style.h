#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace ov {

// A text's look; unset parts take the base style's when merged.
struct OVTextStyle {
    std::optional<QColor> color;
    std::optional<double> pixelSize;
    std::optional<int> weight;  // 100..900, as CSS
    std::optional<QString> family;
    std::optional<double> lineHeight;  // a factor of the size

    // `over`'s set parts replace this style's.
    OVTextStyle merged(const OVTextStyle &over) const;
    // A font with this style's size, weight and family over `base`.
    QFont font(QFont base = QFont()) const;
};

}  // namespace ov
