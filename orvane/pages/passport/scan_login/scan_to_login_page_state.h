#pragma once

#include <QString>
#include <QtGlobal>

namespace ov {

// Where the QR-code sign-in stands; the phase decides what covers the code.
enum class QrPhase {
    Showing,     // the code (or the placeholder) alone
    Requesting,  // the mask and the loading animation while a new link is asked for
    Expired,     // the mask and the refresh overlay: the code expired or a request failed
    Confirmed,   // the mask and the success overlay: a signed-in device approved the code
};

// What the service says of a code.
enum class QrScanStatus { Waiting, Confirmed, Expired };

// The service's `statusCode`: -1 expired, 2 confirmed, any other whole number still waiting.
constexpr QrScanStatus qrScanStatusFrom(qint64 statusCode) {
    if (statusCode == -1) return QrScanStatus::Expired;
    if (statusCode == 2) return QrScanStatus::Confirmed;
    return QrScanStatus::Waiting;
}

// What the QR-code sign-in page shows over its code.
struct ScanToLoginPageState {
    QrPhase phase = QrPhase::Showing;
    // The sign-in link from the service; the QR code shows it.
    QString qrcodeLink;
};

}  // namespace ov
