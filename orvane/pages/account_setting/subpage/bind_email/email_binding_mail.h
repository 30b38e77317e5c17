#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace ov {

// The e-mail binding of the password and e-mail pages: the service mails a link to the
// address, and the address is bound once the link is followed.
class EmailBindingMail {
public:
    static inline const QString kPath = QStringLiteral("/app/customer/ovgetBindEmailLinkgk");

    // Asks for the mail to `email`; true only when the service answered with the number 200.
    // A refusal has been shown by the request layer; it never raises.
    static QCoro::Task<bool> request(QString email);
    // "Tip": the mail went out; its OK closes the alert and goes back.
    static void showSentAlert();
};

}  // namespace ov
