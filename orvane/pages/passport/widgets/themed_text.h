#pragma once

#include "orvane/configs/ov_design_token.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

// A design-token colour, read again whenever the theme changes.
using TokenColour = QColor (OVDesignToken::*)() const;

// A label in a text size (design units), weight and token colour that follows the theme.
class ThemedLabel : public PlainLabel {
    Q_OBJECT

public:
    ThemedLabel(const QString &text, double size, int weight, TokenColour colour, QWidget *parent = nullptr);

private:
    TokenColour colour_;
};

// An underlined text link that takes no focus, so a tap leaves the fields' focus to the page.
class ThemedLink : public FlatTextButton {
    Q_OBJECT

public:
    ThemedLink(const QString &text, double size, TokenColour colour, QWidget *parent = nullptr);

private:
    TokenColour colour_;
};

}  // namespace ov
