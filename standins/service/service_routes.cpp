// The service's paths as the stand-in answers them. A later path is one more addRoute call.

#include <QJsonArray>
#include <QJsonDocument>

#include "standins/service/rule_set_routes.h"
#include "standins/service/service_standin.h"

namespace ov::standins {

namespace {

using Access = ServiceStandin::Access;

ServiceReply notSignedIn() { return ServiceReply::failure(401, QStringLiteral("Please sign in first")); }

QJsonObject userInfoOf(const ServiceStandin &service, const QJsonObject &account) {
    const QJsonArray devices = account.value("userDeviceDetailList").toArray();
    int online = 0;
    for (const QJsonValue &d : devices)
        if (d.toObject().value("online").toString() == QLatin1String("1")) ++online;
    QJsonObject info;
    for (const char *key : {"userName", "email", "loginDeviceAllow", "onlineDeviceAllow", "defaultPwd",
                            "userDeviceDetailList", "urlList", "handshakeDomain", "mode", "dns", "wdas",
                            "createTime", "bannerClosed"}) {
        if (account.contains(QLatin1String(key))) info.insert(QLatin1String(key), account.value(QLatin1String(key)));
    }
    info.insert("loginDeviceHave", int(devices.size()));
    info.insert("onlineDeviceHave", online);
    // The service sends the account id only in its enciphered form.
    info.insert("encryptUid", service.cipher().encipher(account.value("uid").toString()));
    return info;
}

QJsonArray nodesWithIps(const QJsonArray &nodes, const QJsonArray &ips) {
    QJsonArray out;
    for (const QJsonValue &n : nodes)
        if (ips.contains(n.toObject().value("ip"))) out.append(n);
    return out;
}

void installSession(ServiceStandin &s) {
    s.addRoute("POST", "/app/tourist/ovdeviceLogindn", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        const QJsonObject body = r.json();
        QJsonObject account = s.account(body.value("username").toString());
        const auto password = s.cipher().decipher(body.value("password").toString());
        if (account.isEmpty() || !password || *password != account.value("password").toString())
            return ServiceReply::failure(1001, QStringLiteral("Incorrect account or password"));
        const QString deviceId = body.value("deviceId").toString();
        QJsonArray devices = account.value("userDeviceDetailList").toArray();
        const bool known = std::any_of(devices.begin(), devices.end(), [&](const QJsonValue &d) {
            return d.toObject().value("deviceId").toString() == deviceId;
        });
        if (!known && !deviceId.isEmpty()) {
            devices.append(QJsonObject{{"deviceInfo", body.value("deviceInfo")},
                                       {"deviceId", deviceId},
                                       {"deviceType", body.value("deviceType")},
                                       {"online", "0"},
                                       {"spare2", ""},
                                       {"deviceDiyName", ""}});
            account.insert("userDeviceDetailList", devices);
            s.updateAccount(account);
        }
        return ServiceReply::json({{"code", 200},
                                   {"msg", "success"},
                                   {"token", s.issueToken(account.value("userName").toString())},
                                   {"data", QJsonValue::Null}});
    });

    // The host renews an expired session with the device and user name alone.
    s.addRoute("POST", "/app/tourist/ovrefreshTokenrn", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        const QJsonObject account = s.account(r.json().value("userName").toString());
        if (account.isEmpty()) return ServiceReply::failure(1003, QStringLiteral("Unknown user"));
        return ServiceReply::json({{"code", 200},
                                   {"msg", "success"},
                                   {"token", s.issueToken(account.value("userName").toString())},
                                   {"data", QJsonValue::Null}});
    });

    s.addRoute("POST", "/app/customer/ovdeviceLogoutdt", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return notSignedIn();
        s.revokeToken(QString::fromUtf8(r.header("Authorization")));
        return ServiceReply::ok();
    });
}

void installAccount(ServiceStandin &s) {
    s.addRoute("GET", "/app/customer/ovgetUserInfogo", Access::Customer, [&s](const ServiceRequest &, const QString &user) {
        if (user.isEmpty()) return notSignedIn();
        return ServiceReply::ok(userInfoOf(s, s.account(user)));
    });

    // true while the account still has the password the service gave it.
    s.addRoute("GET", "/app/customer/ovdefaultPwddd", Access::Customer, [&s](const ServiceRequest &, const QString &user) {
        if (user.isEmpty()) return notSignedIn();
        return ServiceReply::ok(s.account(user).value("usesDefaultPassword").toBool());
    });

    s.addRoute("PUT", "/app/customer/ovOnOffof", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return notSignedIn();
        const QJsonObject body = r.json();
        QJsonObject account = s.account(user);
        QJsonArray devices = account.value("userDeviceDetailList").toArray();
        for (qsizetype i = 0; i < devices.size(); ++i) {
            QJsonObject d = devices[i].toObject();
            if (d.value("deviceId") != body.value("deviceId")) continue;
            d.insert("online", body.value("operation").toString() == QLatin1String("on") ? "1" : "0");
            devices[i] = d;
        }
        account.insert("userDeviceDetailList", devices);
        s.updateAccount(account);
        return ServiceReply::ok();
    });
}

void installContent(ServiceStandin &s) {
    s.addRoute("GET", "/app/tourist/ovneedUpdatene", Access::Tourist,
               [&s](const ServiceRequest &, const QString &) { return ServiceReply::ok(s.data().value("version")); });

    // The node list travels enciphered.
    s.addRoute("GET", "/app/customer/ovgetNodesgs", Access::Customer, [&s](const ServiceRequest &, const QString &) {
        const QJsonArray nodes = s.data().value("nodes").toArray();
        return ServiceReply::ok(s.cipher().encipher(QString::fromUtf8(QJsonDocument(nodes).toJson(QJsonDocument::Compact))));
    });

    s.addRoute("GET", "/app/customer/ovgetDiyNodesgs", Access::Customer, [&s](const ServiceRequest &, const QString &) {
        return ServiceReply::ok(nodesWithIps(s.data().value("nodes").toArray(), s.data().value("favouriteNodeIps").toArray()));
    });

    // The whole favourite set, as the addresses joined by ",".
    s.addRoute("POST", "/app/customer/ovdiyNodesds", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return notSignedIn();
        const QJsonValue ips = r.json().value("nodesIp");
        if (!ips.isString()) return ServiceReply::failure(400, QStringLiteral("Invalid parameters"));
        QJsonArray favourites;
        for (const QString &ip : ips.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) favourites.append(ip);
        s.data().insert("favouriteNodeIps", favourites);
        return ServiceReply::ok();
    });

    s.addRoute("POST", "/app/tourist/ovNodeSwitchns", Access::Tourist, [](const ServiceRequest &r, const QString &) {
        if (!r.json().value("nodeIp").isString()) return ServiceReply::failure(400, QStringLiteral("Invalid parameters"));
        return ServiceReply::ok();
    });

    s.addRoute("GET", "/app/customer/ovgetPopNoticege", Access::Customer,
               [&s](const ServiceRequest &, const QString &) { return ServiceReply::ok(s.data().value("popNotice")); });
    s.addRoute("GET", "/app/customer/ovgetUrgentNoticege", Access::Customer,
               [&s](const ServiceRequest &, const QString &) { return ServiceReply::ok(s.data().value("urgentNotice")); });
    s.addRoute("GET", "/app/customer/ovgetNormalNoticege", Access::Customer,
               [&s](const ServiceRequest &, const QString &) { return ServiceReply::ok(s.data().value("notices")); });
}

void installReferral(ServiceStandin &s) {
    s.addRoute("GET", "/app/customer/ovgetRewardInfogo", Access::Customer, [&s](const ServiceRequest &, const QString &user) {
        if (user.isEmpty()) return notSignedIn();
        return ServiceReply::ok(s.account(user).value("rewardInfo").toObject());
    });

    // A code is the inviter's user name; it can be entered once, and never one's own.
    s.addRoute("POST", "/app/customer/ovfillInviteCodefe", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return notSignedIn();
        const QString code = r.json().value("inviteCode").toString();
        QJsonObject account = s.account(user);
        QJsonObject inviter = code.isEmpty() ? QJsonObject() : s.account(code);
        if (inviter.isEmpty() || inviter.value("userName") == account.value("userName"))
            return ServiceReply::failure(1101, QStringLiteral("Invalid invite code"));
        QJsonObject reward = account.value("rewardInfo").toObject();
        if (reward.value("hasUpper").toBool()) return ServiceReply::failure(1102, QStringLiteral("An invite code was already entered"));
        reward.insert("hasUpper", true);
        reward.insert("referUserName", inviter.value("userName"));
        account.insert("rewardInfo", reward);
        s.updateAccount(account);
        QJsonObject inviterReward = inviter.value("rewardInfo").toObject();
        inviterReward.insert("sonsCount", inviterReward.value("sonsCount").toInt() + 1);
        inviterReward.insert("rewardsCount", inviterReward.value("rewardsCount").toInt() + 24);
        inviter.insert("rewardInfo", inviterReward);
        s.updateAccount(inviter);
        return ServiceReply::ok();
    });
}

void installNavigation(ServiceStandin &s) {
    s.addRoute("GET", "/app/tourist/getBanner", Access::Tourist,
               [&s](const ServiceRequest &, const QString &) { return ServiceReply::ok(s.data().value("banners")); });
    s.addRoute("GET", "/app/tourist/getHomeNavigation", Access::Tourist,
               [&s](const ServiceRequest &, const QString &) { return ServiceReply::ok(s.data().value("homeNavigation")); });
    s.addRoute("GET", "/app/tourist/getNavigationByTotalsort", Access::Tourist, [&s](const ServiceRequest &, const QString &) {
        return ServiceReply::ok(s.data().value("navigationByTotalsort"));
    });

    // The entries under one parent; parent 0 lists the categories.
    s.addRoute("GET", "/app/tourist/getNavigation", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        bool ok = false;
        const qint64 parentId = r.query.queryItemValue(QStringLiteral("parentId")).toLongLong(&ok);
        if (!ok) return ServiceReply::failure(400, QStringLiteral("Invalid parameters"));
        QJsonArray entries;
        for (const QJsonValue &entry : s.data().value("navigation").toArray())
            if (entry.toObject().value("parentId").toInteger() == parentId) entries.append(entry);
        return ServiceReply::ok(entries);
    });

    // Counts the taps of each entry.
    s.addRoute("POST", "/app/tourist/cntNavigation", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        const QJsonValue id = r.json().value("id");
        if (!id.isDouble()) return ServiceReply::failure(400, QStringLiteral("Invalid parameters"));
        QJsonObject clicks = s.data().value("navigationClicks").toObject();
        const QString key = QString::number(id.toInteger());
        clicks.insert(key, clicks.value(key).toInt() + 1);
        s.data().insert("navigationClicks", clicks);
        return ServiceReply::ok();
    });
}

// The endpoint list and the two reachability checks the host measures.
void installEndpoints(ServiceStandin &s) {
    // The data's "endpointList" when there is one, else this stand-in itself.
    s.addRoute("GET", "/client/user/getIw", Access::Tourist, [&s](const ServiceRequest &, const QString &) {
        const QJsonValue configured = s.data().value("endpointList");
        if (configured.isObject()) return ServiceReply::ok(configured);
        return ServiceReply::ok(QJsonObject{{"api", QJsonArray{s.apiBaseUrl()}},
                                            {"website", QJsonArray{s.baseUrl()}},
                                            {"direct", QJsonArray{}},
                                            {"speedInterval", "15"}});
    });
    s.addRoute("GET", "/app/tourist/ovapiCheckak", Access::Tourist,
               [](const ServiceRequest &, const QString &) { return ServiceReply::ok(); });
    s.addRoute("GET", "/oksite.txt", Access::Tourist, [](const ServiceRequest &, const QString &) {
        ServiceReply reply;
        reply.contentType = "text/plain";
        reply.body = "ok";
        return reply;
    });
}

}  // namespace

void installServiceRoutes(ServiceStandin &service) {
    installSession(service);
    installAccount(service);
    installContent(service);
    installReferral(service);
    installNavigation(service);
    installEndpoints(service);
    RuleSetRoutes::install(service);
}

}  // namespace ov::standins
