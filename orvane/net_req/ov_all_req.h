#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

#include "orvane/net_req/ov_base_response.h"
#include "orvane/net_req/ov_pop_notice_model.h"
#include "orvane/net_req/ov_reward_info.h"
#include "orvane/net_req/ov_version_info.h"
#include "orvane/pages/node_list/node_model.h"
#include "orvane/pages/notices_list/notice_list_model.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_banner_entity.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_entity.h"

namespace ov {

// The service operations several screens share, one per endpoint, each sent through the
// request client (OVReqUtils::shared()). Unless an operation says otherwise, the request
// client's errors reach the caller unchanged, and a reply without the expected shape raises
// ReplyTypeError naming what did not read. UI thread only.
class OVAllReq {
public:
    static inline const QString kVersionInfoPath = QStringLiteral("/app/tourist/ovneedUpdatene");
    static inline const QString kPopNoticePath = QStringLiteral("/app/customer/ovgetPopNoticege");
    static inline const QString kNodesPath = QStringLiteral("/app/customer/ovgetNodesgs");
    static inline const QString kColNodesPath = QStringLiteral("/app/customer/ovgetDiyNodesgs");
    static inline const QString kOnOffPath = QStringLiteral("/app/customer/ovOnOffof");
    static inline const QString kUrgentNoticePath = QStringLiteral("/app/customer/ovgetUrgentNoticege");
    static inline const QString kNoticesPath = QStringLiteral("/app/customer/ovgetNormalNoticege");
    static inline const QString kHomeNavigationPath = QStringLiteral("/app/tourist/getHomeNavigation");
    static inline const QString kBannerPath = QStringLiteral("/app/tourist/getBanner");
    static inline const QString kRewardInfoPath = QStringLiteral("/app/customer/ovgetRewardInfogo");
    static inline const QString kNavigationPath = QStringLiteral("/app/tourist/getNavigation");
    static inline const QString kNavigationByTotalsortPath = QStringLiteral("/app/tourist/getNavigationByTotalsort");
    static inline const QString kNodeSwitchPath = QStringLiteral("/app/tourist/ovNodeSwitchns");
    static inline const QString kNavigationClickPath = QStringLiteral("/app/tourist/cntNavigation");
    static inline const QString kColNodePath = QStringLiteral("/app/customer/ovdiyNodesds");
    static inline const QString kFillInviteCodePath = QStringLiteral("/app/customer/ovfillInviteCodefe");

    static constexpr std::chrono::milliseconds kSwitchOnTimeout{2000};
    static constexpr std::chrono::milliseconds kSwitchOffTimeout{3000};
    static constexpr std::chrono::milliseconds kNavigationClickTimeout{30000};

    // The update record from the reply's data. With a `limit` the request ends by then, in the
    // host too.
    static QCoro::Task<OVVersionInfo> ovGetVersionInfo(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // The pop-up notice; none on any failure.
    static QCoro::Task<std::optional<OVPopNoticeModel>> ovPopNotice();
    // The node list, in the service's order. A list that reads completely is stored as sent
    // under "keyNodeList" and starts a configuration build; on any failure the stored list is
    // served instead (empty when none is stored), and only its failure reaches the caller. A
    // call while the list is on its way under the same session gets that list: at tens of
    // thousands of nodes a second download at once costs megabytes and a core for nothing. A list
    // that comes after its session ended is neither stored, built nor served: RequestError.
    static QCoro::Task<QList<NodeModel>> ovGetNodes();
    // The user's favourite nodes; empty on any failure.
    static QCoro::Task<QList<NodeModel>> ovGetColNodes();
    // The user's favourite nodes; none on any failure, so that a failure is not taken for an
    // empty set.
    static QCoro::Task<std::optional<QList<NodeModel>>> ovTryGetColNodes();
    // Report this device connected or disconnected. ReplyTypeError without a device id or a
    // reply.
    static QCoro::Task<OVBaseResponse> ovSwitchOn();
    static QCoro::Task<OVBaseResponse> ovSwitchOff();
    // The urgent notice line; none on any failure or when the data is not a text.
    static QCoro::Task<std::optional<QString>> ovGetUrgentNotice();
    // The notifications list; none when the data is null or absent. `params` is sent as the
    // query only when not empty.
    static QCoro::Task<std::optional<NoticeListModel>> ovGetNotices(QVariantMap params = {});
    // The reply's data as it came (null without a reply).
    static QCoro::Task<QVariant> getHomeNavigation();
    static QCoro::Task<QList<OverTheWallNavigationBannerEntity>> getOverTheWallNavigationBanner();
    static QCoro::Task<OVRewardInfo> ovGetRewardInfo();
    static QCoro::Task<QList<OverTheWallNavigationEntity>> getOverTheWallNavigationList(qint64 parentId);
    // The reply's data as it came (null without a reply).
    static QCoro::Task<QVariant> getNavigationByTotalsort();
    // Never raises.
    static QCoro::Task<void> ovReportNodeSwitch(QString nodeIp);
    // The reply map.
    static QCoro::Task<std::optional<QVariantMap>> overTheWallNavigationClick(qint64 id);
    // Saves the favourites; the node list page sends {"nodesIp": addresses joined by ","}.
    static QCoro::Task<void> ovColNode(QVariantMap body);
    static QCoro::Task<void> ovFillInviteCode(QString code);

private:
    static QCoro::Task<QList<NodeModel>> downloadNodes();
    static QCoro::Task<QList<NodeModel>> cachedNodes();
    static QCoro::Task<OVBaseResponse> switchDevice(QString operation, std::chrono::milliseconds timeout);
};

}  // namespace ov
