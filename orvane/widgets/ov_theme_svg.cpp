/*
 * Chooses between a light and a dark image and derives the height from a fixed width. The
 * constructor, setNames() and the theme watcher all go through refresh(), so path and size change
 * together.
 */
#include "orvane/widgets/ov_theme_svg.h"

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_img_utils.h"

namespace ov {

// The base starts with an empty path and a square size; refresh() sets the real ones before the
// constructor ends.
OVThemeSvg::OVThemeSvg(const QString &lightName, const QString &darkName, double width, QWidget *parent)
    : AssetImage(QString(), QSizeF(width, width), std::nullopt, parent),
      lightName_(lightName),
      darkName_(darkName),
      width_(width) {
    OVThemeManager *manager = ControllerRegistry::shared().putIfAbsent(&OVThemeManager::shared());
    manager->watch(this, [this] { refresh(); });
    refresh();
}

void OVThemeSvg::setNames(const QString &lightName, const QString &darkName) {
    lightName_ = lightName;
    darkName_ = darkName;
    refresh();
}

QString OVThemeSvg::themedPath(const QString &lightName, const QString &darkName) {
    return OVImgUtils::svgImgName(OVThemeManager::shared().isDarkMode() ? darkName : lightName);
}

void OVThemeSvg::refresh() {
    const QString path = themedPath(lightName_, darkName_);
    const QSizeF natural = OVAssets::naturalSize(path);
    // A 48x24 image at width 100 becomes 50 high. An unknown size gives a square, which also
    // avoids dividing by zero.
    const double height = natural.isEmpty() ? width_ : width_ * natural.height() / natural.width();
    setAssetPath(path);
    setImageSize(QSizeF(width_, height));
}

}  // namespace ov

#include "moc_ov_theme_svg.cpp"
