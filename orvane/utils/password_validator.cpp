#include "password_validator.h"

namespace ov {

// Written out by hand: QRegularExpression's "." accepts CR and U+2028 and counts a surrogate
// pair as one character, where the rule counts code units.
bool PasswordValidator::isValidPassword(const QString &text) {
    if (text.size() < 7) return false;
    const char16_t first = text.front().unicode();
    if (first >= 0x4e00 && first <= 0x9fa5) return false;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case 0x2028:
        case 0x2029: return false;
        default: break;
        }
    }
    return true;
}

bool PasswordValidator::isValidNewPassword(const QString &text) {
    return isValidPassword(text) && text == text.trimmed();
}

}  // namespace ov
