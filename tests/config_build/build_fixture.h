/*
 * Sets up one whole configuration build for a test, with helpers to drive it and read its outcome.
 * The constructor installs the channel, stores an account and nodes, and wires the builder to
 * sources that count or replace what it asks for. A test then changes preferences, `assets` or
 * `fetchReply`, calls build() and reads the stored result through text() or config(). The sink and
 * the toast recorder keep what was handed on or shown along the way.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "orvane/ovsingbox/controller_endpoint_sink.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/singbox_config_builder.h"
#include "orvane/utils/feedback.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "standins/core/core_config.h"
#include "tests/host/host_fixture.h"
#include "tests/support/preferences.h"
#include "tests/support/toast_recorder.h"

namespace ov::test {

// Text that is not JSON, or whose top level is not an object, gives an empty object instead of an
// error.
inline QJsonObject parse(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Both lists grow in the same call, so urls[i] and secrets[i] belong together and the size is the
// number of hand-ons.
struct RecordingSink : ControllerEndpointSink {
    QStringList urls;
    QStringList secrets;
    void setDioUrl(const QString &url, const QString &secret) override {
        urls << url;
        secrets << secret;
    }
};

inline QJsonObject serviceFixture() {
    QFile file(QStringLiteral(OV_SOURCE_DIR "/standins/service/fixture/demo_fixture.json"));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The stand-in service's node list, enciphered as the service sends and the store keeps it.
inline QString storedNodes(const QJsonArray &nodes) {
    return OVCommonUtils::oveEncryptStr(QString::fromUtf8(QJsonDocument(nodes).toJson(QJsonDocument::Compact)));
}

inline std::optional<QString> resourceAsset(const QString &asset) {
    QFile file(QStringLiteral(":/") + asset);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Latin-1 maps each byte to one character, so no byte is dropped or replaced.
    return QString::fromLatin1(file.readAll());
}

// A whole build on the real host runner with our shipped script and templates; the stand-in's
// demo user and nodes; a working directory holding the bundled rule sets.
struct BuildFixture {
    HostFixture host;
    QTemporaryDir workDir;
    OVUser user;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<ToastRecorder> feedback = std::make_shared<ToastRecorder>();
    std::shared_ptr<SingboxConfigBuilder> builder;

    int conversions = 0;  // the rule-set refresh starts once per conversion
    int fetches = 0;
    std::optional<QVariantMap> fetchReply;
    std::function<std::optional<QString>(const QString &)> assets = resourceAsset;

    BuildFixture() {
        OrVaneChannel::install(&host.messenger);
        resetToDefaults();
        // QFile::copy does not create directories, so the target must exist before the loop.
        QDir(workDir.path()).mkpath(QStringLiteral("ruleset"));
        const QDir bundled(QStringLiteral(OV_SOURCE_DIR "/host/resources/ruleset"));
        for (const QString &name : bundled.entryList(QDir::Files))
            QFile::copy(bundled.filePath(name), workDir.filePath(QStringLiteral("ruleset/") + name));

        const QJsonObject account = serviceFixture().value("accounts").toArray().at(0).toObject();
        user.setUserInfo(OVUserInfo::fromJson(account));
        setNodes(serviceFixture().value("nodes").toArray());

        OVSingboxConversion::Sources sources;
        // Goes through the member on each load instead of copying the function, so a test can
        // replace `assets` after one build and the next load uses the new one.
        sources.loadAsset = [this](const QString &asset) { return assets(asset); };
        sources.fetchNodes = [this]() -> QCoro::Task<std::optional<QVariantMap>> { return fetch(); };
        const QString dir = workDir.path();
        sources.workingDir = [dir]() -> QCoro::Task<std::optional<QString>> { return workingDirTask(dir); };
        sources.refreshRuleSets = [this] { ++conversions; };
        builder = std::make_shared<SingboxConfigBuilder>(user, std::make_unique<OVSingboxConversion>(sources));
        builder->setFeedback(feedback);
        builder->setControllerSink(sink);
    }
    // Runs before the members are destroyed, so the channel lets go of the messenger while `host`
    // still exists.
    ~BuildFixture() { OrVaneChannel::install(nullptr); }

    // Takes the path by value so that it is copied into the coroutine frame. Captures of a lambda
    // that was itself the coroutine would live only as long as the lambda object, not as long as
    // the task.
    static QCoro::Task<std::optional<QString>> workingDirTask(QString dir) { co_return dir; }
    QCoro::Task<std::optional<QVariantMap>> fetch() {
        ++fetches;
        co_return fetchReply;
    }

    void setNodes(const QJsonArray &nodes) { QCoro::waitFor(prefs::nodeList.set(storedNodes(nodes))); }
    void setList(const QString &key, const QStringList &values) { QCoro::waitFor(SpUtil::putStringList(key, values)); }
    void setFlag(const QString &key, bool value) { QCoro::waitFor(SpUtil::putBool(key, value)); }
    void setText(const QString &key, const QString &value) { QCoro::waitFor(SpUtil::putString(key, value)); }

    bool build() { return QCoro::waitFor(builder->generateSingboxConfig()); }
    // No stored configuration reads as empty text, which config() turns into an empty object;
    // user.config() itself tells the two apart.
    QString text() { return QCoro::waitFor(user.config()).value_or(QString()); }
    QJsonObject config() { return QJsonDocument::fromJson(text().toUtf8()).object(); }

    // What the core stand-in says about `config`: empty when it would run it.
    QString coreVerdict(const QJsonObject &config) const {
        // The check runs with workDir as the current directory, where ruleset/ lies. That
        // directory belongs to the whole process, so it is put back before returning.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        QString error;
        const bool ok = standins::CoreConfig::parse(QJsonDocument(config).toJson(QJsonDocument::Compact), &error).has_value();
        QDir::setCurrent(previous);
        return ok ? QString() : error;
    }
};

// Members of the outbound `tag`.
inline QStringList membersOf(const QJsonObject &config, const QString &tag) {
    // The first outbound with the tag decides. An unknown tag and a group without members both
    // give an empty list.
    for (const QJsonValue &o : config.value("outbounds").toArray())
        if (o.toObject().value("tag") == tag) {
            QStringList members;
            for (const QJsonValue &m : o.toObject().value("outbounds").toArray()) members << m.toString();
            return members;
        }
    return {};
}

}  // namespace ov::test
