#include "orvane/pages/passport/widgets/themed_text.h"

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/ov_text_style.h"

namespace ov {

ThemedLabel::ThemedLabel(const QString &text, double size, int weight, TokenColour colour, QWidget *parent)
    : PlainLabel(text, parent), colour_(colour) {
    setFont(OVTextStyle{{}, double(sp(size)), weight, {}, {}}.font(font()));
    // The colour is captured by value: reading the member from inside the closure trips the
    // sanitizer's type check while the label is still being constructed.
    auto apply = [this, colour] {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, (OVThemeManager::shared().tokens().*colour)());
        setPalette(p);
    };
    OVThemeManager::shared().watch(this, apply);
    apply();
}

ThemedLink::ThemedLink(const QString &text, double size, TokenColour colour, QWidget *parent)
    : FlatTextButton(text, (OVThemeManager::shared().tokens().*colour)(), sp(size), 500, parent), colour_(colour) {
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setFocusPolicy(Qt::NoFocus);
    // Captured by value, as in ThemedLabel: the sanitizer faults the member read from the closure.
    OVThemeManager::shared().watch(this, [this, colour] { setColour((OVThemeManager::shared().tokens().*colour)()); });
}

}  // namespace ov

#include "moc_themed_text.cpp"
