#pragma once

#include <QJsonValue>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

#include "orvane/pages/over_the_wall_navigation/navigation_home_page_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

class OVLoadingTicket;

// The portal home's controller, alive while its page is: loads the banners and then the home
// data, keeps the tips flag, hides categories and opens the entries. Views rebuild on "page";
// the carousel alone on "banner".
class NavigationHomePageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kPageUpdate = QStringLiteral("page");
    static inline const QString kBannerUpdate = QStringLiteral("banner");
    static constexpr int kHotSitesShown = 10;

    explicit NavigationHomePageLogic(QObject *parent = nullptr);
    ~NavigationHomePageLogic() override;

    NavigationHomePageState &state() { return state_; }

    void onInit();
    // The banners, then the home data, then the page. Never raises.
    QCoro::Task<void> onReady();
    void hideFirstNav(bool neverTips = false);
    void onSupportChat();

    void setBannerIndex(int index);
    // Reports the banner's tap and opens its target.
    void tapBanner(int index);
    // Opens the hot site's address; reports the tap only when it opens in the browser.
    void tapHotSite(int index);
    // Reports the tap and opens the portal page on the category's tab (sign-in first).
    void tapCategory(int position);
    // Opens the portal page on its ranking tab (sign-in first).
    void openPortal();
    // After the category slider removed a category from the list: its id joins the stored
    // hidden list for good.
    void addToHideList(const QJsonValue &id);

    // A hot site's title as its tile shows it: without blanks.
    static QString hotSiteTitle(const QJsonObject &site);

private:
    QCoro::Task<void> getBanner();
    QCoro::Task<void> getHomeNav();

    NavigationHomePageState state_;
    std::unique_ptr<OVLoadingTicket> loading_;
};

}  // namespace ov
