#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "orvane/pages/share/share_page_state.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The referral page's controller, alive as long as its page: the account's invitation code,
// the referral figures and entering a friend's code. Views rebuild on "code" and "reward".
class OVShareLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kCodeUpdate = QStringLiteral("code");
    static inline const QString kRewardUpdate = QStringLiteral("reward");

    explicit OVShareLogic(QObject *parent = nullptr);

    SharePageState &state() { return state_; }

    // Takes the code from the account record, follows the record's changes and loads the
    // figures.
    void initial();
    // Replaces the figures with the service's; a failure keeps them. Never raises.
    QCoro::Task<void> getRewardInfo();
    void onCopy();
    void onShareUrl();
    void onPaste();
    // Records a friend's code; on success the figures reload and the input dialog closes.
    QCoro::Task<void> fillInviteCode(QString code);

    // The invitation link: the web base's registration page with the code and the language as
    // its query, the values percent-encoded. Store builds link the referral page instead.
    static QUrl shareUrl(const QString &webBase, const QString &code, const QString &languageTag, bool storeBuild);

private:
    SharePageState state_;
    EventSubscription userInfoSubscription_;
};

}  // namespace ov
