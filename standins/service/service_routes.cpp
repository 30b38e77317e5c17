// The service's paths as the stand-in answers them. A later path is one more addRoute call.

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

#include "standins/service/account_routes.h"
#include "standins/service/doh_routes.h"
#include "standins/service/rule_set_routes.h"
#include "standins/service/service_standin.h"
#include "standins/service/sign_in_routes.h"
#include "standins/service/web_files.h"

namespace ov::standins {

namespace {

using Access = ServiceStandin::Access;

// The answer of the handlers that need an account when they are called with an empty user name.
ServiceReply serviceNotSignedIn() { return ServiceReply::failure(401, QStringLiteral("Please sign in first")); }

// Builds the user info from an account copy. Only the listed keys are passed on, so the stored
// password and the plain uid never leave with it; a new account field stays hidden until its key
// is added here. The device counts are worked out from the device list and are not stored: devices
// with online "1", "0" and "1" give loginDeviceHave 3 and onlineDeviceHave 2.
QJsonObject userInfoOf(const ServiceStandin &service, const QJsonObject &account) {
    const QJsonArray devices = account.value("userDeviceDetailList").toArray();
    int online = 0;
    for (const QJsonValue &d : devices)
        if (d.toObject().value("online").toString() == QLatin1String("1")) ++online;
    QJsonObject info;
    for (const char *key : {"userName", "email", "loginDeviceAllow", "onlineDeviceAllow", "defaultPwd",
                            "userDeviceDetailList", "urlList", "handshakeDomain", "mode", "dns", "wdas",
                            "createTime", "bannerClosed"}) {
        // A field the account lacks is left out of the reply instead of being sent as null.
        if (account.contains(QLatin1String(key))) info.insert(QLatin1String(key), account.value(QLatin1String(key)));
    }
    info.insert("loginDeviceHave", int(devices.size()));
    info.insert("onlineDeviceHave", online);
    // The service sends the account id only in its enciphered form.
    info.insert("encryptUid", service.cipher().encipher(account.value("uid").toString()));
    return info;
}

// Filters the nodes by address. The result keeps the node list's order, not that of the addresses;
// an address no node has is dropped, and one listed twice still yields its node once.
QJsonArray nodesWithIps(const QJsonArray &nodes, const QJsonArray &ips) {
    QJsonArray out;
    for (const QJsonValue &n : nodes)
        if (ips.contains(n.toObject().value("ip"))) out.append(n);
    return out;
}

// The life of a session: signing in, renewing and registering issue tokens, while logging out and
// destroying the account revoke them. The handlers hold a reference to the service, so it must
// outlive its routes.
void installSession(ServiceStandin &s) {
    s.addRoute("POST", "/app/tourist/ovdeviceLogindn", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        const QJsonObject body = r.json();
        QJsonObject account = s.account(body.value("username").toString());
        const auto password = s.cipher().decipher(body.value("password").toString());
        // An unknown account, a password that can't be deciphered and a wrong one share one
        // answer, so the caller can't tell which it was. The optional is tested before it is read.
        if (account.isEmpty() || !password || *password != account.value("password").toString())
            return ServiceReply::failure(1001, QStringLiteral("Incorrect account or password"));
        const QString deviceId = body.value("deviceId").toString();
        QJsonArray devices = account.value("userDeviceDetailList").toArray();
        const bool known = std::any_of(devices.begin(), devices.end(), [&](const QJsonValue &d) {
            return d.toObject().value("deviceId").toString() == deviceId;
        });
        // A device is added on its first sign-in and not again later, so its name survives. A
        // request without a device id still signs in but adds no entry. A new device starts with
        // online "0": it counts in loginDeviceHave at once and in onlineDeviceHave only after
        // ovOnOffof switches it on.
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
        // The token is issued for this device id; ovdeviceDiyNameme later asks for the token's
        // device to find the entry to name.
        return ServiceReply::json({{"code", 200},
                                   {"msg", "success"},
                                   {"token", s.issueToken(account.value("userName").toString(), deviceId)},
                                   {"data", QJsonValue::Null}});
    });

    // The host renews an expired session with the device and user name alone.
    s.addRoute("POST", "/app/tourist/ovrefreshTokenrn", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        // The field is userName here but username at sign-in. No password is asked for, and the
        // token is issued without a device id.
        const QJsonObject account = s.account(r.json().value("userName").toString());
        if (account.isEmpty()) return ServiceReply::failure(1003, QStringLiteral("Unknown user"));
        return ServiceReply::json({{"code", 200},
                                   {"msg", "success"},
                                   {"token", s.issueToken(account.value("userName").toString())},
                                   {"data", QJsonValue::Null}});
    });

    // A new account: the enciphered "data" must carry the same fields and a matching client
    // signature (the MD5 of device id, time and nonce); the reply's token is top-level.
    s.addRoute("POST", "/app/tourist/ovregisterrr", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        const QJsonObject body = r.json();
        const auto data = s.cipher().decipher(body.value("data").toString());
        // Data that can't be deciphered or isn't a JSON object gives an empty object, which the
        // check below refuses.
        const QJsonObject inner = data ? QJsonDocument::fromJson(data->toUtf8()).object() : QJsonObject();
        const QString deviceId = inner.value("deviceId").toString();
        // For device d1, time 1700 and nonce abc the signed text is d1:1700:abc. The time must be
        // sent as a JSON string: toString() on a number gives an empty string, and the signature
        // would be computed over d1::abc.
        const QByteArray signedText =
            (deviceId + ':' + inner.value("clientTime").toString() + ':' + inner.value("clientNonce").toString()).toUtf8();
        // toHex writes lower-case digits and the comparison is exact, so a signature in upper case
        // is refused.
        const QString expected = QString::fromLatin1(QCryptographicHash::hash(signedText, QCryptographicHash::Md5).toHex());
        // The device id must be present and equal inside and outside the enciphered part, which
        // ties the readable request to the signed one.
        if (inner.isEmpty() || deviceId.isEmpty() || deviceId != body.value("deviceId").toString()
            || inner.value("clientSign").toString() != expected)
            return ServiceReply::failure(1004, QStringLiteral("Registration refused"));
        const QString userName = inner.value("userName").toString();
        // The password is enciphered on its own inside the already enciphered data, so it takes a
        // second deciphering.
        const auto password = s.cipher().decipher(inner.value("password").toString());
        // An empty name, an unreadable password and a name already taken all get this same answer.
        if (userName.isEmpty() || !password || !s.account(userName).isEmpty())
            return ServiceReply::failure(1005, QStringLiteral("This account already exists"));
        // The new account begins as a copy of account 80000001, so each field not set below keeps
        // that account's value. Were it absent from the data, the new account would hold only the
        // five fields inserted here.
        QJsonObject account = s.account(QStringLiteral("80000001"));
        account.insert("userName", userName);
        account.insert("email", inner.value("email").toString());
        account.insert("password", *password);
        // Empties the copied device list. The registering device isn't added either; an entry
        // appears when it signs in with its password.
        account.insert("userDeviceDetailList", QJsonArray{});
        s.updateAccount(account);
        return ServiceReply::json({{"code", 200}, {"msg", "success"}, {"token", s.issueToken(userName)}, {"data", QJsonValue::Null}});
    });

    // The account goes, and every session of it.
    s.addRoute("GET", "/app/customer/ovdestroyAccountdt", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return serviceNotSignedIn();
        // The other sessions go first and the caller's own after them, because revokeOtherTokens
        // spares the token it is given. The account is removed last.
        const QString token = QString::fromUtf8(r.header("Authorization"));
        s.revokeOtherTokens(user, token);
        s.revokeToken(token);
        s.removeAccount(user);
        return ServiceReply::ok();
    });

    // Ends this one session. The device stays in the account's list as it was, so the next sign-in
    // finds it known and adds no second entry.
    s.addRoute("POST", "/app/customer/ovdeviceLogoutdt", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return serviceNotSignedIn();
        s.revokeToken(QString::fromUtf8(r.header("Authorization")));
        return ServiceReply::ok();
    });
}

// Reports on the signed-in account and switches its devices on or off. The online marks written
// here are the ones userInfoOf counts.
void installAccount(ServiceStandin &s) {
    s.addRoute("GET", "/app/customer/ovgetUserInfogo", Access::Customer, [&s](const ServiceRequest &, const QString &user) {
        if (user.isEmpty()) return serviceNotSignedIn();
        return ServiceReply::ok(userInfoOf(s, s.account(user)));
    });

    // true while the account still has the password the service gave it.
    s.addRoute("GET", "/app/customer/ovdefaultPwddd", Access::Customer, [&s](const ServiceRequest &, const QString &user) {
        if (user.isEmpty()) return serviceNotSignedIn();
        return ServiceReply::ok(s.account(user).value("usesDefaultPassword").toBool());
    });

    // Only "on" switches a device on; any other operation, or none, sets "0". The mark is stored
    // as a string because userInfoOf compares it with "1". An id that matches no device changes
    // nothing and is still answered with success.
    s.addRoute("PUT", "/app/customer/ovOnOffof", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return serviceNotSignedIn();
        const QJsonObject body = r.json();
        QJsonObject account = s.account(user);
        QJsonArray devices = account.value("userDeviceDetailList").toArray();
        for (qsizetype i = 0; i < devices.size(); ++i) {
            QJsonObject d = devices[i].toObject();
            if (d.value("deviceId") != body.value("deviceId")) continue;
            d.insert("online", body.value("operation").toString() == QLatin1String("on") ? "1" : "0");
            // The array hands out copies of its objects, so the changed one is put back, and the
            // array itself goes back into the account below.
            devices[i] = d;
        }
        account.insert("userDeviceDetailList", devices);
        s.updateAccount(account);
        return ServiceReply::ok();
    });
}

// Nodes, favourites and notices, kept in the service's data and not in an account: what one user
// marks as a favourite or as read is seen by all users. Changes made through data() are read by
// the next request.
void installContent(ServiceStandin &s) {
    s.addRoute("GET", "/app/tourist/ovneedUpdatene", Access::Tourist,
               [&s](const ServiceRequest &, const QString &) { return ServiceReply::ok(s.data().value("version")); });

    // The node list travels enciphered.
    s.addRoute("GET", "/app/customer/ovgetNodesgs", Access::Customer, [&s](const ServiceRequest &, const QString &) {
        // The array is written as compact JSON and enciphered whole, so the reply's data is one
        // string that the client deciphers and then parses. Without nodes it is the enciphered
        // text [].
        const QJsonArray nodes = s.data().value("nodes").toArray();
        return ServiceReply::ok(s.cipher().encipher(QString::fromUtf8(QJsonDocument(nodes).toJson(QJsonDocument::Compact))));
    });

    // Unlike the full list this one goes out as plain JSON. It is matched against the current
    // nodes on each request, so a favourite whose node has gone is left out.
    s.addRoute("GET", "/app/customer/ovgetDiyNodesgs", Access::Customer, [&s](const ServiceRequest &, const QString &) {
        return ServiceReply::ok(nodesWithIps(s.data().value("nodes").toArray(), s.data().value("favouriteNodeIps").toArray()));
    });

    // The whole favourite set, as the addresses joined by ",".
    s.addRoute("POST", "/app/customer/ovdiyNodesds", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return serviceNotSignedIn();
        const QJsonValue ips = r.json().value("nodesIp");
        if (!ips.isString()) return ServiceReply::failure(400, QStringLiteral("Invalid parameters"));
        QJsonArray favourites;
        // Replaces the earlier set and adds nothing to it. Empty pieces are skipped, so "a,,b"
        // stores a and b, and an empty string clears the favourites.
        for (const QString &ip : ips.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) favourites.append(ip);
        s.data().insert("favouriteNodeIps", favourites);
        return ServiceReply::ok();
    });

    // Checks that nodeIp is a string and stores nothing, so switching nodes has no effect on later
    // replies.
    s.addRoute("POST", "/app/tourist/ovNodeSwitchns", Access::Tourist, [](const ServiceRequest &r, const QString &) {
        if (!r.json().value("nodeIp").isString()) return ServiceReply::failure(400, QStringLiteral("Invalid parameters"));
        return ServiceReply::ok();
    });

    s.addRoute("GET", "/app/customer/ovgetPopNoticege", Access::Customer,
               [&s](const ServiceRequest &, const QString &) { return ServiceReply::ok(s.webData("popNotice")); });
    s.addRoute("GET", "/app/customer/ovgetUrgentNoticege", Access::Customer,
               [&s](const ServiceRequest &, const QString &) { return ServiceReply::ok(s.data().value("urgentNotice")); });
    s.addRoute("GET", "/app/customer/ovgetNormalNoticege", Access::Customer,
               [&s](const ServiceRequest &, const QString &) { return ServiceReply::ok(s.webData("notices")); });

    // Marks the listed notices read; the list is unread while any notice is.
    s.addRoute("POST", "/app/customer/ovnoticeReadednd", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return serviceNotSignedIn();
        QSet<qint64> ids;
        // The ids come from the query and not from the body: noticeIds=3,7 marks two notices. With
        // no ids the request is refused before anything is changed.
        for (const QString &id : r.query.queryItemValue(QStringLiteral("noticeIds")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            ids.insert(id.toLongLong());
        if (ids.isEmpty()) return ServiceReply::failure(400, QStringLiteral("Invalid parameters"));
        QJsonObject notices = s.data().value("notices").toObject();
        QJsonArray list = notices.value("notice").toArray();
        bool unread = false;
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject notice = list[i].toObject();
            if (ids.contains(notice.value("noticeId").toInteger())) notice.insert("readed", true);
            // Worked out again over the whole list, after each notice's own mark is set. With
            // notices 1 and 2 unread, marking 1 leaves unread true because of 2; marking 2
            // afterwards makes it false.
            unread = unread || !notice.value("readed").toBool();
            list[i] = notice;
        }
        // Both copies must be put back, the list into its object and the object into the data, or
        // the marks would be lost with this call.
        notices.insert("notice", list);
        notices.insert("unread", unread);
        s.data().insert("notices", notices);
        return ServiceReply::ok();
    });

    // The whole reply is the community model: a numeric code, the channels and a message.
    s.addRoute("GET", "/app/ccss/getCommunityLink", Access::Tourist, [&s](const ServiceRequest &, const QString &) {
        return ServiceReply::json({{"code", 200}, {"data", s.webData("community")}, {"msg", "success"}});
    });
}

// Shows an account's rewards and lets it name its inviter. The reward data lives inside each
// account, so entering a code changes two accounts.
void installReferral(ServiceStandin &s) {
    s.addRoute("GET", "/app/customer/ovgetRewardInfogo", Access::Customer, [&s](const ServiceRequest &, const QString &user) {
        if (user.isEmpty()) return serviceNotSignedIn();
        // An account without reward data answers with an empty object, not null.
        return ServiceReply::ok(s.account(user).value("rewardInfo").toObject());
    });

    // A code is the inviter's user name; it can be entered once, and never one's own.
    s.addRoute("POST", "/app/customer/ovfillInviteCodefe", Access::Customer, [&s](const ServiceRequest &r, const QString &user) {
        if (user.isEmpty()) return serviceNotSignedIn();
        const QString code = r.json().value("inviteCode").toString();
        QJsonObject account = s.account(user);
        // An empty code isn't looked up; it counts as an unknown inviter and gets 1101.
        QJsonObject inviter = code.isEmpty() ? QJsonObject() : s.account(code);
        // The stored user names are compared, not the typed code, so an account can't invite
        // itself. This also keeps the two copies below apart: for one and the same account, the
        // second update would overwrite the first.
        if (inviter.isEmpty() || inviter.value("userName") == account.value("userName"))
            return ServiceReply::failure(1101, QStringLiteral("Invalid invite code"));
        QJsonObject reward = account.value("rewardInfo").toObject();
        // Checked before anything is written, so a second code leaves both accounts as they were.
        if (reward.value("hasUpper").toBool()) return ServiceReply::failure(1102, QStringLiteral("An invite code was already entered"));
        reward.insert("hasUpper", true);
        reward.insert("referUserName", inviter.value("userName"));
        account.insert("rewardInfo", reward);
        s.updateAccount(account);
        QJsonObject inviterReward = inviter.value("rewardInfo").toObject();
        inviterReward.insert("sonsCount", inviterReward.value("sonsCount").toInt() + 1);
        // Each invited user adds 24: an inviter with sonsCount 2 and rewardsCount 48 moves to 3
        // and 72. Missing counts start from 0.
        inviterReward.insert("rewardsCount", inviterReward.value("rewardsCount").toInt() + 24);
        inviter.insert("rewardInfo", inviterReward);
        s.updateAccount(inviter);
        return ServiceReply::ok();
    });
}

// The portal's lists, open to callers who aren't signed in, and a counter of the taps on them.
void installNavigation(ServiceStandin &s) {
    s.addRoute("GET", "/app/tourist/getBanner", Access::Tourist,
               [&s](const ServiceRequest &, const QString &) { return ServiceReply::ok(s.webData("banners")); });
    s.addRoute("GET", "/app/tourist/getHomeNavigation", Access::Tourist,
               [&s](const ServiceRequest &, const QString &) { return ServiceReply::ok(s.webData("homeNavigation")); });
    s.addRoute("GET", "/app/tourist/getNavigationByTotalsort", Access::Tourist, [&s](const ServiceRequest &, const QString &) {
        return ServiceReply::ok(s.webData("navigationByTotalsort"));
    });

    // The entries under one parent; parent 0 lists the categories.
    s.addRoute("GET", "/app/tourist/getNavigation", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        bool ok = false;
        // A missing parentId is not read as 0 but refused, so the categories must be asked for
        // with parentId=0.
        const qint64 parentId = r.query.queryItemValue(QStringLiteral("parentId")).toLongLong(&ok);
        if (!ok) return ServiceReply::failure(400, QStringLiteral("Invalid parameters"));
        QJsonArray entries;
        // An entry without a parentId reads as 0 and is therefore listed among the categories. No
        // match gives an empty list, not an error.
        for (const QJsonValue &entry : s.webData("navigation").toArray())
            if (entry.toObject().value("parentId").toInteger() == parentId) entries.append(entry);
        return ServiceReply::ok(entries);
    });

    // Counts the taps of each entry.
    s.addRoute("POST", "/app/tourist/cntNavigation", Access::Tourist, [&s](const ServiceRequest &r, const QString &) {
        const QJsonValue id = r.json().value("id");
        // The id must be a JSON number; the string "5" is refused.
        if (!id.isDouble()) return ServiceReply::failure(400, QStringLiteral("Invalid parameters"));
        QJsonObject clicks = s.data().value("navigationClicks").toObject();
        // JSON object keys are strings, so entry 5 is counted under "5". Its first tap finds no
        // value, which reads as 0, and stores 1.
        const QString key = QString::number(id.toInteger());
        clicks.insert(key, clicks.value(key).toInt() + 1);
        s.data().insert("navigationClicks", clicks);
        return ServiceReply::ok();
    });
}

// Wraps raw bytes in a reply of the given type, without the code and msg fields that the JSON
// paths send. Callers that need another status chain withStatus.
ServiceReply file(const QByteArray &contentType, const QByteArray &body) {
    ServiceReply reply;
    reply.contentType = contentType;
    reply.body = body;
    return reply;
}

ServiceReply notFound() { return file("text/plain", "not found").withStatus(404); }

// The title of the portal entry with `id`, wherever the fixture lists it (children included).
QString titleIn(const QJsonArray &list, const QString &id) {
    // Goes depth first: an entry is compared before its children, and its children before the next
    // entry. The key "chidren" is spelled as in the data and must match it.
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        // The id is a number in the data but text in the icon's path, so it is compared as text.
        if (QString::number(entry.value("id").toInteger()) == id) return entry.value("title").toString();
        const QString child = titleIn(entry.value("chidren").toArray(), id);
        if (!child.isEmpty()) return child;
    }
    return {};
}

// Looks through the four lists in turn and takes the first title that isn't empty. An id with no
// title anywhere is returned itself, so the icon always has something to show.
QString entryTitle(ServiceStandin &s, const QString &id) {
    const QJsonObject data = s.data();
    const QJsonObject home = data.value("homeNavigation").toObject();
    for (const QJsonArray &list : {data.value("navigation").toArray(), data.value("navigationByTotalsort").toArray(),
                                   home.value("hotNavigation").toArray(), home.value("category").toArray()}) {
        const QString title = titleIn(list, id);
        if (!title.isEmpty()) return title;
    }
    return id;
}

// The web base: portal icons (light and "_dark"), community icons, banners as png, jpeg or gif,
// a page with "og:" tags, one too large to preview, and redirects to it and to a local file.
void installWebFiles(ServiceStandin &s) {
    s.addFolderRoute("/navigation/", [&s](const ServiceRequest &r, const QString &) {
        QString name = r.path.mid(QStringLiteral("/navigation/").size());
        if (!name.endsWith(QLatin1String(".png"))) return notFound();
        // For 12_dark.png this leaves 12_dark, and the 5 characters of the suffix go next, so the
        // title is looked up for 12 in both the light and the dark icon.
        name.chop(4);
        const bool dark = name.endsWith(QLatin1String("_dark"));
        if (dark) name.chop(5);
        return file("image/png", WebFiles::navigationIcon(name, entryTitle(s, name), dark));
    });
    s.addFolderRoute("/community/", [&s](const ServiceRequest &r, const QString &) {
        // Decoded before the lookup, because the names in the data are plain text: a%20b.png must
        // become "a b" to be found.
        QString name = QUrl::fromPercentEncoding(r.path.mid(QStringLiteral("/community/").size()).toUtf8());
        if (!name.endsWith(QLatin1String(".png"))) return notFound();
        name.chop(4);
        // Only the names listed in the data have an icon here, whereas the navigation path draws
        // one for any id.
        if (!s.data().value("communityIcons").toArray().contains(name)) return notFound();
        return file("image/png", WebFiles::communityIcon(name));
    });
    // Node flags and feature icons: a tile with the code's letters.
    for (const QString prefix : {QStringLiteral("/country/"), QStringLiteral("/icon/")}) {
        // The prefix is captured by value, since the loop's variable is gone by the time a request
        // comes.
        s.addFolderRoute(prefix, [prefix](const ServiceRequest &r, const QString &) {
            QString name = QUrl::fromPercentEncoding(r.path.mid(prefix.size()).toUtf8());
            // The 8 includes ".png", leaving at most four characters for the code: us.png gives a
            // tile reading US, while abcde.png, nine characters long, is not found.
            if (!name.endsWith(QLatin1String(".png")) || name.size() > 8) return notFound();
            name.chop(4);
            return file("image/png", WebFiles::navigationIcon(name, name.toUpper(), false));
        });
    }
    s.addFolderRoute("/img/banner/", [](const ServiceRequest &r, const QString &) {
        const QString name = r.path.mid(QStringLiteral("/img/banner/").size());
        // The last dot splits name and format, so sale.v2.gif is the banner sale.v2 as a gif. A
        // name without a dot gives -1 and .png gives 0; both are refused by dot <= 0. Formats are
        // matched in lower case only.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QByteArray format = name.mid(dot + 1).toLatin1();
        if (dot <= 0 || (format != "png" && format != "jpeg" && format != "jpg" && format != "gif")) return notFound();
        const QByteArray type = format == "gif" ? "image/gif" : format == "png" ? "image/png" : "image/jpeg";
        // jpg and jpeg are the same picture format; the drawing code is handed just the name jpeg.
        return file(type, WebFiles::banner(name.left(dot), format == "jpg" ? QByteArray("jpeg") : format));
    });
    s.addFolderRoute("/pages/", [&s](const ServiceRequest &r, const QString &) {
        const QString name = r.path.mid(QStringLiteral("/pages/").size());
        if (name == QLatin1String("offer.html")) return file("text/html; charset=utf-8", WebFiles::previewPage(s.baseUrl()));
        if (name == QLatin1String("huge.html")) return file("text/html", WebFiles::oversizePage());
        if (name == QLatin1String("to-offer.html") || name == QLatin1String("to-file.html")) {
            // The base address is asked for on each request, not at installation, so it is that of
            // the running service. It has to end in a slash, as the page's path is appended
            // without one.
            ServiceReply moved = file("text/plain", "moved").withStatus(302);
            const QByteArray target = name == QLatin1String("to-offer.html") ? (s.baseUrl() + "pages/offer.html").toUtf8()
                                                                             : QByteArray("file:///etc/passwd");
            moved.headers.append({"Location", target});
            return moved;
        }
        return notFound();
    });
}

// The endpoint list and the two reachability checks the host measures.
void installEndpoints(ServiceStandin &s) {
    // The data's "endpointList" when there is one, else this stand-in itself.
    s.addRoute("GET", "/client/user/getIw", Access::Tourist, [&s](const ServiceRequest &, const QString &) {
        const QJsonValue configured = s.data().value("endpointList");
        // A configured list is sent exactly as it stands and not merged with the defaults below,
        // so it must hold every key the host needs.
        if (configured.isObject()) return ServiceReply::ok(configured);
        return ServiceReply::ok(QJsonObject{{"api", QJsonArray{s.apiBaseUrl()}},
                                            {"website", QJsonArray{s.baseUrl()}},
                                            {"direct", QJsonArray{}},
                                            {"speedInterval", "15"}});
    });
    s.addRoute("GET", "/app/tourist/ovapiCheckak", Access::Tourist,
               [](const ServiceRequest &, const QString &) { return ServiceReply::ok(); });
    // The body is the bare text ok, with no line break and no JSON around it, unlike the API check
    // above.
    s.addRoute("GET", "/oksite.txt", Access::Tourist, [](const ServiceRequest &, const QString &) {
        ServiceReply reply;
        reply.contentType = "text/plain";
        reply.body = "ok";
        return reply;
    });
}

}  // namespace

// The single place where the groups of paths are put together; a new group needs its call here to
// be served. Each one adds its routes to the same service and shares its data, accounts and tokens
// with the others.
void installServiceRoutes(ServiceStandin &service) {
    installSession(service);
    installAccount(service);
    AccountRoutes::install(service);
    installContent(service);
    installReferral(service);
    installNavigation(service);
    installWebFiles(service);
    installEndpoints(service);
    installSignInRoutes(service);
    RuleSetRoutes::install(service);
    DohRoutes::install(service);
}

}  // namespace ov::standins
