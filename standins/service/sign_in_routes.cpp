/*
 * Registers handlers that answer account and QR sign-in requests out of the service's JSON store.
 * A handler copies the record it needs, changes the copy and writes it back, since Qt's JSON
 * objects are values and a change to the copy alone is lost. Binding an e-mail takes two requests:
 * the first leaves an address and a code on the account, the second finds the account by that
 * code. QR sign-in takes three: one stores a login under a random id, an approval adds a user name
 * to it, and status polling turns it into a token.
 */
#include "standins/service/sign_in_routes.h"

#include <QDebug>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include "standins/service/service_standin.h"

namespace ov::standins {

namespace {

using Access = ServiceStandin::Access;

const QString kDemoUser = QStringLiteral("80000001");
const QString kLinkBase = QStringLiteral("corvantis://login");
const QString kConfirmEmailPath = QStringLiteral("/standin/confirmEmail");

ServiceReply signInRequired() { return ServiceReply::failure(401, QStringLiteral("Please sign in first")); }

// Compares without regard to case and does not exempt the asking account, so binding the address
// it already has is refused too. An account without an address reads as an empty one, so an empty
// `email` counts as taken once such an account exists.
bool emailTaken(ServiceStandin &s, const QString &email) {
    for (const QJsonValue &v : s.data().value("accounts").toArray())
        if (v.toObject().value("email").toString().compare(email, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Draws from 80100000 to 80899999, the bound being exclusive, until no account has the name.
// Nothing is reserved: the same name can be drawn again until an account is stored under it.
QString freshUserName(ServiceStandin &s) {
    for (;;) {
        const QString id = QString::number(80100000 + QRandomGenerator::global()->bounded(800000));
        if (s.account(id).isEmpty()) return id;
    }
}

QJsonObject qrLogin(ServiceStandin &s, const QString &id) {
    return s.data().value("qrLogins").toObject().value(id).toObject();
}

// Puts the whole "qrLogins" object back, because value() hands out copies. An existing login under
// `id` is replaced, so callers pass the complete record and not just the changed fields.
void storeQrLogin(ServiceStandin &s, const QString &id, const QJsonObject &login) {
    QJsonObject all = s.data().value("qrLogins").toObject();
    all.insert(id, login);
    s.data().insert("qrLogins", all);
}

void installSignUp(ServiceStandin &s) {
    s.addRoute("GET", "/app/tourist/ovgenRandomUsergr", Access::Tourist, [&s](const ServiceRequest &, const QString &) {
        return ServiceReply::json({{"code", 200}, {"msg", "success"}, {"data", freshUserName(s)}});
    });

    // data: true when the address may be used.
    s.addRoute("GET", "/app/tourist/ovcheckEmailcl", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        const QString email = r.query.queryItemValue("email", QUrl::FullyDecoded);
        if (emailTaken(s, email))
            return ServiceReply::json({{"code", 200}, {"msg", "This email is already in use"}, {"data", false}});
        return ServiceReply::json({{"code", 200}, {"msg", ""}, {"data", true}});
    });

    // An invitation code is the user name of the account that invites.
    s.addRoute("GET", "/app/tourist/ovcheckInviteCodece", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        const QString code = r.query.queryItemValue("inviteCode", QUrl::FullyDecoded);
        // Text with an "@" is turned down even if account() finds a record for it, so an e-mail
        // address does not pass as a code.
        if (s.account(code).isEmpty() || code.contains('@'))
            return ServiceReply::json({{"code", 200}, {"msg", "Invalid invitation code"}, {"data", false}});
        return ServiceReply::json({{"code", 200}, {"msg", ""}, {"data", true}});
    });

    // A guest's first password.
    s.addRoute("PUT", "/app/customer/ovsetPwdsd", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return signInRequired();
        const QJsonObject body = r.json();
        const auto pwd = s.cipher().decipher(body.value("pwd").toString());
        const auto again = s.cipher().decipher(body.value("pwdAgain").toString());
        // The two null checks come first because the comparison dereferences both results. The
        // length is that of the deciphered text: "secret" with 6 characters is refused, "secret1"
        // with 7 passes.
        if (!pwd || !again || *pwd != *again || pwd->size() < 7)
            return ServiceReply::failure(1006, QStringLiteral("Password is invalid"));
        QJsonObject account = s.account(user);
        account.insert("password", *pwd);
        account.insert("usesDefaultPassword", false);
        account.insert("defaultPwd", "");
        s.updateAccount(account);
        return ServiceReply::json({{"code", 200}, {"data", QJsonValue::Null}});
    });

    // Sends the binding mail; the address is bound once the mail's link is followed. The
    // stand-in's mail is its log line and the account's "pendingEmailCode".
    s.addRoute("GET", "/app/customer/ovgetBindEmailLinkgk", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return signInRequired();
        const QString email = r.query.queryItemValue("email", QUrl::FullyDecoded);
        if (emailTaken(s, email)) return ServiceReply::failure(1007, QStringLiteral("This email is already in use"));
        QJsonObject account = s.account(user);
        // Up to 16 hex digits, without leading zeros. A second request overwrites address and
        // code, so the link of an earlier mail stops working.
        const QString code = QString::number(QRandomGenerator::global()->generate64(), 16);
        account.insert("pendingEmail", email);
        account.insert("pendingEmailCode", code);
        s.updateAccount(account);
        // mid(1) drops the path's leading slash, so baseUrl() has to end with one for the two
        // parts to join.
        QUrl link(s.baseUrl() + kConfirmEmailPath.mid(1));
        link.setQuery(QUrlQuery{{QStringLiteral("code"), code}});
        qInfo().noquote() << "binding mail to" << email << "for" << user << ":" << link.toString(QUrl::FullyEncoded);
        return ServiceReply::ok();
    });

    // The mail's link: binds the address the code was sent for, unless another account has
    // taken it meanwhile. A code works once.
    s.addRoute("GET", kConfirmEmailPath, Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        const QString code = r.query.queryItemValue("code", QUrl::FullyDecoded);
        QJsonObject account;
        for (const QJsonValue &v : s.data().value("accounts").toArray()) {
            const QJsonObject a = v.toObject();
            // An account with no pending mail reads as an empty code. Without the isEmpty() test,
            // a link that lacks its code would match such an account.
            if (!code.isEmpty() && a.value("pendingEmailCode").toString() == code) account = a;
        }
        if (account.isEmpty()) return ServiceReply::failure(1008, QStringLiteral("This link is no longer valid"));
        const QString email = account.value("pendingEmail").toString();
        // The code is spent before the address is checked, and both outcomes store the account. A
        // link that fails because the address was taken therefore cannot be tried again later.
        account.remove("pendingEmail");
        account.remove("pendingEmailCode");
        if (emailTaken(s, email)) {
            s.updateAccount(account);
            return ServiceReply::failure(1007, QStringLiteral("This email is already in use"));
        }
        account.insert("email", email);
        s.updateAccount(account);
        return ServiceReply::ok(QJsonObject{{"userName", account.value("userName")}, {"email", email}});
    });
}

void installQrLogin(ServiceStandin &s) {
    // The link a signed-in client opens to approve this sign-in.
    s.addRoute("POST", "/app/tourist/getLoginQRCodeLink", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        const QJsonObject body = r.json();
        const QString id = QString::number(QRandomGenerator::global()->generate64(), 16);
        QJsonObject login{{"deviceInfo", body.value("deviceInfo").toString()},
                          {"deviceType", body.value("deviceType").toString()},
                          {"systemVersion", body.value("systemVersion").toString()},
                          {"script", s.data().value("qrStatusScript").toArray()}};
        storeQrLogin(s, id, login);
        QUrl link(kLinkBase);
        QUrlQuery query;
        query.addQueryItem("action", "qrcodeLogin");
        query.addQueryItem("loginRequestId", id);
        // The values are percent-encoded beforehand because QUrlQuery reads "%" as the start of an
        // escape. A device called "100%" goes in as "100%25" and comes back whole when the link is
        // decoded.
        for (const char *key : {"deviceInfo", "deviceType", "systemVersion"})
            query.addQueryItem(QLatin1String(key), QString::fromUtf8(QUrl::toPercentEncoding(login.value(QLatin1String(key)).toString())));
        link.setQuery(query);
        return ServiceReply::ok(QJsonObject{{"loginQRCodeLink", link.toString(QUrl::FullyEncoded)}});
    });

    // statusCode: -1 expired, 2 approved (data: the new session's token), else waiting.
    s.addRoute("GET", "/app/tourist/getLoginQRCodeScanStatus", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        const QString id = r.query.queryItemValue("loginRequestId", QUrl::FullyDecoded);
        QJsonObject login = qrLogin(s, id);
        // A stored login has its four fields from the start, so an empty object means that the id
        // is unknown or its login was already turned into a session.
        if (login.isEmpty()) return ServiceReply::ok(QJsonObject{{"statusCode", -1}});
        QJsonArray script = login.value("script").toArray();
        int status = 0;
        QString user = login.value("confirmedBy").toString();
        // The script outranks an approval. With the script [0, 1] and an approval after the first
        // poll, the polls answer 0, 1 and then 2. A scripted -1 uses up its entry but leaves the
        // login in place, so later polls go on from there.
        if (!script.isEmpty()) {
            status = script.takeAt(0).toInt();
            login.insert("script", script);
            // Stores the shortened script, or the next poll would get the same status again. This
            // has to precede the removal below, which would otherwise be undone.
            storeQrLogin(s, id, login);
            if (status == 2) user = kDemoUser;
        } else if (!user.isEmpty()) {
            status = 2;
        }
        if (status != 2) return ServiceReply::ok(QJsonObject{{"statusCode", status}});
        // One session per approval.
        QJsonObject all = s.data().value("qrLogins").toObject();
        // A further poll with this id finds no login and is answered with -1.
        all.remove(id);
        s.data().insert("qrLogins", all);
        return ServiceReply::ok(QJsonObject{{"statusCode", 2}, {"data", s.issueToken(user)}});
    });

    // Approval records just the name; the token is issued when the waiting client polls next. A
    // second approval before that poll replaces the first, so the last user to confirm is the one
    // signed in.
    s.addRoute("POST", "/app/customer/confirmQRCodeLogin", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return signInRequired();
        const QString id = r.json().value("loginRequestId").toString();
        QJsonObject login = qrLogin(s, id);
        if (login.isEmpty()) return ServiceReply::failure(1010, QStringLiteral("The QR code has expired"));
        login.insert("confirmedBy", user);
        storeQrLogin(s, id, login);
        return ServiceReply::ok();
    });
}

}  // namespace

// The handlers keep a reference to `service`, so it has to outlive its routes.
void installSignInRoutes(ServiceStandin &service) {
    installSignUp(service);
    installQrLogin(service);
}

}  // namespace ov::standins
