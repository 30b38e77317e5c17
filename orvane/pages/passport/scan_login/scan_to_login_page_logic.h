#pragma once

#include <QCoro/QCoroTask>

#include "orvane/pages/passport/scan_login/scan_to_login_page_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The QR-code sign-in page's controller: asks the service for a one-time sign-in link for this
// device, then asks every poll interval whether a signed-in device approved it. One question at
// a time, in one chain; the chain ends with the controller. An approval that arrives after the
// controller went still signs the client in.
class ScanToLoginPageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kStateId = QStringLiteral("qrcode");
    static inline const QString kLinkPath = QStringLiteral("/app/tourist/getLoginQRCodeLink");
    static inline const QString kStatusPath = QStringLiteral("/app/tourist/getLoginQRCodeScanStatus");

    using OVLogic::OVLogic;
    ~ScanToLoginPageLogic() override;

    const ScanToLoginPageState &state() const { return state_; }
    const QString &loginRequestId() const { return loginRequestId_; }
    bool pageClosed() const { return pageClosed_; }

    // Once the page is shown: asks for the first code.
    void onReady();
    // Asks the service for a new sign-in link (the code is drawn here from it) and starts
    // polling it; also the refresh overlay's tap.
    QCoro::Task<void> fetchQRCodeImage();
    // Polls the current code until it is approved or expired, a reply is unusable, a request
    // fails, a newer code replaced it or the page closed.
    QCoro::Task<void> checkQrcodeStatus();
    // Back to the sign-in page; the controller goes.
    void backBtnTapped();
    void onClose();

private:
    void setPhase(QrPhase phase);

    ScanToLoginPageState state_;
    QString loginRequestId_;
    bool pageClosed_ = false;
    // Which code a poll chain belongs to: a new code ends the chain of the old one.
    quint64 generation_ = 0;
};

}  // namespace ov
