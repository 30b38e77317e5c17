#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "orvane/utils/ordered_json.h"

namespace ov {

// One banner of the navigation portal. Reading never fails: a text that is absent or of
// another kind is empty.
struct OverTheWallNavigationBannerEntity {
    QString imgUrl;     // picture address, used unchanged
    QString targetUrl;  // address opened on a tap
    // As the service sent it, of any kind; undefined when absent. The click report needs a
    // whole number.
    QJsonValue id = QJsonValue(QJsonValue::Undefined);

    static OverTheWallNavigationBannerEntity fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
};

}  // namespace ov
