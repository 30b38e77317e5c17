#pragma once

#include <QCoro/QCoroTask>

#include "orvane/pages/passport/scan_confirm/scan_confirm_login_model.h"
#include "orvane/pages/passport/scan_confirm/scan_confirm_page_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The approval sheet's controller: shows the request and, on confirmation, tells the service to
// complete that sign-in.
class ScanConfirmPageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kStateId = QStringLiteral("confirm");
    static inline const QString kConfirmPath = QStringLiteral("/app/customer/confirmQRCodeLogin");

    using OVLogic::OVLogic;

    const ScanConfirmPageState &state() const { return state_; }
    const ScanConfirmLoginModel &confirmModel() const { return confirmModel_; }

    void setQrcodeModel(const ScanConfirmLoginModel &model);
    // Completes when the approval's answer has been shown.
    QCoro::Task<void> confirmBtnTapped();
    void backBtnTapped();

private:
    ScanConfirmPageState state_;
    ScanConfirmLoginModel confirmModel_;
};

}  // namespace ov
