#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_entity.h"

namespace ov {

// What the navigation portal keeps in the preference store, and the parts its pages share:
// the click report and the entries' icons. Needs the preference store opened.
class NavigationStore {
public:
    static bool showTips();
    static void neverShowTips();

    // The categories the user hid, in the order of hiding; an absent or unreadable list is
    // empty.
    static QList<qint64> hideList();
    static void storeHideList(const QList<qint64> &ids);

    // The last list fetched for a category; empty when absent or unreadable.
    static QList<OverTheWallNavigationEntity> cache(qint64 parentId);
    static void storeCache(qint64 parentId, const QList<OverTheWallNavigationEntity> &list);

    // Reports a tap on the entry with `id` in the background, when it is a JSON whole number;
    // false (nothing sent) otherwise.
    static bool reportClick(const QJsonValue &id);
    // The entry's icon: the first web base, "navigation/<id>.png" ("<id>_dark.png" when dark).
    static QUrl iconUrl(const QJsonValue &id, bool dark = false);
};

}  // namespace ov
