/*
 * Turns a millisecond time into decimal text, enciphers it and awaits its storing; the overload
 * without arguments passes the shared clock's time to the other.
 */
#include "orvane/utils/login_stamp.h"

#include "engine/clock.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"

namespace ov {

QCoro::Task<void> LoginStamp::renewUnlessAgreed(qint64 nowMs) {
    if (prefs::privacyAgreed.value()) co_return;
    co_await prefs::launchTime.set(OVCommonUtils::oveEncryptStr(QString::number(nowMs)));
}

QCoro::Task<void> LoginStamp::renewUnlessAgreed() {
    co_await renewUnlessAgreed(Clock::shared().sinceEpoch().count());
}

}  // namespace ov
