#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "orvane/ovsingbox/controller_endpoint.h"
#include "orvane/pages/node_list/node_list_cache.h"
#include "orvane/pages/passport/singbox_config_generator.h"
#include "orvane/utils/ov_singbox_conversion.h"

namespace ov {

class ControllerEndpointSink;
class Feedback;
class OVUser;

// The user's routing lists and switches that the merge stage reads, read when a build starts.
struct MergeInputs {
    QStringList directDomains;
    QStringList proxyDomains;
    bool proxyDomainsEdited = false;
    QStringList directIps;
    QStringList proxyIps;
    bool chinaMode = false;

    // The user's settings as stored, with the endpoint list's direct domains behind the user's.
    static MergeInputs fromPreferences();

    bool operator==(const MergeInputs &) const = default;
};

// Builds the core configuration of the signed-in user: the conversion stage, then the merge of
// the user's routing lists into the converted text, stored in `OVUser` and the controller's
// address and secret handed on. Builds never overlap: a request while one runs waits for one
// rerun that starts after it with the newest settings. A build whose inputs (account, settings,
// stored node list) are those of the configuration the last build stored keeps that
// configuration: at tens of thousands of nodes a build takes seconds and hundreds of megabytes,
// and the start's user-info refresh and node list each ask for one. UI thread only.

class SingboxConfigBuilder : public QObject, public SingboxConfigGenerator {
    Q_OBJECT
public:
    SingboxConfigBuilder(OVUser &user, std::unique_ptr<OVSingboxConversion> conversion);
    ~SingboxConfigBuilder() override;

    void setFeedback(std::shared_ptr<Feedback> feedback) { feedback_ = std::move(feedback); }
    void setControllerSink(std::shared_ptr<ControllerEndpointSink> sink) { sink_ = std::move(sink); }

    QCoro::Task<bool> generateSingboxConfig() override;

    // The conversion inputs as stored: protocols, template choice, patch settings, node list.
    static ConversionInputs conversionInputsFromPreferences(const OVUser &user);
    // The free nodes' member tags in the stored node list, in list order. Throws
    // ConfigPatchError when the list does not read.
    static QStringList freeNodeTags(const DecodedNodeList &storedNodeList);

    // What the merge stage reached: the configuration and its text, or after a failure the text
    // the last completed step stored.
    // Only the text and the controller come back: the configuration's JSON tree has tens of
    // thousands of objects and is let go of on the worker.
    struct Merged {
        bool ok = false;
        QString text;
        std::optional<ControllerEndpoint> controller;  // of the configuration `text` holds
    };
    // The merge stage over a converted configuration. Pure: runs on any thread.
    static Merged merged(QJsonObject config, NodeListCache::Decoded storedNodeList, const MergeInputs &inputs);

Q_SIGNALS:
    // After every build, numbered in the order they started.
    void buildFinished(quint64 build, bool built);

private:
    // What a completed build was made from, and the configuration it stored.
    struct BuiltFrom {
        QString uid;
        ConversionInputs conversion;
        MergeInputs merge;
        QByteArray nodesDigest;  // of the stored node list the conversion read
        quint64 configVersion = 0;
        std::optional<ControllerEndpoint> controller;
    };

    QCoro::Task<bool> buildOnce();
    // True when the stored configuration already is what a build from these inputs makes.
    QCoro::Task<bool> isCurrent(QString uid, ConversionInputs conversion, MergeInputs merge);
    // Hands the controller of `config` on. False when it names none it can use.
    bool handOverController(const std::optional<ControllerEndpoint> &endpoint);
    void showFailure(const QString &detail);

    OVUser &user_;
    std::unique_ptr<OVSingboxConversion> conversion_;
    std::shared_ptr<Feedback> feedback_;
    std::shared_ptr<ControllerEndpointSink> sink_;
    bool running_ = false;
    std::optional<QPromise<bool>> rerun_;  // the rerun that requests made meanwhile wait for
    quint64 started_ = 0;
    std::optional<BuiltFrom> lastBuilt_;
};

}  // namespace ov
