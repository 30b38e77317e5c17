#pragma once

#include "orvane/utils/alert_presenter.h"

namespace ov {

// Shows alerts as the general alert (CommonAlertWidget).
class CommonAlertPresenter : public AlertPresenter {
public:
    // Without a window to show it on, the alert counts as dismissed at once, so whoever waits
    // for its dismissal is not left waiting.
    void show(AlertRequest request) override;
};

}  // namespace ov
