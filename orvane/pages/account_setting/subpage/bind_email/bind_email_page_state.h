#pragma once

#include <QString>

namespace ov {

// The bind e-mail form.
struct BindEmailPageState {
    QString email;
    bool isEmailError = false;
    QString emailErrorText;
    // "Bind Email" or "Change Email", and the matching heading; set when the page is ready.
    QString title;
    QString heading;
};

}  // namespace ov
