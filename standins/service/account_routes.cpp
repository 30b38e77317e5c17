/*
 * Lets a signed-in user change the password, drop a device or name the current one. Each handler
 * first checks its input, then takes a copy of the account, edits that copy and hands it back
 * through updateAccount, so a refused request changes nothing. The session token in the
 * Authorization header says which session is calling and which device it belongs to.
 */
#include "standins/service/account_routes.h"

#include <QJsonArray>

#include "standins/service/service_standin.h"

namespace ov::standins {

namespace {

using Access = ServiceStandin::Access;

ServiceReply notSignedIn() { return ServiceReply::failure(401, QStringLiteral("Please sign in first")); }
ServiceReply invalid() { return ServiceReply::failure(400, QStringLiteral("Invalid parameters")); }

}  // namespace

void AccountRoutes::install(ServiceStandin &s) {
    // The old password must match; `offline` true ends the account's other sessions.
    s.addRoute("PUT", "/app/customer/ovupdatePwdud", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return notSignedIn();
        const QJsonObject body = r.json();
        // A missing flag or the string "true" is refused here, before anything is deciphered.
        if (!body.value("offline").isBool()) return invalid();
        const auto oldPassword = s.cipher().decipher(body.value("oldPwd").toString());
        const auto newPassword = s.cipher().decipher(body.value("newPwd").toString());
        const auto again = s.cipher().decipher(body.value("newPwdAgain").toString());
        if (!oldPassword || !newPassword || !again) return invalid();
        QJsonObject account = s.account(user);
        // The current password is judged first, so a request wrong in both ways gets 1201 and not
        // 1202.
        if (*oldPassword != account.value("password").toString())
            return ServiceReply::failure(1201, QStringLiteral("The current password is incorrect"));
        if (*newPassword != *again) return ServiceReply::failure(1202, QStringLiteral("The new passwords do not match"));
        account.insert("password", *newPassword);
        // From here ovdefaultPwddd answers false, and the user info no longer carries the initial
        // password.
        account.insert("usesDefaultPassword", false);
        account.insert("defaultPwd", "");
        s.updateAccount(account);
        // The caller's own token is passed along so that this session is the one kept.
        if (body.value("offline").toBool()) s.revokeOtherTokens(user, QString::fromUtf8(r.header("Authorization")));
        return ServiceReply::ok();
    });

    // One device id; the device's sessions end with it.
    s.addRoute("PUT", "/app/customer/ovdeviceRemovede", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return notSignedIn();
        const QJsonValue id = r.json().value("deviceIds");
        if (!id.isString() || id.toString().isEmpty()) return invalid();
        QJsonObject account = s.account(user);
        QJsonArray devices = account.value("userDeviceDetailList").toArray();
        QJsonArray kept;
        for (const QJsonValue &d : devices)
            if (d.toObject().value("deviceId") != id) kept.append(d);
        // An equal size means nothing matched: three devices stay three for an unknown id, and the
        // account is left unwritten.
        if (kept.size() == devices.size()) return ServiceReply::failure(1301, QStringLiteral("No such device"));
        account.insert("userDeviceDetailList", kept);
        s.updateAccount(account);
        return ServiceReply::ok();
    });

    // The note goes to the device the session was issued to.
    s.addRoute("POST", "/app/customer/ovdeviceDiyNameme", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return notSignedIn();
        const QJsonValue note = r.json().value("deviceDiyName");
        // An empty string passes and clears the name.
        if (!note.isString()) return invalid();
        const QString deviceId = s.tokenDevice(QString::fromUtf8(r.header("Authorization")));
        QJsonObject account = s.account(user);
        QJsonArray devices = account.value("userDeviceDetailList").toArray();
        bool found = false;
        for (qsizetype i = 0; i < devices.size(); ++i) {
            QJsonObject d = devices[i].toObject();
            // A session without a device id must match nothing, not even an entry whose own id is
            // missing and reads as an empty string.
            if (deviceId.isEmpty() || d.value("deviceId").toString() != deviceId) continue;
            d.insert("deviceDiyName", note);
            // d is a copy of the array's element, so the change has to be stored back.
            devices[i] = d;
            found = true;
        }
        if (!found) return ServiceReply::failure(1302, QStringLiteral("This device is not signed in"));
        account.insert("userDeviceDetailList", devices);
        s.updateAccount(account);
        return ServiceReply::ok();
    });
}

}  // namespace ov::standins
