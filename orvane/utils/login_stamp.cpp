#include "orvane/utils/login_stamp.h"

#include <QDateTime>

#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/sp_keys.h"
#include "orvane/utils/sp_util.h"

namespace ov {

QCoro::Task<void> LoginStamp::renewUnlessAgreed(qint64 nowMs) {
    if (SpUtil::getBool(kAgreeKey, false)) co_return;
    co_await SpUtil::putString(SPKeys::login_ts, OVCommonUtils::oveEncryptStr(QString::number(nowMs)));
}

QCoro::Task<void> LoginStamp::renewUnlessAgreed() {
    co_await renewUnlessAgreed(QDateTime::currentMSecsSinceEpoch());
}

}  // namespace ov
