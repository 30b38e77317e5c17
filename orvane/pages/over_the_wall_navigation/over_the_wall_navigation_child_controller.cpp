/*
 * Fills one category's list and opens its entries. Children given at construction are used without
 * a request; otherwise the cached list is shown first, then replaced by the service's answer,
 * which is stored for the next visit. The view draws from the list that tapEntry indexes, so a
 * change to it has to be followed by a list update.
 */
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_child_controller.h"

#include <QPointer>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/pages/over_the_wall_navigation/navigation_store.h"
#include "orvane/route/link_policy.h"

namespace ov {

OverTheWallNavigationChildController::OverTheWallNavigationChildController(
    qint64 parentId, const std::optional<QList<OverTheWallNavigationEntity>> &list, QObject *parent)
    : OVLogic(parent) {
    state_.parentId = parentId;
    // An empty list counts as none given, so onInit still loads one.
    if (list && !list->isEmpty()) state_.list = *list;
}

QCoro::Task<void> OverTheWallNavigationChildController::onInit() {
    if (!state_.list.isEmpty()) co_return;
    QPointer<OverTheWallNavigationChildController> self(this);
    const QList<OverTheWallNavigationEntity> cached = getCache();
    if (!cached.isEmpty()) {
        state_.list = cached;
        update({kListUpdate});
    }
    QList<OverTheWallNavigationEntity> fresh;
    try {
        fresh = co_await OVAllReq::getOverTheWallNavigationList(state_.parentId);
    } catch (...) {
        // The cached entries, if there were some, stay on show. No member is touched, as the
        // object may be gone by now.
        co_return;
    }
    if (!self) co_return;
    // An empty answer counts too: it clears the cached entries from the view and from the store.
    state_.list = fresh;
    update({kListUpdate});
    NavigationStore::storeCache(state_.parentId, fresh);
}

QList<OverTheWallNavigationEntity> OverTheWallNavigationChildController::getCache() const {
    return NavigationStore::cache(state_.parentId);
}

void OverTheWallNavigationChildController::clickItem(qint64 id) { NavigationStore::reportClick(QJsonValue(id)); }

void OverTheWallNavigationChildController::onSupportChat() { LinkPolicy::supportChat(); }

void OverTheWallNavigationChildController::tapEntry(int index) {
    if (index < 0 || index >= state_.list.size()) return;
    const OverTheWallNavigationEntity entry = state_.list.at(index);
    clickItem(entry.id);
    LinkPolicy::open(entry.url);
}

}  // namespace ov

#include "moc_over_the_wall_navigation_child_controller.cpp"
