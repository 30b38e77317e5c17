#include "orvane/configs/ov_design_token.h"

namespace ov {

QColor LightDesignToken::color_bg_1() const { return QColor::fromRgba(0xFFFFFFFF); }
QColor LightDesignToken::color_bg_2() const { return QColor::fromRgba(0xFFF6F4FC); }
QColor LightDesignToken::color_bg_3() const { return opacity(0xFF000000, 0.5); }
QColor LightDesignToken::color_bg_6() const { return QColor::fromRgba(0xFFFFFFFF); }
QColor LightDesignToken::color_bg_7() const { return QColor::fromRgba(0xFFFFFFFF); }
QColor LightDesignToken::color_text_1() const { return QColor::fromRgba(0xFF262626); }
QColor LightDesignToken::color_text_2() const { return QColor::fromRgba(0xFFACACAC); }
QColor LightDesignToken::color_text_3() const { return QColor::fromRgba(0xFFFF721A); }
QColor LightDesignToken::color_text_4() const { return QColor::fromRgba(0xFFFF231C); }
QColor LightDesignToken::color_text_7() const { return QColor::fromRgba(0xFF11B883); }
QColor LightDesignToken::color_text_8() const { return QColor::fromRgba(0xFF8F8E90); }
QColor LightDesignToken::color_text_9() const { return QColor::fromRgba(0xFF383838); }
QColor LightDesignToken::color_text_10() const { return QColor::fromRgba(0xFFA9A9A9); }
QColor LightDesignToken::color_text_12() const { return QColor::fromRgba(0xFFFFE5AF); }
QColor LightDesignToken::color_text_19() const { return QColor::fromRgba(0xFF664400); }
QColor LightDesignToken::color_text_20() const { return QColor::fromRgba(0xFF8F8E90); }
QColor LightDesignToken::color_text_22() const { return QColor::fromRgba(0xFF969696); }
QColor LightDesignToken::color_text_on_accent() const { return QColor::fromRgba(0xFF262626); }
QColor LightDesignToken::color_text_on_accent_light() const { return QColor::fromRgba(0xFFFFFFFF); }
QColor LightDesignToken::color_text_secondary_action() const { return QColor::fromRgba(0xFF767676); }
QColor LightDesignToken::color_text_warning() const { return QColor::fromRgba(0xFFFF231C); }
QColor LightDesignToken::color_border_1() const { return QColor::fromRgba(0xFFD0D0D0); }
QColor LightDesignToken::color_border_2() const { return opacity(0xFF383838, 0.1); }
QColor LightDesignToken::color_border_3() const { return QColor::fromRgba(0xFFF6F4FC); }
QColor LightDesignToken::color_border_5() const { return QColor::fromRgba(0xFFEAEAEA); }
QColor LightDesignToken::color_border_6() const { return opacity(0xFF383838, 0.05); }
QColor LightDesignToken::color_border_7() const { return QColor::fromRgba(0xFFD8D8D8); }
QColor LightDesignToken::color_border_8() const { return QColor::fromRgba(0xFFFFC7A7); }
QColor LightDesignToken::color_button_1_gradient_1() const { return QColor::fromRgba(0xFFFFBA1A); }
QColor LightDesignToken::color_button_1_gradient_2() const { return QColor::fromRgba(0xFFFFE81A); }
QColor LightDesignToken::color_button_5() const { return QColor::fromRgba(0xFFD9D9D9); }
QColor LightDesignToken::color_button_7() const { return QColor::fromRgba(0xFFE3DEF4); }
QColor LightDesignToken::color_button_9() const { return QColor::fromRgba(0xFFDCD8E8); }
QColor LightDesignToken::color_button_15() const { return QColor::fromRgba(0xFFFFFFFF); }
QColor LightDesignToken::color_card_1() const { return QColor::fromRgba(0xFFF6F4FC); }
QColor LightDesignToken::color_card_3() const { return QColor::fromRgba(0xFFEAE6F0); }
QColor LightDesignToken::color_card_11() const { return QColor::fromRgba(0xFFF1F1F1); }
QColor LightDesignToken::color_card_12_gradient1() const { return QColor::fromRgba(0xFFFFEBDD); }
QColor LightDesignToken::color_card_12_gradient2() const { return QColor::fromRgba(0xFFFFFFFF); }
QColor LightDesignToken::color_card_14_gradient1() const { return QColor::fromRgba(0xFFFFBD1A); }
QColor LightDesignToken::color_card_14_gradient2() const { return QColor::fromRgba(0xFFFFE71A); }
QColor LightDesignToken::color_card_22() const { return QColor::fromRgba(0xFF222736); }
QColor LightDesignToken::color_card_23() const { return QColor::fromRgba(0x17FFFFFF); }
QColor LightDesignToken::color_symbol_1() const { return QColor::fromRgba(0xFF767676); }
QColor LightDesignToken::color_symbol_5() const { return QColor::fromRgba(0xFF000000); }
QColor LightDesignToken::color_symbol_15() const { return QColor::fromRgba(0xFF414141); }
QColor LightDesignToken::color_symbol_16() const { return QColor::fromRgba(0xFFC0C7CD); }
QColor LightDesignToken::color_symbol_17() const { return QColor::fromRgba(0xFFFFD400); }
QColor LightDesignToken::color_symbol_18() const { return QColor::fromRgba(0xFFDFDFDF); }
QColor LightDesignToken::color_symbol_19() const { return QColor::fromRgba(0xFF272635); }
QColor LightDesignToken::color_symbol_20() const { return QColor::fromRgba(0xFFBEBEBE); }
QColor LightDesignToken::color_symbol_26() const { return QColor::fromRgba(0xFF262626); }
QColor LightDesignToken::color_symbol_27() const { return QColor::fromRgba(0xFFC0C0C0); }
QColor LightDesignToken::color_symbol_30() const { return QColor::fromRgba(0xFFBCBCBC); }
QColor LightDesignToken::color_symbol_latency() const { return QColor::fromRgba(0xFF272635); }
QColor LightDesignToken::color_symbol_on_accent() const { return QColor::fromRgba(0xFF262626); }
QColor LightDesignToken::color_switch_gradient_1() const { return QColor::fromRgba(0xFFFFBA1A); }
QColor LightDesignToken::color_switch_gradient_2() const { return QColor::fromRgba(0xFFFFE81A); }
QString LightDesignToken::share_v() const { return QStringLiteral("assets/imgs/share/share_v.svg"); }
QString LightDesignToken::win_home_bg_off() const { return QStringLiteral("win_home_bg_off.png"); }
QString LightDesignToken::win_home_bg_on() const { return QStringLiteral("win_home_bg_on.png"); }

}  // namespace ov
