#pragma once

#include <QString>

namespace ov {

// The password rule of every password field: at least 7 UTF-16 code units, no line terminator
// (LF, CR, U+2028, U+2029), and a first character outside U+4E00..U+9FA5.
class PasswordValidator {
public:
    static bool isValidPassword(const QString &text);
    // A password being set: valid, and without blanks at either end, since sign-in trims what
    // is typed and such a password could never be used.
    static bool isValidNewPassword(const QString &text);
};

}  // namespace ov
