/*
 * Resolves the theme mode and the desktop's appearance into one of two token sets. The mode lives
 * in memory and is loaded from preferences by initTheme(). Only system mode consults the
 * appearance object, which is created on first use.
 */
#include "orvane/configs/ov_theme_manager.h"

#include "orvane/utils/detached.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"

namespace ov {

OVThemeManager &OVThemeManager::shared() {
    static OVThemeManager *manager = new OVThemeManager;  // lives to the end of the process
    return *manager;
}

QCoro::Task<void> OVThemeManager::initTheme() {
    co_await SpUtil::getInstance();
    const qint64 stored = prefs::themeMode.value();
    // Any other number falls back to system, so a stored 7 reads as system.
    themeMode_ = stored == 1 ? ThemeMode::light : stored == 2 ? ThemeMode::dark : ThemeMode::system;
}

bool OVThemeManager::isDarkMode() const {
    switch (themeMode_) {
    case ThemeMode::light:
        return false;
    case ThemeMode::dark:
        return true;
    case ThemeMode::system:
        break;
    }
    // The cast is needed because appearance() may create the reader on this first call.
    return const_cast<OVThemeManager *>(this)->appearance().isDark();
}

const OVDesignToken &OVThemeManager::tokens() const {
    static const LightDesignToken light;
    static const DarkDesignToken dark;
    if (isDarkMode()) return dark;
    return light;
}

void OVThemeManager::changeTheme(ThemeMode mode) {
    // Set before update(), so listeners that call isDarkMode() or tokens() already see the new
    // mode.
    themeMode_ = mode;
    startDetached(prefs::themeMode.set(static_cast<qint64>(mode)), "store theme mode");
    update({kThemeUpdateId});
}

SystemAppearance &OVThemeManager::appearance() {
    if (!appearance_) setAppearance(makeDesktopAppearance());
    return *appearance_;
}

void OVThemeManager::setAppearance(std::unique_ptr<SystemAppearance> appearance) {
    // Destroys any previous appearance, which also ends its signal connection.
    appearance_ = std::move(appearance);
    connect(appearance_.get(), &SystemAppearance::changed, this, &OVThemeManager::systemAppearanceChanged);
}

void OVThemeManager::watch(QObject *context, std::function<void()> onChange) {
    // Passed without a move, because the next line still needs `onChange`.
    listen(context, kThemeUpdateId, onChange);
    connect(this, &OVThemeManager::systemAppearanceChanged, context, std::move(onChange));
}

}  // namespace ov

#include "moc_ov_theme_manager.cpp"
