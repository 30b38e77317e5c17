/*
 * Joins fixed asset folders to names and holds some finished paths; nothing here checks that a
 * file exists. The results are asset paths, not resource names: OVAssets adds the ":/" prefix and
 * may serve a .png path from the .svg of the same name.
 */
#pragma once

#include <QString>

namespace ov {

// Asset paths: builders by folder and the paths of shared images.
class OVImgUtils {
public:
    // `name` carries its subfolder and extension but no leading slash: "home/select_server.svg"
    // gives the same path as ovHomeServerSelect below.
    static QString svgImgName(const QString &name) { return QStringLiteral("assets/svg/") + name; }
    static QString imgName(const QString &name) { return QStringLiteral("assets/imgs/") + name; }
    static QString tabImg(const QString &name) { return QStringLiteral("assets/tabimgs/") + name; }
    static QString tvImgName(const QString &name) { return QStringLiteral("assets/tv/") + name; }
    static QString functionTypeImg(const QString &name) { return QStringLiteral("assets/function_type/") + name; }

    // Inline, so every source that includes this header shares one copy of each string.
    static inline const QString ovHomeServerSelect = QStringLiteral("assets/svg/home/select_server.svg");
    static inline const QString ovHomeNotification = QStringLiteral("assets/svg/home/home_notification.svg");
    static inline const QString ovMineIconAvatar = QStringLiteral("assets/imgs/mine/icon_avatar.png");
    static inline const QString ovMineIconEdit = QStringLiteral("assets/imgs/mine/icon_edit.png");
    static inline const QString ovMineIconCopy = QStringLiteral("assets/imgs/mine/icon_copy.png");
    static inline const QString ovMineIconCardArrow = QStringLiteral("assets/imgs/mine/icon_card_arrow_right.png");
    static inline const QString ovShareIconCopy = QStringLiteral("assets/imgs/share/icon_copy.png");
    static inline const QString ovUpgradeIconAppLogo = QStringLiteral("assets/imgs/upgrade/icon_app_logo.png");
    static inline const QString ovIconDialogClose = QStringLiteral("assets/svg/icon_dialog_close.svg");
    static inline const QString ovAppIconBackBlack = QStringLiteral("assets/svg/nav_back_black.svg");
};

}  // namespace ov
