#pragma once

#include <QString>

#include "orvane/utils/event_bus.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The subtitles of the DNS Settings page's two rows.
struct DNSSettingPageState {
    QString localDnsText;
    QString remoteDnsText;
};

// The DNS Settings page's controller: the two selections as shown, kept current through
// "selectdnschanged", and the reset of both. Views follow every update. UI thread only.
class DNSSettingPageLogic : public OVLogic {
    Q_OBJECT

public:
    using OVLogic::OVLogic;

    DNSSettingPageState &state() { return state_; }
    void onReady();
    // Both selections back to the defaults; the lists stay.
    void resetBtnTapped();
    void confirmReset();

private:
    void refresh();
    void localDNSDisplay();

    DNSSettingPageState state_;
    EventSubscription subscription_;
};

}  // namespace ov
