/*
 * Turns deciphered assets and a node list into a patched configuration, with the host's conversion
 * script doing the middle step. One coroutine drives it: it deciphers script and template, takes
 * the stored node list or fetches one, sends everything over the method channel, then decodes and
 * patches the answer on a worker. Steps that cannot go on throw ConversionFailure, and the
 * coroutine turns that into a Failed outcome, so callers get a result and not an exception. The
 * cache of deciphered assets belongs to the conversion object and is used only before the first
 * wait; after it the coroutine works on its own copies.
 */
#include "orvane/utils/ov_singbox_conversion.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <QCoro/QCoroFuture>

#include <exception>

#include "engine/arg_check.h"
#include "engine/threads.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/utils/conversion_node_list.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/ov_common_utils.h"

namespace ov {

namespace {

const QString kConvertMethod = QStringLiteral("convertSingboxConfig");

// The message is held as UTF-8, which is how the catch blocks read what() back, so text outside
// ASCII survives the trip through std::runtime_error.
class ConversionFailure : public std::runtime_error {
public:
    explicit ConversionFailure(const QString &what) : std::runtime_error(what.toStdString()) {}
};

std::optional<QString> loadResourceAsset(const QString &asset) {
    QFile file(QStringLiteral(":/") + asset);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Latin-1 maps every byte to one character, so no byte of the stored text is rejected or
    // merged before it is deciphered.
    return QString::fromLatin1(file.readAll());
}

QCoro::Task<std::optional<QVariantMap>> fetchNodesThroughService() {
    co_return co_await OVReqUtils::shared().get(OVSingboxConversion::kNodesPath);
}

// The engine layer's working directory; before it has learned it, the host's answer to the same
// question.
QCoro::Task<std::optional<QString>> engineWorkingDir() {
    // An empty directory counts as unknown, here and for the host's answer below, so patches never
    // receive an empty path from this function.
    if (const std::optional<QString> known = OVSingBoxMacOS::shared().getCurrentWorkingDir(); known && !known->isEmpty())
        co_return known;
    const std::optional<engine::MethodChannel> channel = OrVaneChannel::shared();
    if (!channel) co_return std::nullopt;
    const engine::MethodResponse response = co_await channel->call(QStringLiteral("getUserHomeWorkingPath"));
    if (!response.isSuccess() || !engine::args::isText(response.value)) co_return std::nullopt;
    const QString dir = response.value.toString();
    if (dir.isEmpty()) co_return std::nullopt;
    co_return dir;
}

// Accepts only a JSON object at the top: "[]" parses but is refused, and an empty text already
// fails as a parse error. The reported offset counts UTF-8 bytes, not characters of `text`.
QJsonObject decodeObject(const QString &text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw ConversionFailure(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject()) throw ConversionFailure(QStringLiteral("the configuration is not a JSON object"));
    return document.object();
}

}  // namespace

OVSingboxConversion::OVSingboxConversion() : OVSingboxConversion(applicationSources()) {}

OVSingboxConversion::OVSingboxConversion(Sources sources) : sources_(std::move(sources)) {}

OVSingboxConversion::Sources OVSingboxConversion::applicationSources() {
    return Sources{loadResourceAsset, fetchNodesThroughService, engineWorkingDir, &OVCommonUtils::fetchRemoteRuleSet};
}

// Case does not matter: "grpc" becomes "GRPC" and gives "vlessGrpc". An empty or unknown setting
// is no error and falls back to "vless".
QString OVSingboxConversion::mapProtocolToOutbound(const QString &protocol) {
    const QString upper = protocol.toUpper();
    if (upper == QLatin1String("NEW_TCP")) return QStringLiteral("anytls");
    if (upper == QLatin1String("GRPC")) return QStringLiteral("vlessGrpc");
    if (upper == QLatin1String("UDP")) return QStringLiteral("hy2");
    return QStringLiteral("vless");
}

QString OVSingboxConversion::withoutWhiteSpace(const QString &text) {
    // The Unicode option lets \s match separators such as U+3000 too. Example: { "a": "x y" }
    // becomes {"a":"xy"}.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString stripped = text;
    return stripped.remove(whiteSpace);
}

// The outcome starts as Failed and turns Converted only after the last patch. An exception on the
// way therefore leaves just the error text, and the half-patched object is dropped with the local
// `config`.
OVSingboxConversion::Outcome OVSingboxConversion::patched(const QString &answer, const PatchSettings &patches) {
    Outcome outcome;
    try {
        QJsonObject config = decodeObject(answer);
        OVConfigPatches::addTunName(config);
        OVConfigPatches::applyAfterConversion(config, patches);
        OVConfigPatches::secureController(config, OVConfigPatches::newControllerSecret());
        outcome.kind = Outcome::Kind::Converted;
        outcome.config = std::move(config);
    } catch (const std::exception &error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    return outcome;
}

QString OVSingboxConversion::fetchedNodes(const QString &data) {
    const QString json = OVCommonUtils::ovSafeDecode(data);
    return ConversionNodeList::of(json, NodeListDecoder::parseJson(json));
}

// The stored text is loaded on every call and compared with the remembered one, so a changed asset
// is deciphered again and a missing one fails even if it was cached. An entry does not record
// `whiteSpaceFree`, so each asset must be asked for with the same flag every time: false for the
// script, true for both templates. A failed deciphering leaves the cache as it was.
QString OVSingboxConversion::decipheredAsset(const QString &asset, bool whiteSpaceFree) {
    const std::optional<QString> stored = sources_.loadAsset ? sources_.loadAsset(asset) : std::nullopt;
    if (!stored) throw ConversionFailure(asset + QStringLiteral(" is missing"));
    const auto known = assets_.constFind(asset);
    if (known != assets_.constEnd() && known->stored == *stored) return known->text;
    QString text;
    try {
        text = OVCommonUtils::ovDecryptStr(*stored);
    } catch (const std::exception &error) {
        throw ConversionFailure(asset + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    if (whiteSpaceFree) text = withoutWhiteSpace(text);
    assets_.insert(asset, DecipheredAsset{*stored, text});
    return text;
}

void OVSingboxConversion::refreshRuleSets() const {
    if (sources_.refreshRuleSets) sources_.refreshRuleSets();
}

QCoro::Task<OVSingboxConversion::Outcome> OVSingboxConversion::ovConvertSingboxConfig(QString uid, ConversionInputs inputs,
                                                                                     WorkerStep then) {
    // Only copies are used past the first wait: the conversion object may be replaced meanwhile.
    const Sources sources = sources_;
    Outcome outcome;
    try {
        // Both assets are read before any co_await because this uses members of the object. The
        // script keeps its white space, since without it `return x` would become `returnx`; the
        // template is stripped.
        const QString script = decipheredAsset(kScriptAsset, false);
        const QString sample = decipheredAsset(inputs.uiTemplate ? kUiTemplateAsset : kTemplateAsset, true);
        if (sources.refreshRuleSets) sources.refreshRuleSets();
        const QString mode = mapProtocolToOutbound(inputs.serverProtocol);
        const QString ptType = mapProtocolToOutbound(inputs.dedicatedLineProtocol);

        QString nodeList;
        NodeListCache::Decoded storedNodes;
        // Deciphered and made ready for the script once per list, with the decoding the rest
        // of the App reads.
        auto decoding = NodeListCache::shared().stored();
        storedNodes = co_await decoding;
        // No stored list and a blank one are treated alike: both lead to a fetch.
        if (storedNodes && !storedNodes->isBlank) {
            nodeList = storedNodes->conversionNodes;
        } else {
            const std::optional<QVariantMap> reply = co_await sources.fetchNodes();
            // No reply ends the build with a kind of its own, before the host is called, so the
            // caller can tell it from a failure. Errors raised by the fetch land in the catch
            // blocks instead.
            if (!reply) {
                outcome.kind = Outcome::Kind::NothingFetched;
                co_return outcome;
            }
            const QVariant data = reply->value(QStringLiteral("data"));
            if (!engine::args::isText(data)) throw ConversionFailure(QStringLiteral("the node list is not a text"));
            QFuture<QString> reading = engine::async(&OVSingboxConversion::fetchedNodes, data.toString());
            nodeList = co_await reading;
        }

        // The host gets its arguments under exactly these keys, so their spelling, "sampleJsoan"
        // included, is part of the interface and cannot be changed on this side alone.
        QVariantMap request;
        request.insert(QStringLiteral("injectJS"), script);
        request.insert(QStringLiteral("sampleJsoan"), sample);
        request.insert(QStringLiteral("nodeList"), nodeList);
        request.insert(QStringLiteral("uuid"), uid);
        request.insert(QStringLiteral("mode"), mode);
        request.insert(QStringLiteral("convertIplc"), true);
        request.insert(QStringLiteral("ptType"), ptType);
        request.insert(QStringLiteral("handshakeDomain"), inputs.handshakeDomain);
        const std::optional<engine::MethodChannel> channel = OrVaneChannel::shared();
        engine::MethodResponse response;  // not implemented while no channel is installed
        if (channel) response = co_await channel->call(kConvertMethod, request);
        // The code stands in only for a null message; an empty message that is not null is passed
        // on as it is.
        if (response.isError()) throw ConversionFailure(response.message.isNull() ? response.code : response.message);
        if (response.isNotImplemented()) throw ConversionFailure(kConvertMethod + QStringLiteral(" is not available"));
        // An answer that is not a text becomes an empty one, which decodeObject rejects later, so
        // it still ends as Failed.
        const QString answer = engine::args::isText(response.value) ? response.value.toString() : QString();

        const std::optional<QString> workingDir = co_await sources.workingDir();
        if (!workingDir) throw ConversionFailure(QStringLiteral("the working directory is not known"));
        // Must be set before the lambda below copies `inputs.patches`; the worker sees only that
        // copy.
        inputs.patches.workingDir = *workingDir;
        // A large configuration takes a while to decode and patch: not on the UI thread.
        QFuture<Outcome> patching =
            engine::async([answer, patches = inputs.patches, storedNodes = std::move(storedNodes), then = std::move(then)] {
                Outcome converted = patched(answer, patches);
                // Set before `then` runs, so the caller's step can already read the node list's
                // decoding. A failed conversion skips the step and is returned with its error.
                converted.storedNodes = storedNodes;
                if (then && converted.kind == Outcome::Kind::Converted) then(converted);
                return converted;
            });
        outcome = co_await patching;
    } catch (const std::exception &error) {
        outcome.kind = Outcome::Kind::Failed;
        outcome.error = QString::fromUtf8(error.what());
    } catch (...) {
        // Something not derived from std::exception carries no readable text, hence the fixed
        // wording.
        outcome.kind = Outcome::Kind::Failed;
        outcome.error = QStringLiteral("unknown error");
    }
    co_return outcome;
}

}  // namespace ov
