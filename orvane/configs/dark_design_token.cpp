#include "orvane/configs/ov_design_token.h"

namespace ov {

QColor DarkDesignToken::color_bg_1() const { return QColor::fromRgba(0xFF23252C); }
QColor DarkDesignToken::color_bg_2() const { return QColor::fromRgba(0xFF23252C); }
QColor DarkDesignToken::color_bg_3() const { return opacity(0xFF000000, 0.8); }
QColor DarkDesignToken::color_bg_6() const { return opacity(0xFFDCE6FF, 0.04); }
QColor DarkDesignToken::color_bg_7() const { return QColor::fromRgba(0xFF17181D); }
QColor DarkDesignToken::color_text_1() const { return opacity(0xFFFFFFFF, 0.95); }
QColor DarkDesignToken::color_text_2() const { return opacity(0xFFFFFFFF, 0.4); }
QColor DarkDesignToken::color_text_3() const { return QColor::fromRgba(0xFFFF9A2E); }
QColor DarkDesignToken::color_text_4() const { return QColor::fromRgba(0xFFFF3F3A); }
QColor DarkDesignToken::color_text_7() const { return QColor::fromRgba(0xFF11B883); }
QColor DarkDesignToken::color_text_8() const { return opacity(0xFFFFFFFF, 0.4); }
QColor DarkDesignToken::color_text_9() const { return opacity(0xFFFFFFFF, 0.6); }
QColor DarkDesignToken::color_text_10() const { return opacity(0xFFFFFFFF, 0.4); }
QColor DarkDesignToken::color_text_12() const { return QColor::fromRgba(0xFFFFE5AF); }
QColor DarkDesignToken::color_text_19() const { return opacity(0xFFFFFFFF, 0.95); }
QColor DarkDesignToken::color_text_20() const { return opacity(0xFFFFFFFF, 0.6); }
QColor DarkDesignToken::color_text_22() const { return opacity(0xFFFFFFFF, 0.4); }
QColor DarkDesignToken::color_text_on_accent() const { return QColor::fromRgba(0xFF262626); }
QColor DarkDesignToken::color_text_on_accent_light() const { return QColor::fromRgba(0xFFFFFFFF); }
QColor DarkDesignToken::color_text_secondary_action() const { return opacity(0xFFFFFFFF, 0.6); }
QColor DarkDesignToken::color_text_warning() const { return QColor::fromRgba(0xFFFF231C); }
QColor DarkDesignToken::color_border_1() const { return opacity(0xFFFFFFFF, 0.2); }
QColor DarkDesignToken::color_border_2() const { return opacity(0xFF4D5570, 0.5); }
QColor DarkDesignToken::color_border_3() const { return QColor::fromRgba(0xFF17181E); }
QColor DarkDesignToken::color_border_5() const { return opacity(0xFFEAEAEA, 0); }
QColor DarkDesignToken::color_border_6() const { return QColor::fromRgba(0xFF41444D); }
QColor DarkDesignToken::color_border_7() const { return QColor::fromRgba(0xFF7D7F84); }
QColor DarkDesignToken::color_border_8() const { return QColor::fromRgba(0xFFFFC7A7); }
QColor DarkDesignToken::color_button_1_gradient_1() const { return QColor::fromRgba(0xFFFFBA1A); }
QColor DarkDesignToken::color_button_1_gradient_2() const { return QColor::fromRgba(0xFFFFE81A); }
QColor DarkDesignToken::color_button_5() const { return QColor::fromRgba(0xFF48494D); }
QColor DarkDesignToken::color_button_7() const { return opacity(0xFFFFFFFF, 0.2); }
QColor DarkDesignToken::color_button_9() const { return QColor::fromRgba(0xFF444752); }
QColor DarkDesignToken::color_button_15() const { return QColor::fromRgba(0xFF3B3F4A); }
QColor DarkDesignToken::color_card_1() const { return QColor::fromRgba(0xFF444757); }
QColor DarkDesignToken::color_card_3() const { return QColor::fromRgba(0xFF17181D); }
QColor DarkDesignToken::color_card_11() const { return opacity(0xFFFFFFFF, 0.1); }
QColor DarkDesignToken::color_card_12_gradient1() const { return opacity(0xFFFF8400, 0.19); }
QColor DarkDesignToken::color_card_12_gradient2() const { return opacity(0xFF272A32, 0); }
QColor DarkDesignToken::color_card_14_gradient1() const { return QColor::fromRgba(0xFFFFBD1A); }
QColor DarkDesignToken::color_card_14_gradient2() const { return QColor::fromRgba(0xFFFFE71A); }
QColor DarkDesignToken::color_card_22() const { return QColor::fromRgba(0xFF0F1014); }
QColor DarkDesignToken::color_card_23() const { return QColor::fromRgba(0x17FFFFFF); }
QColor DarkDesignToken::color_symbol_1() const { return opacity(0xFFFFFFFF, 0.95); }
QColor DarkDesignToken::color_symbol_5() const { return opacity(0xFFFFFFFF, 0.95); }
QColor DarkDesignToken::color_symbol_15() const { return opacity(0xFFFFFFFF, 0.8); }
QColor DarkDesignToken::color_symbol_16() const { return QColor::fromRgba(0xFF767676); }
QColor DarkDesignToken::color_symbol_17() const { return QColor::fromRgba(0xFFFFD400); }
QColor DarkDesignToken::color_symbol_18() const { return QColor::fromRgba(0xFF51545C); }
QColor DarkDesignToken::color_symbol_19() const { return opacity(0xFFFFFFFF, 0.95); }
QColor DarkDesignToken::color_symbol_20() const { return opacity(0xFFFFFFFF, 0.6); }
QColor DarkDesignToken::color_symbol_26() const { return QColor::fromRgba(0xFFD1D1D2); }
QColor DarkDesignToken::color_symbol_27() const { return QColor::fromRgba(0xFF6D6F75); }
QColor DarkDesignToken::color_symbol_30() const { return QColor::fromRgba(0xFF909090); }
QColor DarkDesignToken::color_symbol_latency() const { return opacity(0xFFFFFFFF, 0.95); }
QColor DarkDesignToken::color_symbol_on_accent() const { return QColor::fromRgba(0xFF262626); }
QColor DarkDesignToken::color_switch_gradient_1() const { return QColor::fromRgba(0xFFFFBA1A); }
QColor DarkDesignToken::color_switch_gradient_2() const { return QColor::fromRgba(0xFFFFE81A); }
QString DarkDesignToken::share_v() const { return QStringLiteral("assets/imgs/share/share_v_dark.svg"); }
QString DarkDesignToken::win_home_bg_off() const { return QStringLiteral("win_home_bg_off_dark.png"); }
QString DarkDesignToken::win_home_bg_on() const { return QStringLiteral("win_home_bg_on_dark.png"); }

}  // namespace ov
