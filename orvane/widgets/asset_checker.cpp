/*
 * Tells whether a path is an asset by checking that OVAssets finds a resource path for it.
 */
#include "orvane/widgets/asset_checker.h"

#include "orvane/widgets/ov_assets.h"

namespace ov {

AssetChecker &AssetChecker::shared() {
    static AssetChecker checker;
    return checker;
}

bool AssetChecker::isAssetExist(const QString &path) const { return !OVAssets::resourcePath(path).isEmpty(); }

}  // namespace ov
