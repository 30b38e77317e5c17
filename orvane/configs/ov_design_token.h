#pragma once

#include <QColor>
#include <QString>

namespace ov {

// The named colours and themed asset names of one appearance. Token sets hold no state; every
// token answers a constant (colours given at an opacity are derived when asked for).
class OVDesignToken {
public:
    virtual ~OVDesignToken() = default;

    virtual QColor color_bg_1() const = 0;
    virtual QColor color_bg_2() const = 0;
    virtual QColor color_bg_3() const = 0;
    virtual QColor color_bg_6() const = 0;
    virtual QColor color_bg_7() const = 0;
    virtual QColor color_text_1() const = 0;
    virtual QColor color_text_2() const = 0;
    virtual QColor color_text_3() const = 0;
    virtual QColor color_text_4() const = 0;
    virtual QColor color_text_7() const = 0;
    virtual QColor color_text_8() const = 0;
    virtual QColor color_text_9() const = 0;
    virtual QColor color_text_10() const = 0;
    virtual QColor color_text_12() const = 0;
    virtual QColor color_text_19() const = 0;
    virtual QColor color_text_20() const = 0;
    virtual QColor color_text_22() const = 0;
    virtual QColor color_text_on_accent() const = 0;
    virtual QColor color_text_on_accent_light() const = 0;
    virtual QColor color_text_secondary_action() const = 0;
    virtual QColor color_text_warning() const = 0;
    virtual QColor color_border_1() const = 0;
    virtual QColor color_border_2() const = 0;
    virtual QColor color_border_3() const = 0;
    virtual QColor color_border_5() const = 0;
    virtual QColor color_border_6() const = 0;
    virtual QColor color_border_7() const = 0;
    virtual QColor color_border_8() const = 0;
    virtual QColor color_button_1_gradient_1() const = 0;
    virtual QColor color_button_1_gradient_2() const = 0;
    virtual QColor color_button_5() const = 0;
    virtual QColor color_button_7() const = 0;
    virtual QColor color_button_9() const = 0;
    virtual QColor color_button_15() const = 0;
    virtual QColor color_card_1() const = 0;
    virtual QColor color_card_3() const = 0;
    virtual QColor color_card_11() const = 0;
    virtual QColor color_card_12_gradient1() const = 0;
    virtual QColor color_card_12_gradient2() const = 0;
    virtual QColor color_card_14_gradient1() const = 0;
    virtual QColor color_card_14_gradient2() const = 0;
    virtual QColor color_card_22() const = 0;
    virtual QColor color_card_23() const = 0;
    virtual QColor color_symbol_1() const = 0;
    virtual QColor color_symbol_5() const = 0;
    virtual QColor color_symbol_15() const = 0;
    virtual QColor color_symbol_16() const = 0;
    virtual QColor color_symbol_17() const = 0;
    virtual QColor color_symbol_18() const = 0;
    virtual QColor color_symbol_19() const = 0;
    virtual QColor color_symbol_20() const = 0;
    virtual QColor color_symbol_26() const = 0;
    virtual QColor color_symbol_27() const = 0;
    virtual QColor color_symbol_30() const = 0;
    virtual QColor color_symbol_latency() const = 0;
    virtual QColor color_symbol_on_accent() const = 0;
    virtual QColor color_switch_gradient_1() const = 0;
    virtual QColor color_switch_gradient_2() const = 0;

    // A full asset path.
    virtual QString share_v() const = 0;
    // File names under "assets/imgs/".
    virtual QString win_home_bg_off() const = 0;
    virtual QString win_home_bg_on() const = 0;

protected:
    // `argb` with its alpha set to the fraction `opacity`.
    static QColor opacity(QRgb argb, double opacity) {
        QColor colour = QColor::fromRgba(argb);
        colour.setAlpha(qRound(opacity * 255));
        return colour;
    }
};

class LightDesignToken final : public OVDesignToken {
public:
    QColor color_bg_1() const override;
    QColor color_bg_2() const override;
    QColor color_bg_3() const override;
    QColor color_bg_6() const override;
    QColor color_bg_7() const override;
    QColor color_text_1() const override;
    QColor color_text_2() const override;
    QColor color_text_3() const override;
    QColor color_text_4() const override;
    QColor color_text_7() const override;
    QColor color_text_8() const override;
    QColor color_text_9() const override;
    QColor color_text_10() const override;
    QColor color_text_12() const override;
    QColor color_text_19() const override;
    QColor color_text_20() const override;
    QColor color_text_22() const override;
    QColor color_text_on_accent() const override;
    QColor color_text_on_accent_light() const override;
    QColor color_text_secondary_action() const override;
    QColor color_text_warning() const override;
    QColor color_border_1() const override;
    QColor color_border_2() const override;
    QColor color_border_3() const override;
    QColor color_border_5() const override;
    QColor color_border_6() const override;
    QColor color_border_7() const override;
    QColor color_border_8() const override;
    QColor color_button_1_gradient_1() const override;
    QColor color_button_1_gradient_2() const override;
    QColor color_button_5() const override;
    QColor color_button_7() const override;
    QColor color_button_9() const override;
    QColor color_button_15() const override;
    QColor color_card_1() const override;
    QColor color_card_3() const override;
    QColor color_card_11() const override;
    QColor color_card_12_gradient1() const override;
    QColor color_card_12_gradient2() const override;
    QColor color_card_14_gradient1() const override;
    QColor color_card_14_gradient2() const override;
    QColor color_card_22() const override;
    QColor color_card_23() const override;
    QColor color_symbol_1() const override;
    QColor color_symbol_5() const override;
    QColor color_symbol_15() const override;
    QColor color_symbol_16() const override;
    QColor color_symbol_17() const override;
    QColor color_symbol_18() const override;
    QColor color_symbol_19() const override;
    QColor color_symbol_20() const override;
    QColor color_symbol_26() const override;
    QColor color_symbol_27() const override;
    QColor color_symbol_30() const override;
    QColor color_symbol_latency() const override;
    QColor color_symbol_on_accent() const override;
    QColor color_switch_gradient_1() const override;
    QColor color_switch_gradient_2() const override;
    QString share_v() const override;
    QString win_home_bg_off() const override;
    QString win_home_bg_on() const override;
};

class DarkDesignToken final : public OVDesignToken {
public:
    QColor color_bg_1() const override;
    QColor color_bg_2() const override;
    QColor color_bg_3() const override;
    QColor color_bg_6() const override;
    QColor color_bg_7() const override;
    QColor color_text_1() const override;
    QColor color_text_2() const override;
    QColor color_text_3() const override;
    QColor color_text_4() const override;
    QColor color_text_7() const override;
    QColor color_text_8() const override;
    QColor color_text_9() const override;
    QColor color_text_10() const override;
    QColor color_text_12() const override;
    QColor color_text_19() const override;
    QColor color_text_20() const override;
    QColor color_text_22() const override;
    QColor color_text_on_accent() const override;
    QColor color_text_on_accent_light() const override;
    QColor color_text_secondary_action() const override;
    QColor color_text_warning() const override;
    QColor color_border_1() const override;
    QColor color_border_2() const override;
    QColor color_border_3() const override;
    QColor color_border_5() const override;
    QColor color_border_6() const override;
    QColor color_border_7() const override;
    QColor color_border_8() const override;
    QColor color_button_1_gradient_1() const override;
    QColor color_button_1_gradient_2() const override;
    QColor color_button_5() const override;
    QColor color_button_7() const override;
    QColor color_button_9() const override;
    QColor color_button_15() const override;
    QColor color_card_1() const override;
    QColor color_card_3() const override;
    QColor color_card_11() const override;
    QColor color_card_12_gradient1() const override;
    QColor color_card_12_gradient2() const override;
    QColor color_card_14_gradient1() const override;
    QColor color_card_14_gradient2() const override;
    QColor color_card_22() const override;
    QColor color_card_23() const override;
    QColor color_symbol_1() const override;
    QColor color_symbol_5() const override;
    QColor color_symbol_15() const override;
    QColor color_symbol_16() const override;
    QColor color_symbol_17() const override;
    QColor color_symbol_18() const override;
    QColor color_symbol_19() const override;
    QColor color_symbol_20() const override;
    QColor color_symbol_26() const override;
    QColor color_symbol_27() const override;
    QColor color_symbol_30() const override;
    QColor color_symbol_latency() const override;
    QColor color_symbol_on_accent() const override;
    QColor color_switch_gradient_1() const override;
    QColor color_switch_gradient_2() const override;
    QString share_v() const override;
    QString win_home_bg_off() const override;
    QString win_home_bg_on() const override;
};

}  // namespace ov
