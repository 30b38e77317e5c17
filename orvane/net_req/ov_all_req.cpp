#include "orvane/net_req/ov_all_req.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <chrono>

#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/request_error.h"
#include "orvane/pages/node_list/node_list_cache.h"
#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/outside_text.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"

namespace ov {

namespace {

// Keys of the reply and of the parameters sent.
const QString kData = QStringLiteral("data");
const QString kDeviceId = QStringLiteral("deviceId");
const QString kOperation = QStringLiteral("operation");
const QString kParentId = QStringLiteral("parentId");
const QString kNodeIp = QStringLiteral("nodeIp");
const QString kId = QStringLiteral("id");
const QString kInviteCode = QStringLiteral("inviteCode");

// The node list download in progress and the session it was asked under.
struct NodesOnTheirWay {
    quint64 session = 0;
    QFuture<QList<NodeModel>> list;
};
NodesOnTheirWay &nodesOnTheirWay() {
    static NodesOnTheirWay onTheirWay;
    return onTheirWay;
}

// The reply's "data"; undefined without a reply or when it is absent or null.
QJsonValue dataOf(const std::optional<QVariantMap> &reply) {
    if (!reply) return QJsonValue(QJsonValue::Undefined);
    const QJsonValue data = QJsonValue::fromVariant(reply->value(kData));
    return data.isNull() ? QJsonValue(QJsonValue::Undefined) : data;
}

// The data as a `Model`; ReplyTypeError names what did not read.
template <typename Model>
Model readModel(const QJsonValue &data, const QString &path) {
    if (!data.isObject()) throw ReplyTypeError(path, QStringLiteral("data: expected a map"));
    QString error;
    std::optional<Model> model = Model::fromJson(data.toObject(), &error);
    if (!model) throw ReplyTypeError(path, QStringLiteral("data.") + error);
    return std::move(*model);
}

// Each element of the data list as an `Entity`; every element must be a map.
template <typename Entity>
QList<Entity> readEntities(const QJsonValue &data, const QString &path) {
    if (!data.isArray()) throw ReplyTypeError(path, QStringLiteral("data: expected a list"));
    const QJsonArray array = data.toArray();
    QList<Entity> entities;
    entities.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) throw ReplyTypeError(path, QStringLiteral("data[%1]: expected a map").arg(i));
        entities << Entity::fromJson(array.at(i).toObject());
    }
    return entities;
}

RequestOptions timeout(std::chrono::milliseconds limit) { return RequestOptions{limit}; }

// A map of one entry. Built outside the coroutines: GCC 12 rejects a braced map there.
QVariantMap one(const QString &key, const QVariant &value) {
    QVariantMap map;
    map.insert(key, value);
    return map;
}

// The engine configuration follows the node list; the build reads the stored list through
// NodeListCache, which hands it the decoding made here.
void startConfigurationBuild() { startDetached(OVUser::shared().generateSingboxConfig(), "configuration build"); }

// A list asked for under a session that has ended (signed out, or signed in again) is nobody's.
void checkSession(quint64 asked) {
    if (OVUser::shared().session() != asked) throw RequestError::sessionEnded(OVAllReq::kNodesPath);
}

}  // namespace

QCoro::Task<OVVersionInfo> OVAllReq::ovGetVersionInfo(std::optional<std::chrono::milliseconds> limit) {
    RequestOptions options;
    options.totalTimeout = limit;
    auto fetching = OVReqUtils::shared().get(kVersionInfoPath, {}, options);
    const auto reply = co_await fetching;
    co_return readModel<OVVersionInfo>(dataOf(reply), kVersionInfoPath);
}

QCoro::Task<std::optional<OVPopNoticeModel>> OVAllReq::ovPopNotice() {
    try {
        const auto reply = co_await OVReqUtils::shared().get(kPopNoticePath);
        const QJsonValue data = dataOf(reply);
        if (!data.isObject()) co_return std::nullopt;
        co_return OVPopNoticeModel::fromJson(data.toObject());
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QList<NodeModel>> OVAllReq::ovGetNodes() {
    const quint64 session = OVUser::shared().session();
    NodesOnTheirWay &onTheirWay = nodesOnTheirWay();
    if (onTheirWay.list.isRunning() && onTheirWay.session == session) {
        const QFuture<QList<NodeModel>> list = onTheirWay.list;
        co_await qCoro(list).waitForFinished();
        // A download that ended without an answer (the process is ending) serves nobody.
        if (list.resultCount() > 0) co_return list.result();
    }
    QPromise<QList<NodeModel>> promise;
    promise.start();
    onTheirWay = {session, promise.future()};
    try {
        QList<NodeModel> nodes = co_await downloadNodes();
        promise.addResult(nodes);
        promise.finish();
        co_return nodes;
    } catch (...) {
        promise.setException(std::current_exception());
        promise.finish();
        throw;
    }
}

QCoro::Task<QList<NodeModel>> OVAllReq::downloadNodes() {
    const quint64 session = OVUser::shared().session();
    NodeListCache &cache = NodeListCache::shared();
    NodeListCache::Decoded fetched;
    QString text;
    try {
        const auto reply = co_await OVReqUtils::shared().get(kNodesPath);
        // Read straight from the reply: the text can be megabytes.
        const QVariant data = reply ? reply->value(kData) : QVariant();
        if (data.typeId() == QMetaType::QString) {
            // Every node reads before anything is stored: a list with one bad node must not
            // replace the list the fallback serves.
            text = data.toString();
            fetched = co_await cache.decode(text);
        }
    } catch (...) {
        fetched.reset();
    }
    checkSession(session);
    if (fetched && fetched->nodes) {
        // The list as stored already: the configuration was built from it when it was stored.
        auto comparing = cache.isStored(fetched);
        const bool stored = co_await comparing;
        checkSession(session);
        if (stored) co_return *fetched->nodes;
        // Stored as sent (still enciphered). A list that cannot be stored is not served either:
        // the configuration build would not see it.
        auto storing = cache.store(std::exchange(text, QString()), fetched);
        const bool kept = co_await storing;
        checkSession(session);
        if (kept) {
            startConfigurationBuild();
            co_return *fetched->nodes;
        }
    }
    co_return co_await cachedNodes();
}

QCoro::Task<QList<NodeModel>> OVAllReq::cachedNodes() {
    const NodeListCache::Decoded stored = co_await NodeListCache::shared().stored();
    // A stored text that is not a list starts no build.
    if (!stored->isList) throw ReplyTypeError(kNodesPath, QStringLiteral("stored ") + stored->error);
    startConfigurationBuild();
    if (!stored->nodes) throw ReplyTypeError(kNodesPath, QStringLiteral("stored ") + stored->error);
    co_return *stored->nodes;
}

QCoro::Task<QList<NodeModel>> OVAllReq::ovGetColNodes() {
    co_return (co_await ovTryGetColNodes()).value_or(QList<NodeModel>());
}

QCoro::Task<std::optional<QList<NodeModel>>> OVAllReq::ovTryGetColNodes() {
    try {
        const auto reply = co_await OVReqUtils::shared().get(kColNodesPath);
        if (!reply) co_return std::nullopt;
        const QJsonValue data = dataOf(reply);
        // No data is a user without favourites; data of another kind is a reply gone wrong.
        if (data.isUndefined()) co_return QList<NodeModel>();
        if (!data.isArray()) co_return std::nullopt;
        co_return NodeListDecoder::readNodes(data.toArray());
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<OVBaseResponse> OVAllReq::ovSwitchOn() { return switchDevice(QStringLiteral("on"), kSwitchOnTimeout); }

QCoro::Task<OVBaseResponse> OVAllReq::ovSwitchOff() { return switchDevice(QStringLiteral("off"), kSwitchOffTimeout); }

QCoro::Task<OVBaseResponse> OVAllReq::switchDevice(QString operation, std::chrono::milliseconds limit) {
    const QString deviceId = co_await OVCommonUtils::shared().ovGetDevId();
    if (deviceId.isEmpty()) throw ReplyTypeError(kOnOffPath, QStringLiteral("no device id"));
    QVariantMap body = one(kDeviceId, deviceId);
    body.insert(kOperation, operation);
    const auto reply = co_await OVReqUtils::shared().put(kOnOffPath, body, timeout(limit));
    if (!reply) throw ReplyTypeError(kOnOffPath, QStringLiteral("no reply"));
    co_return OVBaseResponse::fromJson(*reply);
}

QCoro::Task<std::optional<QString>> OVAllReq::ovGetUrgentNotice() {
    try {
        const auto reply = co_await OVReqUtils::shared().get(kUrgentNoticePath);
        const QJsonValue data = dataOf(reply);
        if (!data.isString()) co_return std::nullopt;
        co_return cappedText(data.toString(), ServiceTextLimits::kLine);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<NoticeListModel>> OVAllReq::ovGetNotices(QVariantMap params) {
    const auto reply = co_await OVReqUtils::shared().get(kNoticesPath, params);
    const QJsonValue data = dataOf(reply);
    if (data.isUndefined()) co_return std::nullopt;
    co_return readModel<NoticeListModel>(data, kNoticesPath);
}

QCoro::Task<QVariant> OVAllReq::getHomeNavigation() {
    const auto reply = co_await OVReqUtils::shared().get(kHomeNavigationPath);
    co_return reply ? reply->value(kData) : QVariant();
}

QCoro::Task<QList<OverTheWallNavigationBannerEntity>> OVAllReq::getOverTheWallNavigationBanner() {
    const auto reply = co_await OVReqUtils::shared().get(kBannerPath);
    co_return readEntities<OverTheWallNavigationBannerEntity>(dataOf(reply), kBannerPath);
}

QCoro::Task<OVRewardInfo> OVAllReq::ovGetRewardInfo() {
    const auto reply = co_await OVReqUtils::shared().get(kRewardInfoPath);
    co_return readModel<OVRewardInfo>(dataOf(reply), kRewardInfoPath);
}

QCoro::Task<QList<OverTheWallNavigationEntity>> OVAllReq::getOverTheWallNavigationList(qint64 parentId) {
    const auto reply = co_await OVReqUtils::shared().get(kNavigationPath, one(kParentId, parentId));
    co_return readEntities<OverTheWallNavigationEntity>(dataOf(reply), kNavigationPath);
}

QCoro::Task<QVariant> OVAllReq::getNavigationByTotalsort() {
    const auto reply = co_await OVReqUtils::shared().get(kNavigationByTotalsortPath);
    co_return reply ? reply->value(kData) : QVariant();
}

QCoro::Task<void> OVAllReq::ovReportNodeSwitch(QString nodeIp) {
    try {
        co_await OVReqUtils::shared().post(kNodeSwitchPath, one(kNodeIp, nodeIp));
    } catch (...) {
        // A missed report changes nothing for the user.
    }
}

QCoro::Task<std::optional<QVariantMap>> OVAllReq::overTheWallNavigationClick(qint64 id) {
    co_return co_await OVReqUtils::shared().post(kNavigationClickPath, one(kId, id),
                                                 timeout(kNavigationClickTimeout));
}

QCoro::Task<void> OVAllReq::ovColNode(QVariantMap body) { co_await OVReqUtils::shared().post(kColNodePath, body); }

QCoro::Task<void> OVAllReq::ovFillInviteCode(QString code) {
    co_await OVReqUtils::shared().post(kFillInviteCodePath, one(kInviteCode, code));
}

}  // namespace ov
