/*
 * Loads the community channels, keeps them in the state that the page draws from, and carries out
 * taps on them. Loading runs as a detached coroutine that ends with a list update, on which the
 * views rebuild. The static helpers map an icon name to an asset or a web address and choose the
 * banner.
 */
#include "orvane/pages/community/community_page_logic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/route/link_policy.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/asset_checker.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

CommunityPageLogic::CommunityPageLogic(QObject *parent) : OVLogic(parent) {}

// Defined here because the header only declares OVLoadingTicket, and unique_ptr needs the full
// type to delete it.
CommunityPageLogic::~CommunityPageLogic() = default;

void CommunityPageLogic::onReady() { startDetached(fetchCommunityList(), "load the community links"); }

QCoro::Task<void> CommunityPageLogic::fetchCommunityList() {
    // The page may close during the request, taking this object with it. After the co_await no
    // member may be touched until self has been checked.
    QPointer<CommunityPageLogic> self(this);
    loading_ = std::make_unique<OVLoadingTicket>();
    std::optional<QVariantMap> reply;
    try {
        reply = co_await OVReqUtils::shared().get(kPath);
    } catch (...) {
        // Reported by the request layer; the list stays as it was.
    }
    if (!self) co_return;
    if (reply) {
        const std::optional<CommunityModel> model = CommunityModel::fromJson(QJsonObject::fromVariantMap(*reply));
        // An unreadable reply, or one with missing or empty "data", leaves the earlier channels in
        // place.
        if (model && model->data && !model->data->isEmpty()) state_.communityList = *model->data;
    }
    // Follows the list, not the request: a failed reload with three channels kept still shows
    // them, while a failed first load shows the empty view.
    state_.showEmpty = state_.communityList.isEmpty();
    loading_.reset();
    update({kListUpdate});
}

void CommunityPageLogic::tapChannel(const CommunityModelData &channel) {
    if (channel.isEmail()) {
        if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(channel.link.value_or(QString()));
        OVToast::show(S::current().community_copy_success());
        return;
    }
    if (channel.link && !channel.link->isEmpty()) LinkPolicy::openExternal(*channel.link);
}

// The pattern needs at least one character and rejects "a/b" or "a.b", so such names are not
// looked up.
bool CommunityPageLogic::hasLocalIcon(const QString &icon) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return plain.match(icon).hasMatch() && AssetChecker::shared().isAssetExist(localIcon(icon));
}

QString CommunityPageLogic::localIcon(const QString &icon) {
    return OVImgUtils::imgName(QStringLiteral("community/icon_community_") + icon + QStringLiteral(".png"));
}

// Encoding turns "a b" into "a%20b" and a slash into "%2F", which keeps the name a single path
// segment.
QString CommunityPageLogic::getNetworkImageUrl(const QString &icon) {
    return OVReqUtils::firstWeb().value_or(QString()) + QStringLiteral("community/") +
           QString::fromLatin1(QUrl::toPercentEncoding(icon)) + QStringLiteral(".png");
}

QString CommunityPageLogic::bannerAsset() {
    const QString locale = S::current().locale();
    // Only these two exact locale names get the Chinese banner.
    const bool chinese = locale == QLatin1String("zh-CN") || locale == QLatin1String("zh-Hant-HK");
    return OVImgUtils::imgName(chinese ? QStringLiteral("community/icon_community_desk_zh.png")
                                       : QStringLiteral("community/icon_community_desk_en.png"));
}

}  // namespace ov

#include "moc_community_page_logic.cpp"
