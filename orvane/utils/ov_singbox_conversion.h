#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "orvane/pages/node_list/node_list_cache.h"
#include "orvane/utils/ov_config_patches.h"

namespace ov {

// What one conversion needs besides the user's uid, read when the build starts.
struct ConversionInputs {
    bool uiTemplate = false;
    QString serverProtocol = QStringLiteral("NEW_TCP");
    QString dedicatedLineProtocol = QStringLiteral("NEW_TCP");
    QString handshakeDomain;
    PatchSettings patches;   // its working directory is asked for during the conversion

    bool operator==(const ConversionInputs &) const = default;
};

// The conversion stage of the configuration build: the enciphered script and template, the
// node list (stored, else fetched for this build only), the host's script run over them, then
// the client's patches and a fresh controller secret. UI thread only.
class OVSingboxConversion {
public:
    static inline const QString kScriptAsset = QStringLiteral("assets/sbin/enscript.dat");
    static inline const QString kTemplateAsset = QStringLiteral("assets/sbin/entemplate.dat");
    static inline const QString kUiTemplateAsset = QStringLiteral("assets/sbin/entemplate_ui.dat");
    static inline const QString kNodesPath = QStringLiteral("/app/customer/ovgetNodesgs");

    struct Outcome {
        enum class Kind { Converted, Failed, NothingFetched };
        Kind kind = Kind::Failed;
        QJsonObject config;  // Converted: the patched configuration
        QString error;       // Failed: what went wrong, for the toast
        // The decoding of the stored node list the script was handed; none for a list fetched
        // for this build.
        NodeListCache::Decoded storedNodes;
    };

    // Where each outside part comes from; the defaults are the application's own.
    struct Sources {
        // An asset's stored (enciphered) text; none when it is missing.
        std::function<std::optional<QString>(const QString &asset)> loadAsset;
        // GET of the node list: the reply map, none when the host answered nothing. Raises the
        // request client's errors.
        std::function<QCoro::Task<std::optional<QVariantMap>>()> fetchNodes;
        // The working directory; none when it is not known.
        std::function<QCoro::Task<std::optional<QString>>()> workingDir;
        // Starts the remote rule-set refresh without waiting for it.
        std::function<void()> refreshRuleSets;
    };

    OVSingboxConversion();
    explicit OVSingboxConversion(Sources sources);

    // The caller's next step over a converted outcome, run on the worker right after the
    // patches: the configuration is not handed to the UI thread and back.
    using WorkerStep = std::function<void(Outcome &converted)>;

    // Starts the remote rule-set refresh, as every conversion does.
    void refreshRuleSets() const;

    // Never raises. The JSON work runs on a worker thread.
    QCoro::Task<Outcome> ovConvertSingboxConfig(QString uid, ConversionInputs inputs, WorkerStep then = {});

    // The host's answer decoded and patched, with a fresh controller secret. Pure: runs on any
    // thread.
    static Outcome patched(const QString &answer, const PatchSettings &patches);

    // The protocol name the script takes for a protocol setting.
    static QString mapProtocolToOutbound(const QString &protocol);
    // `text` without any white-space character, also inside quoted values.
    static QString withoutWhiteSpace(const QString &text);
    // A fetched node list as the script is handed it: deciphered, then as ConversionNodeList
    // makes it. Runs on any thread.
    static QString fetchedNodes(const QString &data);

    static Sources applicationSources();

private:
    // The asset deciphered; `whiteSpaceFree` drops its white space too. Kept while the stored
    // text stays the same, so a build deciphers each asset once.
    QString decipheredAsset(const QString &asset, bool whiteSpaceFree);

    struct DecipheredAsset {
        QString stored;
        QString text;
    };
    Sources sources_;
    QHash<QString, DecipheredAsset> assets_;
};

}  // namespace ov
