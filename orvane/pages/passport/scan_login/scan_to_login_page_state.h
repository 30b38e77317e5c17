#pragma once

#include <QString>

namespace ov {

// What the QR-code sign-in page shows over its code.
struct ScanToLoginPageState {
    bool maskVisible = false;
    bool loadingVisible = false;
    // The sign-in link from the service; the QR code shows it.
    QString qrcodeLink;
    // The refresh overlay shows (the code expired, or a request failed).
    bool qrcodeExpired = false;
    bool scanSucceeded = false;
};

}  // namespace ov
