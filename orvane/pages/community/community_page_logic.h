#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

#include "orvane/pages/community/community_page_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

class OVLoadingTicket;

// The community page's controller, alive as long as its page: loads the channels and acts on a
// tapped one. Views rebuild on "list".
class CommunityPageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kPath = QStringLiteral("/app/ccss/getCommunityLink");
    static inline const QString kListUpdate = QStringLiteral("list");

    explicit CommunityPageLogic(QObject *parent = nullptr);
    ~CommunityPageLogic() override;

    CommunityPageState &state() { return state_; }

    void onReady();
    // Loads the channels under the loading box; a reply with channels replaces the list, any
    // failure keeps it; the empty view shows while the list is empty. Never raises.
    QCoro::Task<void> fetchCommunityList();
    // The e-mail entry copies its address; any other opens its link when it is a web or mail
    // link.
    void tapChannel(const CommunityModelData &channel);

    // Only plain names ([A-Za-z0-9_-]) are looked up among the assets.
    static bool hasLocalIcon(const QString &icon);
    static QString localIcon(const QString &icon);
    // The first web base, "community/", the name as one encoded path segment, ".png".
    static QString getNetworkImageUrl(const QString &icon);
    // The banner for the current language.
    static QString bannerAsset();

private:
    CommunityPageState state_;
    std::unique_ptr<OVLoadingTicket> loading_;
};

}  // namespace ov
