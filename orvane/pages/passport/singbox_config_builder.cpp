/*
 * Builds the core's configuration text from the stored settings and the signed-in user, and keeps
 * the last result while its inputs are unchanged. A request either runs the builds itself or waits
 * on a promise shared with other requests. A build takes its inputs before its first wait, has the
 * conversion call the merge as a callback, then stores the text and passes the controller on.
 * After a wait, the builder and the session are checked before either is used again. The record of
 * the last complete build is dropped before a conversion and set again only after full success.
 */
#include "orvane/pages/passport/singbox_config_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <optional>

#include "engine/threads.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/ovsingbox/controller_endpoint.h"
#include "orvane/ovsingbox/controller_endpoint_sink.h"
#include "orvane/ovsingbox/singbox_build_settings.h"
#include "orvane/pages/account_setting/subpage/dns_setting/dns_setting_model.h"
#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/feedback.h"
#include "orvane/utils/json_reader.h"
#include "orvane/utils/log.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"

namespace ov {

namespace {

const QString kRules = QStringLiteral("rules");
const QString kOutbounds = QStringLiteral("outbounds");

// An empty text counts as absent: a user info whose field is "" gets the same fallback as no user
// info.
QString orDefault(const std::optional<QString> &value, const QString &fallback) {
    return value && !value->isEmpty() ? *value : fallback;
}

// Nothing stored, text that is no JSON object and an object the model rejects all end in the
// default model, so a damaged preference does not stop a build.
DNSSettingModel storedDnsSetting() {
    const QString stored = prefs::dnsSetting.value();
    if (stored.isEmpty()) return {};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (!document.isObject()) return {};
    return DNSSettingModel::fromJson(document.object()).value_or(DNSSettingModel());
}

QString textOf(const QJsonObject &config) { return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)); }

// The rule list at section → "rules"; ConfigPatchError when there is none.
QJsonArray rulesOf(const QJsonObject &config, const QString &section) {
    // A missing section reads as an empty object, so a configuration without "dns" ends in the
    // same error as one whose dns rules are not an array.
    const QJsonValue rules = config.value(section).toObject().value(kRules);
    if (!rules.isArray()) throw ConfigPatchError(section + QStringLiteral(".rules is not a list"));
    return rules.toArray();
}

// The section read from the configuration is a copy, so it has to be inserted again for the change
// to take effect. Other members of the section are kept.
void setRules(QJsonObject &config, const QString &section, const QJsonArray &rules) {
    QJsonObject object = config.value(section).toObject();
    object.insert(kRules, rules);
    config.insert(section, object);
}

// Only groups tagged "iplc" lose the free tags; other outbounds keep theirs. With members A, B, C
// and free tags B, C, the group keeps A; with B, C alone it becomes "direct". The configuration is
// written once, after the loop, so an error at a later outbound leaves it unchanged.
void removeFreeNodes(QJsonObject &config, const QStringList &freeTags) {
    if (!config.value(kOutbounds).isArray()) return;
    QJsonArray outbounds = config.value(kOutbounds).toArray();
    for (qsizetype i = 0; i < outbounds.size(); ++i) {
        if (!outbounds.at(i).isObject()) throw ConfigPatchError(QStringLiteral("outbounds[%1] is not an object").arg(i));
        QJsonObject outbound = outbounds.at(i).toObject();
        if (outbound.value(QStringLiteral("tag")) != QJsonValue(QStringLiteral("iplc"))) continue;
        if (!outbound.value(kOutbounds).isArray()) continue;
        QJsonArray kept;
        for (const QJsonValue &member : outbound.value(kOutbounds).toArray())
            if (!member.isString() || !freeTags.contains(member.toString())) kept.append(member);
        // The core refuses a group without members: with only free lines left, none is used.
        if (kept.isEmpty()) kept.append(QStringLiteral("direct"));
        outbound.insert(kOutbounds, kept);
        // The outbound is a copy too. Replacing in place keeps the order and the size, so the
        // running index stays valid.
        outbounds.replace(i, outbound);
    }
    config.insert(kOutbounds, outbounds);
}

// A build that ends after its session did (signed out, or signed in again, as whichever
// account) is nobody's: it neither stores its text nor hands on its controller.
bool sessionLives(const QPointer<OVUser> &user, quint64 session) { return user && user->session() == session; }

}  // namespace

MergeInputs MergeInputs::fromPreferences() {
    MergeInputs inputs;
    inputs.directDomains = prefs::directDomains.value() + OVReqUtils::directList();
    inputs.proxyDomains = prefs::proxyDomains.value();
    inputs.proxyDomainsEdited = prefs::proxyDomainsEdited.value();
    inputs.directIps = prefs::directIps.value();
    inputs.proxyIps = prefs::proxyIps.value();
    inputs.chinaMode = prefs::backCNMode.value();
    return inputs;
}

SingboxConfigBuilder::SingboxConfigBuilder(OVUser &user, std::unique_ptr<OVSingboxConversion> conversion)
    : user_(user), conversion_(std::move(conversion)) {}

// A rerun still promised ends with the promise: its waiters wake with false.
SingboxConfigBuilder::~SingboxConfigBuilder() = default;

ConversionInputs SingboxConfigBuilder::conversionInputsFromPreferences(const OVUser &user) {
    const std::optional<OVUserInfo> &info = user.userInfo();
    ConversionInputs inputs;
    inputs.uiTemplate = prefs::uiEnable.value();
    inputs.serverProtocol = prefs::serverProtocol.value();
    inputs.dedicatedLineProtocol = prefs::dedicatedLineProtocol.value();
    inputs.handshakeDomain = orDefault(info ? info->handshakeDomain : std::nullopt, SingboxBuildSettings::defaultHandshakeDomain());
    const DNSSettingModel dns = storedDnsSetting();
    PatchSettings &patches = inputs.patches;
    patches.localDns = dns.effectiveLocalDns();
    patches.remoteDns = dns.effectiveRemoteDns();
    patches.chinaMode = prefs::backCNMode.value();
    patches.chinaModeDns = orDefault(info ? info->dns : std::nullopt, SingboxBuildSettings::chinaModeDns());
    patches.ipv6 = prefs::ipv6.value();
    patches.fakeIp = prefs::fakeIp.value();
    patches.blockAds = prefs::blockAds.value();
    patches.disallowedProcesses = prefs::disallowedProcesses.value();
    patches.forcedProxyProcesses = prefs::forcedProxyProcesses.value();
    patches.bttProxyServer = orDefault(info ? info->wdas : std::nullopt, SingboxBuildSettings::bttProxyServer());
    return inputs;
}

// Takes nodes with type "1" and fromType "3". The decoded nodes are used when there are any;
// otherwise the raw list is parsed again and read field by field.
QStringList SingboxConfigBuilder::freeNodeTags(const DecodedNodeList &storedNodeList) {
    if (storedNodeList.isEmpty) return {};
    // Named exactly as the member the engine selects for a node.
    const auto tagOf = [](const QString &country, const QString &ip) {
        // Country "HK" with resolved address X gives "[hk] X". The tags are compared as whole
        // strings when the group is filtered, so a different case or spacing here would leave the
        // free nodes in.
        return QStringLiteral("[%1] %2").arg(country.toLower(), OVCommonUtils::resolveNodeRealIP(ip));
    };
    QStringList tags;
    if (storedNodeList.nodes) {
        for (const NodeModel &node : *storedNodeList.nodes) {
            if (node.type() == QLatin1String("1") && node.fromType() == QLatin1String("3"))
                tags << tagOf(node.country(), node.ip());
        }
        return tags;
    }
    // A list with a node that does not read: its free nodes are still left out.
    const std::optional<QJsonArray> nodes = storedNodeList.parseAgain();
    // During a merge this is caught before any step is completed, so the result holds the
    // conversion's text unpatched and is not ok.
    if (!nodes) throw ConfigPatchError(QStringLiteral("stored ") + storedNodeList.error);
    for (qsizetype i = 0; i < nodes->size(); ++i) {
        if (!nodes->at(i).isObject()) throw ConfigPatchError(QStringLiteral("stored node %1 is not an object").arg(i));
        // Fields read as the node model reads them: their text forms.
        const QJsonObject node = nodes->at(i).toObject();
        auto text = [&node](const char *key) { return JsonReader::textFormOf(node.value(QLatin1String(key))); };
        if (text("type") == QLatin1String("1") && text("fromType") == QLatin1String("3"))
            tags << tagOf(text("country"), text("ip"));
    }
    return tags;
}

// `config` is the working copy and `stored` the last state in which a whole step was done. If dns
// has no rule list, the direct domains are already in the route rules of `config` when the error
// comes, but `stored` is still the conversion's configuration, so the half-done step is dropped.
SingboxConfigBuilder::Merged SingboxConfigBuilder::merged(QJsonObject config, NodeListCache::Decoded storedNodeList,
                                                          const MergeInputs &inputs) {
    Merged result;
    QJsonObject stored = config;  // the text as the conversion stored it
    try {
        removeFreeNodes(config, freeNodeTags(*storedNodeList));

        const QString route = QStringLiteral("route");
        const QString dns = QStringLiteral("dns");
        setRules(config, route, OVUser::modifyRules(rulesOf(config, route), inputs.directDomains, false));
        setRules(config, dns, OVUser::modifyRules(rulesOf(config, dns), inputs.directDomains, true));
        stored = config;
        // IP lists go into the route rules only. Both are added before the next snapshot, so a
        // failure in the second drops the first as well.
        setRules(config, route, OVUser::addIpRules(rulesOf(config, route), inputs.directIps, QStringLiteral("direct")));
        setRules(config, route, OVUser::addIpRules(rulesOf(config, route), inputs.proxyIps, QStringLiteral("proxy")));
        stored = config;

        QStringList proxyDomains = inputs.proxyDomains;
        const QString check = SingboxBuildSettings::connectivityCheckDomain();
        // The connectivity check domain goes to one side or the other. With an unedited list [a]
        // the proxy list becomes [a, check]; in China mode check joins the cn3 list instead and
        // the proxy list is [a] again. An empty unedited list in China mode ends empty, and the
        // proxy step is skipped.
        if (!inputs.proxyDomainsEdited) proxyDomains << check;
        QStringList cn3Domains = SingboxBuildSettings::cn3Domains();
        if (inputs.chinaMode) {
            cn3Domains << check;
            proxyDomains.removeOne(check);
        }
        if (!proxyDomains.isEmpty()) {
            setRules(config, route, OVUser::addProxyDomainsRules(rulesOf(config, route), proxyDomains, false));
            setRules(config, dns, OVUser::addProxyDomainsRules(rulesOf(config, dns), proxyDomains, true));
            stored = config;
        }
        setRules(config, route, OVUser::addTVCN3Rules(rulesOf(config, route), cn3Domains, false));
        setRules(config, dns, OVUser::addTVCN3Rules(rulesOf(config, dns), cn3Domains, true));
        stored = config;
        result.ok = true;
    } catch (const ConfigPatchError &error) {
        qCWarning(lcConfig) << "configuration patches failed:" << error.what();
    }
    // Text and controller come from the same snapshot, so they match after a failure too.
    result.text = textOf(stored);
    result.controller = ControllerEndpoint::of(stored);
    return result;
}

// Requests A, B and C, with B and C arriving while A builds, make two builds: number 1 for A and
// number 2 for both B and C.
QCoro::Task<bool> SingboxConfigBuilder::generateSingboxConfig() {
    if (running_) {
        // One rerun after the running build serves every request made meanwhile. Its outcome
        // comes as a future: the wait reads nothing of this builder, which may be gone by then.
        if (!rerun_) {
            rerun_.emplace();
            rerun_->start();
        }
        const QFuture<bool> rerun = rerun_->future();
        // Waiting on the void form takes no result. A promise destroyed unfinished cancels its
        // future and leaves it without one, hence the count is checked before the result is read.
        co_await QFuture<void>(rerun);
        co_return rerun.resultCount() > 0 && rerun.result();
    }
    QPointer<SingboxConfigBuilder> self(this);
    running_ = true;
    quint64 build = ++started_;
    bool built = co_await buildOnce();
    if (!self) co_return false;
    Q_EMIT buildFinished(build, built);
    // `running_` stays true while the signal is emitted, so a slot that asks for a build in answer
    // to it queues a rerun, which this loop then serves.
    while (rerun_) {
        QPromise<bool> promise = std::move(*rerun_);
        // Cleared before the build starts: a request made during this rerun gets a promise of its
        // own and a further build, since this one may already have read the older settings.
        rerun_.reset();
        build = ++started_;
        built = co_await buildOnce();
        // The promise is local to the coroutine, so the waiters get their answer, false, even when
        // the builder was destroyed during the build.
        promise.addResult(self && built);
        promise.finish();
        if (!self) co_return false;
        Q_EMIT buildFinished(build, built);
    }
    running_ = false;
    // The first caller returns after all reruns and with the last outcome: if build 1 fails and
    // rerun 2 succeeds, it gets true.
    co_return built;
}

QCoro::Task<bool> SingboxConfigBuilder::buildOnce() {
    QPointer<SingboxConfigBuilder> self(this);
    QPointer<OVUser> user(&user_);
    const std::optional<OVUserInfo> &info = user_.userInfo();
    if (!info || !info->uid || info->uid->isEmpty()) co_return false;
    const QString uid = *info->uid;
    const quint64 session = user_.session();
    // No wait lies between the two reads, so both stages see the same preferences, such as one
    // value of China mode.
    ConversionInputs inputs = conversionInputsFromPreferences(user_);
    const MergeInputs mergeInputs = MergeInputs::fromPreferences();
    if (lastBuilt_) {
        auto checking = isCurrent(uid, inputs, mergeInputs);
        const bool current = co_await checking;
        if (!self || !sessionLives(user, session)) co_return false;
        if (current) {
            qCInfo(lcConfig) << "configuration inputs unchanged since the last build: the stored configuration stays";
            conversion_->refreshRuleSets();
            // The record is still there: only this method changes it, and builds do not overlap.
            co_return handOverController(lastBuilt_->controller);
        }
    }
    // From here on a failed or abandoned build leaves no record, so the next request does a full
    // build.
    lastBuilt_.reset();
    // Copies the inputs before they are moved into the conversion below.
    BuiltFrom from{uid, inputs, mergeInputs, {}, 0, std::nullopt};
    // Large configurations take a while to merge and encode: the merge follows the patches on
    // their worker thread, over the node list decoding the conversion read (none for a list
    // fetched for this build only: the stored list then holds no node).
    auto merging = std::make_shared<std::optional<Merged>>();
    // Captures the shared slot and the settings but not the builder, so it can run on the worker
    // after the builder is gone. The exchange empties the outcome's configuration, so the tree
    // does not travel back with it.
    auto merge = [merging, mergeInputs](OVSingboxConversion::Outcome &converted) {
        NodeListCache::Decoded stored = converted.storedNodes ? converted.storedNodes : std::make_shared<DecodedNodeList>();
        merging->emplace(merged(std::exchange(converted.config, QJsonObject()), std::move(stored), mergeInputs));
    };
    auto converting = conversion_->ovConvertSingboxConfig(uid, std::move(inputs), std::move(merge));
    OVSingboxConversion::Outcome outcome = co_await converting;
    if (!self || !sessionLives(user, session)) co_return false;
    if (outcome.kind != OVSingboxConversion::Outcome::Kind::Converted) {
        if (outcome.kind == OVSingboxConversion::Outcome::Kind::Failed) {
            qCWarning(lcConfig) << "configuration conversion failed:" << outcome.error;
            showFailure(QStringLiteral(":") + outcome.error);
        }
        // The previous text was merged when it was built: merging it again would repeat its
        // rules. Its controller is still the one a start of the core will use.
        auto restoring = user_.config();
        const std::optional<QString> previous = co_await restoring;
        if (!self || !sessionLives(user, session)) co_return false;
        if (!previous || previous->isEmpty()) co_return false;
        QFuture<std::optional<ControllerEndpoint>> reading = engine::async(&ControllerEndpoint::ofText, *previous);
        const std::optional<ControllerEndpoint> controller = co_await reading;
        if (!self || !sessionLives(user, session)) co_return false;
        // The result is ignored: the controller is passed on for the previous configuration, but
        // nothing was built, so the answer is false either way.
        handOverController(controller);
        co_return false;
    }

    if (!merging->has_value()) co_return false;  // a converted outcome is always merged
    const Merged result = std::move(**merging);
    merging->reset();
    // Stored before `ok` is looked at: after a failed patch the text of the last completed step is
    // kept, the failure is shown and no record is made.
    user_.setSingboxConfigString(result.text);
    if (!result.ok || !handOverController(result.controller)) {
        if (result.ok) qCWarning(lcConfig) << "the built configuration names no usable controller";
        showFailure(QString());
        co_return false;
    }
    // A list fetched for this build only is not kept: the next build fetches again.
    if (outcome.storedNodes && !outcome.storedNodes->isBlank) {
        from.nodesDigest = outcome.storedNodes->digest;
        // Read after the text was stored, so a later change of the version makes the record stale.
        from.configVersion = user_.configVersion();
        from.controller = result.controller;
        lastBuilt_ = std::move(from);
    }
    co_return true;
}

// The record is checked again after each wait, and the reference to it is taken only after the
// last one. Switching just ipv6 makes the conversion inputs differ and forces a build. An empty
// stored text does too, as there would be nothing to keep.
QCoro::Task<bool> SingboxConfigBuilder::isCurrent(QString uid, ConversionInputs conversion, MergeInputs merge) {
    QPointer<SingboxConfigBuilder> self(this);
    auto decoding = NodeListCache::shared().stored();
    const NodeListCache::Decoded stored = co_await decoding;
    if (!self || !lastBuilt_ || !stored || stored->isBlank) co_return false;
    QPointer<OVUser> user(&user_);
    auto reading = user_.config();
    const std::optional<QString> config = co_await reading;
    if (!self || !user || !lastBuilt_) co_return false;
    const BuiltFrom &last = *lastBuilt_;
    co_return last.uid == uid && last.conversion == conversion && last.merge == merge && last.nodesDigest == stored->digest &&
              last.configVersion == user_.configVersion() && config && !config->isEmpty();
}

// No endpoint is a failure. An endpoint with an empty url succeeds without calling the sink, and
// so does a usable one when no sink is set.
bool SingboxConfigBuilder::handOverController(const std::optional<ControllerEndpoint> &endpoint) {
    if (!endpoint) return false;
    if (endpoint->url.isEmpty()) return true;  // the engine keeps the address it has
    if (sink_) sink_->setDioUrl(endpoint->url, endpoint->secret);
    return true;
}

// The detail is joined on directly, so callers bring their own separator: ":" before an error, or
// an empty text for none.
void SingboxConfigBuilder::showFailure(const QString &detail) {
    if (feedback_) feedback_->showToast(S::current().ovConvertSingboxConfigFaild() + detail);
}

}  // namespace ov

#include "moc_singbox_config_builder.cpp"
