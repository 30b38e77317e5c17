#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "orvane/utils/ordered_json.h"

namespace ov {

// One site or one category of the navigation portal. Reading never fails: a value that is
// absent or of another kind leaves its default.
struct OverTheWallNavigationEntity {
    qint64 id = 0;
    QString title;
    qint64 parentId = 0;
    QString url;      // the entry's address
    QString content;  // the short description
    // The service's own spelling. None unless the service sent a list; its elements that are
    // not maps are skipped.
    std::optional<QList<OverTheWallNavigationEntity>> chidren;

    static OverTheWallNavigationEntity fromJson(const QJsonObject &json);
    // "chidren" is always written, an empty list when there are none.
    OrderedJson toJson() const;
};

}  // namespace ov
