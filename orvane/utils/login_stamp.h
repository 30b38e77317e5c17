#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace ov {

// The launch stamp "login_ts" that the service headers and the password sign-in send: the
// launch time in whole milliseconds since the epoch, enciphered. Renewed at every launch until
// the user has accepted the privacy terms ("agree").
class LoginStamp {
public:

    // Stores the stamp of `nowMs` unless "agree" is true; completes once it is stored.
    static QCoro::Task<void> renewUnlessAgreed(qint64 nowMs);
    static QCoro::Task<void> renewUnlessAgreed();
};

}  // namespace ov
