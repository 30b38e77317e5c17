#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "orvane/configs/ov_design_token.h"
#include "orvane/configs/system_appearance.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The user's choice; stored as its index.
enum class ThemeMode { system = 0, light = 1, dark = 2 };

// The theme mode, whether the dark appearance is in force, and the matching design tokens.
// Views that follow the theme listen under "themeupdate" and to the desktop's appearance
// (watch() does both). UI thread only.
class OVThemeManager : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kThemeUpdateId = QStringLiteral("themeupdate");

    static OVThemeManager &shared();

    // Reads the stored mode ("kThemeManagerThemeSaveKey": 0 system, 1 light, 2 dark; absent or
    // unknown: system). Opens the preference store when it is not open yet.
    QCoro::Task<void> initTheme();

    ThemeMode themeMode() const { return themeMode_; }
    // Mode dark, or mode system while the desktop shows the dark appearance; never cached.
    bool isDarkMode() const;
    // The token set of the appearance in force: one of two constant sets, nothing allocated.
    const OVDesignToken &tokens() const;

    // Sets and stores the mode (the write is not awaited) and updates "themeupdate".
    void changeTheme(ThemeMode mode);

    // The desktop's appearance; a portal reader unless replaced.
    SystemAppearance &appearance();
    void setAppearance(std::unique_ptr<SystemAppearance> appearance);

    // Runs `onChange` whenever the theme is updated or the desktop's appearance changes, in
    // every mode, until `context` is destroyed.
    void watch(QObject *context, std::function<void()> onChange);

signals:
    // The desktop's appearance changed (also while a fixed mode hides it).
    void systemAppearanceChanged();

private:
    OVThemeManager() = default;

    ThemeMode themeMode_ = ThemeMode::system;
    std::unique_ptr<SystemAppearance> appearance_;
};

}  // namespace ov
