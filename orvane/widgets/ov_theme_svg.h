#pragma once

#include <QString>

#include "orvane/widgets/asset_image.h"

namespace ov {

// A vector image under "assets/svg/" in its light or dark variant, drawn at a given width with
// its height from its proportions; it follows theme updates and the desktop's appearance.
class OVThemeSvg : public AssetImage {
    Q_OBJECT

public:
    OVThemeSvg(const QString &lightName, const QString &darkName, double width, QWidget *parent = nullptr);

    // Switches to another pair of images (a ticked and an unticked box).
    void setNames(const QString &lightName, const QString &darkName);

    // The asset path the pair shows in the theme in force.
    static QString themedPath(const QString &lightName, const QString &darkName);

private:
    void refresh();

    QString lightName_;
    QString darkName_;
    double width_;
};

}  // namespace ov
