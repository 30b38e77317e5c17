#include "orvane/pages/passport/ov_user.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QVariant>

#include <QCoro/QCoroFuture>

#include <exception>
#include <utility>

#include "engine/heap_trim.h"
#include "engine/threads.h"
#include "orvane/pages/passport/singbox_config_generator.h"
#include "orvane/pages/passport/user_service.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/log.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/vpn_serve/vpn_control.h"

namespace ov {

namespace {

// The reply's "data" as it came; undefined when absent or null.
QJsonValue replyData(const QVariantMap &reply) {
    const QJsonValue data = QJsonValue::fromVariant(reply.value(QStringLiteral("data")));
    return data.isNull() ? QJsonValue(QJsonValue::Undefined) : data;
}

}  // namespace

OVUser &OVUser::shared() {
    static OVUser user;
    return user;
}

OVUser::OVUser() = default;

OVUser::~OVUser() {
    // Whoever waits for a save or a configuration that will not come now goes on.
    if (nextSave_) nextSave_->fire();
    if (configRestoring_) configRestoring_->fire();
}

void OVUser::setUserService(std::shared_ptr<UserService> service) { service_ = std::move(service); }
void OVUser::setConfigGenerator(std::shared_ptr<SingboxConfigGenerator> generator) { generator_ = std::move(generator); }
void OVUser::setVpnControl(std::shared_ptr<VpnControl> control) { vpn_ = std::move(control); }

void OVUser::setToken(std::optional<QString> token) {
    if (token == token_) return;
    token_ = std::move(token);
    ++session_;
}

bool OVUser::renewToken(const QString &replaced, QString token) {
    if (!isLoggedIn() || *token_ != replaced || token.isEmpty()) return false;
    token_ = std::move(token);
    return true;
}

void OVUser::setSingboxConfigString(std::optional<QString> config) {
    // Newer than a stored one not yet deciphered: its record's megabytes go.
    engine::release(std::exchange(pendingConfig_, std::nullopt));
    // The previous text is tens of megabytes at a large node list.
    engine::release(std::exchange(singboxConfigString_, std::move(config)));
    ++configVersion_;
    // A build leaves megabytes of freed working memory behind.
    engine::HeapTrim::request();
}

OrderedJson::Object OVUser::recordHead() const {
    OrderedJson::Object json;
    if (token_) json.emplace_back("token", OVCommonUtils::oveEncryptStr(*token_));
    json.emplace_back("isSetPwd", isSetPwd_);
    if (userId_) json.emplace_back("userId", *userId_);
    if (userInfo_) json.emplace_back("userInfo", userInfo_->toJson());
    return json;
}

OrderedJson OVUser::toJson() const {
    OrderedJson::Object json = recordHead();
    if (singboxConfigString_ && !singboxConfigString_->isEmpty()) {
        json.emplace_back(StoredUserRecord::kConfigKey, OVCommonUtils::oveEncryptStr(*singboxConfigString_));
    }
    return json;
}

OVUser::RecordKey OVUser::recordKey() const {
    const bool hasConfig = singboxConfigString_ && !singboxConfigString_->isEmpty();
    return RecordKey{OrderedJson(recordHead()).toJson(), hasConfig ? std::optional<quint64>(configVersion_) : std::nullopt};
}

bool OVUser::storeHolds(quint64 revision) const {
    return prefs::userRecord.isStored() && prefs::userRecord.revision() == revision;
}

QCoro::Task<void> OVUser::saveUserInfo() {
    if (!nextSave_) nextSave_ = std::make_shared<WakeSignal>();
    const std::shared_ptr<WakeSignal> round = nextSave_;
    if (!writing_) startDetached(writeRecords(), "user record save");
    co_await WakeSignal::wait(round);
}

QCoro::Task<void> OVUser::writeRecords() {
    const QPointer<OVUser> self(this);
    writing_ = true;
    while (nextSave_) {
        const std::shared_ptr<WakeSignal> round = std::exchange(nextSave_, nullptr);
        try {
            co_await writeRecord();
        } catch (...) {
            // Nothing stored: the next save tries again.
        }
        round->fire();
        if (!self) co_return;
    }
    writing_ = false;
}

QCoro::Task<void> OVUser::writeRecord() {
    const QPointer<OVUser> self(this);
    // A record written before its configuration is restored would lose it.
    auto restoring = config();
    std::optional<QString> text = co_await restoring;
    if (!self) co_return;
    RecordKey key = recordKey();
    if (storedKey_ == key && storeHolds(storedRevision_)) co_return;
    // The configuration can be tens of megabytes: enciphered and written out off the UI thread.
    if (text && text->isEmpty()) text.reset();
    auto building = engine::takeResult(engine::async(&StoredUserRecord::compose, recordHead(), std::move(text)));
    QByteArray record = co_await building;
    if (!self) co_return;
    // The write reaches memory before the task first waits: this is its revision.
    auto storing = prefs::userRecord.setUtf8(std::exchange(record, QByteArray()));
    const quint64 revision = prefs::userRecord.revision();
    const bool stored = co_await storing;
    if (!self) co_return;
    if (stored) {
        storedKey_ = std::move(key);
        storedRevision_ = revision;
        // Read back only at the next start: tens of megabytes with a large configuration.
        prefs::userRecord.letGo();
        engine::HeapTrim::request();
    } else {
        storedKey_.reset();
    }
}

void OVUser::restore(StoredUserRecord::Contents restored) {
    isSetPwd_ = restored.isSetPwd;
    if (restored.token) setToken(std::move(restored.token));
    userId_ = std::move(restored.userId);
    if (restored.info) userInfo_ = std::move(restored.info);
}

QCoro::Task<void> OVUser::loadLocalUserInfo() {
    const QPointer<OVUser> self(this);
    // Tens of megabytes with a large configuration: read on a worker.
    auto readingBytes = prefs::userRecord.readUtf8();
    std::optional<QByteArray> stored = co_await readingBytes;
    if (!self || !stored || stored->isEmpty()) co_return;
    const quint64 revision = prefs::userRecord.revision();
    // Split on a worker: finding where the configuration lies scans its megabytes.
    auto reading = engine::takeResult(engine::async(&StoredUserRecord::read, std::exchange(*stored, QByteArray())));
    std::optional<StoredUserRecord::Contents> restored = co_await reading;
    // An unreadable record is left stored as it is: the next save replaces it. One replaced
    // meanwhile is not this one.
    if (!self || !restored || prefs::userRecord.revision() != revision) co_return;
    std::optional<StoredUserRecord::Config> config = std::exchange(restored->config, std::nullopt);
    const bool damaged = restored->damaged;
    restore(std::move(*restored));
    if (damaged) {
        // The store does not hold a record that reads whole: the next save writes one.
        qCWarning(lcSession) << "the stored user record is damaged after its account details:"
                             << (config ? "its configuration is kept" : "its configuration is dropped");
        storedKey_.reset();
    } else {
        storedKey_ = recordKey();
        storedRevision_ = revision;
    }
    prefs::userRecord.letGo();
    pendingConfig_ = std::move(config);
    EventBus::shared().fire(EventKeys::kOVUserInfoChangedNotification);
    startDetached(fetchUserInfo(true), "user refresh");
}

QCoro::Task<void> OVUser::restoreConfig(StoredUserRecord::Config config, std::shared_ptr<WakeSignal> done) {
    const QPointer<OVUser> self(this);
    const quint64 version = configVersion_;
    auto deciphering = engine::takeResult(engine::async(&StoredUserRecord::decipher, std::move(config)));
    std::optional<QString> text = co_await deciphering;
    if (!self) co_return;
    // A configuration set meanwhile (a build, a sign-out) is newer than the stored one.
    if (text && configVersion_ == version) {
        const bool recordStored = storedKey_ == recordKey();
        singboxConfigString_ = std::move(text);
        ++configVersion_;
        // The store holds this configuration already: a save with nothing else changed writes nothing.
        if (recordStored) storedKey_ = recordKey();
    }
    configRestoring_.reset();
    done->fire();
}

QCoro::Task<std::optional<QString>> OVUser::config() {
    if (pendingConfig_ && !configRestoring_) {
        configRestoring_ = std::make_shared<WakeSignal>();
        StoredUserRecord::Config config = std::move(*std::exchange(pendingConfig_, std::nullopt));
        startDetached(restoreConfig(std::move(config), configRestoring_), "configuration restore");
    }
    if (const std::shared_ptr<WakeSignal> restoring = configRestoring_) {
        const QPointer<OVUser> self(this);
        auto waiting = WakeSignal::wait(restoring);
        co_await waiting;
        if (!self) co_return std::nullopt;
    }
    // A copy: QCoro moves from a non-const lvalue given to co_return.
    std::optional<QString> text = singboxConfigString_;
    co_return text;
}

QCoro::Task<void> OVUser::fetchUserInfo(bool shouldGenerateConfig) {
    if (!isLoggedIn() || !service_) co_return;
    startDetached(fetchSetPassword(), "password check");
    const QPointer<OVUser> self(this);
    const quint64 session = session_;
    try {
        const auto service = service_;
        const std::optional<QVariantMap> reply = co_await service->getUserInfo();
        // A reply that arrives after its session ended (signed out, or signed in again) is nobody's.
        if (!self || !reply || session_ != session) co_return;
        const QJsonValue data = replyData(*reply);
        if (!data.isObject()) co_return;
        std::optional<OVUserInfo> info = OVUserInfo::fromJson(data.toObject());
        if (!info) co_return;
        userInfo_ = info;
        saveDeviceDiyNameMap(*info);
        userId_ = info->userName;
        if (shouldGenerateConfig) {
            co_await generateSingboxConfig();
            if (!self || session_ != session) co_return;
        }
        startDetached(saveUserInfo(), "user record save");
        EventBus::shared().fire(EventKeys::kOVUserInfoChangedNotification);
    } catch (...) {
        // The request client has already shown what the user needs to see.
    }
}

QCoro::Task<void> OVUser::fetchSetPassword() {
    if (!service_) co_return;
    const QPointer<OVUser> self(this);
    const quint64 session = session_;
    try {
        const auto service = service_;
        const std::optional<QVariantMap> reply = co_await service->getDefaultPwd();
        if (!self || session_ != session || !isLoggedIn()) co_return;
        bool stillDefault = false;  // no reply or no data counts as false
        if (reply) {
            const QJsonValue data = replyData(*reply);
            if (!data.isUndefined()) {
                if (!data.isBool()) co_return;
                stillDefault = data.toBool();
            }
        }
        isSetPwd_ = !stillDefault;
        startDetached(saveUserInfo(), "user record save");
    } catch (...) {
    }
}

QCoro::Task<void> OVUser::loginSuccess(QString token) {
    const QPointer<OVUser> self(this);
    setToken(std::move(token));
    const quint64 session = session_;
    co_await saveUserInfo();
    // Signed out or in again meanwhile: the rest belongs to that session.
    if (!self || session_ != session) co_return;
    co_await fetchUserInfo(true);
    if (!self || session_ != session) co_return;
    // A new sign-in never keeps a tunnel of the previous session.
    const bool connected = co_await prefs::connected.load();
    if (connected && self && vpn_) {
        const auto vpn = vpn_;
        co_await vpn->closeVPN();
    }
}

QCoro::Task<bool> OVUser::generateSingboxConfig() {
    if (!generator_) co_return false;
    const auto generator = generator_;
    try {
        co_return co_await generator->generateSingboxConfig();
    } catch (...) {
        co_return false;
    }
}

std::optional<QString> OVUser::getLocalDeviceDiyName(const QString &deviceId) const {
    const QHash<QString, QString> names = readDeviceDiyNameMap();
    const auto found = names.constFind(deviceId);
    if (found == names.cend()) return std::nullopt;
    return *found;
}

QHash<QString, QString> OVUser::readDeviceDiyNameMap() const {
    const QString stored = prefs::deviceNames.value();
    if (stored.isEmpty()) return {};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (!document.isObject()) return {};
    QHash<QString, QString> names;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) return {};
        names.insert(it.key(), it.value().toString());
    }
    return names;
}

void OVUser::saveDeviceDiyNameMap(const OVUserInfo &info) {
    if (!info.userDeviceDetailList) return;
    QHash<QString, QString> names = readDeviceDiyNameMap();
    for (const UserDeviceDetailList &device : *info.userDeviceDetailList) {
        if (device.deviceId && device.deviceDiyName && !device.deviceDiyName->isEmpty()) {
            names.insert(*device.deviceId, *device.deviceDiyName);
        }
    }
    QJsonObject object;
    for (auto it = names.cbegin(); it != names.cend(); ++it) object.insert(it.key(), it.value());
    startDetached(prefs::deviceNames.set(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))),
                  "device names save");
}

}  // namespace ov
