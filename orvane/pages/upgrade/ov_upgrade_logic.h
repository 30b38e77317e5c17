#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "orvane/utils/ov_logic.h"

namespace ov {

// The About page's state.
struct UpgradePageState {
    QString version;  // the running version; empty until the controller is ready
};

// The About page's controller: the running version, the manual update check and the legal pages.
class OVUpgradeLogic : public OVLogic {
    Q_OBJECT
public:
    using OVLogic::OVLogic;

    UpgradePageState state;

    // Reads the running version.
    void initial();
    // A manual check with the loading box; "Already the latest version" when there is nothing
    // newer, a toast when the service could not be reached.
    QCoro::Task<void> onCheckUpgrade();
    void onPrivacyAgreement();
    void onTermsOfService();

    // The first web base, `page`, "?lang=" and the language tag; empty without a web base.
    static QString legalLink(const QString &page);

private:
    static void openURL(const QString &link);
};

}  // namespace ov
