#pragma once

#include <QString>

namespace ov {

// Whether a picture is one of the application's own assets. The assets are compiled into the
// Qt resources, so the answer is there from the start (a raster path also counts when its
// vector file serves it).
class AssetChecker {
public:
    static AssetChecker &shared();

    bool isAssetExist(const QString &path) const;

private:
    AssetChecker() = default;
};

}  // namespace ov
