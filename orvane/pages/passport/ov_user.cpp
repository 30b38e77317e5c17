#include "orvane/pages/passport/ov_user.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QVariant>

#include <QCoro/QCoroFuture>

#include <cstring>
#include <exception>
#include <utility>

#include "engine/heap_trim.h"
#include "engine/threads.h"
#include "orvane/pages/passport/singbox_config_generator.h"
#include "orvane/pages/passport/user_service.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/json_reader.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/vpn_serve/vpn_control.h"

namespace ov {

namespace {

const QString kConfigKey = QStringLiteral("encryptSingboxConfigString");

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

void OVUser::setSingboxConfigString(std::optional<QString> config) {
    // Newer than a stored one not yet deciphered.
    pendingConfig_.reset();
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
        json.emplace_back(kConfigKey, OVCommonUtils::oveEncryptStr(*singboxConfigString_));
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
    co_await configRestored();
    if (!self) co_return;
    RecordKey key = recordKey();
    if (storedKey_ == key && storeHolds(storedRevision_)) co_return;
    // The configuration can be tens of megabytes: enciphered and written out off the UI thread.
    const std::optional<QString> config =
        singboxConfigString_ && !singboxConfigString_->isEmpty() ? singboxConfigString_ : std::nullopt;
    auto building = engine::takeResult(engine::async([head = recordHead(), config]() {
        QByteArray record = OrderedJson(head).toJson();
        if (!config) return record;
        // toJson()'s text, the configuration last, its cipher text written in place as the
        // writer would (base64 needs no escapes): no copies of tens of megabytes.
        record.chop(1);
        if (!head.empty()) record += ',';
        record += '"' + kConfigKey.toUtf8() + "\":\"";
        OVCommonUtils::oveAppendEncrypted(record, *config);
        record += "\"}";
        return record;
    }));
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

std::optional<OVUser::Restored> OVUser::readRecord(engine::FileBytes stored) {
    // Records are written with the configuration last: cut off, only the small rest is parsed,
    // and the configuration is deciphered later from the bytes. A record of another shape is
    // parsed whole.
    std::optional<RecordParts> parts = splitRecord(stored.view());
    if (!parts) {
        const QJsonDocument document = QJsonDocument::fromJson(stored.view().toByteArray());
        if (!document.isObject()) return std::nullopt;
        parts = RecordParts{document.object()};
    }
    JsonReader read(parts->head);
    Restored restored;
    restored.isSetPwd = read.optBool(QStringLiteral("isSetPwd")).value_or(false);
    const auto storedToken = read.optText(QStringLiteral("token"));
    restored.userId = read.optText(QStringLiteral("userId"));
    const auto storedConfig = read.optText(kConfigKey);
    const auto infoJson = read.optObject(QStringLiteral("userInfo"));
    if (!read.ok()) return std::nullopt;

    if (infoJson) {
        restored.info = OVUserInfo::fromJson(*infoJson);
        if (!restored.info) return std::nullopt;
    }
    if (parts->configSize > 0) {
        restored.config = StoredConfig{std::move(stored), parts->configAt, parts->configSize};
    } else if (storedConfig && !storedConfig->isEmpty()) {
        engine::FileBytes cipher(storedConfig->toUtf8());
        const qsizetype size = cipher.size();
        restored.config = StoredConfig{std::move(cipher), 0, size};
    }
    if (storedToken && !storedToken->isEmpty()) restored.token = OVCommonUtils::ovSafeDecode(*storedToken);
    return restored;
}

std::optional<QString> OVUser::decipherConfig(StoredConfig config) {
    try {
        return OVCommonUtils::ovDecryptBytes(config.record.view().sliced(config.at, config.size));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<OVUser::RecordParts> OVUser::splitRecord(QByteArrayView stored) {
    static const QByteArray key = '"' + kConfigKey.toUtf8() + "\":";
    const QByteArrayView record = stored.trimmed();
    if (!record.endsWith("\"}")) return std::nullopt;
    // The value is all between its closing quote and the quote before it (base64 has none).
    const qsizetype end = record.size() - 2;
    const void *opening = memrchr(record.data(), '"', size_t(end));
    if (!opening) return std::nullopt;
    const qsizetype start = static_cast<const char *>(opening) - record.data() + 1;
    const QByteArrayView config = record.sliced(start, end - start);
    // An escape: the writer's own spelling of the value, which only a parse reads.
    if (config.contains('\\')) return std::nullopt;
    QByteArrayView head = record.first(start - 1).trimmed();
    if (!head.endsWith(key)) return std::nullopt;
    head.chop(key.size());
    head = head.trimmed();
    if (head.endsWith(',')) head.chop(1);
    // The rest must be an object of its own without the key, or the cut fell inside a value.
    const QJsonDocument rest = QJsonDocument::fromJson(head.toByteArray() + '}');
    if (!rest.isObject()) return std::nullopt;
    QJsonObject object = rest.object();
    if (object.contains(kConfigKey)) return std::nullopt;
    return RecordParts{std::move(object), config.data() - stored.data(), config.size()};
}

void OVUser::restore(Restored restored) {
    isSetPwd_ = restored.isSetPwd;
    if (restored.token) token_ = std::move(restored.token);
    userId_ = std::move(restored.userId);
    if (restored.info) userInfo_ = std::move(restored.info);
}

QCoro::Task<void> OVUser::loadLocalUserInfo() {
    const QPointer<OVUser> self(this);
    // Tens of megabytes with a large configuration: its file mapped on a worker, not read.
    auto readingBytes = prefs::userRecord.readUtf8();
    std::optional<engine::FileBytes> stored = co_await readingBytes;
    if (!self || !stored || stored->isEmpty()) co_return;
    const quint64 revision = prefs::userRecord.revision();
    // Split on a worker: finding where the configuration lies scans its megabytes.
    auto reading = engine::takeResult(engine::async(&OVUser::readRecord, std::move(*stored)));
    std::optional<Restored> restored = co_await reading;
    // An unreadable record is left stored as it is: the next save replaces it. One replaced
    // meanwhile is not this one.
    if (!self || !restored || prefs::userRecord.revision() != revision) co_return;
    std::optional<StoredConfig> config = std::exchange(restored->config, std::nullopt);
    restore(std::move(*restored));
    storedKey_ = recordKey();
    storedRevision_ = revision;
    prefs::userRecord.letGo();
    pendingConfig_ = std::move(config);
    EventBus::shared().fire(EventKeys::kOVUserInfoChangedNotification);
    startDetached(fetchUserInfo(true), "user refresh");
}

QCoro::Task<void> OVUser::restoreConfig(StoredConfig config, std::shared_ptr<WakeSignal> done) {
    const QPointer<OVUser> self(this);
    const quint64 version = configVersion_;
    // Megabytes of fresh memory: on the lowered pool, so that the main page's frames come first.
    auto deciphering = engine::takeResult(engine::async(&OVUser::decipherConfig, std::move(config)));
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

QCoro::Task<void> OVUser::configRestored() {
    if (pendingConfig_ && !configRestoring_) {
        configRestoring_ = std::make_shared<WakeSignal>();
        StoredConfig config = std::move(*std::exchange(pendingConfig_, std::nullopt));
        startDetached(restoreConfig(std::move(config), configRestoring_), "configuration restore");
    }
    if (const std::shared_ptr<WakeSignal> restoring = configRestoring_) co_await WakeSignal::wait(restoring);
}

QCoro::Task<void> OVUser::fetchUserInfo(bool shouldGenerateConfig) {
    if (!isLoggedIn() || !service_) co_return;
    startDetached(fetchSetPassword(), "password check");
    const QPointer<OVUser> self(this);
    try {
        const auto service = service_;
        const std::optional<QVariantMap> reply = co_await service->getUserInfo();
        // A reply that arrives after sign-out belongs to no session.
        if (!self || !reply || !isLoggedIn()) co_return;
        const QJsonValue data = replyData(*reply);
        if (!data.isObject()) co_return;
        std::optional<OVUserInfo> info = OVUserInfo::fromJson(data.toObject());
        if (!info) co_return;
        userInfo_ = info;
        saveDeviceDiyNameMap(*info);
        userId_ = info->userName;
        if (shouldGenerateConfig) {
            co_await generateSingboxConfig();
            if (!self) co_return;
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
    try {
        const auto service = service_;
        const std::optional<QVariantMap> reply = co_await service->getDefaultPwd();
        if (!self || !isLoggedIn()) co_return;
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
    token_ = std::move(token);
    co_await saveUserInfo();
    if (!self) co_return;
    co_await fetchUserInfo(true);
    if (!self) co_return;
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
