#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_child_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// One category page's controller, kept while the portal page is open: shows the category's
// given children, or its cached list and then the fresh one. Views rebuild on "list".
class OverTheWallNavigationChildController : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kListUpdate = QStringLiteral("list");

    // `list`: the category's children when it came with some.
    OverTheWallNavigationChildController(qint64 parentId, const std::optional<QList<OverTheWallNavigationEntity>> &list,
                                         QObject *parent = nullptr);

    OverTheWallNavigationChildState &state() { return state_; }

    // Given children stay as they are; otherwise the cache shows first, then the fresh list,
    // which is then cached. A failure stops silently. Never raises.
    QCoro::Task<void> onInit();
    QList<OverTheWallNavigationEntity> getCache() const;
    void clickItem(qint64 id);
    void onSupportChat();
    // Reports the entry's tap and opens its address.
    void tapEntry(int index);

private:
    OverTheWallNavigationChildState state_;
};

}  // namespace ov
