#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "orvane/utils/ov_config_patches.h"

namespace ov {

// What one conversion needs besides the user's uid, read when the build starts.
struct ConversionInputs {
    bool uiTemplate = false;
    QString serverProtocol = QStringLiteral("NEW_TCP");
    QString dedicatedLineProtocol = QStringLiteral("NEW_TCP");
    QString handshakeDomain;
    QString storedNodeList;  // "keyNodeList" as stored
    PatchSettings patches;   // its working directory is asked for during the conversion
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

    // Never raises. The JSON work runs on a worker thread.
    QCoro::Task<Outcome> ovConvertSingboxConfig(QString uid, ConversionInputs inputs);

    // The host's answer decoded and patched, with a fresh controller secret. Pure: runs on any
    // thread.
    static Outcome patched(const QString &answer, const PatchSettings &patches);

    // The protocol name the script takes for a protocol setting.
    static QString mapProtocolToOutbound(const QString &protocol);
    // `text` without any white-space character, also inside quoted values.
    static QString withoutWhiteSpace(const QString &text);

    static Sources applicationSources();

private:
    QString decipheredAsset(const QString &asset) const;

    Sources sources_;
};

}  // namespace ov
