/*
 * Loads the portal home's data in two awaited steps and turns taps into click reports and
 * navigation. onReady awaits the banners, then the home data, and sends one page update whatever
 * the two requests gave. The stored hidden ids are read before the home request and filter the
 * categories after it. Tap positions index the lists in state_, so a view has to be built from
 * those same lists.
 */
#include "orvane/pages/over_the_wall_navigation/navigation_home_page_logic.h"

#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/pages/over_the_wall_navigation/navigation_store.h"
#include "orvane/route/app_router.h"
#include "orvane/route/link_policy.h"
#include "orvane/utils/json_reader.h"
#include "orvane/widgets/ov_loading.h"

namespace ov {

namespace {
// The objects of `array`; other elements are not entries.
QList<QJsonObject> objectsOf(const QJsonArray &array) {
    QList<QJsonObject> objects;
    for (const QJsonValue &value : array)
        if (value.isObject()) objects << value.toObject();
    return objects;
}
}  // namespace

NavigationHomePageLogic::NavigationHomePageLogic(QObject *parent) : OVLogic(parent) {}

NavigationHomePageLogic::~NavigationHomePageLogic() = default;

void NavigationHomePageLogic::onInit() { state_.showTips = NavigationStore::showTips(); }

QCoro::Task<void> NavigationHomePageLogic::onReady() {
    // The page may close and destroy this object while a request is pending, so each co_await is
    // followed by a check of this guarded pointer before a member is touched.
    QPointer<NavigationHomePageLogic> self(this);
    co_await getBanner();
    if (!self) co_return;
    co_await getHomeNav();
    if (!self) co_return;
    update({kPageUpdate});
}

QCoro::Task<void> NavigationHomePageLogic::getBanner() {
    QPointer<NavigationHomePageLogic> self(this);
    // The ticket is held until loading_ is reset or this object is destroyed.
    loading_ = std::make_unique<OVLoadingTicket>();
    try {
        QList<OverTheWallNavigationBannerEntity> banners = co_await OVAllReq::getOverTheWallNavigationBanner();
        if (!self) co_return;
        state_.banners = std::move(banners);
        // The old index could lie beyond the end of the new list.
        state_.bannerIndex = 0;
    } catch (...) {
        // Reported by the request layer; the banners stay.
    }
    // A failed request also lands here, possibly after the object is gone, hence the check.
    if (self) loading_.reset();
}

QCoro::Task<void> NavigationHomePageLogic::getHomeNav() {
    QPointer<NavigationHomePageLogic> self(this);
    loading_ = std::make_unique<OVLoadingTicket>();
    state_.hideList = NavigationStore::hideList();
    // On failure this stays invalid and converts to a JSON null, whose members are undefined; the
    // array test below then ends the method with the old lists intact.
    QVariant data;
    try {
        data = co_await OVAllReq::getHomeNavigation();
    } catch (...) {
    }
    if (!self) co_return;
    loading_.reset();
    const QJsonValue home = QJsonValue::fromVariant(data);
    const QJsonValue hot = home[QStringLiteral("hotNavigation")];
    const QJsonValue categories = home[QStringLiteral("category")];
    // The answer is taken in order: without a hot site array the categories are not looked at,
    // while a missing category array still leaves the new hot sites in place.
    if (!hot.isArray()) co_return;
    state_.hotNavigation = objectsOf(hot.toArray());
    if (!categories.isArray()) co_return;
    state_.category = objectsOf(categories.toArray());
    for (qint64 hidden : state_.hideList) {
        state_.category.removeIf([hidden](const QJsonObject &category) {
            // An id that is not a whole number gives an empty optional, which equals no hidden id,
            // so that category stays.
            return JsonReader::wholeNumber(category.value(QStringLiteral("id"))) == hidden;
        });
    }
}

// Without neverTips only the copy in state_ changes, so the next controller's onInit reads the
// stored flag again.
void NavigationHomePageLogic::hideFirstNav(bool neverTips) {
    if (neverTips) NavigationStore::neverShowTips();
    state_.showTips = false;
    update({kPageUpdate});
}

void NavigationHomePageLogic::onSupportChat() { LinkPolicy::supportChat(); }

void NavigationHomePageLogic::setBannerIndex(int index) {
    if (index == state_.bannerIndex) return;
    state_.bannerIndex = index;
    update({kBannerUpdate});
}

void NavigationHomePageLogic::tapBanner(int index) {
    if (index < 0 || index >= state_.banners.size()) return;
    // A copy, so the id and address hold even if the list in state_ is replaced during the two
    // calls.
    const OverTheWallNavigationBannerEntity banner = state_.banners.at(index);
    NavigationStore::reportClick(banner.id);
    LinkPolicy::open(banner.targetUrl);
}

void NavigationHomePageLogic::tapHotSite(int index) {
    if (index < 0 || index >= state_.hotNavigation.size()) return;
    const QJsonObject site = state_.hotNavigation.at(index);
    const QString url = site.value(QStringLiteral("url")).toString();
    // An external address is reported after the attempt to open it, and only if that succeeded;
    // other kinds of address are opened without a report.
    if (LinkPolicy::classify(url) == LinkPolicy::Action::External) {
        if (LinkPolicy::openExternal(url)) NavigationStore::reportClick(site.value(QStringLiteral("id")));
        return;
    }
    LinkPolicy::open(url);
}

void NavigationHomePageLogic::tapCategory(int position) {
    if (position < 0 || position >= state_.category.size()) return;
    const QJsonValue id = state_.category.at(position).value(QStringLiteral("id"));
    NavigationStore::reportClick(id);
    if (AppRouter *router = AppRouter::locate()) {
        // The id travels as text because the portal page compares it with the decimal text of each
        // tab's id.
        router->toOverTheWallNavigationPage({{QStringLiteral("id"), JsonReader::textFormOf(id)}});
    }
}

void NavigationHomePageLogic::openPortal() {
    if (AppRouter *router = AppRouter::locate()) router->toOverTheWallNavigationPage({});
}

// Does not touch state_.category, which the caller has already shortened. The store is overwritten
// with the whole list, so hideList must still hold the earlier ids. An id that is not a whole
// number is not stored, and its category is back after the next load.
void NavigationHomePageLogic::addToHideList(const QJsonValue &id) {
    if (const auto whole = JsonReader::wholeNumber(id)) {
        state_.hideList << *whole;
        NavigationStore::storeHideList(state_.hideList);
    }
}

QString NavigationHomePageLogic::hotSiteTitle(const QJsonObject &site) {
    // Built once and shared by later calls. Blanks inside the title go too: "A  B C" becomes
    // "ABC".
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return site.value(QStringLiteral("title")).toString().remove(blanks);
}

}  // namespace ov

#include "moc_navigation_home_page_logic.cpp"
