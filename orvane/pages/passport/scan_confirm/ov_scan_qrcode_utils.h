#pragma once

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "orvane/pages/passport/scan_confirm/scan_confirm_login_model.h"

namespace ov {

class OverlayEntry;

// The login approval sheet: it slides up over the whole window on a navigator of its own, one
// at a time. UI thread only.
class OVScanQRCodeUtils {
public:
    static inline const QString kTag = QStringLiteral("kovScanQRCodeUtilsTag");

    static OVScanQRCodeUtils &shared();

    // Shows the sheet for `model` and returns at once. While a sheet is open a new request is
    // ignored: what the user is about to approve never changes under their hand. False then,
    // and when there is no window.
    bool show(const ScanConfirmLoginModel &model);
    // Closes the sheet, waits until it has closed, then drops its controller.
    QCoro::Task<void> dismiss();
    bool isShowing() const;

private:
    QPointer<OverlayEntry> entry_;
};

}  // namespace ov
