/*
 * Maps a banner from and to JSON: the two texts are checked for their kind on reading, while the
 * id passes through in both directions as it is.
 */
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_banner_entity.h"

namespace ov {

OverTheWallNavigationBannerEntity OverTheWallNavigationBannerEntity::fromJson(const QJsonObject &json) {
    OverTheWallNavigationBannerEntity banner;
    const QJsonValue imgUrl = json.value(QStringLiteral("imgUrl"));
    if (imgUrl.isString()) banner.imgUrl = imgUrl.toString();
    const QJsonValue targetUrl = json.value(QStringLiteral("targetUrl"));
    if (targetUrl.isString()) banner.targetUrl = targetUrl.toString();
    // Taken whatever its kind; NavigationStore::reportClick decides later whether it can be
    // reported.
    banner.id = json.value(QStringLiteral("id"));
    return banner;
}

OrderedJson OverTheWallNavigationBannerEntity::toJson() const {
    return OrderedJson::Object{
        {"imgUrl", imgUrl},
        {"targetUrl", targetUrl},
        {"id", OrderedJson::fromJsonValue(id)},
    };
}

}  // namespace ov
