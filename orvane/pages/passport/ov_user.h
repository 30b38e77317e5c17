#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "orvane/net_req/ov_user_info.h"
#include "orvane/pages/passport/stored_user_record.h"
#include "orvane/utils/signed_in_account.h"
#include "orvane/utils/ordered_json.h"
#include "orvane/utils/wake_signal.h"

namespace ov {

class SingboxConfigGenerator;
class UserService;
class VpnControl;

// The one record of who is signed in: session token, user name, account record, whether the
// account has its own password, and the generated core configuration. It persists itself in
// the preference store (token and configuration enciphered) and refreshes from the service.
// UI thread only. A QObject so that its coroutines can tell when it is gone.
class OVUser : public QObject, public SignedInAccount {
public:

    static OVUser &shared();

    OVUser();
    ~OVUser() override;
    OVUser(const OVUser &) = delete;
    OVUser &operator=(const OVUser &) = delete;

    // Collaborators provided by the request client, the configuration build and the VPN
    // service. Without a service nothing is fetched; without a generator no configuration is
    // built; without VPN control no tunnel is closed.
    void setUserService(std::shared_ptr<UserService> service);
    void setConfigGenerator(std::shared_ptr<SingboxConfigGenerator> generator);
    void setVpnControl(std::shared_ptr<VpnControl> control);

    const std::optional<QString> &token() const { return token_; }
    // Another token (a sign-in, a sign-out, the service refusing the session) is another session.
    void setToken(std::optional<QString> token);
    // The host renewed `replaced`: taken within the same session, and only while it is still the
    // token; false when that session has ended.
    bool renewToken(const QString &replaced, QString token);
    // Which session the record holds: a new number with each change of token except a renewal.
    // An answer asked for under an earlier number is nobody's and is dropped.
    quint64 session() const { return session_; }
    const std::optional<QString> &userId() const { return userId_; }
    void setUserId(std::optional<QString> userId) { userId_ = std::move(userId); }
    const std::optional<OVUserInfo> &userInfo() const { return userInfo_; }
    void setUserInfo(std::optional<OVUserInfo> info) { userInfo_ = std::move(info); }
    bool isSetPwd() const { return isSetPwd_; }
    void setIsSetPwd(bool value) { isSetPwd_ = value; }
    // The configuration text, read through config().
    void setSingboxConfigString(std::optional<QString> config);
    // Changes whenever the configuration text does.
    quint64 configVersion() const { return configVersion_; }

    bool isLoggedIn() const { return token_ && !token_->isEmpty(); }
    // A guest: signed in on a device account without a password of its own.
    bool isTourists() const { return isLoggedIn() && !isSetPwd_; }

    bool hasAccountRecord() const override { return userInfo_.has_value(); }
    std::optional<bool> bannerClosed() const override { return userInfo_ ? userInfo_->bannerClosed : std::nullopt; }

    // The stored record, keys in their fixed order.
    OrderedJson toJson() const;
    // Writes the record; completes when it is stored. Failures are ignored. The record is built
    // and enciphered on a worker; saves asked for while one runs are served by one more, and a
    // record that has not changed since it was stored is not written again.
    QCoro::Task<void> saveUserInfo();
    // Restores the stored record at start-up, announces it and starts a refresh. The record is
    // read, not mapped: another process may rewrite its file meanwhile. A record that cannot be
    // read counts as none and stays stored until the next save replaces it; one damaged after
    // the members before its configuration keeps those (the session) and loses the rest, which
    // the refresh builds again.
    QCoro::Task<void> loadLocalUserInfo();
    // The configuration text; none when there is none. The rest of the record is restored at
    // start-up without it (tens of megabytes at tens of thousands of nodes, which the main page
    // does not need): the first call has the stored one deciphered on a worker, and every call
    // made meanwhile waits for it; later calls complete at once. A configuration set meanwhile is
    // newer and wins; a stored one that does not decipher counts as none, and the refresh builds
    // a new one.
    QCoro::Task<std::optional<QString>> config();
    // Refreshes the account record from the service. Never raises; a failed refresh keeps the
    // previous record and announces nothing.
    QCoro::Task<void> fetchUserInfo(bool shouldGenerateConfig = false);
    // Refreshes whether the account has its own password. Never raises.
    QCoro::Task<void> fetchSetPassword();
    // Takes a new session: stores the token, fetches the account and its configuration, and
    // closes a tunnel still open from the previous session.
    QCoro::Task<void> loginSuccess(QString token);
    // Never raises; false without a configuration generator.
    QCoro::Task<bool> generateSingboxConfig();

    // The merge steps of the configuration build over a rule list ("dns" → "rules" when `isDns`,
    // else "route" → "rules"). The domain merges fold `domains` into the first suffix rule of
    // their target (or a new one) and move it right after the anchor rule; addIpRules inserts a
    // rule there. A rule that is not an object throws ConfigPatchError.
    static QJsonArray modifyRules(QJsonArray rules, const QStringList &domains, bool isDns);
    static QJsonArray addProxyDomainsRules(QJsonArray rules, const QStringList &domains, bool isDns);
    static QJsonArray addTVCN3Rules(QJsonArray rules, const QStringList &domains, bool isDns);
    static QJsonArray addIpRules(QJsonArray rules, const QStringList &ipRanges, const QString &outbound);

    // The name the user gave this device, kept after the service stops sending it.
    std::optional<QString> getLocalDeviceDiyName(const QString &deviceId) const;

private:
    // What a save would store, apart from the configuration: the record's other keys as text,
    // and which configuration goes with them.
    struct RecordKey {
        QByteArray head;
        std::optional<quint64> configVersion;  // none without a configuration
        bool operator==(const RecordKey &) const = default;
    };
    OrderedJson::Object recordHead() const;
    RecordKey recordKey() const;
    // Whether the store still holds the record a save wrote or a load read, known by the
    // preference's revision then: no copy of it is kept, nor read back.
    bool storeHolds(quint64 revision) const;
    QCoro::Task<void> writeRecords();
    QCoro::Task<void> writeRecord();
    QHash<QString, QString> readDeviceDiyNameMap() const;
    void saveDeviceDiyNameMap(const OVUserInfo &info);
    void restore(StoredUserRecord::Contents restored);
    QCoro::Task<void> restoreConfig(StoredUserRecord::Config config, std::shared_ptr<WakeSignal> done);

    std::optional<QString> token_;
    quint64 session_ = 0;
    std::optional<QString> userId_;
    std::optional<OVUserInfo> userInfo_;
    bool isSetPwd_ = false;
    std::optional<QString> singboxConfigString_;
    quint64 configVersion_ = 0;
    // The stored configuration until it is deciphered; fired once it is restored, none when no
    // restore is under way.
    std::optional<StoredUserRecord::Config> pendingConfig_;
    std::shared_ptr<WakeSignal> configRestoring_;

    // Saves: the round that requests made now join, fired once it is written; the writer runs
    // while rounds are pending; what was last stored.
    std::shared_ptr<WakeSignal> nextSave_;
    bool writing_ = false;
    std::optional<RecordKey> storedKey_;
    quint64 storedRevision_ = 0;

    std::shared_ptr<UserService> service_;
    std::shared_ptr<SingboxConfigGenerator> generator_;
    std::shared_ptr<VpnControl> vpn_;
};

}  // namespace ov
